// A module's serial link as backstage's module windows run it: the port at
// 115200 8N1 with DTR on, a reader thread handing every read to its owner,
// and a writer thread sending queued frames whole, at least 30 ms apart.
// Frames are queued whole under a lock from any thread; the threads end
// when the port closes.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

class CModuleLink {
 public:
  // Called on the reader thread with the bytes of one read (none after a
  // port event without data).
  using Receiver = std::function<void(const BYTE* data, DWORD length)>;

  CModuleLink(LPCWSTR port, LPCWSTR logPrefix);
  ~CModuleLink();
  CModuleLink(const CModuleLink&) = delete;
  CModuleLink& operator=(const CModuleLink&) = delete;

  BOOL Open(Receiver receiver);
  void Close();
  BOOL IsOpen() const { return m_bOpen.load(); }
  // Queues one whole frame; FALSE when the 64 KiB queue is full.
  BOOL Send(const std::vector<BYTE>& frame);

 private:
  static DWORD WINAPI ReaderThread(LPVOID param);
  static DWORD WINAPI WriterThread(LPVOID param);
  void ReaderLoop();
  void WriterLoop();

  LPCWSTR m_pszPort;
  LPCWSTR m_pszPrefix;
  HANDLE m_hPort = INVALID_HANDLE_VALUE;
  std::atomic<BOOL> m_bOpen{FALSE};
  HANDLE m_hReader = NULL;
  HANDLE m_hWriter = NULL;
  HANDLE m_hWriteEvent = NULL;
  Receiver m_Receiver;
  std::mutex m_SendLock;
  std::vector<std::vector<BYTE>> m_Queue;
  DWORD m_dwQueued = 0;
  std::vector<BYTE> m_Scratch;
};
