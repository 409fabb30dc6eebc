// A module link's receive buffer: bytes as they came from the port, taken
// frame by frame by the link's own extractor. When an append does not fit,
// the bytes taken already make room (the rest moves to the front); what
// still does not fit is dropped and logged.
#pragma once

#include <windows.h>

class CReceiveBuffer {
 public:
  static constexpr DWORD kSize = 65536;

  explicit CReceiveBuffer(LPCWSTR logPrefix) : m_pszPrefix(logPrefix) {}
  void Append(const BYTE* data, DWORD length);
  DWORD Pending() const { return m_dwWrite - m_dwRead; }
  void Reset() { m_dwRead = m_dwWrite = 0; }

 protected:
  const BYTE* Head() const { return m_Buffer + m_dwRead; }
  void Consume(DWORD n) { m_dwRead += n; }

 private:
  LPCWSTR m_pszPrefix;
  BYTE m_Buffer[kSize] = {};
  DWORD m_dwWrite = 0;
  DWORD m_dwRead = 0;
};
