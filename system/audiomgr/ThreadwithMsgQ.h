// A worker thread fed by a named point-to-point message queue (both ends
// in this process). Writing never blocks: a full queue loses the message
// with a log line. The thread also has a stop event, so a quit message
// lost to a full queue cannot keep it (or the closer) waiting.
#pragma once

#include <windows.h>

#include "Worker.h"

class CThreadwithMsgQ {
 public:
  // Creates both queue ends and the thread, suspended, with pArg.
  CThreadwithMsgQ(const WCHAR* pszName, AM_WORKER_PROC pfn, void* pArg, DWORD dwMaxMessages, DWORD cbMessage);
  // Closes the queue; call Shutdown first.
  ~CThreadwithMsgQ();
  CThreadwithMsgQ(const CThreadwithMsgQ&) = delete;
  CThreadwithMsgQ& operator=(const CThreadwithMsgQ&) = delete;

  BOOL Valid() const { return m_hMsgQWr && m_hMsgQRd; }
  BOOL HasThread() { return m_thread.Exists(); }
  BOOL StartThread() { return m_thread.Resume(); }
  // Posts the quit message, sets the stop event and waits (bounded) for
  // the thread.
  void Shutdown();
  // FALSE when the thread could not be stopped in time: the object must
  // then stay in place for it.
  BOOL Stopped() const { return m_bStopped; }

  BOOL WriteMsgQ(const void* pMsg);
  // For the thread: one message within dwTimeout. Returns 1 for a message,
  // 0 for a failed read (logged), -1 for the time-out, -2 when stopped.
  int ReadMsgQ(void* pBuffer, DWORD dwTimeout, HANDLE hStop);

 private:
  HANDLE m_hMsgQWr = NULL;
  HANDLE m_hMsgQRd = NULL;
  DWORD m_cbMessage;
  CWorker m_thread;
  BOOL m_bStopped = TRUE;
};
