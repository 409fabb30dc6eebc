/*
 * Opens and closes a serial port and runs the thread that moves its bytes into a ring. Open
 * configures the port, raises m_bOpen and starts ReaderThread; ReaderLoop then waits for bytes,
 * reads them into scratch, appends them to the ring and calls the link's extractor on the same
 * thread. Close lowers the flag, releases the port and waits a limited time for the reader. The
 * flag and the generation number are what tell a reader to stop.
 */
#include "SerialPort.h"

#include <string.h>

namespace {

// How long Close waits for the reader to notice that the port is gone.
const DWORD kReaderEndMs = 1000;

// Allocated by Open and freed by the new thread, or by Open itself when the thread cannot be
// created.
struct READER_START {
  CSerialPort* port;
  const SERIAL_READER* reader;
  DWORD generation;
};

}  // namespace

void RECEIVE_RING::Clear() {
  memset(data, 0, sizeof(data));
  memset(scratch, 0, sizeof(scratch));
  write = 0;
  read = 0;
}

BOOL RECEIVE_RING::Append(const BYTE* bytes, DWORD n) {
  if (n > SERIAL_RING_SIZE) {
    bytes += n - SERIAL_RING_SIZE;
    n = SERIAL_RING_SIZE;
  }
  // The ring holds at most SIZE - 1 bytes (equal indices mean empty): the
  // oldest ones give way rather than be overwritten behind the extractor's
  // back.
  DWORD waiting = Waiting();
  BOOL kept = TRUE;
  if (waiting + n >= SERIAL_RING_SIZE) {
    // Makes room so that exactly SIZE - 1 bytes remain after the copy: with 9990 waiting and 20
    // new, 10010 - 9999 = 11 old bytes go, and 9979 + 20 = 9999 are left.
    Consume(waiting + n - (SERIAL_RING_SIZE - 1));
    kept = FALSE;
  }
  // The copy may run past the ring's end into the second half of data, and the overrun is then
  // moved to the front. Ten bytes at index 9995 fill 9995 to 10004; write becomes 5 and the last
  // five bytes go to 0 to 4, where At looks for them.
  memcpy(data + write, bytes, n);
  write += n;
  if (write >= SERIAL_RING_SIZE) {
    write -= SERIAL_RING_SIZE;
    memcpy(data, data + SERIAL_RING_SIZE, write);
  }
  return kept;
}

// The starting m_dwLastWrite lies far from an ordinary tick count, so the first Write does not
// sleep.
CSerialPort::CSerialPort()
    : m_hComm(INVALID_HANDLE_VALUE),
      m_pszName(NULL),
      m_bOpen(FALSE),
      m_ovRead(),
      m_ovWrite(),
      m_hThread(INVALID_HANDLE_VALUE),
      m_dwLastWrite(0xFFFFFFFF),
      m_dwGeneration(0),
      m_pReader(NULL) {}

BOOL CSerialPort::Open(LPCWSTR name, DWORD baud, const SERIAL_READER* reader) {
  if (m_bOpen.load()) {
    Close();
    return FALSE;
  }
  m_ovRead = OVERLAPPED();
  m_ovRead.hEvent = CreateEvent(NULL, TRUE, FALSE, NULL);
  m_ovWrite = OVERLAPPED();
  m_ovWrite.hEvent = CreateEvent(NULL, TRUE, FALSE, NULL);
  if (!m_ovRead.hEvent || !m_ovWrite.hEvent) {
    ReleaseEvents();
    return FALSE;
  }
  m_pszName = name;
  m_pReader = reader;
  m_hComm = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, NULL);
  if (m_hComm == INVALID_HANDLE_VALUE) {
    Close();
    return FALSE;
  }
  SetCommMask(m_hComm, EV_RXCHAR | EV_TXEMPTY);
  SetupComm(m_hComm, SERIAL_QUEUE_SIZE, SERIAL_QUEUE_SIZE);
  PurgeComm(m_hComm, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
  COMMTIMEOUTS timeouts = {4096, 0, 0, 0, 0};
  SetCommTimeouts(m_hComm, &timeouts);

  DCB dcb;
  dcb.DCBlength = sizeof(dcb);
  // Reads the current settings first, so that the fields not set below keep the driver's values.
  GetCommState(m_hComm, &dcb);
  dcb.BaudRate = baud;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
  if (!SetCommState(m_hComm, &dcb)) {
    CloseHandle(m_hComm);
    m_hComm = 0;
    ReleaseEvents();
    return FALSE;
  }

  // The flag is up before the reader runs: the reader's loop lasts as long
  // as it stays up.
  DWORD generation = m_dwGeneration.load() + 1;
  m_dwGeneration.store(generation);
  m_bOpen.store(TRUE);
  READER_START* start = new READER_START{this, reader, generation};
  m_hThread = CreateThread(NULL, 0, ReaderThread, start, 0, NULL);
  if (!m_hThread) {
    delete start;
    m_hThread = INVALID_HANDLE_VALUE;
    Close();
    return FALSE;
  }
  return TRUE;
}

