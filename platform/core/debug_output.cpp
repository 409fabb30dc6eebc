// Debug output: each call is one record of the unit log.
#include <stdarg.h>
#include <windows.h>

#include "core/codepage.h"
#include "core/log.h"
#include "core/utf.h"
#include "core/wide_format.h"

void OutputDebugString(LPCWSTR lpOutputString) {
  if (lpOutputString) hu::LogText(hu::ToUtf8(hu::Str16(lpOutputString)));
}

void OutputDebugStringA(LPCSTR lpOutputString) {
  // The converted string is a temporary that lives until this whole statement ends, so the pointer
  // from c_str() stays valid throughout the call.
  if (lpOutputString) OutputDebugString(hu::AnsiToWide(lpOutputString).c_str());
}

void NKDbgPrintfW(LPCWSTR lpszFmt, ...) {
  if (!lpszFmt) return;
  std::u16string text;
  va_list ap;
  va_start(ap, lpszFmt);
  hu::FormatWideV(&text, lpszFmt, ap);
  va_end(ap);
  hu::LogText(hu::ToUtf8(text));
}

void HuErrorMsg(const char* file, int line, LPCWSTR lpszFmt, ...) {
  // The prefix goes into the same string that FormatWideV is given below, so both make one record;
  // a null format still logs the prefix.
  std::u16string text = hu::FormatWide(u"ERROR: %hs line %d: ", file, line);
  if (lpszFmt) {
    va_list ap;
    va_start(ap, lpszFmt);
    hu::FormatWideV(&text, lpszFmt, ap);
    va_end(ap);
  }
  hu::LogText(hu::ToUtf8(text));
}
