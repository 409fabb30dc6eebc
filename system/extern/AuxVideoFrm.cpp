/*
 * Turns the window's messages into calls on the program's handlers and keeps the controls, video
 * rendering and blend in step with signal and lock-out. ProcessMessage is the single way in; it
 * handles the shared cases itself and passes the rest to OnOther. ShowControls shows or hides
 * CONTROL and ends in Blend, while RenderRule switches the video; both give way to m_nLastSync and
 * m_bVideoAllowed. Status records are merged into m_Ubar, and only the parts of CONTROL that
 * changed are redrawn.
 */
#include "AuxVideoFrm.h"

#include <string.h>

#include "FourButtonWnd.h"
#include "LoaderDef.h"
#include "keybeep.h"
#include "statusdraw.h"

CAuxVideoFrm::CAuxVideoFrm() : m_pVideo(new CLoaderVideo) {
  LOGFONT lf;
  GetObject(GetStockObject(SYSTEM_FONT), sizeof(lf), &lf);
  _snwprintf(lf.lfFaceName, LF_FACESIZE, TEXT("%s"), TEXT("굴림"));
  lf.lfHeight = 24;
  m_hFont = CreateFontIndirect(&lf);
  // No real time equals -1, so the first record differs, even at 00:00, and its time gets drawn.
  m_Ubar.hour = m_Ubar.minute = static_cast<DWORD>(-1);
}

CAuxVideoFrm::~CAuxVideoFrm() {
  if (m_hFont) DeleteObject(m_hFont);
}

HWND CAuxVideoFrm::Conductor() { return FindWindow(NULL, CONDUCTOR_WND); }

// Waits for the conductor to handle the message; without a conductor window the message is
// dropped.
void CAuxVideoFrm::SendToConductor(UINT msg, WPARAM w, LPARAM l) {
  if (HWND c = Conductor()) SendMessage(c, msg, w, l);
}

HWND CAuxVideoFrm::ControlHwnd() const { return m_pControl ? m_pControl->GetSafeHwnd() : NULL; }

BOOL CAuxVideoFrm::InFront() const {
  HWND front = GetForegroundWindow();
  // The null test comes first because ControlHwnd() may be NULL too, and two NULLs would compare
  // as in front.
  return front && (front == m_hWnd || front == ControlHwnd());
}