void CSerialPort::Close() {
  // The exchange lets only one caller release the port. The flag falls before the mask is cleared,
  // so the reader finds it down as soon as its wait returns.
  if (m_bOpen.exchange(FALSE)) {
    // Clearing the mask releases the reader's wait; closing the handle
    // releases whatever else it may be blocked in.
    SetCommMask(m_hComm, 0);
    EscapeCommFunction(m_hComm, CLRDTR);
    PurgeComm(m_hComm, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    CloseHandle(m_hComm);
    m_hComm = 0;
  }
  ReleaseEvents();
  if (m_hThread != INVALID_HANDLE_VALUE) {
    // The reader may be sending a message to this thread while it ends:
    // keep taking sent messages while waiting for it.
    DWORD start = GetTickCount();
    for (;;) {
      // The limit covers the whole wait, however many messages interrupt it.
      DWORD waited = GetTickCount() - start;
      if (waited >= kReaderEndMs) break;
      DWORD rc = MsgWaitForMultipleObjects(1, &m_hThread, FALSE, kReaderEndMs - waited, QS_SENDMESSAGE);
      if (rc != WAIT_OBJECT_0 + 1) break;
      MSG msg;
      // PeekMessage delivers waiting sent messages as a side effect; PM_NOREMOVE leaves posted
      // ones in the queue.
      PeekMessage(&msg, NULL, 0, 0, PM_NOREMOVE);
    }
    DWORD code = 0;
    if (GetExitCodeThread(m_hThread, &code) && code == STILL_ACTIVE)
      RETAILMSG(1, (TEXT("##### CONDUCTOR :: Terminate Thread Error !! \r\n")));
    // This gives up the handle only; a reader that is still running is not ended by it.
    CloseHandle(m_hThread);
    m_hThread = INVALID_HANDLE_VALUE;
  }
}

void CSerialPort::ReleaseEvents() {
  if (m_ovRead.hEvent) CloseHandle(m_ovRead.hEvent);
  if (m_ovWrite.hEvent) CloseHandle(m_ovWrite.hEvent);
  m_ovRead.hEvent = NULL;
  m_ovWrite.hEvent = NULL;
}

DWORD CSerialPort::Write(const BYTE* data, DWORD length) {
  DWORD now = GetTickCount();
  DWORD since = now >= m_dwLastWrite ? now - m_dwLastWrite : m_dwLastWrite - now;
  // A write 6 ms after the last one sleeps for the remaining 9 ms.
  if (since < SERIAL_WRITE_GAP_MS) Sleep(SERIAL_WRITE_GAP_MS - since);
  DWORD written = 0;
  WriteFile(m_hComm, data, length, &written, &m_ovWrite);
  m_dwLastWrite = GetTickCount();
  return written;
}

DWORD CSerialPort::Read(BYTE* buffer, DWORD capacity) {
  DWORD errors = 0;
  COMSTAT stat = {};
  if (!ClearCommError(m_hComm, &errors, &stat) || stat.cbInQue == 0) return 0;
  DWORD got = 0;
  // Asks for no more than the driver already holds, so the read need not wait for further bytes.
  if (!ReadFile(m_hComm, buffer, stat.cbInQue < capacity ? stat.cbInQue : capacity, &got, NULL)) return 0;
  return got;
}

DWORD WINAPI CSerialPort::ReaderThread(LPVOID param) {
  READER_START start = *static_cast<READER_START*>(param);
  delete static_cast<READER_START*>(param);
  start.port->ReaderLoop(start.reader, start.generation);
  return 0;
}

void CSerialPort::ReaderLoop(const SERIAL_READER* reader, DWORD generation) {
  RECEIVE_RING* ring = reader->ring;
  // Bytes left from an earlier opening must not be joined to the first ones of this one.
  ring->Clear();
  HANDLE comm = m_hComm;
  if (!SetCommMask(comm, EV_RXCHAR | EV_TXEMPTY)) {
    RETAILMSG(1, (TEXT("Error while creating %hs\n"), reader->name));
    return;
  }
  while (m_bOpen.load() && m_dwGeneration.load() == generation) {
    DWORD events = 0;
    if (!WaitCommEvent(comm, &events, NULL)) continue;
    // Ends of transmission wake the wait too, and so does Close by clearing the mask; the loop
    // condition then decides whether to go on.
    if (!(events & EV_RXCHAR)) continue;
    DWORD got = Read(ring->scratch, SERIAL_RING_SIZE);
    // Bytes read while the port was being closed are dropped and do not reach the extractor.
    if (!got || !m_bOpen.load()) continue;
    if (!ring->Append(ring->scratch, got))
      RETAILMSG(1, (TEXT("::CONDUCTOR:%hs: receive ring full, oldest bytes dropped \r\n"), reader->name));
    reader->extract(ring, reader->link);
  }
}
