/*
 * Packs commands into fixed 25-byte frames and cuts the received byte stream back into such
 * frames. Append collects port data at a write index, and Next consumes it from a read index,
 * finding its place again at the start byte.
 */
#include "BtFrame.h"

#include <string.h>

BOOL BuildBtFrame(BYTE code, const BYTE* payload, DWORD length, BYTE frame[BT_FRAME_SIZE]) {
  if (length > BT_MAX_PAYLOAD) return FALSE;
  memset(frame, 0, BT_FRAME_SIZE);
  frame[0] = BT_FRAME_START;
  frame[1] = code;
  frame[2] = static_cast<BYTE>(length);
  if (length) memcpy(frame + 3, payload, length);
  return TRUE;
}

void CBtReceiveBuffer::Append(const BYTE* data, DWORD length) {
  if (m_dwRead == m_dwWrite) m_dwRead = m_dwWrite = 0;
  // With 65530 written, 65500 read and 20 arriving, 65550 exceeds the buffer, so the 30 unread
  // bytes move to the front and 65506 become free.
  if (m_dwWrite + length > kSize && m_dwRead > 0) {
    memmove(m_Buffer, m_Buffer + m_dwRead, m_dwWrite - m_dwRead);
    m_dwWrite -= m_dwRead;
    m_dwRead = 0;
  }
  DWORD room = kSize - m_dwWrite;
  if (length > room) {
    RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:Receive buffer full, %u bytes dropped \r\n"), length - room));
    length = room;
  }
  memcpy(m_Buffer + m_dwWrite, data, length);
  m_dwWrite += length;
}

BOOL CBtReceiveBuffer::Next(BYTE frame[BT_FRAME_SIZE]) {
  // Bytes that cannot start a frame are dropped up to the next start byte,
  // so that a frame behind them in the same read is not lost.
  if (m_dwRead < m_dwWrite && m_Buffer[m_dwRead] != BT_FRAME_START) {
    RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:Check Fail!! - Header Wr[%d], Rd[%d] \n"), m_dwWrite, m_dwRead));
    while (m_dwRead < m_dwWrite && m_Buffer[m_dwRead] != BT_FRAME_START) m_dwRead++;
  }
  if (m_dwWrite - m_dwRead < BT_FRAME_SIZE) return FALSE;
  const BYTE* p = m_Buffer + m_dwRead;
  // Consumed before the length check, so a frame with a bad length is passed over whole and cannot
  // stall the next call.
  m_dwRead += BT_FRAME_SIZE;
  if (p[2] > BT_MAX_PAYLOAD) {
    RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:Check Fail!! - Length[%d] Code[0x%02X] \n"), p[2], p[1]));
    return FALSE;
  }
  memset(frame, 0, BT_FRAME_SIZE);
  memcpy(frame, p, 3 + p[2]);
  return TRUE;
}
