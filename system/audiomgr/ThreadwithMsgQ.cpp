/*
 * Every message has the fixed size m_cbMessage: WriteMsgQ puts it in at the write end, and the
 * thread procedure takes it out with ReadMsgQ, passing the stop event that CWorker handed it. The
 * constructor returns at the first failure and leaves the later members unset, so Valid and
 * HasThread tell how far it got. Shutdown has to come before the destructor, which closes the
 * handles the thread waits on.
 */
#include "ThreadwithMsgQ.h"

#include <msgqueue.h>

#include "avmandef.h"

namespace {

// The thread may be applying a source: up to the mutex time-out and the
// chip writes after it.
const DWORD kQueueThreadStopMs = 2 * AM_MUTEX_WAIT_MS;

}  // namespace

CThreadwithMsgQ::CThreadwithMsgQ(const WCHAR* pszName, AM_WORKER_PROC pfn, void* pArg, DWORD dwMaxMessages,
                                 DWORD cbMessage)
    : m_cbMessage(cbMessage) {
  MSGQUEUEOPTIONS opt = {};
  opt.dwSize = sizeof(opt);
  opt.dwFlags = MSGQUEUE_NOPRECOMMIT;
  opt.dwMaxMessages = dwMaxMessages;
  opt.cbMaxMessage = cbMessage;
  opt.bReadAccess = FALSE;
  m_hMsgQWr = CreateMsgQueue(pszName, &opt);
  if (!m_hMsgQWr) {
    RETAILMSG(1, (TEXT("ERROR : Can't CreateMsgQueue hMsgQWr ec = 0x%x\r\n"), GetLastError()));
    return;
  }
  opt.bReadAccess = TRUE;
  m_hMsgQRd = CreateMsgQueue(pszName, &opt);
  if (!m_hMsgQRd) {
    RETAILMSG(1, (TEXT("ERROR : Can't CreateMsgQueue hMsgQRd ec = 0x%x\r\n"), GetLastError()));
    return;
  }
  if (!m_thread.Start(pfn, pArg, TRUE)) {
    RETAILMSG(1, (TEXT("ERROR: CThreadwithMsgQ: Can't create thread ec=0x%x\r\n"), GetLastError()));
    return;
  }
  // Cleared only once a thread exists, so an object whose construction failed counts as stopped.
  m_bStopped = FALSE;
}

void CThreadwithMsgQ::Shutdown() {
  if (!m_thread.Exists()) return;
  // WriteMsgQ takes m_cbMessage bytes from here, so the queue must be made for messages of this
  // record's size, 6 bytes.
  AM_SRC_MSG quit = {SRCMSG_QUIT, {0, 0, 0, 0, 0}};
  WriteMsgQ(&quit);
  // A thread that was never started is still suspended and could not see the stop event; for a
  // running one this changes nothing.
  m_thread.Resume();
  // The stop event ends the thread even when the quit message was lost.
  m_bStopped = m_thread.Stop(kQueueThreadStopMs);
  if (!m_bStopped)
    RETAILMSG(1, (TEXT("ERROR: CThreadwithMsgQ: thread did not end in %d ms\r\n"), kQueueThreadStopMs));
}

CThreadwithMsgQ::~CThreadwithMsgQ() {
  if (m_hMsgQRd) CloseMsgQueue(m_hMsgQRd);
  if (m_hMsgQWr) CloseMsgQueue(m_hMsgQWr);
}

BOOL CThreadwithMsgQ::WriteMsgQ(const void* pMsg) {
  if (!m_hMsgQWr || !WriteMsgQueue(m_hMsgQWr, const_cast<void*>(pMsg), m_cbMessage, 0, 0)) {
    RETAILMSG(1, (TEXT("ERROR: CThreadwithMsgQ::WriteMsgQ ec=0x%x\r\n"), GetLastError()));
    return FALSE;
  }
  return TRUE;
}

int CThreadwithMsgQ::ReadMsgQ(void* pBuffer, DWORD dwTimeout, HANDLE hStop) {
  HANDLE waits[2] = {hStop, m_hMsgQRd};
  DWORD rc = WaitForMultipleObjects(2, waits, FALSE, dwTimeout);
  // With both handles signalled the lower index is reported, so a stop wins over messages still
  // queued.
  if (rc == WAIT_OBJECT_0) return -2;
  if (rc == WAIT_TIMEOUT) return -1;
  DWORD read = 0, flags = 0;
  if (!ReadMsgQueue(m_hMsgQRd, pBuffer, m_cbMessage, &read, 0, &flags)) {
    RETAILMSG(1, (TEXT("ERROR: CThreadwithMsgQ::ReadMsgQ ec=0x%x\r\n"), GetLastError()));
    return 0;
  }
  if (read != m_cbMessage) {
    RETAILMSG(1, (TEXT("ERROR: CThreadwithMsgQ::ReadMsgQ sizeof msg=%d, numberOfBytesRead=%d\r\n"), m_cbMessage,
                  read));
    return 0;
  }
  return 1;
}
