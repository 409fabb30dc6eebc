/*
 * Draws one bitmap resource for the client rectangle on each paint and hands the messages it does
 * not answer itself to TWnd.
 */
#include "PhoneMuteWindow.h"

#include "ConductorRes.h"
#include "common.h"

LRESULT PhoneMuteWindow::ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_CREATE: return 0;
    case WM_DESTROY:
      TWnd::ProcessMessage(hWnd, uMsg, wParam, lParam);
      return 0;
    // Nonzero tells Windows the erase is done, so no background flashes before the picture.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hWnd, &ps);
      RECT rc;
      GetClientRect(hWnd, &rc);
      DrawBitmap(dc, &rc, IDB_PHONE_MUTE, GetInstance());
      EndPaint(hWnd, &ps);
      return 0;
    }
  }
  return TWnd::ProcessMessage(hWnd, uMsg, wParam, lParam);
}