LRESULT CAuxVideoFrm::ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_CREATE:
      // Set before OnCreate, which needs the handle for its timers and child window.
      m_hWnd = hWnd;
      OnCreate();
      return 0;
    case WM_DESTROY:
      // WM_CLOSE sends WM_DESTROY itself; the window's own end sends it again.
      if (!m_bEnded) {
        // Set before the handler runs, so a WM_DESTROY sent during it does not start the end
        // again.
        m_bEnded = TRUE;
        OnDestroy();
      }
      return 0;
    case WM_CLOSE: OnClose(); return 0;
    case WM_SIZE: OnSize(); return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hWnd, &ps);
      RECT rc;
      GetClientRect(hWnd, &rc);
      HBRUSH brush = CreateSolidBrush(m_KeyColour);
      FillRect(dc, &rc, brush);
      DeleteObject(brush);
      EndPaint(hWnd, &ps);
      return 0;
    }
    // WM_PAINT fills the whole client area, so a separate erase would only flicker.
    case WM_ERASEBKGND: return 1;
    case WM_TIMER:
      switch (wParam) {
        case TIMER_AUX_AUTO_HIDE: OnAutoHide(); break;
        case TIMER_AUX_POLL: OnPoll(); break;
        case TIMER_AUX_RENDER_CHECK: OnRenderCheck(); break;
      }
      // Timer ids other than the three above end here and do not reach OnOther.
      return 0;
    case WM_LBUTTONDOWN: OnBareTouch(); return 0;
    case WM_BUTTON_EVENT: OnButton(LOWORD(wParam), HIWORD(wParam)); return 0;
    // Losing activation hides the controls and stops rendering; OnSetup's notice or the render
    // check can switch rendering on again.
    case WM_ACTIVATE:
      m_bActive = LOWORD(wParam) == WA_ACTIVE || LOWORD(wParam) == WA_CLICKACTIVE;
      if (!m_bActive && m_pControl) m_pControl->EndHold();
      ShowControls(m_bActive);
      RenderRule(m_bActive);
      return 0;
    // The low word is mute and the high word the level: 0x000C0001 gives mute 1, volume 12. A
    // non-zero lParam stores both without showing anything, and under the setup screen the
    // controls stay hidden.
    case WM_VOLUME_CHANGE:
      if (m_bDestroyed) return 0;
      m_nMute = LOWORD(wParam);
      m_nVolume = HIWORD(wParam);
      if (lParam == 0) {
        if (m_bVolumePainted && m_pControl) m_pControl->RedrawVolume();
        if (!m_bSetupOver) ShowControls(TRUE);
      }
      return 0;
    case WM_SETUP_SCREEN:
      if (m_bControlsShown) ShowControls(FALSE);
      m_bSetupOver = wParam != 0;
      RenderRule(m_bSetupOver);
      return 0;
    case WM_GRAPH_EVENT: m_pVideo->HandleGraphEvent(); return 0;
    case WM_UBAR_REFRESH:
      SetStatusdraw_GP(wParam == 21);
      if (m_pControl) m_pControl->RedrawStrip(2);
      return 0;
    case WM_COPYDATA: {
      const COPYDATASTRUCT* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      if (!cds || !cds->lpData || cds->dwData != CD_UBAR_DATA) return 0;
      // The size must match exactly before the copy; other records are logged and answered with 0,
      // and only an accepted one gets 1.
      if (cds->cbData != sizeof(UBAR_DATA)) {
        RETAILMSG(1, (TEXT("%sstatus record of %d bytes ignored \r\n"), m_pszLogPrefix, cds->cbData));
        return 0;
      }
      UBAR_DATA d;
      memcpy(&d, cds->lpData, sizeof(d));
      OnUbarData(d);
      return 1;
    }
  }
  return OnOther(hWnd, uMsg, wParam, lParam);
}

LRESULT CAuxVideoFrm::OnOther(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return TWnd::ProcessMessage(hWnd, uMsg, wParam, lParam);
}

// --- Controls, render and blend -----------------------------------------------------------

