/*
 * Sets the output level from the current source. SetInput records the source in the shared state
 * and writes its level unless muted; Mute(FALSE) replays the recorded source.
 */
#include "AP_NJW1109.h"

#include <limits.h>

#include "ChipIo.h"

BOOL CAP_NJW1109::SetCmd(BYTE reg, BYTE value) {
  BYTE buf[2] = {reg, value};
  return ChipIoctl(m_hDev, IOCTL_NJW1109_REG_SET, buf, sizeof(buf), NULL, 0, NULL,
                   TEXT("ERROR: DeviceIoControl IOCTL_NJW1109_REG_SET Error #[%d/%d]: 0X%0X\r\n"));
}

BYTE CAP_NJW1109::VolumeByte(int tenthsDb) {
  if (tenthsDb > 200) tenthsDb = 200;
  // Steps are half a dB: 200 gives 255, 0 gives 215 and -800 gives 55. The early return also keeps
  // INT_MIN out of the subtraction, which would overflow.
  if (tenthsDb < -800) return 0;
  return static_cast<BYTE>(255 + (tenthsDb - 200) / 5);
}

int CAP_NJW1109::SourceLevel(BYTE source) {
  switch (source) {
    case 0:
      return 115;
    case 1:
      return 20;
    case 2:
      return 90;
    case 3:
      return -30;
    case 17:
    case 19:
    case 20:
      return 95;
    case 33:
    case 34:
      return 75;
    case AUDIOSRC_NONE:
      return INT_MIN;
    default:
      return 0;
  }
}

BOOL CAP_NJW1109::Initialize() {
  AmStore(m_pShared->njw1109.muted, 1);
  m_pShared->njw1109.lastSource = AUDIOSRC_NONE;
  BOOL ok = SetCmd(0x00, 0x00);
  ok &= SetCmd(0x01, 0x00);
  ok &= SetCmd(0x01, 0x80);
  return ok;
}

BOOL CAP_NJW1109::SetInput(BYTE source) {
  m_pShared->njw1109.lastSource = source;
  if (AmLoad(m_pShared->njw1109.muted)) return TRUE;
  return SetCmd(0x00, VolumeByte(SourceLevel(source)));
}

BOOL CAP_NJW1109::Mute(BOOL bOn) {
  // The flag changes first, because SetInput writes nothing while it is set.
  AmStore(m_pShared->njw1109.muted, bOn ? 1 : 0);
  if (!bOn) return SetInput(m_pShared->njw1109.lastSource);
  return SetCmd(0x00, 0x00);
}
