// wintools: the helpers every window program shares: debug output, text and
// number conversion, paths and files, the message pump, the wait cursor,
// custom resources, window centring and the bitmap drawing functions.
#pragma once

#include <windows.h>

#define WINTOOLS_API DLLEXPORT

// ---- Failed checks ------------------------------------------------------------
// The line a failed precondition writes, shared with the inline code of the
// class headers so that every check of the library reads the same.
WINTOOLS_API extern const WCHAR g_szDebugChkFormat[];  // "%s: DEBUGCHK failed in file %s at line %d \r\n"
WINTOOLS_API extern const WCHAR g_szDebugChkModule[];  // "Unknown"
WINTOOLS_API extern const WCHAR g_szTDibFileName[];    // "tdib"

// Evaluates to the condition; a false one writes the line for `file`.
#define WT_CHECK(exp, file) \
  ((exp) ? TRUE : (NKDbgPrintfW(g_szDebugChkFormat, g_szDebugChkModule, (file), __LINE__), FALSE))

// ---- Debug output ---------------------------------------------------------------
// The formatted text keeps at most 255 characters; a longer one is cut.
WINTOOLS_API void DebugMsgBox(HWND hOwner, const char* pszFormat, ...);
WINTOOLS_API void DebugMsgBox(HWND hOwner, LPCWSTR pszFormat, ...);
WINTOOLS_API void DebugOutput(const char* pszFormat, ...);
WINTOOLS_API void DebugOutput(LPCWSTR pszFormat, ...);

// ---- Strings and numbers ----------------------------------------------------------
// Only the first 63 bytes of the text's ANSI form are parsed.
WINTOOLS_API int _atoiW(LPCWSTR psz);
WINTOOLS_API double _atofW(LPCWSTR psz);
// The destination holds strlen(src) + 1 characters.
WINTOOLS_API int Ansi2Unicode(const char* pszSrc, LPWSTR pszDst);
// The destination holds 2 * wcslen(src) + 2 bytes.
WINTOOLS_API int Unicode2Ansi(LPCWSTR pszSrc, char* pszDst);
// Case-insensitive search: the first occurrence in pszStr, or NULL.
WINTOOLS_API LPCWSTR _tcsistr(LPCWSTR pszStr, LPCWSTR pszSub);
inline LPWSTR _tcsistr(LPWSTR pszStr, LPCWSTR pszSub) {
  return const_cast<LPWSTR>(_tcsistr(static_cast<LPCWSTR>(pszStr), pszSub));
}

// ---- Paths (backslash separated) ---------------------------------------------------
// Both need room for one more character in the caller's buffer.
WINTOOLS_API void AddStartSlash(LPWSTR pszPath);
WINTOOLS_API void AddBackSlash(LPWSTR pszPath);
// pszPath holds MAX_PATH characters.
WINTOOLS_API BOOL GetExePath(LPWSTR pszPath);
WINTOOLS_API void GetPathDirOnly(LPCWSTR pszPath, LPWSTR pszDir, BOOL bKeepSlash);
WINTOOLS_API LPCWSTR GetFileNameOnly(LPCWSTR pszPath);
WINTOOLS_API LPCWSTR GetFileExt(LPCWSTR pszPath);
inline LPWSTR GetFileNameOnly(LPWSTR pszPath) {
  return const_cast<LPWSTR>(GetFileNameOnly(static_cast<LPCWSTR>(pszPath)));
}
inline LPWSTR GetFileExt(LPWSTR pszPath) { return const_cast<LPWSTR>(GetFileExt(static_cast<LPCWSTR>(pszPath))); }

// ---- Files ---------------------------------------------------------------------------
WINTOOLS_API BOOL IsExistFile(LPCWSTR pszPath);
WINTOOLS_API BOOL IsExistDir(LPCWSTR pszPath);
WINTOOLS_API HANDLE wfopen(LPCWSTR pszName, DWORD dwAccess, DWORD dwCreation, DWORD dwFlags, DWORD dwShare);
WINTOOLS_API DWORD wfsize(HANDLE hFile);
WINTOOLS_API DWORD wfread(LPVOID pBuffer, DWORD dwLength, HANDLE hFile);
WINTOOLS_API DWORD wfwrite(LPCVOID pBuffer, DWORD dwLength, HANDLE hFile);

// ---- Messages and windows ---------------------------------------------------------------
WINTOOLS_API BOOL PeekAndPump();
WINTOOLS_API void BeginWaitCursor();
WINTOOLS_API void EndWaitCursor();
WINTOOLS_API void CenterWindow(HWND hWnd, HWND hOver);
// A LocalAlloc copy of the resource (free it with LocalFree), or NULL.
WINTOOLS_API LPVOID LoadCustomResource(HINSTANCE hInst, UINT nID, LPCWSTR pszType, DWORD* pdwSize);

// ---- Bitmap drawing (all with SRCCOPY) -------------------------------------------------------
WINTOOLS_API void DrawBitmap(HDC hdc, int x, int y, HBITMAP hBitmap, int srcX, int srcY);
WINTOOLS_API void DrawBitmap(HDC hdc, int x, int y, int width, int height, HBITMAP hBitmap, int srcX, int srcY);
WINTOOLS_API void DrawBitmap(HDC hdc, RECT* pRect, HBITMAP hBitmap);
WINTOOLS_API void DrawBitmap(HDC hdc, int x, int y, DWORD dwResID, HINSTANCE hInst);
WINTOOLS_API void DrawBitmap(HDC hdc, int x, int y, int width, int height, DWORD dwResID, HINSTANCE hInst);
WINTOOLS_API void DrawBitmap(HDC hdc, RECT* pRect, DWORD dwResID, HINSTANCE hInst);
// A new screen-compatible bitmap holding `rect` of the source; the caller
// deletes it.
WINTOOLS_API HBITMAP ClipBitmap(HBITMAP hSource, const RECT& rect);
// Copies like DrawBitmap, leaving the target as it is under source pixels
// of the key colour.
WINTOOLS_API void TransBitBlt(HDC hdc, int x, int y, int width, int height, HBITMAP hBitmap, COLORREF crKey,
                              int srcX, int srcY);
