// The file calls on a device handle, as ReadFile, WriteFile, SetFilePointer
// and DeviceIoControl make them: through the handle's object.
#pragma once

#include <windows.h>

#include "core/device_open.h"
#include "core/handles.h"

namespace hu::test {

inline HANDLE Open(const char16_t* name) { return OpenDevice(name, 0xC0000000u, 0, 0); }
inline BOOL Ioctl(HANDLE h, DWORD code, void* in, DWORD in_size, void* out, DWORD out_size, DWORD* returned) {
  auto o = LookupHandle(h);
  return o ? o->IoControl(code, in, in_size, out, out_size, returned) : FALSE;
}
inline BOOL Read(HANDLE h, void* buf, DWORD n, DWORD* got) {
  auto o = LookupHandle(h);
  return o ? o->Read(buf, n, got) : FALSE;
}
inline BOOL Write(HANDLE h, const void* buf, DWORD n, DWORD* put) {
  auto o = LookupHandle(h);
  return o ? o->Write(buf, n, put) : FALSE;
}
inline DWORD Seek(HANDLE h, LONG amount, DWORD method) {
  auto o = LookupHandle(h);
  return o ? o->SetPointer(amount, nullptr, method) : 0xFFFFFFFFu;
}

}  // namespace hu::test
