/*
 * Routes WM_PAINT to the derived screen's Paint between BeginPaint and EndPaint, and reaches the
 * frame and the shared bitmaps through the pointers set by Attach.
 */
#include "ScreenWnd.h"

#include "LoaderFrm.h"
#include "statusdraw.h"

LRESULT CScreenWnd::ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hWnd, &ps);
      Paint(dc);
      EndPaint(hWnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
  }
  return TWnd::ProcessMessage(hWnd, uMsg, wParam, lParam);
}

HWND CScreenWnd::FrameHwnd() const { return m_pFrm ? m_pFrm->GetSafeHwnd() : NULL; }

HBITMAP CScreenWnd::Bitmap(UINT id) const { return m_pScreens ? m_pScreens->Bitmap(id) : NULL; }

BOOL CScreenWnd::AlternateSet() const {
  // The frame is read without a NULL test here, so Attach must have supplied one first.
  return m_pFrm->m_bLoadingShown || m_pFrm->WithoutPicture() || !m_pFrm->m_bVideoAllowed;
}

void CScreenWnd::DrawStripNow(int what) {
  DrawNow([what](HDC dc) {
    if (what == 1)
      DrawTime(dc, 0, 0);
    else
      DrawUBarStatus(dc, 0, 0);
  });
}
