/*
 * Runs the auxiliary input: start and end, signal polling, the split with the navigation and the
 * handover to the rear camera. OnPoll turns readings into m_nLastSync, on which rendering,
 * controls and split depend, and OnRenderCheck corrects rendering each second. Port and camera
 * notices change the same state between polls. OnPipChange starts a split change, and the
 * navigation's answer comes back as a broadcast through WndProc to OnNaviSplit.
 */
#include "ExternFrm.h"

#include "GoHome.h"
#include "LoaderDef.h"
#include "VideoProgram.h"
#include "keybeep.h"
#include "keyhelper.h"
#include "sysapi.h"

CExternFrm::CExternFrm() {
  // Points at a member, so the base must not delete it.
  m_pControl = &m_Control;
  m_pszLogPrefix = TEXT("::EXTERN:");
  m_Control.Attach(this);
}

int ExternMain(HINSTANCE hInst) {
  static CExternFrm frame;
  return RunVideoProgram(hInst, EXTERN_WND, frame);
}

// --- Messages -------------------------------------------------------------------------------------

LRESULT CExternFrm::WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  LRESULT r = TWnd::WndProc(hWnd, uMsg, wParam, lParam);
  // The id is tested for zero because registration can fail, and WM_NULL, also 0, would then pass
  // as a broadcast.
  if (m_uBroadcast && uMsg == m_uBroadcast) {
    if (wParam < 1000 || wParam > 1011) return DefWindowProc(hWnd, uMsg, wParam, lParam);
    if (wParam == NAVBC_SPLIT) OnNaviSplit(static_cast<int>(lParam));
  }
  return r;
}

LRESULT CExternFrm::OnOther(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_KEYUP: OnKeyUp(static_cast<int>(wParam)); return 0;
    case WM_GO_HOME: return OnGoHome(hWnd);
    case WM_AV_PORT_INFO:
      // Only a change of bit 2 counts: after 0, 0x03 calls OnAvPort, and a following 0x02 does
      // not.
      if ((wParam & 2) != (static_cast<WPARAM>(m_nAvPortByte) & 2)) OnAvPort(static_cast<int>(wParam & 0xFF));
      m_nAvPortByte = static_cast<int>(wParam & 0xFF);
      return 0;
    case WM_REAR_CAM_INFO: OnCameraInfo(wParam != 0); return 0;
    case WM_PIP_CHANGE: return OnPipChange(static_cast<int>(wParam));
  }
  return CAuxVideoFrm::OnOther(hWnd, uMsg, wParam, lParam);
}

void CExternFrm::OnCreate() {
  m_nLanguage = static_cast<int>(GetLCIDNumber());
  DWORD size = sizeof(m_szNaviTitle);
  // A failed read leaves an empty title rather than a half-filled one.
  if (!ReadRegInfo(TEXT("SOFTWARE\\MAPPATH"), TEXT("MapWndName"), m_szNaviTitle, &size)) m_szNaviTitle[0] = 0;
  m_uBroadcast = RegisterWindowMessage(UXD_MSG_BROADCAST_NAME);

  const BOOL backview = FindWindow(NULL, BACKVIEW_WND) != NULL;
  // While backview's window exists the input is left alone; OnCameraInfo(FALSE) later makes the
  // same Init, size and port calls.
  if (!backview) m_pVideo->Init(m_hWnd, EXTERN_VIDEO_PORT);
  m_Control.Create(NULL, TEXT("CONTROL"), WS_CHILD, 0, 0, 800, 480, m_hWnd, NULL, m_hInst);
  if (!backview) {
    SendMessage(m_hWnd, WM_SIZE, 0, 0);
    m_pVideo->SetPort(EXTERN_VIDEO_PORT);
  }
  ShowControls(TRUE);
  SetTimer(m_hWnd, TIMER_AUX_POLL, 300, NULL);
  SetTimer(m_hWnd, TIMER_AUX_RENDER_CHECK, 1000, NULL);
  m_KeyColour = ReadKeyColour();
  SendToConductor(WM_SOURCE_STATE, EXTERN_SOURCE, 1);
}

void CExternFrm::OnDestroy() {
  // From here WM_VOLUME_CHANGE is ignored, which could otherwise show the controls and set their
  // timer again.
  m_bDestroyed = TRUE;
  // Stopped before DeInit, so no poll reaches the video after it.
  for (UINT id : {TIMER_AUX_AUTO_HIDE, TIMER_AUX_POLL, TIMER_AUX_RENDER_CHECK}) KillTimer(m_hWnd, id);
  m_pVideo->DeInit();
  m_pVideo->SetAlphaBlend(0);
  SendToConductor(WM_SOURCE_STATE, EXTERN_SOURCE, 0);
  PostQuitMessage(0);
}

void CExternFrm::OnClose() {
  m_bClosing = TRUE;
  if (m_Control.GetSafeHwnd()) SendMessage(m_Control.GetSafeHwnd(), WM_CLOSE, 0, 0);
  // Sends the message without destroying the window; m_bEnded keeps the real WM_DESTROY from
  // repeating the steps.
  SendMessage(m_hWnd, WM_DESTROY, 0, 0);
}

void CExternFrm::OnSize() { m_pVideo->ScreenSize(m_nSplitState); }

void CExternFrm::OnHomeButton() {
  // OnButton leaves the home button silent, so the beep is made here.
  RequestKeyBeep(KEY_BEEP_BUTTON);
  if (HWND c = Conductor()) {
    SetForegroundWindow(c);
    ShowWindow(c, SW_SHOW);
  }
}

