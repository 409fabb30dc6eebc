// The serial port of a conductor link (micom, deck, GPS): opens and
// configures the port, runs the link's reader thread, paces writes and
// closes the port again.
//
// Every link reads the same way: its reader thread waits for bytes, appends
// them to the link's receive ring and runs the link's extractor, which takes
// whole frames off the ring. The ring and the extractor are the link's
// (SERIAL_READER); the loop is here.
#pragma once

#include <windows.h>

#include <atomic>

#define SERIAL_RING_SIZE 10000  // ring positions; also the most one read takes
#define SERIAL_QUEUE_SIZE 91820  // the driver's queues, each way
#define SERIAL_WRITE_GAP_MS 15   // least time between the end of a write and the next

// Bytes received and not yet taken by the link's extractor. Equal indices
// mean empty; one append never laps the read index (the oldest bytes give
// way and the lap is logged).
struct RECEIVE_RING {
  BYTE data[2 * SERIAL_RING_SIZE];  // the ring, and the tail of an append until it is folded back
  BYTE scratch[SERIAL_RING_SIZE];   // one read
  DWORD write;
  DWORD read;

  void Clear();
  DWORD Waiting() const { return write >= read ? write - read : write + SERIAL_RING_SIZE - read; }
  // The byte `offset` places after the read index.
  BYTE At(DWORD offset) const { return data[(read + offset) % SERIAL_RING_SIZE]; }
  void Consume(DWORD n) { read = (read + n) % SERIAL_RING_SIZE; }
  // Appends n (at most SERIAL_RING_SIZE) bytes at the write index. False
  // when older bytes had to be dropped to make room.
  BOOL Append(const BYTE* bytes, DWORD n);
};

class CSerialPort;

// A link's side of its reader: its ring, its extractor (called on the
// reader thread after every append, with the link) and the name its errors
// carry.
struct SERIAL_READER {
  RECEIVE_RING* ring;
  void (*extract)(RECEIVE_RING* ring, void* link);
  void* link;
  const char* name;  // "ThreadWatchCommAV", "ThreadWatchComm", "ThreadWatchCommGPS"
};

class CSerialPort {
 public:
  CSerialPort();
  ~CSerialPort() {}
  CSerialPort(const CSerialPort&) = delete;
  CSerialPort& operator=(const CSerialPort&) = delete;

  // Opens `name` ("COM2:") at `baud`, 8N1 with DTR on, and starts the reader.
  // On a port that is already open: closes it and returns FALSE.
  BOOL Open(LPCWSTR name, DWORD baud, const SERIAL_READER* reader);
  // Stops the reader (it ends by itself once the port is released) and
  // closes the port. Safe to call again.
  void Close();
  // Writes the whole buffer, starting no sooner than SERIAL_WRITE_GAP_MS
  // after the previous write ended. Only the link's sending thread writes.
  DWORD Write(const BYTE* data, DWORD length);
  // What the driver holds, at most `capacity` bytes. Reader thread only.
  DWORD Read(BYTE* buffer, DWORD capacity);

  BOOL IsOpen() const { return m_bOpen.load(); }
  LPCWSTR GetName() const { return m_pszName; }

 private:
  static DWORD WINAPI ReaderThread(LPVOID param);
  void ReaderLoop(const SERIAL_READER* reader, DWORD generation);
  void ReleaseEvents();

  HANDLE m_hComm;
  LPCWSTR m_pszName;
  std::atomic<BOOL> m_bOpen;
  OVERLAPPED m_ovRead;
  OVERLAPPED m_ovWrite;
  HANDLE m_hThread;
  DWORD m_dwLastWrite;
  // Moves at every Open: a reader of an earlier opening never touches a
  // later one's port.
  std::atomic<DWORD> m_dwGeneration;
  const SERIAL_READER* m_pReader;
};
