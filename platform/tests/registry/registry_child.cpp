// A child process for the cross-process registry tests. It joins the unit
// named by HU_UNIT and does one thing under HKEY_LOCAL_MACHINE:
//   registry_child write KEY NAME TEXT    sets the REG_SZ value (terminator included)
//   registry_child read KEY NAME TEXT     exits 0 when the value holds TEXT
#include <string.h>
#include <windows.h>

#include <string>

static std::u16string Wide(const char* s) {
  std::u16string w;
  for (; *s; s++) w.push_back(static_cast<char16_t>(*s));
  return w;
}

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  std::u16string key = Wide(argv[2]), name = Wide(argv[3]), text = Wide(argv[4]);
  HKEY h = NULL;
  if (!strcmp(argv[1], "write")) {
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, key.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &h, NULL) != ERROR_SUCCESS)
      return 3;
    LONG err = RegSetValueEx(h, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(h);
    return err == ERROR_SUCCESS ? 0 : 4;
  }
  if (!strcmp(argv[1], "read")) {
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return 3;
    WCHAR buf[128] = {};
    DWORD size = sizeof(buf), type = 0;
    LONG err = RegQueryValueEx(h, name.c_str(), NULL, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(h);
    if (err != ERROR_SUCCESS || type != REG_SZ) return 4;
    return std::u16string(buf) == text ? 0 : 1;
  }
  return 2;
}
