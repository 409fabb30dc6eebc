// wintools' shared helpers: debug output, conversions, paths, files,
// the message pump, the wait cursor, custom resources and window centring.
#include "common.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "debug_text.h"

// The arguments follow the order WT_CHECK passes them: module name, file name, then an int line
// number, so the specifiers and that macro must change together.
const WCHAR g_szDebugChkFormat[] = TEXT("%s: DEBUGCHK failed in file %s at line %d \r\n");
const WCHAR g_szDebugChkModule[] = TEXT("Unknown");
const WCHAR g_szTDibFileName[] = TEXT("tdib");

namespace {

constexpr int kNumberBytes = 64;  // the ANSI form parsed by _atoiW/_atofW

HCURSOR g_hSavedCursor = NULL;

// The ANSI form of a wide number text, cut to what the parse buffer holds.
std::string NumberText(LPCWSTR psz) {
  // The length -1 counts the terminator too, so even an empty text needs 1 byte and a result of 0
  // means failure, which yields an empty string.
  int need = WideCharToMultiByte(CP_ACP, 0, psz, -1, NULL, 0, NULL, NULL);
  if (need <= 0) return std::string();
  std::vector<char> text(static_cast<size_t>(need), 0);
  WideCharToMultiByte(CP_ACP, 0, psz, -1, text.data(), need, NULL, NULL);
  std::string out(text.data());
  if (out.size() > kNumberBytes - 1) out.resize(kNumberBytes - 1);
  return out;
}

LPCWSTR LastBackslash(LPCWSTR pszPath) { return wcsrchr(pszPath, TEXT('\\')); }

}  // namespace

// ---- Debug output -------------------------------------------------------------

void FormatDebugText(WCHAR* out, const char* fmt, va_list ap) {
  char text[kDebugFormatChars] = {};
  vsnprintf(text, sizeof(text), fmt, ap);
  // vsnprintf has already ended the text within 256 bytes, so its wide form fits in 256
  // characters; a failed conversion gives an empty string.
  if (!MultiByteToWideChar(CP_ACP, 0, text, -1, out, kDebugFormatChars)) out[0] = 0;
}

// Text that reaches the 256-character limit gets no terminator from _vsnwprintf, so the caller
// must pass a cleared, longer buffer, as DebugOutput does.
void FormatDebugText(WCHAR* out, LPCWSTR fmt, va_list ap) { _vsnwprintf(out, kDebugFormatChars, fmt, ap); }

void DebugOutput(const char* pszFormat, ...) {
  WCHAR out[kDebugOutputChars] = {};
  va_list ap;
  va_start(ap, pszFormat);
  FormatDebugText(out, pszFormat, ap);
  va_end(ap);
  OutputDebugString(out);
}

void DebugOutput(LPCWSTR pszFormat, ...) {
  WCHAR out[kDebugOutputChars] = {};
  va_list ap;
  va_start(ap, pszFormat);
  FormatDebugText(out, pszFormat, ap);
  va_end(ap);
  OutputDebugString(out);
}

// ---- Strings and numbers ---------------------------------------------------------

int _atoiW(LPCWSTR psz) { return atoi(NumberText(psz).c_str()); }

double _atofW(LPCWSTR psz) { return atof(NumberText(psz).c_str()); }

// One byte yields at most one wide character, so strlen + 1 is enough room. The returned count
// includes the terminator: "abc" gives 4.
int Ansi2Unicode(const char* pszSrc, LPWSTR pszDst) {
  int len = static_cast<int>(strlen(pszSrc));
  memset(pszDst, 0, static_cast<size_t>(len + 1) * sizeof(WCHAR));
  return MultiByteToWideChar(CP_ACP, 0, pszSrc, -1, pszDst, len + 1);
}

// The conversion may use 2 bytes per character plus 2, so a 3-character text needs an 8-byte
// destination.
int Unicode2Ansi(LPCWSTR pszSrc, char* pszDst) {
  int len = static_cast<int>(wcslen(pszSrc));
  memset(pszDst, 0, static_cast<size_t>(len + 1));
  return WideCharToMultiByte(CP_ACP, 0, pszSrc, -1, pszDst, 2 * len + 2, NULL, NULL);
}

// Both texts are lower-cased in copies, and the offset of the match is applied to the caller's
// string: ".bmp" in "C:\Data.BMP" is found at offset 7. An empty text or a failed allocation gives
// NULL.
LPCWSTR _tcsistr(LPCWSTR pszStr, LPCWSTR pszSub) {
  if (!pszStr[0] || !pszSub[0]) return NULL;
  WCHAR* str = _wcsdup(pszStr);
  WCHAR* sub = _wcsdup(pszSub);
  LPCWSTR found = NULL;
  if (str && sub) {
    _wcslwr(str);
    _wcslwr(sub);
    const WCHAR* at = wcsstr(str, sub);
    if (at) found = pszStr + (at - str);
  }
  free(str);
  free(sub);
  return found;
}

// ---- Paths ---------------------------------------------------------------------------

void AddStartSlash(LPWSTR pszPath) {
  if (!pszPath[0] || pszPath[0] == TEXT('\\')) return;
  size_t len = wcslen(pszPath);
  // The move takes the terminator along, hence len + 1, and has to cope with overlap because it
  // shifts the text within one buffer.
  wmemmove(pszPath + 1, pszPath, len + 1);
  pszPath[0] = TEXT('\\');
}

