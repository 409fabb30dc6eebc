// The RAD1: driver calls: every one is tried up to 20 times, 10 ms apart,
// and every failed try is logged with the driver's error.
#include <string.h>

#include "TunerState.h"

namespace {

BOOL Call(DWORD code, LPCWSTR name, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize) {
  for (int i = 0; i < TUNER_IOCTL_TRIES; i++) {
    DWORD returned = 0;
    if (DeviceIoControl(g_tuner.hDevice, code, in, inSize, out, outSize, &returned, NULL)) return TRUE;
    RETAILMSG(1, (TEXT("ERROR: DeviceIoControl %s Error : 0X%0X count[%d]\r\n"), name, GetLastError(), i));
    Sleep(TUNER_IOCTL_RETRY_MS);
  }
  return FALSE;
}

}  // namespace

BOOL TunerRegSet(BYTE mode, BYTE reg, BYTE value) {
  TUNER_REG_SET in = {mode, reg, value};
  return Call(IOCTL_TUNER_REG_SET, TEXT("IOCTL_TUNER_REG_SET"), &in, sizeof(in), NULL, 0);
}

BOOL TunerGroupRegSet(BYTE mode, BYTE start, const BYTE* values, BYTE count) {
  TUNER_GROUPREG_SET in = {};
  in.mode = mode;
  in.start = start;
  if (count > sizeof(in.values)) count = sizeof(in.values);
  memcpy(in.values, values, count);
  in.count = count;
  return Call(IOCTL_TUNER_GROUPREG_SET, TEXT("IOCTL_TUNER_GROUPREG_SET"), &in, sizeof(in), NULL, 0);
}

BOOL TunerRegGet(TUNER_STATUS* pStatus) {
  memset(pStatus, 0, sizeof(*pStatus));
  return Call(IOCTL_TUNER_REG_GET, TEXT("IOCTL_TUNER_REG_GET"), NULL, 0, pStatus, sizeof(*pStatus));
}

BYTE TunerEepromRead(WORD address) {
  // The request travels in the answer's buffer: page, address, then the value.
  TUNER_EEPROM_REQ req = {static_cast<BYTE>(address >= 256 ? 1 : 0), LOBYTE(address), 0};
  if (!Call(IOCTL_EEPROM_REG_GET, TEXT("IOCTL_EEPROM_REG_GET"), NULL, 0, &req, sizeof(req))) return 0;
  return req.value;
}
