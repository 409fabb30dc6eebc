/*
 * Appends received bytes behind the unread ones, compacting only when the free tail is too short.
 */
#include "ReceiveBuffer.h"

#include <string.h>

void CReceiveBuffer::Append(const BYTE* data, DWORD length) {
  // With nothing unread, both offsets return to 0, which saves a move.
  if (m_dwRead == m_dwWrite) m_dwRead = m_dwWrite = 0;
  if (m_dwWrite + length > kSize && m_dwRead > 0) {
    memmove(m_Buffer, m_Buffer + m_dwRead, m_dwWrite - m_dwRead);
    m_dwWrite -= m_dwRead;
    m_dwRead = 0;
  }
  DWORD room = kSize - m_dwWrite;
  if (length > room) {
    RETAILMSG(1, (TEXT("%sReceive buffer full, %u bytes dropped \r\n"), m_pszPrefix, length - room));
    length = room;
  }
  memcpy(m_Buffer + m_dwWrite, data, length);
  m_dwWrite += length;
}
