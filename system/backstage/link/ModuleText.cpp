/*
 * Turns UTF-8 of limited length into wide text without partial characters: Utf8ToWide first has
 * Utf8WholeLength trim the input, then converts it whole and cuts the result to the field.
 */
#include "ModuleText.h"

#include <string.h>

#include <vector>

DWORD Utf8WholeLength(const BYTE* bytes, DWORD length) {
  // The last lead byte and the continuation bytes after it.
  for (DWORD back = 1; back <= 4 && back <= length; back++) {
    const BYTE b = bytes[length - back];
    if ((b & 0xC0) == 0x80) continue;
    // For the hex bytes 41 42 E2 82, the second byte back is E2, which needs 3 bytes; 2 < 3, so 2
    // is returned.
    const DWORD need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return back < need ? length - back : length;
  }
  return length;
}

int Utf8ToWide(const BYTE* bytes, DWORD length, WCHAR* out, DWORD outChars) {
  if (!outChars) return 0;
  memset(out, 0, outChars * sizeof(WCHAR));
  const int n = static_cast<int>(Utf8WholeLength(bytes, length));
  if (n <= 0) return 0;
  LPCSTR text = reinterpret_cast<LPCSTR>(bytes);
  const int need = MultiByteToWideChar(CP_UTF8, 0, text, n, NULL, 0);
  if (need <= 0) return 0;
  // Converted whole first, because too small an output buffer makes MultiByteToWideChar fail
  // rather than cut.
  std::vector<WCHAR> all(need);
  MultiByteToWideChar(CP_UTF8, 0, text, n, all.data(), need);
  DWORD keep = static_cast<DWORD>(need) < outChars - 1 ? static_cast<DWORD>(need) : outChars - 1;
  // Never half of a surrogate pair.
  if (keep < static_cast<DWORD>(need) && keep > 0 && all[keep - 1] >= 0xD800 && all[keep - 1] <= 0xDBFF) keep--;
  memcpy(out, all.data(), keep * sizeof(WCHAR));
  return static_cast<int>(keep);
}