void CExternFrm::OnKeyUp(int key) {
  // Language 0 ignores the key, 1 changes the split, and the others switch between the navigation
  // and this window.
  if (key != VK_SPLIT || m_nLanguage == 0) return;
  RequestKeyBeep(KEY_BEEP_BUTTON);
  if (m_nLanguage == 1) {
    SendMessage(m_hWnd, WM_PIP_CHANGE, 4, 0);
  } else if (InFront()) {
    if (HWND navi = NaviWindow()) SetForegroundWindow(navi);
  } else {
    SetForegroundWindow(m_hWnd);
  }
}

// --- Controls and video -----------------------------------------------------------------------------

void CExternFrm::ShowControls(BOOL show) {
  // The camera's picture and the split screen keep the screen as it is.
  if (m_bCameraActive || Split()) return;
  // The return above also skips the timer and blend, so ShowForSync handles CONTROL itself in the
  // split.
  CAuxVideoFrm::ShowControls(show);
}

// In the split the screen covers the video only while there is none to see.
void CExternFrm::ShowForSync() {
  if (Split()) {
    m_bControlsShown = !m_nLastSync || !m_bVideoAllowed;
    if (HWND c = ControlHwnd()) ShowWindow(c, m_bControlsShown ? SW_SHOWNA : SW_HIDE);
    Blend(FALSE);
  } else {
    ShowControls(TRUE);
    // Showing a window already visible does not repaint it, and picture and message need different
    // contents.
    if (HWND c = ControlHwnd()) InvalidateRect(c, NULL, FALSE);
  }
}

void CExternFrm::OnPoll() {
  if (!m_bActive && !m_bSetupOver) {
    // Losses counted before the pause must not add to those after it.
    m_nLostSyncCount = 0;
    return;
  }
  const int sync = TolerantSync(m_pVideo->GetSync(), m_nLastSync, &m_nLostSyncCount);
  if (sync != m_nLastSync || m_bForceVideoRefresh) {
    // Stored before RenderRule and ShowForSync, which both read it.
    m_nLastSync = sync;
    m_bRefreshed = TRUE;
    if (sync) {
      m_pVideo->Start();
      SendMessage(m_hWnd, WM_SIZE, 0, 0);
      RenderRule(TRUE);
    } else {
      m_pVideo->Stop();
    }
    ShowForSync();
  }
  // Cleared only by a poll that got this far; an inactive one returns earlier and leaves the
  // refresh pending.
  m_bForceVideoRefresh = FALSE;
}

void CExternFrm::OnRenderCheck() {
  if (InFront()) {
    // Without a signal m_bRenderOn stays FALSE, so this repeats each second and keeps the controls
    // up.
    if (m_bVideoAllowed && !m_bRenderOn) {
      ShowControls(TRUE);
      RenderRule(TRUE);
    }
    return;
  }
  if (m_bSetupOver) {
    if (!m_bRenderOn) RenderRule(TRUE);
    return;
  }
  if (m_bRenderOn) RenderRule(FALSE);
}

void CExternFrm::OnAvPort(int byte) {
  // Bit 2 set means locked out: 0x02 gives FALSE, 0x01 gives TRUE.
  m_bVideoAllowed = (byte & 2) == 0;
  if (m_nLastSync) ShowForSync();
  RenderRule(m_bVideoAllowed);
}

void CExternFrm::OnCameraInfo(BOOL active) {
  m_bCameraActive = active;
  if (active) {
    RETAILMSG(1, (TEXT("::EXTERN:Detach Filters!! \r\n")));
    m_pVideo->DeInit();
    return;
  }
  RETAILMSG(1, (TEXT("::EXTERN:Attach Filters!! \r\n")));
  m_pVideo->Init(m_hWnd, EXTERN_VIDEO_PORT);
  SendMessage(m_hWnd, WM_SIZE, 0, 0);
  m_pVideo->SetPort(EXTERN_VIDEO_PORT);
  // Makes a signal that is present count as a change, so the next active poll starts the video
  // again.
  m_nLastSync = 0;
  // The next poll redraws whatever it finds: the screen was left as the
  // camera took over, and an input without signal must say so.
  m_bForceVideoRefresh = TRUE;
}

// --- Split screen -------------------------------------------------------------------------------------

HWND CExternFrm::NaviWindow() { return FindNAVIWindow(m_szNaviTitle); }

LRESULT CExternFrm::OnPipChange(int type) {
  HWND navi = NaviWindow();
  if (!navi) {
    // The navigation has gone: nothing answers for the half it held.
    if (TakeScreenBack(&m_nSplitState, m_hWnd)) {
      if (InFront() && m_bControlsShown) Blend(TRUE);
      if (HWND c = ControlHwnd()) InvalidateRect(c, NULL, FALSE);
    }
    return E_FAIL;
  }
  type = NaviSplitType(type, &m_nSplitState, navi);
  // Nothing to show beside the map: the program stays full screen.
  if ((type == 1 || type == 2) && (!m_nLastSync || !m_bVideoAllowed)) type = 3;
  // Type 3 leaves the controls alone; for the others they are hidden directly before the split is
  // applied.
  if (type != 3 && m_bControlsShown) {
    if (HWND c = ControlHwnd()) ShowWindow(c, SW_HIDE);
    m_bControlsShown = FALSE;
  }
  ApplyNaviSplitType(type, &m_nSplitState, m_hWnd, navi);
  // Every path returns E_FAIL, so a sender learns nothing from the result.
  return E_FAIL;
}

void CExternFrm::OnNaviSplit(int answer) {
  BOOL fullScreen;
  // A zero result leaves the screen as it is, and fullScreen is read only after a non-zero one.
  if (!ApplyNaviSplitAnswer(answer, &m_nSplitState, m_hWnd, NaviWindow(), &fullScreen)) return;
  if (fullScreen && InFront() && m_bControlsShown) Blend(TRUE);
  if (HWND c = ControlHwnd()) InvalidateRect(c, NULL, FALSE);
}
