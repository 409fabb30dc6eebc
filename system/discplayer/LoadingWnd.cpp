/*
 * Draws the loading page and passes its two buttons' events to the frame. A tray byte from the
 * deck reaches SetTray, which stores it and draws the matching picture at once; a full paint uses
 * the stored byte, so both show the same state. Paint builds the page in a memory bitmap and
 * copies it in one go.
 */
#include "LoadingWnd.h"

#include "LoaderFrm.h"
#include "statusdraw.h"

namespace {
const RECT kTray = {230, 135, 571, 285};
}

UINT CLoadingWnd::TrayBitmap(int trayByte) {
  if (trayByte == 6) return 264;
  if ((trayByte >= 0 && trayByte <= 5) || trayByte == 9) return 265;
  return 266;
}

LRESULT CLoadingWnd::ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (CButtonProc::TouchLeft(hWnd, uMsg, lParam)) m_Buttons.CancelPress(hWnd);
  switch (uMsg) {
    case WM_CREATE:
      m_hWnd = hWnd;
      m_Buttons.Create(NULL, TEXT("BUTTON"), WS_CHILD, 0, 0, 0, 0, hWnd, NULL, m_hInst);
      m_Buttons.SetReleaseForAll(TRUE);
      // Each button gets two pictures, one for each state s: 400 and 401, then 402 and 403.
      for (int s = 0; s < 2; s++) {
        m_Buttons.AddButton(0, BUTTON_KIND_RELEASE, s, BUTTON_STYLE_VISIBLE, RECT{665, 1, 795, 52}, 400 + s, 0);
        m_Buttons.AddButton(1, BUTTON_KIND_RELEASE, s, BUTTON_STYLE_VISIBLE, RECT{4, 7, 134, 119}, 402 + s, 0);
      }
      return 0;
    case WM_CLOSE: return 0;
    case WM_LBUTTONDOWN:
      // The casts to short keep coordinates signed, so a point left of or above the window stays
      // negative.
      if (!m_pFrm->m_bClosing)
        m_Buttons.OnLButtonDown(hWnd, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      return 0;
    case WM_LBUTTONUP:
      if (!m_pFrm->m_bClosing) m_Buttons.OnLButtonUp(hWnd);
      return 0;
    case WM_BUTTON_EVENT: m_pFrm->OnButton(LOWORD(wParam), HIWORD(wParam)); return 0;
  }
  return CScreenWnd::ProcessMessage(hWnd, uMsg, wParam, lParam);
}

void CLoadingWnd::Paint(HDC screen) {
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP work = CreateCompatibleBitmap(screen, 800, 480);
  HGDIOBJ old = SelectObject(dc, work);
  DrawInto(dc, RECT{0, 0, 800, 480}, Bitmap(101));
  DrawInto(dc, RECT{338, 0, 503, 50}, Bitmap(429));
  m_Buttons.DrawButtons(dc);
  DrawTray(dc);
  // The status bar and clock are left out until there is a status record.
  if (m_pScreens->hasStatusRecord) {
    DrawUBarExecute(dc, 0);
    DrawUBarStatus(dc, 0, 0);
    DrawTime(dc, 0, 0);
  }
  BitBlt(screen, 0, 0, 800, 480, dc, 0, 0, SRCCOPY);
  SelectObject(dc, old);
  DeleteObject(work);
  DeleteDC(dc);
}

void CLoadingWnd::DrawTray(HDC dc) { DrawInto(dc, kTray, Bitmap(TrayBitmap(m_TrayByte))); }

void CLoadingWnd::SetTray(int trayByte) {
  m_TrayByte = static_cast<BYTE>(trayByte);
  DrawNow([&](HDC dc) { DrawTray(dc); });
}

void CLoadingWnd::RedrawStrip() {
  if (m_hWnd) InvalidateRect(m_hWnd, NULL, FALSE);
}
