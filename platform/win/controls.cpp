// The standard window classes every process has, and what their controls
// share: state, parent notifications, painting helpers.
#include "win/controls.h"

#include <windows.h>

namespace hu::win {

// Registers the system window classes with their procedures and gives the controls their common
// helpers. The helpers take a window handle and look up its style, text or font when called, so
// they keep no state of their own.
void RegisterStandardClasses() {
  const UINT redraw = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
  // DLGWINDOWEXTRA reserves the window bytes in which a dialog keeps its procedure and its message
  // result.
  RegisterSystemClass(TEXT("#32770"), DialogClassProc, DLGWINDOWEXTRA, CS_DBLCLKS | CS_SAVEBITS, 0x8002);
  RegisterSystemClass(TEXT("BUTTON"), ButtonProc, 0, redraw);
  RegisterSystemClass(TEXT("STATIC"), StaticProc, 0, redraw);
  RegisterSystemClass(TEXT("EDIT"), EditProc, 0, CS_DBLCLKS);
  RegisterSystemClass(TEXT("LISTBOX"), ListBoxProc, 0, CS_DBLCLKS);
  RegisterSystemClass(TEXT("COMBOBOX"), ComboBoxProc, 0, redraw);
  RegisterSystemClass(PROGRESS_CLASS, ProgressProc, 0, redraw);
}

void Notify(HWND control, WORD code) {
  HWND parent = GetParent(control);
  if (!parent) return;
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code), reinterpret_cast<LPARAM>(control));
}

DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }

std::u16string TextOf(HWND h) {
  // The buffer holds 1023 characters and the terminator; `n` does not count the terminator.
  WCHAR buf[1024];
  int n = GetWindowTextW(h, buf, 1024);
  return std::u16string(buf, buf + n);
}

void Redraw(HWND h) { InvalidateRect(h, nullptr, TRUE); }

bool FontMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  if (msg != WM_SETFONT && msg != WM_GETFONT) return false;
  std::shared_ptr<LocalWindow> w = FindLocal(h);
  *result = 0;
  // Still true, with a result of 0: the return value says that the message was a font message, not
  // that a font was found.
  if (!w) return true;
  if (msg == WM_GETFONT) {
    *result = reinterpret_cast<LRESULT>(w->font);
    return true;
  }
  w->font = reinterpret_cast<HFONT>(wp);
  if (lp) Redraw(h);
  return true;
}

void DrawLabel(HWND h, HDC dc, const std::u16string& text, RECT rc, UINT format, int color) {
  if (!dc || text.empty()) return;
  std::shared_ptr<LocalWindow> w = FindLocal(h);
  HGDIOBJ old = w && w->font ? SelectObject(dc, w->font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(color));
  DrawText(dc, text.c_str(), static_cast<int>(text.size()), &rc, format);
  // The DC belongs to the caller, so its former font goes back in.
  if (old) SelectObject(dc, old);
}

}  // namespace hu::win

// Nothing to do, as RegisterStandardClasses also registers the progress bar.
void InitCommonControls(void) {}
