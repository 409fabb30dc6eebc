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

BOOL CBtReceiveBuffer::Next(BYTE frame[BT_FRAME_SIZE]) {
  // Bytes that cannot start a frame are dropped up to the next start byte,
  // so that a frame behind them in the same read is not lost.
  if (Pending() && Head()[0] != BT_FRAME_START) {
    RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:Check Fail!! - Header (%d bytes waiting) \n"), Pending()));
    while (Pending() && Head()[0] != BT_FRAME_START) Consume(1);
  }
  if (Pending() < BT_FRAME_SIZE) return FALSE;
  const BYTE* p = Head();
  if (p[2] > BT_MAX_PAYLOAD) {
    RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:Check Fail!! - Length[%d] Code[0x%02X] \n"), p[2], p[1]));
    Consume(BT_FRAME_SIZE);
    return FALSE;
  }
  memset(frame, 0, BT_FRAME_SIZE);
  memcpy(frame, p, 3 + p[2]);
  Consume(BT_FRAME_SIZE);
  return TRUE;
}
