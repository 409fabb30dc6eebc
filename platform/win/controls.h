// The standard controls (button, static, edit, list box, combo box,
// progress bar): one file each, these shared helpers here.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "win/state.h"

namespace hu::win {

LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ProgressProc(HWND, UINT, WPARAM, LPARAM);

// The control's own state, made at WM_NCCREATE and freed with the window.
template <class T>
T* StateOf(HWND h, UINT msg) {
  std::shared_ptr<LocalWindow> w = FindLocal(h);
  if (!w) return nullptr;
  if (msg == WM_NCCREATE && !w->control) w->control = std::make_unique<T>();
  return dynamic_cast<T*>(w->control.get());
}

// WM_SETFONT and WM_GETFONT of a standard control; false for other messages.
bool FontMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result);

// WM_COMMAND with `code` to the control's parent.
void Notify(HWND control, WORD code);
DWORD StyleOf(HWND h);
std::u16string TextOf(HWND h);
void Redraw(HWND h);
// Draws the control's text with its font (WM_SETFONT), transparent, in the
// system colour `color`.
void DrawLabel(HWND h, HDC dc, const std::u16string& text, RECT rc, UINT format, int color);

// WM_PAINT of a control: `paint` draws it between BeginPaint and EndPaint.
template <class S>
LRESULT PaintControl(HWND h, const S& s, void (*paint)(HWND, HDC, const S&)) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  paint(h, dc, s);
  EndPaint(h, &ps);
  return 0;
}

// Layer-internal: a list box tells this window its notifications instead of
// its parent (a combo box's drop-down list).
constexpr UINT kLbSetNotifyWindow = 0x03E0;

}  // namespace hu::win