void CAuxVideoFrm::ShowControls(BOOL show) {
  m_bControlsShown = show;
  // Restarts the count on show and leaves no timer pending on hide.
  KillTimer(m_hWnd, TIMER_AUX_AUTO_HIDE);
  HWND control = ControlHwnd();
  if (show) {
    if (control) {
      // Raised and shown without activation, which would otherwise come back as WM_ACTIVATE.
      SetWindowPos(control, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      ShowWindow(control, SW_SHOWNA);
    }
    SetTimer(m_hWnd, TIMER_AUX_AUTO_HIDE, 3000, NULL);
  } else if (control) {
    ShowWindow(control, SW_HIDE);
  }
  Blend(show);
}

void CAuxVideoFrm::RenderRule(BOOL on) {
  if (!m_nLastSync || !m_bVideoAllowed) on = FALSE;
  m_pVideo->SetRenderDisplay(1, on, m_nSplitState);
  // Keeps the outcome, not the request: RenderRule(TRUE) without a signal stores FALSE, so
  // OnRenderCheck can try again.
  m_bRenderOn = on;
}

void CAuxVideoFrm::Blend(BOOL on) {
  // Behind another window the blend survives only under the setup screen. With signal, video
  // allowed and on TRUE, the result is 10; if one is missing, 0.
  if (!InFront()) on = on && m_bSetupOver;
  m_pVideo->SetAlphaBlend(m_nLastSync && m_bVideoAllowed && on ? 10 : 0);
}

void CAuxVideoFrm::OnAutoHide() {
  // Timers repeat, so this one is ended even when the controls stay up for want of a picture.
  KillTimer(m_hWnd, TIMER_AUX_AUTO_HIDE);
  if (m_nLastSync && m_bVideoAllowed && InFront()) ShowControls(FALSE);
}

// --- Touches and buttons ----------------------------------------------------------------------

void CAuxVideoFrm::OnBareTouch() {
  if (m_bClosing) return;
  if (Split()) {
    RequestKeyBeep(KEY_BEEP_BUTTON);
    SendMessage(m_hWnd, WM_PIP_CHANGE, 4, 0);
  } else if (m_bControlsShown) {
    // Setting the same timer id replaces the running one, so the 3 s start over.
    SetTimer(m_hWnd, TIMER_AUX_AUTO_HIDE, 3000, NULL);
  } else {
    ShowControls(TRUE);
  }
}

void CAuxVideoFrm::OnButton(int id, int event) {
  const BOOL volume = id == AUX_BUTTON_VOL_UP || id == AUX_BUTTON_VOL_DOWN;
  // Volume acts on press and on each repeat while held; the other buttons act on release only.
  if (volume ? (event != BUTTON_EVENT_PRESS && event != BUTTON_EVENT_REPEAT) : event != BUTTON_EVENT_RELEASE) return;
  if (id != AUX_VOLUME_MARK && id != AUX_BUTTON_HOME) RequestKeyBeep(KEY_BEEP_BUTTON);
  KillTimer(m_hWnd, TIMER_AUX_AUTO_HIDE);
  switch (id) {
    // The end has run by the time SendMessage returns, so no timer may be set after it.
    case AUX_BUTTON_CLOSE: SendMessage(m_hWnd, WM_CLOSE, 0, 0); return;
    case AUX_BUTTON_HOME: OnHomeButton(); return;
    // Only passes the key on; m_nVolume changes when WM_VOLUME_CHANGE arrives.
    case AUX_BUTTON_VOL_UP: SendToConductor(WM_SHELL_KEY, SHELL_KEY_VOL_UP, 0); break;
    case AUX_BUTTON_VOL_DOWN: SendToConductor(WM_SHELL_KEY, SHELL_KEY_VOL_DOWN, 0); break;
    case AUX_VOLUME_MARK: SendToConductor(WM_SHELL_KEY, SHELL_KEY_VOLUME_POPUP, 0); break;
    default: return;
  }
  if (!m_bControlsShown) ShowControls(TRUE);
  SetTimer(m_hWnd, TIMER_AUX_AUTO_HIDE, 3000, NULL);
  // Gives the keys back to the main window, but only in front, since SetFocus would otherwise
  // activate it.
  if (InFront()) SetFocus(m_hWnd);
}

// --- Status strip -------------------------------------------------------------------------------

void CAuxVideoFrm::OnUbarData(const UBAR_DATA& d) {
  BOOL changed = FALSE;
  for (int i = 0; i < SD_SOURCE_COUNT; i++)
    if (d.execute[i] != m_Ubar.execute[i]) {
      m_Ubar.execute[i] = d.execute[i];
      changed = TRUE;
    }
  if (d.sdarsType != m_Ubar.sdarsType) {
    m_Ubar.sdarsType = d.sdarsType;
    changed = TRUE;
  }
  if (d.rearZoneOn != m_Ubar.rearZoneOn || d.rearSource != m_Ubar.rearSource) {
    m_Ubar.rearZoneOn = d.rearZoneOn;
    m_Ubar.rearSource = d.rearSource;
    m_Ubar.rearSpeaker = d.rearSpeaker;
    changed = TRUE;
  }
  const BOOL first = !m_bHasStatusRecord;
  m_bHasStatusRecord = TRUE;
  // The first record repaints even if nothing differs. The handle is tested because InvalidateRect
  // on NULL would repaint every window.
  if ((changed || first) && ControlHwnd()) InvalidateRect(ControlHwnd(), NULL, FALSE);
  if (d.hour != m_Ubar.hour || d.minute != m_Ubar.minute) {
    m_Ubar.hour = d.hour;
    m_Ubar.minute = d.minute;
    if (m_pControl) m_pControl->RedrawStrip(1);
  }
  if (d.btState != m_Ubar.btState || d.discState != m_Ubar.discState || d.naviVoice != m_Ubar.naviVoice) {
    m_Ubar.btState = d.btState;
    m_Ubar.discState = d.discState;
    m_Ubar.naviVoice = d.naviVoice;
    if (m_pControl) m_pControl->RedrawStrip(2);
  }
}
