// The home screen: the background, the source buttons and the status
// strip; touches on the buttons and the strip; the main window becoming
// active.
#include "ConductorRes.h"
#include "LoadingWindow.h"
#include "MainFrm.h"
#include "PaintBuffer.h"
#include "common.h"
#include "keybeep.h"
#include "kvo_messages.h"
#include "statusdraw.h"
#include "sysapi.h"

LRESULT CMainFrm::OnPaint(HWND hWnd) {
  CPaintBuffer paint(hWnd);
  HDC mem = paint.dc();
  DrawBitmap(mem, paint.rect(), IDB_BACKGROUND, GetInstance());
  m_SourceButtons.DrawButtons(mem);
  if (m_bClockValid.load()) {
    DrawUBarExecute(mem, 0);
    DrawUBarStatus(mem, 0, 0);
    DrawTime(mem, 0, 0);
  }
  return 0;
}

void CMainFrm::RedrawStatusIcons(HDC hdc) {
  if (hdc) {
    DrawUBarStatus(hdc, 0, 0);
    return;
  }
  HDC dc = GetDC(GetSafeHwnd());
  DrawUBarStatus(dc, 0, 0);
  ReleaseDC(GetSafeHwnd(), dc);
}

LRESULT CMainFrm::OnLButtonDown(int x, int y) {
  if (m_bBusy.load() || m_bLaunchGuard) return 0;
  m_SourceButtons.OnLButtonDown(GetSafeHwnd(), x, y);
  int found = StripSourceAt(x, y);
  if (found >= 0) SendMessage(GetSafeHwnd(), WM_UBAR_TOUCH, found, 0);
  return 0;
}

int CMainFrm::StripSourceAt(int x, int y) const {
  // Each running source takes the next 110-pixel slot of the strip.
  int found = -1, slot = 0;
  for (int s = 0; s < SRC_COUNT; s++) {
    if (!m_bRunning[s]) continue;
    int left = slot++ * 110;
    if (x >= left && x < left + 110 && y >= 448 && y < 480) found = s;
  }
  return found;
}

LRESULT CMainFrm::OnLButtonUp(int, int) {
  if (m_bBusy.load() || m_bLaunchGuard) return 0;
  m_SourceButtons.OnLButtonUp(GetSafeHwnd());
  return 0;
}

LRESULT CMainFrm::OnButtonNotify(WPARAM wParam, LPARAM lParam) {
  int index = LOWORD(wParam), event = HIWORD(wParam);
  if (index >= SRC_COUNT || event != 3) return 0;
  if (!m_bBarReady || m_bLaunchGuard || m_bBusy.load() || m_bRearCamera) {
    // A touch in these moments is let go; a disc the deck has just loaded is
    // kept and started once the bar is free: the deck tells its loading only
    // once, and the disc would sit in the tray with nothing playing. It came
    // while another start was on its way (its program's window closed or a
    // missing program refused), during the launch guard, the restore or the
    // camera. Not while the unit is off: the power-on gives back what the
    // power-off recorded.
    if (lParam == BUTTON_FROM_DECK && m_nPowerState.load() == 3)
      SetTimer(GetSafeHwnd(), TIMER_DISC_START, DISC_START_RETRY_MS, NULL);
    return 0;
  }
  ExecuteUserChoice(index);
  RequestKeyBeep(0);
  return 0;
}

LRESULT CMainFrm::OnActivate(WPARAM wParam) {
  WORD kind = LOWORD(wParam);
  if (kind == WA_ACTIVE || kind == WA_CLICKACTIVE) {
    HWND loading = g_LoadingWindow.GetSafeHwnd();
    if (loading && IsWindowVisible(loading)) ShowWindow(loading, SW_HIDE);
    int out = 0;
    CmdIssueMM(MM_CMD_SET_ALPHA_BLEND, 0, &out);
  } else {
    // A window that came over (setup, the camera) takes the touch and its
    // release: a held source button lets go without starting its source.
    m_SourceButtons.CancelPress(GetSafeHwnd());
  }
  return 0;
}
