// The debug message box: the debug text shown to the user.
#include "common.h"
#include "debug_text.h"

namespace {

// MessageBoxW returns once the user closes the box, so the caller waits here and its text buffer
// stays alive meanwhile.
void ShowDebugBox(HWND hOwner, const WCHAR* text) { MessageBoxW(hOwner, text, TEXT("Debug"), MB_ICONINFORMATION); }

}  // namespace

void DebugMsgBox(HWND hOwner, const char* pszFormat, ...) {
  WCHAR out[kDebugOutputChars] = {};
  va_list ap;
  va_start(ap, pszFormat);
  FormatDebugText(out, pszFormat, ap);
  va_end(ap);
  ShowDebugBox(hOwner, out);
}

void DebugMsgBox(HWND hOwner, LPCWSTR pszFormat, ...) {
  // Clearing the buffer supplies the terminator that the wide formatting may leave out.
  WCHAR out[kDebugOutputChars] = {};
  va_list ap;
  va_start(ap, pszFormat);
  FormatDebugText(out, pszFormat, ap);
  va_end(ap);
  ShowDebugBox(hOwner, out);
}
