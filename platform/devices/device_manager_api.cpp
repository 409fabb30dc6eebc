// The device manager's calls, served by the unit's device host.
#include <devload.h>
#include <string.h>
#include <windows.h>

#include "core/utf.h"
#include "devices/devhost_client.h"
#include "devices/device_handle.h"
#include "protocol/device.h"

namespace {

// The host's 32-bit value is widened into a HANDLE as it stands and is not entered with AddHandle.
// NULL means failure, with the last error set by DevhostRequest.
HANDLE HandleReply(uint16_t opcode, const hu::WireWriter& w) {
  hu::WireMessage r;
  if (!hu::DevhostRequest(opcode, w, &r, ERROR_NOT_SUPPORTED)) return NULL;
  uint32_t h = r.reader().Take<uint32_t>();
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(h));
}

BOOL HandleCall(uint16_t opcode, HANDLE h) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  // The wire field holds 32 bits, so wider values are refused before the cast: 0x100000005 would
  // otherwise go out as 5 and could name another device.
  if (v == 0 || v > 0xFFFFFFFFu) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  hu::WireWriter w;
  w.Put(static_cast<uint32_t>(v));
  return hu::DevhostRequest(opcode, w, nullptr, ERROR_NOT_SUPPORTED) ? TRUE : FALSE;
}

bool NameOk(LPCWSTR s) {
  // The null test must come first, as the later ones read the string. A length equal to
  // kMaxDevicePath is already too long.
  if (!s || !*s || hu::Str16Len(s) >= hu::op::kMaxDevicePath) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

}  // namespace

HANDLE RegisterDevice(LPCWSTR lpszType, DWORD dwIndex, LPCWSTR lpszLib, DWORD dwInfo) {
  if (!NameOk(lpszType) || !NameOk(lpszLib)) return NULL;
  // Three characters and one digit form a device name: "DMB" with index 0 fits "DMB0:", while
  // index 10 is refused.
  if (hu::Str16Len(lpszType) != 3 || dwIndex > 9) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return NULL;
  }
  hu::WireWriter w;
  w.PutStr(hu::Str16(lpszType));
  w.Put(static_cast<uint32_t>(dwIndex));
  w.PutStr(hu::Str16(lpszLib));
  w.Put(static_cast<uint32_t>(dwInfo));
  return HandleReply(hu::op::kDevRegister, w);
}

BOOL DeregisterDevice(HANDLE hDevice) { return HandleCall(hu::op::kDevDeregister, hDevice); }

// Only the key is sent; the other arguments have no effect, which lets ActivateDevice pass nulls
// and zero for them.
HANDLE ActivateDeviceEx(LPCWSTR lpszDevKey, LPCVOID, DWORD, LPVOID) {
  if (!NameOk(lpszDevKey)) return NULL;
  hu::WireWriter w;
  w.PutStr(hu::Str16(lpszDevKey));
  return HandleReply(hu::op::kDevActivate, w);
}

HANDLE ActivateDevice(LPCWSTR lpszDevKey, DWORD) { return ActivateDeviceEx(lpszDevKey, NULL, 0, NULL); }

BOOL DeactivateDevice(HANDLE hDevice) { return HandleCall(hu::op::kDevDeactivate, hDevice); }

BOOL GetDeviceInformationByFileHandle(HANDLE hFile, PDEVMGR_DEVICE_INFORMATION pdi) {
  if (!pdi || pdi->dwSize != sizeof(DEVMGR_DEVICE_INFORMATION)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto dev = hu::LookupHandleAs<hu::DeviceHandle>(hFile);
  if (!dev) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  hu::WireWriter w;
  w.Put(dev->open_id());
  hu::WireMessage r;
  if (!hu::DevhostRequest(hu::op::kDevInfo, w, &r, ERROR_NOT_SUPPORTED)) return FALSE;
  hu::WireReader rd = r.reader();
  uint32_t handle = rd.Take<uint32_t>();
  std::u16string legacy, key, name;
  // Each limit leaves one unit unused for the terminator, which the memset below supplies.
  rd.GetStr(legacy, DEVICENAMESIZE - 1);
  rd.GetStr(key, MAX_PATH - 1);
  rd.GetStr(name, MAX_PATH - 1);
  if (!rd.ok()) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  // The memset also clears dwSize, so it is saved and put back. The caller's structure is first
  // written here, after the whole reply has parsed, and stays as it was on any earlier failure.
  DWORD size = pdi->dwSize;
  memset(pdi, 0, sizeof(*pdi));
  pdi->dwSize = size;
  pdi->hDevice.value = handle;
  memcpy(pdi->szLegacyName, legacy.data(), legacy.size() * 2);
  memcpy(pdi->szDeviceKey, key.data(), key.size() * 2);
  memcpy(pdi->szDeviceName, name.data(), name.size() * 2);
  return TRUE;
}
