// The default window procedure.
#include <windows.h>

#include "core/utf.h"
#include "win/state.h"

using namespace hu;
using namespace hu::win;

LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  switch (Msg) {
    case WM_NCCREATE:
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(hWnd);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hWnd, &ps);
      EndPaint(hWnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      // With the class's brush; a small number is a system colour + 1.
      std::shared_ptr<LocalWindow> w = FindLocal(hWnd);
      HBRUSH brush = w && w->cls ? w->cls->wc.hbrBackground : nullptr;
      if (!brush) return 0;
      auto n = reinterpret_cast<uintptr_t>(brush);
      if (n <= COLOR_STATICTEXT + 1) brush = GetSysColorBrush(static_cast<int>(n) - 1);
      HDC dc = reinterpret_cast<HDC>(wParam);
      if (dc) {
        RECT rc;
        GetClientRect(hWnd, &rc);
        FillRect(dc, &rc, brush);
      }
      return 1;
    }
    case WM_CTLCOLORSTATIC: {
      // The system's static colours, unless the parent chose its own.
      HDC dc = reinterpret_cast<HDC>(wParam);
      if (dc) {
        SetTextColor(dc, GetSysColor(COLOR_STATICTEXT));
        SetBkColor(dc, GetSysColor(COLOR_STATIC));
      }
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_STATIC));
    }
    case WM_SETTEXT:
      return StoreWindowText(hWnd, lParam ? std::u16string_view(reinterpret_cast<LPCWSTR>(lParam)) : u"") ? TRUE
                                                                                                          : FALSE;
    case WM_GETTEXT:
      return StoredWindowText(hWnd, reinterpret_cast<LPWSTR>(lParam), wParam);
    case WM_GETTEXTLENGTH:
      return StoredWindowTextLength(hWnd);
    case WM_ACTIVATE:
      // Only while the window is still the active one: the notice of an
      // activation that another has already replaced (two threads bringing
      // windows forward at once) must not take the activation back, or two
      // windows hand it to each other for ever.
      if (LOWORD(wParam) != WA_INACTIVE && GetActiveWindow() == hWnd) {
        // The focus goes to the activated window unless it is already inside.
        HWND focus = GetFocus();
        if (!focus || (focus != hWnd && !IsChild(hWnd, focus))) SetFocus(hWnd);
      }
      return 0;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageW(hWnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_NCHITTEST:
      return 1;  // HTCLIENT: the whole window is client area here
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_MOUSEACTIVATE:
      return 1;  // MA_ACTIVATE
    case WM_CANCELMODE:
      // Whatever the thread was tracking ends here: a button pressed under a
      // box that has just come up must not take the taps meant for the box.
      ReleaseCapture();
      return 0;
    default:
      return 0;
  }
}
