/*
 * Reads the first line of a small file into the caller's buffer, writes such a line back and
 * widens one for display. Files the unit saved itself come whole through the cut-safe loader,
 * others through one plain read of at most max bytes; both ways end in the same line cutter.
 */
#include "version_line.h"

#include <string.h>

#include <vector>

#include "hu/cut_safe_save.h"

namespace {

// Stops after a line end, before a zero byte, or at size or max. With max 29, a 40-character line
// fills line[0] to line[28] and puts the zero at line[29].
void FirstLine(const BYTE* data, DWORD size, char* line, DWORD max) {
  DWORD n = 0;
  while (n < size && n < max && data[n] != 0) {
    line[n] = static_cast<char>(data[n]);
    if (data[n++] == '\n') break;
  }
  line[n] = 0;
}

}  // namespace

BOOL ReadFirstLine(LPCTSTR path, char* line, DWORD max, BOOL savedByUs, DWORD* bytes) {
  line[0] = 0;
  if (bytes) *bytes = 0;
  if (savedByUs) {
    std::vector<BYTE> data;
    if (!hu::LoadFileCutSafe(path, &data)) return FALSE;
    FirstLine(data.data(), static_cast<DWORD>(data.size()), line, max);
    if (bytes) *bytes = static_cast<DWORD>(data.size());
    return TRUE;
  }
  HANDLE h = CreateFile(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  std::vector<BYTE> data(max);
  DWORD got = 0;
  if (!ReadFile(h, data.data(), max, &got, NULL)) got = 0;
  CloseHandle(h);
  FirstLine(data.data(), got, line, max);
  if (bytes) *bytes = got;
  return TRUE;
}

BOOL ReadVersionLine(LPCTSTR path, char line[VERSION_LINE_MAX + 1], BOOL savedByUs) {
  return ReadFirstLine(path, line, VERSION_LINE_MAX, savedByUs, NULL);
}

BOOL WriteVersionLine(LPCTSTR path, const char* line) {
  return hu::SaveFileCutSafe(path, line, static_cast<DWORD>(strlen(line)));
}

void VersionText(const char* line, LPTSTR out, int outChars) {
  int i = 0;
  for (; line[i] && i + 1 < outChars; i++) out[i] = static_cast<unsigned char>(line[i]);
  out[i] = 0;
}
