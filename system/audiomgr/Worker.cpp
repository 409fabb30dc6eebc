/*
 * Start packs the procedure, its argument and a new stop event into a heap Run, which Entry
 * unpacks on the new thread. Stop and Abort only ask the thread to end by setting that event. Reap
 * frees the Run once the thread handle has been seen signalled, so Exists also cleans up after a
 * thread that returned by itself.
 */
#include "Worker.h"

// A thread that is still running keeps its run data and stop event: they
// are left to it rather than freed under it.
CWorker::~CWorker() { Stop(0); }

DWORD WINAPI CWorker::Entry(LPVOID p) {
  Run* run = static_cast<Run*>(p);
  return run->pfn(run->pArg, run->hStop);
}

BOOL CWorker::Start(AM_WORKER_PROC pfn, void* pArg, BOOL bSuspended) {
  if (Exists()) return FALSE;
  HANDLE hStop = CreateEvent(NULL, TRUE, FALSE, NULL);
  if (!hStop) return FALSE;
  Run* run = new Run{pfn, pArg, hStop};
  DWORD id = 0;
  HANDLE h = CreateThread(NULL, 0, Entry, run, bSuspended ? CREATE_SUSPENDED : 0, &id);
  if (!h) {
    CloseHandle(hStop);
    delete run;
    return FALSE;
  }
  m_hThread = h;
  m_dwThreadId = id;
  m_pRun = run;
  return TRUE;
}

BOOL CWorker::Resume() { return m_hThread && ResumeThread(m_hThread) != 0xFFFFFFFF; }

BOOL CWorker::WaitFor(HANDLE hObject, DWORD dwMs, BOOL bServeSent) {
  DWORD start = GetTickCount();
  for (;;) {
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives 32
    // ms.
    DWORD spent = GetTickCount() - start;
    DWORD left = spent >= dwMs ? 0 : dwMs - spent;
    DWORD rc = bServeSent ? MsgWaitForMultipleObjects(1, &hObject, FALSE, left, QS_SENDMESSAGE)
                          : WaitForSingleObject(hObject, left);
    if (rc == WAIT_OBJECT_0) return TRUE;
    // The second result means a sent message is waiting; the loop then goes on with only the time
    // left.
    if (!bServeSent || rc != WAIT_OBJECT_0 + 1) return FALSE;
    // Handles the messages sent to this thread; posted ones stay queued.
    MSG msg;
    PeekMessage(&msg, NULL, 0, 0, PM_NOREMOVE);
  }
}

BOOL CWorker::Stop(DWORD dwMs, BOOL bServeSent) {
  if (!m_hThread) return TRUE;
  // Set before the check below, so a thread that stops itself still ends at its next wait.
  SetEvent(m_pRun->hStop);
  if (IsCurrentThread()) return FALSE;  // a thread cannot wait for itself
  if (!WaitFor(m_hThread, dwMs, bServeSent)) return FALSE;
  Reap();
  return TRUE;
}

void CWorker::Abort() {
  if (m_hThread) SetEvent(m_pRun->hStop);
}

BOOL CWorker::Exists() {
  if (m_hThread && WaitForSingleObject(m_hThread, 0) == WAIT_OBJECT_0) Reap();
  return m_hThread != NULL;
}

BOOL CWorker::IsCurrentThread() const { return m_hThread && GetCurrentThreadId() == m_dwThreadId; }

void CWorker::Reap() {
  if (m_hThread) CloseHandle(m_hThread);
  if (m_pRun) {
    CloseHandle(m_pRun->hStop);
    delete m_pRun;
  }
  m_hThread = NULL;
  m_dwThreadId = 0;
  m_pRun = NULL;
}

// Only a full time-out means carry on; a failed wait also gives FALSE, so a loop on it ends
// instead of spinning.
BOOL CWorker::Wait(HANDLE hStop, DWORD dwMs) { return WaitForSingleObject(hStop, dwMs) == WAIT_TIMEOUT; }
