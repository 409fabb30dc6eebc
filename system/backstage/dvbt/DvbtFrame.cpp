/*
 * Builds the frames sent to the module and takes the module's replies back out of a byte stream.
 * Append collects whatever each read brought; Next then hands out one checked reply per call until
 * it returns FALSE, which it does for an incomplete frame as well as for a discarded one. A read
 * and a write offset into one buffer carry the state between calls.
 */
#include "DvbtFrame.h"

#include <string.h>

// The checksum is taken before ETX is added, so ETX stays out of it. Code 0x0108, sequence 0, no
// data: 02 00 01 08 00 FF 03 F6.
std::vector<BYTE> BuildDvbtFrame(BYTE seq, WORD code, const BYTE* data, BYTE length) {
  std::vector<BYTE> f(static_cast<size_t>(length) + 6);
  f[0] = DVBT_STX;
  f[1] = seq;
  f[2] = static_cast<BYTE>(code >> 8);
  f[3] = static_cast<BYTE>(code);
  f[4] = length;
  f[5] = static_cast<BYTE>(~length);
  for (BYTE i = 0; i < length; i++) f[6 + i] = data[i];
  BYTE x = 0;
  for (size_t i = 1; i < f.size(); i++) x ^= f[i];
  f.push_back(DVBT_ETX);
  f.push_back(x);
  return f;
}

void CDvbtReceiveBuffer::Append(const BYTE* data, DWORD length) {
  if (m_dwRead == m_dwWrite) m_dwRead = m_dwWrite = 0;
  // The unread bytes move to the front only when the tail lacks room.
  if (m_dwWrite + length > kSize && m_dwRead > 0) {
    memmove(m_Buffer, m_Buffer + m_dwRead, m_dwWrite - m_dwRead);
    m_dwWrite -= m_dwRead;
    m_dwRead = 0;
  }
  DWORD room = kSize - m_dwWrite;
  if (length > room) {
    RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTDVBT:Receive buffer full, %u bytes dropped \r\n"), length - room));
    length = room;
  }
  memcpy(m_Buffer + m_dwWrite, data, length);
  m_dwWrite += length;
}

BOOL CDvbtReceiveBuffer::Next(DVBT_REPLY* reply) {
  DWORD n = m_dwWrite - m_dwRead;
  if (n <= 5) return FALSE;
  const BYTE* p = m_Buffer + m_dwRead;
  BYTE len = p[4];
  if (n < static_cast<DWORD>(len) + 8) {
    // A frame that starts wrong need not wait for its length.
    if (p[0] != DVBT_STX || static_cast<BYTE>(~len) != p[5]) {
      RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTDVBT:Check Fail!! - STX[0x%02X],ETX[0x%02X],DataLen[0x%2X:0x%2X] \r\n"),
                    p[0], 0, len, p[5]));
      Reset();
    }
    return FALSE;
  }
  if (p[0] != DVBT_STX || p[len + 6] != DVBT_ETX || static_cast<BYTE>(~len) != p[5]) {
    RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTDVBT:Check Fail!! - STX[0x%02X],ETX[0x%02X],DataLen[0x%2X:0x%2X] \r\n"),
                  p[0], p[len + 6], len, p[5]));
    Reset();
    return FALSE;
  }
  BYTE x = 0;
  for (DWORD i = 1; i <= static_cast<DWORD>(len) + 5; i++) x ^= p[i];
  if (x != p[len + 7]) {
    RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTDVBT:Check Fail!!-rCheckSum(0x%02X <- 0x%02X) \r\n"), p[len + 7], x));
    Reset();
    return FALSE;
  }
  reply->code = static_cast<WORD>(p[2] << 8 | (p[3] & 0x7F));
  reply->length = len;
  // Zeros past the length let a handler read fixed offsets of a short reply.
  memset(reply->data, 0, sizeof(reply->data));
  memcpy(reply->data, p + 6, len);
  m_dwRead += len + 8;
  return TRUE;
}
