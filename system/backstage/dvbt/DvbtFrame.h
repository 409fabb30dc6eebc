// The DVB-T module's frame, both ways: STX 0x02, sequence, code high, code
// low (bit 7 set in replies), LEN, ~LEN, LEN data bytes, ETX 0x03, and the
// XOR of the bytes from the sequence to the last data byte.
#pragma once

#include <windows.h>

#include <vector>

#define DVBT_STX 0x02
#define DVBT_ETX 0x03
#define DVBT_MAX_FRAME (255 + 8)

std::vector<BYTE> BuildDvbtFrame(BYTE seq, WORD code, const BYTE* data, BYTE length);

// A reply as the extractor hands it on: the code (bit 7 of the low byte
// cleared) and the data.
struct DVBT_REPLY {
  WORD code;
  BYTE length;
  BYTE data[255];
};

// The receive side. A frame split across reads waits for its last byte; a
// frame with a bad checksum, start, end or length discards what was
// buffered (logged).
class CDvbtReceiveBuffer {
 public:
  static constexpr DWORD kSize = 65536;
  void Append(const BYTE* data, DWORD length);
  // TRUE with the next whole frame's reply.
  BOOL Next(DVBT_REPLY* reply);
  DWORD Pending() const { return m_dwWrite - m_dwRead; }
  void Reset() { m_dwRead = m_dwWrite = 0; }

 private:
  BYTE m_Buffer[kSize] = {};
  DWORD m_dwWrite = 0;
  DWORD m_dwRead = 0;
};
