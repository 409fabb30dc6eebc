/*
 * Holds commands in a fixed circular array and hands them out in the order they came. The work
 * event resets itself when a wait ends, so several pushes may cause one wake-up: the consumer has
 * to Pop until FALSE before it waits again. A popped command keeps IsIdle false until Done.
 */
#include "MicomQueue.h"

#include <string.h>

CMicomQueue::CMicomQueue() : m_read(0), m_count(0), m_bInFlight(FALSE), m_hWork(NULL) {
  InitializeCriticalSection(&m_cs);
}

CMicomQueue::~CMicomQueue() {
  if (m_hWork) CloseHandle(m_hWork);
  DeleteCriticalSection(&m_cs);
}

BOOL CMicomQueue::Push(BYTE command, const BYTE* data, DWORD length, const CAN_BLOCK* block) {
  if (length > MICOM_PAYLOAD) return FALSE;
  EnterCriticalSection(&m_cs);
  if (m_count == MICOM_QUEUE_ENTRIES) {
    LeaveCriticalSection(&m_cs);
    return FALSE;
  }
  MICOM_COMMAND& e = m_entries[(m_read + m_count) % MICOM_QUEUE_ENTRIES];
  // Slots are reused: clearing keeps an earlier command's data and block out of this one.
  memset(&e, 0, sizeof(e));
  e.command = command;
  e.length = static_cast<BYTE>(length);
  if (length) memcpy(e.data, data, length);
  if (block) e.block = *block;
  m_count++;
  // Before Init there is no event: the command is queued, but nothing is signalled.
  HANDLE work = m_hWork;
  LeaveCriticalSection(&m_cs);
  if (work) SetEvent(work);
  return TRUE;
}

BOOL CMicomQueue::Init() {
  EnterCriticalSection(&m_cs);
  if (!m_hWork) m_hWork = CreateEvent(NULL, FALSE, FALSE, NULL);
  BOOL ok = m_hWork != NULL;
  LeaveCriticalSection(&m_cs);
  return ok;
}

BOOL CMicomQueue::Pop(MICOM_COMMAND* out) {
  EnterCriticalSection(&m_cs);
  if (!m_count) {
    LeaveCriticalSection(&m_cs);
    return FALSE;
  }
  *out = m_entries[m_read];
  m_read = (m_read + 1) % MICOM_QUEUE_ENTRIES;
  m_count--;
  m_bInFlight = TRUE;
  LeaveCriticalSection(&m_cs);
  return TRUE;
}

void CMicomQueue::Done() {
  EnterCriticalSection(&m_cs);
  m_bInFlight = FALSE;
  LeaveCriticalSection(&m_cs);
}

BOOL CMicomQueue::IsIdle() {
  EnterCriticalSection(&m_cs);
  BOOL idle = m_count == 0 && !m_bInFlight;
  LeaveCriticalSection(&m_cs);
  return idle;
}

// The event is left alone, so a wake-up may find nothing to pop.
void CMicomQueue::Clear() {
  EnterCriticalSection(&m_cs);
  m_read = 0;
  m_count = 0;
  m_bInFlight = FALSE;
  LeaveCriticalSection(&m_cs);
}
