/*
 * Mirrors loaded drivers into the registry and reads the settings of a device about to be loaded.
 * Writing and removing build the same path from the driver's `active` number, so that number must
 * not change between the two calls. Reading opens a key, takes two required strings and an
 * optional number, and closes the key on success and failure alike.
 */
#include "devhost/registry_bridge.h"

#include <windows.h>

#include "core/utf.h"

namespace hu::devhost {
namespace {

std::u16string ActivePath(const Driver& d) { return u"Drivers\\Active\\" + ToUtf16(std::to_string(d.active)); }

}  // namespace

void WriteActiveKey(const Driver& d) {
  HKEY k = NULL;
  DWORD disp = 0;
  // Nothing is reported to the caller when the key cannot be made; the driver then just has no
  // entry.
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, ActivePath(d).c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &k, &disp) != 0)
    return;
  std::u16string name = d.LegacyName();
  // Sizes are in bytes and count the terminator: five UTF-16 units take (5 + 1) * 2 = 12.
  RegSetValueEx(k, u"Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                static_cast<DWORD>((name.size() + 1) * 2));
  RegSetValueEx(k, u"Key", 0, REG_SZ, reinterpret_cast<const BYTE*>(d.key.c_str()),
                static_cast<DWORD>((d.key.size() + 1) * 2));
  DWORD hnd = d.handle;
  RegSetValueEx(k, u"Hnd", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&hnd), 4);
  RegCloseKey(k);
}

void RemoveActiveKey(const Driver& d) {
  RegDeleteKey(HKEY_LOCAL_MACHINE, ActivePath(d).c_str());
}

bool ReadDeviceKey(const std::u16string& key, std::u16string* prefix, std::u16string* dll, uint32_t* index,
                   uint32_t* error) {
  HKEY k = NULL;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_ALL_ACCESS, &k) != 0) {
    *error = ERROR_FILE_NOT_FOUND;
    return false;
  }
  auto read_str = [&](const char16_t* name, std::u16string* out) {
    char16_t buf[MAX_PATH] = {};
    // Two bytes are held back so that the last unit of the zeroed buffer stays a terminator even
    // if the stored string has none.
    DWORD type = 0, size = sizeof(buf) - 2;
    if (RegQueryValueEx(k, name, NULL, &type, reinterpret_cast<LPBYTE>(buf), &size) != 0 || type != REG_SZ)
      return false;
    *out = Str16(buf);
    return true;
  };
  DWORD type = 0, size = 4, idx = 0;
  bool ok = read_str(u"Prefix", prefix) && read_str(u"Dll", dll);
  // Index is optional: 0 without it.
  if (ok && RegQueryValueEx(k, u"Index", NULL, &type, reinterpret_cast<LPBYTE>(&idx), &size) == 0 &&
      type == REG_DWORD)
    *index = idx;
  else
    *index = 0;
  RegCloseKey(k);
  // An absent key gives ERROR_FILE_NOT_FOUND above; a missing or non-string value gives this code.
  if (!ok) *error = ERROR_INVALID_PARAMETER;
  return ok;
}

}  // namespace hu::devhost
