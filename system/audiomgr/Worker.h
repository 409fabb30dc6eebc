// A worker thread that is stopped cooperatively. Each run has its own
// manual-reset stop event, which is never reset or closed while the thread
// may still run: a stop that times out keeps the handle, and the next
// Start or Stop waits for that thread again, so one worker object never
// has two threads.
#pragma once

#include <windows.h>

typedef DWORD (*AM_WORKER_PROC)(void* pArg, HANDLE hStop);

class CWorker {
 public:
  CWorker() = default;
  ~CWorker();
  CWorker(const CWorker&) = delete;
  CWorker& operator=(const CWorker&) = delete;

  // Starts the thread (suspended when bSuspended). Fails while an earlier
  // thread still runs.
  BOOL Start(AM_WORKER_PROC pfn, void* pArg, BOOL bSuspended = FALSE);
  BOOL Resume();
  // Sets the stop event and waits up to dwMs for the thread to end; TRUE
  // when it has ended (or there was none). With bServeSent the waiting
  // thread handles messages other threads send it meanwhile, so a worker
  // that is sending to it can finish.
  BOOL Stop(DWORD dwMs, BOOL bServeSent = FALSE);
  // Sets the stop event without waiting; the thread ends at its next wait.
  void Abort();
  // A thread of this object has been started and has not been seen ending.
  BOOL Exists();
  BOOL IsCurrentThread() const;

  // For the thread: waits dwMs; FALSE when the stop event is set.
  static BOOL Wait(HANDLE hStop, DWORD dwMs);
  // Waits for hObject up to dwMs, handling sent messages meanwhile when
  // bServeSent. TRUE when it was signalled.
  static BOOL WaitFor(HANDLE hObject, DWORD dwMs, BOOL bServeSent);

 private:
  struct Run {
    AM_WORKER_PROC pfn;
    void* pArg;
    HANDLE hStop;
  };
  static DWORD WINAPI Entry(LPVOID p);
  void Reap();  // forgets a thread that has ended

  HANDLE m_hThread = NULL;
  DWORD m_dwThreadId = 0;
  Run* m_pRun = NULL;
};
