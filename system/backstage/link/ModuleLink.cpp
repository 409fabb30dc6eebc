#include "ModuleLink.h"

namespace {

constexpr DWORD kQueueBytes = 65536;

// Waits for a thread to end while still taking the messages other threads
// send to this one (a reader may be sending to a window of this thread).
void WaitForThreadEnd(HANDLE thread) {
  for (;;) {
    DWORD rc = MsgWaitForMultipleObjects(1, &thread, FALSE, 5000, QS_SENDMESSAGE);
    if (rc != WAIT_OBJECT_0 + 1) break;
    MSG msg;
    PeekMessage(&msg, NULL, 0, 0, PM_NOREMOVE);
  }
}

}  // namespace

CModuleLink::CModuleLink(LPCWSTR port, LPCWSTR logPrefix) : m_pszPort(port), m_pszPrefix(logPrefix) {}

CModuleLink::~CModuleLink() { Close(); }

BOOL CModuleLink::Open(Receiver receiver) {
  m_hPort = CreateFile(m_pszPort, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, NULL);
  if (m_hPort == INVALID_HANDLE_VALUE) {
    RETAILMSG(1, (TEXT("%sConnection FAILED!! - INVALID_HANDLE_VALUE \r\n"), m_pszPrefix));
    return FALSE;
  }
  SetCommMask(m_hPort, EV_RXCHAR | EV_TXEMPTY);
  SetupComm(m_hPort, 91820, 91820);
  PurgeComm(m_hPort, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
  COMMTIMEOUTS timeouts = {4096, 0, 0, 0, 0};
  SetCommTimeouts(m_hPort, &timeouts);
  DCB dcb = {};
  dcb.DCBlength = sizeof(dcb);
  GetCommState(m_hPort, &dcb);
  dcb.BaudRate = CBR_115200;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
  if (!SetCommState(m_hPort, &dcb)) {
    CloseHandle(m_hPort);
    m_hPort = INVALID_HANDLE_VALUE;
    RETAILMSG(1, (TEXT("%sConnection FAILED!! \r\n"), m_pszPrefix));
    return FALSE;
  }
  m_Receiver = std::move(receiver);
  m_Scratch.assign(65536, 0);
  {
    std::lock_guard<std::mutex> lock(m_SendLock);
    m_Queue.clear();
    m_dwQueued = 0;
  }
  m_bOpen = TRUE;
  m_hWriteEvent = CreateEvent(NULL, FALSE, FALSE, NULL);
  m_hReader = CreateThread(NULL, 0, ReaderThread, this, 0, NULL);
  if (!m_hReader) {
    Close();
    return FALSE;
  }
  m_hWriter = CreateThread(NULL, 0, WriterThread, this, 0, NULL);
  return TRUE;
}

void CModuleLink::Close() {
  m_bOpen = FALSE;
  if (m_hPort != INVALID_HANDLE_VALUE) {
    // Clearing the mask releases the reader's wait.
    SetCommMask(m_hPort, 0);
    EscapeCommFunction(m_hPort, CLRDTR);
    PurgeComm(m_hPort, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
  }
  if (m_hWriteEvent) SetEvent(m_hWriteEvent);
  for (HANDLE* thread : {&m_hReader, &m_hWriter}) {
    if (!*thread) continue;
    WaitForThreadEnd(*thread);
    CloseHandle(*thread);
    *thread = NULL;
  }
  if (m_hWriteEvent) CloseHandle(m_hWriteEvent);
  m_hWriteEvent = NULL;
  if (m_hPort != INVALID_HANDLE_VALUE) CloseHandle(m_hPort);
  m_hPort = INVALID_HANDLE_VALUE;
}

BOOL CModuleLink::Send(const std::vector<BYTE>& frame) {
  {
    std::lock_guard<std::mutex> lock(m_SendLock);
    if (m_dwQueued + frame.size() > kQueueBytes) {
      RETAILMSG(1, (TEXT("%sSend buffer full, a frame is dropped \r\n"), m_pszPrefix));
      return FALSE;
    }
    m_Queue.push_back(frame);
    m_dwQueued += static_cast<DWORD>(frame.size());
  }
  if (m_hWriteEvent) SetEvent(m_hWriteEvent);
  return TRUE;
}

DWORD WINAPI CModuleLink::ReaderThread(LPVOID param) {
  static_cast<CModuleLink*>(param)->ReaderLoop();
  return 0;
}

DWORD WINAPI CModuleLink::WriterThread(LPVOID param) {
  static_cast<CModuleLink*>(param)->WriterLoop();
  return 0;
}

void CModuleLink::ReaderLoop() {
  while (m_bOpen.load()) {
    DWORD events = 0;
    if (!WaitCommEvent(m_hPort, &events, NULL)) {
      if (!m_bOpen.load()) break;
      continue;
    }
    if (!m_bOpen.load()) break;
    DWORD got = 0;
    if (events & EV_RXCHAR) {
      DWORD errors = 0;
      COMSTAT stat = {};
      if (ClearCommError(m_hPort, &errors, &stat) && stat.cbInQue) {
        DWORD want = stat.cbInQue < m_Scratch.size() ? stat.cbInQue : static_cast<DWORD>(m_Scratch.size());
        if (!ReadFile(m_hPort, m_Scratch.data(), want, &got, NULL)) got = 0;
      }
    }
    m_Receiver(m_Scratch.data(), got);
  }
}

void CModuleLink::WriterLoop() {
  while (m_bOpen.load()) {
    WaitForSingleObject(m_hWriteEvent, INFINITE);
    for (;;) {
      if (!m_bOpen.load()) return;
      std::vector<BYTE> frame;
      {
        std::lock_guard<std::mutex> lock(m_SendLock);
        if (m_Queue.empty()) break;
        frame = m_Queue.front();
      }
      DWORD sent = 0;
      BOOL failed = FALSE;
      while (sent < frame.size()) {
        DWORD n = 0;
        if (!WriteFile(m_hPort, frame.data() + sent, static_cast<DWORD>(frame.size()) - sent, &n, NULL)) {
          RETAILMSG(1, (TEXT("%sSend Fail!! (Wr)0x%x (Rd)0x%x \n"), m_pszPrefix, m_dwQueued, sent));
          failed = TRUE;
          break;
        }
        sent += n;
        if (sent < frame.size())
          RETAILMSG(1, (TEXT("%sSend Retry!! (Wr)0x%x (Rd)0x%x (SD)%d \n"), m_pszPrefix, m_dwQueued, sent, n));
      }
      if (failed) break;
      {
        std::lock_guard<std::mutex> lock(m_SendLock);
        m_dwQueued -= static_cast<DWORD>(m_Queue.front().size());
        m_Queue.erase(m_Queue.begin());
      }
      Sleep(30);
    }
  }
}