void AddBackSlash(LPWSTR pszPath) {
  size_t len = wcslen(pszPath);
  if (len == 0 || pszPath[len - 1] == TEXT('\\')) return;
  pszPath[len] = TEXT('\\');
  pszPath[len + 1] = 0;
}

BOOL GetExePath(LPWSTR pszPath) {
  DWORD n = GetModuleFileName(NULL, pszPath, MAX_PATH);
  // A path cut at MAX_PATH may come back without a terminator, which the search below relies on.
  if (n >= MAX_PATH) pszPath[MAX_PATH - 1] = 0;
  WCHAR* slash = wcsrchr(pszPath, TEXT('\\'));
  if (!slash) return FALSE;
  *slash = 0;
  return TRUE;
}

void GetPathDirOnly(LPCWSTR pszPath, LPWSTR pszDir, BOOL bKeepSlash) {
  LPCWSTR slash = LastBackslash(pszPath);
  if (!slash) {
    pszDir[0] = 0;
    return;
  }
  // For "\a\b.txt" the last backslash is at index 2, so 3 characters are kept with the slash and 2
  // without it.
  size_t keep = static_cast<size_t>(slash - pszPath) + (bKeepSlash ? 1 : 0);
  wmemmove(pszDir, pszPath, keep);
  pszDir[keep] = 0;
}

LPCWSTR GetFileNameOnly(LPCWSTR pszPath) {
  LPCWSTR slash = LastBackslash(pszPath);
  return slash ? slash + 1 : pszPath;
}

LPCWSTR GetFileExt(LPCWSTR pszPath) {
  LPCWSTR dot = wcsrchr(pszPath, TEXT('.'));
  // Without a dot the result points at the terminator, so callers get an empty string rather than
  // NULL.
  return dot ? dot + 1 : pszPath + wcslen(pszPath);
}

// ---- Files -----------------------------------------------------------------------------

BOOL IsExistFile(LPCWSTR pszPath) {
  DWORD attr = GetFileAttributes(pszPath);
  return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

BOOL IsExistDir(LPCWSTR pszPath) {
  DWORD attr = GetFileAttributes(pszPath);
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would pass
  // as a directory.
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

HANDLE wfopen(LPCWSTR pszName, DWORD dwAccess, DWORD dwCreation, DWORD dwFlags, DWORD dwShare) {
  return CreateFile(pszName, dwAccess, dwShare, NULL, dwCreation, dwFlags, NULL);
}

DWORD wfsize(HANDLE hFile) {
  DWORD size = GetFileSize(hFile, NULL);
  return size == INVALID_FILE_SIZE ? 0 : size;
}

DWORD wfread(LPVOID pBuffer, DWORD dwLength, HANDLE hFile) {
  DWORD done = 0;
  if (!ReadFile(hFile, pBuffer, dwLength, &done, NULL)) return 0;
  return done;
}

DWORD wfwrite(LPCVOID pBuffer, DWORD dwLength, HANDLE hFile) {
  DWORD done = 0;
  if (!WriteFile(hFile, pBuffer, dwLength, &done, NULL)) return 0;
  return done;
}

// ---- Messages and windows -----------------------------------------------------------------

BOOL PeekAndPump() {
  MSG msg;
  // One call handles at most one message, and TRUE also covers an empty queue. WM_QUIT is taken
  // off the queue here, so FALSE is the caller's signal to leave its loop.
  if (!PeekMessage(&msg, NULL, 0, 0, PM_REMOVE)) return TRUE;
  if (msg.message == WM_QUIT) return FALSE;
  TranslateMessage(&msg);
  DispatchMessage(&msg);
  return TRUE;
}

// There is one slot for the saved cursor, so calls must pair with EndWaitCursor and not nest.
void BeginWaitCursor() { g_hSavedCursor = SetCursor(LoadCursor(NULL, IDC_WAIT)); }

void EndWaitCursor() {
  if (!g_hSavedCursor) return;
  SetCursor(g_hSavedCursor);
  g_hSavedCursor = NULL;
}

void CenterWindow(HWND hWnd, HWND hOver) {
  if (!hWnd) return;
  if (!hOver) hOver = GetDesktopWindow();
  if (!hOver) return;
  RECT win, over;
  if (!GetWindowRect(hWnd, &win) || !GetWindowRect(hOver, &over)) return;
  // A 300-pixel-wide window over one spanning 100 to 900 gets left = 100 + (800 - 300) / 2 = 350.
  int left = over.left + ((over.right - over.left) - (win.right - win.left)) / 2;
  int top = over.top + ((over.bottom - over.top) - (win.bottom - win.top)) / 2;
  SetWindowPos(hWnd, NULL, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

LPVOID LoadCustomResource(HINSTANCE hInst, UINT nID, LPCWSTR pszType, DWORD* pdwSize) {
  HRSRC hRes = FindResource(hInst, MAKEINTRESOURCE(nID), pszType);
  if (!hRes) return NULL;
  DWORD size = SizeofResource(hInst, hRes);
  HGLOBAL hData = LoadResource(hInst, hRes);
  const void* data = hData ? LockResource(hData) : NULL;
  // The NULL returns leave *pdwSize untouched, so the caller must test the pointer before using
  // the size.
  if (!data || size == 0) return NULL;
  LPVOID block = LocalAlloc(LPTR, size);
  if (!block) return NULL;
  memcpy(block, data, size);
  *pdwSize = size;
  return block;
}
