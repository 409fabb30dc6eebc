#include "core/device_open.h"

#include <windows.h>

namespace hu {

bool IsDeviceName(const std::u16string& name) {
  if (name.size() != 5 || name[4] != u':') return false;
  for (int i = 0; i < 3; i++) {
    char16_t c = name[i];
    if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))) return false;
  }
  return name[3] >= u'0' && name[3] <= u'9';
}

// Until the devices area is built, no device exists.
__attribute__((weak)) HANDLE OpenDevice(const std::u16string&, DWORD, DWORD, DWORD) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  return INVALID_HANDLE_VALUE;
}

}  // namespace hu
