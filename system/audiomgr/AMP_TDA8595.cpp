/*
 * Drives the amplifier over two paths: three-byte control writes through the driver, and standby
 * and diagnostic lines handled directly. The option in the shared state becomes the third byte of
 * each write, so SetOption takes effect only with the next write. The caller owns the object that
 * Create returns.
 */
#include "AMP_TDA8595.h"

#include "AvManNotify.h"
#include "ChipIo.h"
#include "gpio.h"

namespace {

const WCHAR kSetFailFmt[] = TEXT("ERROR: DeviceIoControl IOCTL_TDA8595_REG_SET Error #[%d/%d]: 0X%0X\r\n");

}  // namespace

CAMP_Base* CAMP_Base::Create(int nType, HANDLE hDev, AM_SHARED* pShared) {
  return nType == AMP_TYPE_TDA8595 ? new CAMP_TDA8595(hDev, pShared) : NULL;
}

BOOL CAMP_Base::SetOption(BYTE option) {
  if (!m_pShared || option > 1) return FALSE;
  m_pShared->ampOption = option;
  return TRUE;
}

CAMP_TDA8595::CAMP_TDA8595(HANDLE hDev, AM_SHARED* pShared) : CAMP_Base(hDev, pShared) {
  // This resets the shared option to 0, so SetOption has to come after construction.
  if (m_pShared) m_pShared->ampOption = 0;
}

BOOL CAMP_TDA8595::Power(BOOL bOn) {
  if (!AmNotifyConductor(MICOM_SWITCH_AMP_POWER, bOn ? 1 : 0)) return FALSE;
  const DWORD level = bOn ? 1 : 0;
  SetGpioOutput(GPIO_AMP_STBY, level);
  // The standby stage can be slow: the line is read back until it shows
  // the new level.
  const DWORD start = GetTickCount();
  do {
    // The line is read at least once, and the unsigned tick difference still holds when the
    // counter wraps.
    if (static_cast<DWORD>(GetGpioInput(GPIO_AMP_STBY)) == level) return TRUE;
  } while (GetTickCount() - start < AMP_STBY_READBACK_MS);
  RETAILMSG(1, (TEXT("OEM_GPIO_STBY Control Error!\r\n")));
  return FALSE;
}

BOOL CAMP_TDA8595::Write(BYTE b0, BYTE b1, const WCHAR* pszFailFmt) {
  BYTE option;
  switch (GetOption()) {
    case 0:
      option = 0x00;
      break;
    case 1:
      option = 0x60;
      break;
    default:
      // Without shared state GetOption gives 0xFF, which ends here before the driver is called.
      return FALSE;
  }
  BYTE buf[TDA8595_SET_SIZE] = {b0, b1, option};
  return ChipIoctl(m_hDev, IOCTL_TDA8595_REG_SET, buf, sizeof(buf), NULL, 0, NULL, pszFailFmt);
}

// These are the same bytes as in MuteOn, so sound needs a MuteOff after the start.
BOOL CAMP_TDA8595::ControlStart() { return Write(0x01, 0xD6, kSetFailFmt); }
BOOL CAMP_TDA8595::ControlStop() { return Write(0x00, 0xD6, kSetFailFmt); }
BOOL CAMP_TDA8595::MuteOn() {
  return Write(0x01, 0xD6, TEXT("ERROR: DeviceIoControl IOCTL_TDA8595_REG_SET Error #[%d/%d] : 0X%0X\r\n"));
}
BOOL CAMP_TDA8595::MuteOff() { return Write(0x01, 0xD0, kSetFailFmt); }

BOOL CAMP_TDA8595::ReadStatus() {
  BYTE status[TDA8595_STATUS_SIZE] = {};
  DWORD returned = 0;
  if (!ChipIoctl(m_hDev, IOCTL_TDA8595_REG_GET, NULL, 0, status, sizeof(status), &returned,
                 TEXT("ERROR: DeviceIoControl IOCTL_TDA8595_REG_GET Error #[%d/%d]: 0X%0X\r\n")))
    return FALSE;
  // A short read counts as a failure, and so does bit 7 of the second byte.
  return returned == TDA8595_STATUS_SIZE && !(status[1] & 0x80);
}

BOOL CAMP_TDA8595::WorkingCheck() {
  if (!GetGpioInput(GPIO_AMP_DIAG)) return FALSE;
  return ReadStatus();
}

BOOL CAMP_TDA8595::Monitor() {
  // A high line is enough here and spares the chip read; WorkingCheck wants a high line and a good
  // status.
  if (GetGpioInput(GPIO_AMP_DIAG)) return TRUE;
  return ReadStatus();
}
