// MultiByteToWideChar, WideCharToMultiByte and the code-page queries.
#include <string.h>
#include <windows.h>

#include "core/codepage.h"

namespace {

// Copies a converted result with the platform's size rules: a zero size
// asks for the size needed; a smaller one fails.
template <class Char>
int Deliver(const Char* data, size_t size, Char* out, int out_size) {
  // The count is returned as an int, so a larger one cannot be told to the caller. Checked before
  // the size query, which casts as well.
  if (size > 0x7FFFFFFF) {
    SetLastError(ERROR_ARITHMETIC_OVERFLOW);
    return 0;
  }
  if (out_size == 0) return static_cast<int>(size);
  // Nothing is copied when the result does not fit: 5 units for a buffer of 4 leave the buffer as
  // it was and return 0.
  if (size > static_cast<size_t>(out_size)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  memcpy(out, data, size * sizeof(Char));
  return static_cast<int>(size);
}

}  // namespace

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr,
                        int cchWideChar) {
  const hu::CodePage* cp = hu::FindCodePage(CodePage);
  if (!cp || !lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
      (cchWideChar > 0 && !lpWideCharStr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A length of -1 counts the terminator, so "AB" gives 3 bytes and the result ends in a zero. An
  // explicit length adds none.
  size_t n = cbMultiByte == -1 ? strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
  std::u16string text;
  bool invalid = false;
  cp->Decode(std::string_view(lpMultiByteStr, n), &text, &invalid);
  // Without the flag, bad bytes stay in the text as U+FFFD. With it the call fails before Deliver,
  // so even a size query returns 0.
  if (invalid && (dwFlags & MB_ERR_INVALID_CHARS)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  return Deliver(text.data(), text.size(), lpWideCharStr, cchWideChar);
}

int WideCharToMultiByte(UINT CodePage, DWORD, LPCWSTR lpWideCharStr, int cchWideChar, LPSTR lpMultiByteStr,
                        int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar) {
  const hu::CodePage* cp = hu::FindCodePage(CodePage);
  // Asks the page found, not the argument: CP_ACP leads here too when the unit's ANSI page is set
  // to 65001.
  bool utf = cp && cp->id() == CP_UTF8;
  if (!cp || !lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
      (cbMultiByte > 0 && !lpMultiByteStr) || (utf && (lpDefaultChar || lpUsedDefaultChar))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = 0;
  if (cchWideChar == -1) {
    while (lpWideCharStr[n]) n++;
    n++;
  } else {
    n = static_cast<size_t>(cchWideChar);
  }
  std::string_view default_char = "?";
  if (lpDefaultChar && *lpDefaultChar) {
    // A double-byte default character takes its trail byte along.
    size_t len = cp->CharBytes(static_cast<uint8_t>(*lpDefaultChar)) == 2 && lpDefaultChar[1] ? 2 : 1;
    default_char = std::string_view(lpDefaultChar, len);
  }
  std::string bytes;
  bool used = false;
  cp->Encode(std::u16string_view(lpWideCharStr, n), default_char, &bytes, &used);
  // Stored before Deliver, so a size query or a buffer that is too small still reports whether a
  // character was replaced.
  if (lpUsedDefaultChar) *lpUsedDefaultChar = used ? TRUE : FALSE;
  return Deliver(bytes.data(), bytes.size(), lpMultiByteStr, cbMultiByte);
}

UINT GetACP(void) { return hu::AnsiCodePage(); }
UINT GetOEMCP(void) { return hu::AnsiCodePage(); }

// FindCodePage takes 0, 1 and 3 as names for the ANSI page; they are not page numbers of their
// own, so they are refused here.
BOOL IsValidCodePage(UINT CodePage) { return CodePage > 3 && hu::FindCodePage(CodePage) ? TRUE : FALSE; }

BOOL IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar) {
  const hu::CodePage* cp = hu::FindCodePage(CodePage);
  if (!cp) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // UTF-8 is not a double-byte page: none of its bytes is a lead byte.
  return cp->id() != CP_UTF8 && cp->CharBytes(TestChar) == 2 ? TRUE : FALSE;
}

BOOL IsDBCSLeadByte(BYTE TestChar) { return IsDBCSLeadByteEx(CP_ACP, TestChar); }
