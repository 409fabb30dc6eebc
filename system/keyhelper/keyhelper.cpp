/*
 * Reads and writes text values under HKEY_LOCAL_MACHINE and joins two of them into a program path.
 * ReadMapPath gets both parts through ReadRegInfo, so a part that is absent, not text or too long
 * fails the whole path. No key stays open between calls.
 */
#include "keyhelper.h"

#include <string.h>

namespace {

const WCHAR kMapPathKey[] = TEXT("SOFTWARE\\MAPPATH");

}  // namespace

int ReadRegInfo(LPCWSTR key, LPCWSTR value, LPWSTR buffer, DWORD* size) {
  if (!key || !buffer || !size || *size < sizeof(WCHAR)) return 0;
  // Counts whole characters, so an odd last byte is left out: 521 bytes give 260.
  DWORD capacity = *size / sizeof(WCHAR);
  buffer[0] = 0;
  HKEY hkey;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &hkey) != ERROR_SUCCESS) return 0;
  DWORD type = 0;
  DWORD got = capacity * sizeof(WCHAR);
  LONG rc = RegQueryValueEx(hkey, value, NULL, &type, reinterpret_cast<BYTE*>(buffer), &got);
  RegCloseKey(hkey);
  DWORD chars = got / sizeof(WCHAR);
  if (rc == ERROR_SUCCESS && type == REG_SZ) {
    // A text stored without its terminator gets one when there is room.
    if (chars > 0 && buffer[chars - 1] == 0) chars--;
    // "abc" stored without a terminator gives chars 3; the zero goes to index 3 and *size becomes
    // 8.
    if (chars < capacity) {
      buffer[chars] = 0;
      *size = (chars + 1) * sizeof(WCHAR);
      return 1;
    }
  }
  // A rejected value may already have filled the buffer, so it is emptied again.
  buffer[0] = 0;
  return 0;
}

int WriteRegInfo(LPCWSTR key, LPCWSTR value, LPCWSTR text) {
  if (!key || !text) return 0;
  HKEY hkey;
  DWORD disposition;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, key, 0, NULL, 0, 0, NULL, &hkey, &disposition) != ERROR_SUCCESS) return 0;
  DWORD bytes = static_cast<DWORD>((wcslen(text) + 1) * sizeof(WCHAR));
  LONG rc = RegSetValueEx(hkey, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes);
  RegCloseKey(hkey);
  return rc == ERROR_SUCCESS;
}

int ReadMapPath(LPWSTR buffer) {
  if (!buffer) return 0;
  buffer[0] = 0;
  WCHAR folder[MAX_PATH];
  WCHAR name[MAX_PATH];
  DWORD size = sizeof(folder);
  if (!ReadRegInfo(kMapPathKey, TEXT("MapAppFolder"), folder, &size)) return 0;
  size = sizeof(name);
  if (!ReadRegInfo(kMapPathKey, TEXT("MapAppName"), name, &size) || !name[0]) return 0;
  size_t f = wcslen(folder);
  bool slash = f > 0 && (folder[f - 1] == '\\' || folder[f - 1] == '/');
  // Keeps one place for the terminator: 200 + 1 + 70 = 271 is refused.
  if (f + (slash ? 0 : 1) + wcslen(name) >= MAX_PATH) return 0;
  return _snwprintf(buffer, MAX_PATH, TEXT("%s%s%s"), folder, slash ? TEXT("") : TEXT("\\"), name) >= 0;
}
