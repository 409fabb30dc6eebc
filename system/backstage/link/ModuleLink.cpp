/*
 * Runs a serial port with one reader and one writer thread that share a reference-counted Session.
 * Open configures the port, publishes the session and starts the threads; received bytes go
 * straight to the receiver, while Send queues frames for the writer and wakes it through an event.
 * Close withdraws the session, clears its open flag, wakes both threads and waits a bounded time
 * for them. Changes to the queue and the session pointer are made under m_SendLock.
 */
#include "ModuleLink.h"

#include "ThreadEndWait.h"

namespace {

constexpr DWORD kQueueBytes = 65536;

}  // namespace

CModuleLink::Session::~Session() {
  if (writeEvent) CloseHandle(writeEvent);
  if (port != INVALID_HANDLE_VALUE) CloseHandle(port);
}

CModuleLink::CModuleLink(LPCWSTR port, LPCWSTR logPrefix) : m_pszPort(port), m_pszPrefix(logPrefix) {}

CModuleLink::~CModuleLink() { Close(); }

BOOL CModuleLink::Open(Receiver receiver) {
  // A second open would leave the first one's threads on a port nobody
  // closes, and the next close would wait for them for good.
  if (m_bOpen.load()) return TRUE;
  HANDLE port = CreateFile(m_pszPort, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, NULL);
  if (port == INVALID_HANDLE_VALUE) {
    RETAILMSG(1, (TEXT("%sConnection FAILED!! - INVALID_HANDLE_VALUE \r\n"), m_pszPrefix));
    return FALSE;
  }
  SetCommMask(port, EV_RXCHAR | EV_TXEMPTY);
  SetupComm(port, 91820, 91820);
  PurgeComm(port, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
  COMMTIMEOUTS timeouts = {4096, 0, 0, 0, 0};
  SetCommTimeouts(port, &timeouts);
  DCB dcb = {};
  dcb.DCBlength = sizeof(dcb);
  GetCommState(port, &dcb);
  dcb.BaudRate = CBR_115200;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
  if (!SetCommState(port, &dcb)) {
    CloseHandle(port);
    RETAILMSG(1, (TEXT("%sConnection FAILED!! \r\n"), m_pszPrefix));
    return FALSE;
  }
  // From here the session owns the port: its destructor closes the handle, so the later failure
  // path needs no CloseHandle.
  auto session = std::make_shared<Session>();
  session->link = this;
  session->port = port;
  session->receiver = std::move(receiver);
  session->scratch.assign(65536, 0);
  session->writeEvent = CreateEvent(NULL, FALSE, FALSE, NULL);
  {
    // Frames that Send queued while the link was closed are discarded here, so a new session
    // starts with an empty queue.
    std::lock_guard<std::mutex> lock(m_SendLock);
    m_Queue.clear();
    m_dwQueued = 0;
    m_Session = session;
  }
  m_bOpen = TRUE;
  // Each thread gets its own heap-allocated shared_ptr and deletes it on ending; if CreateThread
  // fails, no thread will do so and it is deleted below.
  auto* readerHold = new std::shared_ptr<Session>(session);
  m_hReader = CreateThread(NULL, 0, ReaderThread, readerHold, 0, NULL);
  if (!m_hReader) {
    delete readerHold;
    Close();
    return FALSE;
  }
  auto* writerHold = new std::shared_ptr<Session>(session);
  m_hWriter = CreateThread(NULL, 0, WriterThread, writerHold, 0, NULL);
  if (!m_hWriter) delete writerHold;
  return TRUE;
}

void CModuleLink::Close() {
  std::shared_ptr<Session> session;
  {
    // Taking the pointer under the lock makes a second Close find no session and keeps later Sends
    // from signalling this one.
    std::lock_guard<std::mutex> lock(m_SendLock);
    session = std::move(m_Session);
  }
  m_bOpen = FALSE;
  if (!session) return;
  // The flag must fall before the wake-ups below, or a thread could wake, still see the session
  // open and wait again.
  session->open = FALSE;
  // Clearing the mask releases the reader's wait.
  SetCommMask(session->port, 0);
  EscapeCommFunction(session->port, CLRDTR);
  PurgeComm(session->port, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
  if (session->writeEvent) SetEvent(session->writeEvent);
  // Both waits count from one start: if the reader takes 3000 ms, the writer has 2000 left.
  const DWORD start = GetTickCount();
  for (HANDLE* thread : {&m_hReader, &m_hWriter}) {
    if (!*thread) continue;
    if (!WaitForThreadEnd(*thread, start, kThreadEndWaitMs))
      RETAILMSG(1, (TEXT("%sLink thread did not end in %u ms \r\n"), m_pszPrefix, kThreadEndWaitMs));
    CloseHandle(*thread);
    *thread = NULL;
  }
  // The port and the event close with the last holder of the session.
}

BOOL CModuleLink::Send(const std::vector<BYTE>& frame) {
  std::shared_ptr<Session> session;
  {
    std::lock_guard<std::mutex> lock(m_SendLock);
    // With 65500 bytes queued, a 36-byte frame still fits and a 37-byte one is refused.
    if (m_dwQueued + frame.size() > kQueueBytes) {
      RETAILMSG(1, (TEXT("%sSend buffer full, a frame is dropped \r\n"), m_pszPrefix));
      return FALSE;
    }
    m_Queue.push_back(frame);
    m_dwQueued += static_cast<DWORD>(frame.size());
    session = m_Session;
  }
  // The local copy keeps the event handle valid even if Close runs at this moment.
  if (session && session->writeEvent) SetEvent(session->writeEvent);
  return TRUE;
}

DWORD WINAPI CModuleLink::ReaderThread(LPVOID param) {
  std::unique_ptr<std::shared_ptr<Session>> hold(static_cast<std::shared_ptr<Session>*>(param));
  ReaderLoop(**hold);
  return 0;
}

DWORD WINAPI CModuleLink::WriterThread(LPVOID param) {
  std::unique_ptr<std::shared_ptr<Session>> hold(static_cast<std::shared_ptr<Session>*>(param));
  (*hold)->link->WriterLoop(**hold);
  return 0;
}

void CModuleLink::ReaderLoop(Session& s) {
  while (s.open.load()) {
    DWORD events = 0;
    if (!WaitCommEvent(s.port, &events, NULL)) {
      if (!s.open.load()) break;
      continue;
    }
    if (!s.open.load()) break;
    DWORD got = 0;
    if (events & EV_RXCHAR) {
      DWORD errors = 0;
      COMSTAT stat = {};
      if (ClearCommError(s.port, &errors, &stat) && stat.cbInQue) {
        DWORD want = stat.cbInQue < s.scratch.size() ? stat.cbInQue : static_cast<DWORD>(s.scratch.size());
        if (!ReadFile(s.port, s.scratch.data(), want, &got, NULL)) got = 0;
      }
    }
    s.receiver(s.scratch.data(), got);
  }
}

void CModuleLink::WriterLoop(Session& s) {
  while (s.open.load()) {
    // The event is auto-reset, so several Sends may cause one wake; the inner loop therefore
    // drains the queue.
    WaitForSingleObject(s.writeEvent, INFINITE);
    for (;;) {
      if (!s.open.load()) return;
      std::vector<BYTE> frame;
      {
        std::lock_guard<std::mutex> lock(m_SendLock);
        if (m_Queue.empty()) break;
        // The frame is copied but stays at the front until fully written, so its bytes still count
        // against the limit and a failed one is sent again, from its start, after the next wake.
        frame = m_Queue.front();
      }
      DWORD sent = 0;
      BOOL failed = FALSE;
      while (sent < frame.size()) {
        DWORD n = 0;
        if (!WriteFile(s.port, frame.data() + sent, static_cast<DWORD>(frame.size()) - sent, &n, NULL)) {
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
        if (!m_Queue.empty()) {
          m_dwQueued -= static_cast<DWORD>(m_Queue.front().size());
          m_Queue.erase(m_Queue.begin());
        }
      }
      Sleep(30);
    }
  }
}
