// The Bluetooth module's frame, both ways: 25 bytes, 0xEF, code, L (0-22),
// L payload bytes, reserved bytes (sent as 0) up to 25. No checksum.
#pragma once

#include <windows.h>

#define BT_FRAME_SIZE 25
#define BT_FRAME_START 0xEF
#define BT_MAX_PAYLOAD 22

// Builds a whole frame into `frame`; FALSE (nothing built) for a payload
// over 22 bytes.
BOOL BuildBtFrame(BYTE code, const BYTE* payload, DWORD length, BYTE frame[BT_FRAME_SIZE]);

// The receive side: bytes as they came from the port, one frame taken per
// call. Bytes that cannot start a frame are skipped up to the next start
// byte, and a frame whose length is over 22 is dropped (both logged).
class CBtReceiveBuffer {
 public:
  static constexpr DWORD kSize = 65536;

  // Appends what the port delivered. When it does not fit, the parsed bytes
  // are dropped first (the rest moves to the front); what still does not
  // fit is dropped and logged.
  void Append(const BYTE* data, DWORD length);
  // Takes the next frame: TRUE with its code, L and payload in `frame`
  // (25 bytes, zeros after the payload); FALSE when no whole frame waits or
  // the one taken was dropped (call again while Pending() holds a frame).
  BOOL Next(BYTE frame[BT_FRAME_SIZE]);
  DWORD Pending() const { return m_dwWrite - m_dwRead; }
  void Reset() { m_dwRead = m_dwWrite = 0; }

 private:
  BYTE m_Buffer[kSize] = {};
  DWORD m_dwWrite = 0;
  DWORD m_dwRead = 0;
};
