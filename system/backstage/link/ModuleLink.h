// A module's serial link as backstage's module windows run it: the port at
// 115200 8N1 with DTR on, a reader thread handing every read to its owner,
// and a writer thread sending queued frames whole, at least 30 ms apart.
// Frames are queued whole under a lock from any thread; the threads end
// when the port closes.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CModuleLink {
 public:
  // Called on the reader thread with the bytes of one read (none after a
  // port event without data).
  using Receiver = std::function<void(const BYTE* data, DWORD length)>;

  // How long a close waits, in all, for the link's threads to end.
  static constexpr DWORD kThreadEndWaitMs = 5000;

  CModuleLink(LPCWSTR port, LPCWSTR logPrefix);
  ~CModuleLink();
  CModuleLink(const CModuleLink&) = delete;
  CModuleLink& operator=(const CModuleLink&) = delete;

  // TRUE when the link is open; an open link stays as it is.
  BOOL Open(Receiver receiver);
  void Close();
  BOOL IsOpen() const { return m_bOpen.load(); }
  // Queues one whole frame; FALSE when the 64 KiB queue is full.
  BOOL Send(const std::vector<BYTE>& frame);

 private:
  // What one open of the port owns, held by the link and by its threads: a
  // thread that outlives the close's wait keeps its own port, event and
  // buffer, and they close when it ends, never under a later open.
  struct Session {
    ~Session();
    CModuleLink* link = nullptr;
    HANDLE port = INVALID_HANDLE_VALUE;
    HANDLE writeEvent = NULL;
    std::atomic<BOOL> open{TRUE};
    Receiver receiver;
    std::vector<BYTE> scratch;
  };

  static DWORD WINAPI ReaderThread(LPVOID param);
  static DWORD WINAPI WriterThread(LPVOID param);
  static void ReaderLoop(Session& s);
  void WriterLoop(Session& s);

  LPCWSTR m_pszPort;
  LPCWSTR m_pszPrefix;
  std::atomic<BOOL> m_bOpen{FALSE};
  HANDLE m_hReader = NULL;
  HANDLE m_hWriter = NULL;
  std::mutex m_SendLock;  // the queue and the session pointer
  std::shared_ptr<Session> m_Session;
  std::vector<std::vector<BYTE>> m_Queue;
  DWORD m_dwQueued = 0;
};
