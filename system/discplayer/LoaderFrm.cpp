/*
 * Runs the player's main window: messages change the model fields, and the screens object is then
 * asked to show, hide or redraw what depends on them. WndProc picks out the navigation's
 * broadcast, and ProcessMessage passes the other messages to their handlers. ShowControls,
 * RenderRule and Blend hold the conditions for the controls, the deck picture and the blending,
 * based on disc kind, split state and the window in front. OnCreate starts the name thread and the
 * timers, and OnDestroy stops both before the name list and the fonts go.
 */
#include "LoaderFrm.h"

#include <stdio.h>
#include <string.h>

#include "LoaderFiles.h"
#include "VideoProgram.h"
#include "keybeep.h"
#include "keyhelper.h"
#include "statusdraw.h"
#include "sysapi.h"

namespace {

// Positive heights ask for a cell height, not a character height. Entry i becomes m_hFonts[i], and
// font 0 is the one handed to the popup.
const int kFontHeights[4] = {26, 26, 36, 30};

// Looked up afresh at each use, and NULL while no such window exists, so callers test it before
// sending.
HWND Conductor() { return FindWindow(NULL, CONDUCTOR_WND); }

}  // namespace

CLoaderFrm::CLoaderFrm() : m_pVideo(new CLoaderVideo), m_pScreens(new CLoaderScreens) {
  LOGFONT lf;
  GetObject(GetStockObject(SYSTEM_FONT), sizeof(lf), &lf);
  _snwprintf(lf.lfFaceName, LF_FACESIZE, TEXT("%s"), TEXT("굴림"));
  lf.lfWeight = 400;
  for (int i = 0; i < 4; i++) {
    lf.lfHeight = kFontHeights[i];
    m_hFonts[i] = CreateFontIndirect(&lf);
  }
  // No real time equals -1, so the first status record differs from the model and OnUbarData draws
  // the clock even at 0:00.
  m_Ubar.hour = m_Ubar.minute = static_cast<DWORD>(-1);
  ResetModel();
}

CLoaderFrm::~CLoaderFrm() {
  // Both steps are harmless after OnDestroy: the thread handle is NULL by then, and so are the
  // fonts it deleted.
  StopNameThread();
  for (HFONT& f : m_hFonts)
    if (f) {
      DeleteObject(f);
      f = NULL;
    }
}

// --- Start ----------------------------------------------------------------------------

int LoaderMain(HINSTANCE hInst) {
  static CLoaderFrm frame;
  return RunVideoProgram(hInst, LOADER_WND, frame);
}

// --- Message table ----------------------------------------------------------------------

LRESULT CLoaderFrm::WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  LRESULT r = TWnd::WndProc(hWnd, uMsg, wParam, lParam);
  // The id stays 0 until OnCreate registers it; without the first test, message 0 would be taken
  // for a broadcast.
  if (m_uBroadcast && uMsg == m_uBroadcast) {
    if (wParam < 1000 || wParam > 1011) return DefWindowProc(hWnd, uMsg, wParam, lParam);
    if (wParam == NAVBC_NAVI_EXIT && (m_nSplitState == 1 || m_nSplitState == 2)) m_bNaviExitWhileSplit = TRUE;
    if (wParam == NAVBC_SPLIT) OnNaviSplit(static_cast<int>(lParam));
  }
  return r;
}

LRESULT CLoaderFrm::ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_CREATE:
      m_hWnd = hWnd;
      OnCreate();
      return 0;
    case WM_DESTROY:
      OnDestroy();
      return 0;
    case WM_SIZE:
      // Also sent by hand with zero parameters to place the picture again, so the size in lParam
      // is not used.
      m_pVideo->ScreenSize(m_nSplitState);
      m_PopupWnd.Place();
      return 0;
    case WM_ACTIVATE:
      OnActivate(LOWORD(wParam) == WA_ACTIVE || LOWORD(wParam) == WA_CLICKACTIVE);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hWnd, &ps);
      RECT rc;
      GetClientRect(hWnd, &rc);
      // The whole client area gets the overlay key colour, which is where the deck's picture
      // shows.
      HBRUSH brush = CreateSolidBrush(m_KeyColour);
      FillRect(dc, &rc, brush);
      DeleteObject(brush);
      EndPaint(hWnd, &ps);
      return 0;
    }
    case WM_CLOSE:
      m_bClosing = TRUE;
      // The window is not destroyed here. OnDestroy does its work within this send and posts the
      // quit message that ends the loop.
      SendMessage(hWnd, WM_DESTROY, 0, 0);
      return 0;
    // WM_PAINT fills the whole client area, so a background erase would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_COPYDATA: {
      const COPYDATASTRUCT* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      if (!cds || !cds->lpData) return 0;
      if (cds->dwData == CD_UBAR_DATA) {
        // The record is copied as a whole, so its size must match exactly; a sender built with
        // another layout is logged and answered with 0.
        if (cds->cbData != sizeof(UBAR_DATA)) {
          RETAILMSG(1, (TEXT("::LOADER:status record of %d bytes ignored \r\n"), cds->cbData));
          return 0;
        }
        UBAR_DATA d;
        memcpy(&d, cds->lpData, sizeof(d));
        OnUbarData(d);
      } else if (cds->dwData == CD_DECK_STATE) {
        if (cds->cbData != sizeof(DECK_STATE)) {
          RETAILMSG(1, (TEXT("::LOADER:deck record of %d bytes ignored \r\n"), cds->cbData));
          return 0;
        }
        memcpy(&m_DeckState, cds->lpData, sizeof(DECK_STATE));
        OnDeckState();
      }
      return 1;
    }
    case WM_KEYDOWN: OnKeyDown(static_cast<int>(wParam)); return 0;
    case WM_KEYUP: OnKeyUp(static_cast<int>(wParam)); return 0;
    case WM_TIMER: OnTimer(static_cast<UINT>(wParam)); return 0;
    case WM_LBUTTONDOWN: OnTouch(); return 0;
    case WM_UBAR_REFRESH: {
      SetStatusdraw_GP(wParam == 21);
      m_pScreens->Op(OP_DRAW_UBAR_STATUS);
      return 0;
    }
    case WM_REAR_CAM_INFO: OnCameraInfo(wParam != 0); return 0;
    case WM_GRAPH_EVENT: m_pVideo->HandleGraphEvent(); return 0;
    case WM_SETUP_SCREEN:
      if (m_bControlsShown) ShowControls(FALSE);
      m_bSetupOver = wParam != 0;
      RenderRule(m_bSetupOver);
      return 0;
    case WM_VOLUME_CHANGE:
      m_nMute = LOWORD(wParam);
      m_nVolume = HIWORD(wParam);
      // A nonzero lParam only stores the two values; nothing is redrawn and the controls stay as
      // they are.
      if (lParam == 0) {
        if (m_pScreens->volumePainted) m_pScreens->Op(OP_DRAW_VOLUME);
        if (m_nOpenPanel == -1 && !m_bMenuPadShown && !m_bLoadingShown && !m_bSetupOver) ShowControls(TRUE);
      }
      return 0;
    case WM_GO_HOME:
      OnButton(1, 3);
      if (m_nOpenPanel == -1 && !m_bMenuPadShown && !m_bLoadingShown) ShowControls(TRUE);
      return 0;
    case WM_SOURCE_PARAM:
      m_nDeckVersion = static_cast<int>(wParam);
      m_bDeckAbove600 = wParam > 600;
      RETAILMSG(1, (TEXT("######### LOADER VERSION : V%d \r\n"), static_cast<int>(wParam)));
      // After the start a version comes only from the deck link that has
      // heard the deck again (after its reset, or a port opened again):
      // what the player shows is asked again, as at the start, or a deck
      // that came back says nothing and the player shows the old state.
      if (m_bStarted) SendDeckCommand(DECK_STATUS_REQUEST);
      return 0;
    case WM_PIP_CHANGE: return OnPipChange(static_cast<int>(wParam));
    case WM_AV_PORT_INFO:
      // Only a flip of the bit with value 2 reaches OnAvPort. Going from 1 to 3 calls it, while 3
      // to 2 just stores the new byte below.
      if ((wParam & 2) != (static_cast<WPARAM>(m_nAvPortByte) & 2)) {
        m_nAvPortByte = static_cast<int>(wParam & 0xFF);
        OnAvPort(m_nAvPortByte);
      }
      m_nAvPortByte = static_cast<int>(wParam & 0xFF);
      return 0;
    case WM_BUTTON_EVENT:
      OnButton(LOWORD(wParam), HIWORD(wParam));
      return 0;
  }
  return TWnd::ProcessMessage(hWnd, uMsg, wParam, lParam);
}

// --- Creation and destruction ---------------------------------------------------------

void CLoaderFrm::OnCreate() {
  m_nLanguage = static_cast<int>(GetLCIDNumber());
  DWORD size = sizeof(m_szNaviTitle);
  if (!ReadRegInfo(TEXT("SOFTWARE\\MAPPATH"), TEXT("MapWndName"), m_szNaviTitle, &size)) m_szNaviTitle[0] = 0;
  m_uBroadcast = RegisterWindowMessage(UXD_MSG_BROADCAST_NAME);

  // With the camera view already up, the video input is left alone here. OnCameraInfo(FALSE) later
  // does the same Init, WM_SIZE and SetPort steps.
  m_bBackviewAtStart = FindWindow(NULL, BACKVIEW_WND) != NULL;
  if (!m_bBackviewAtStart) m_pVideo->Init(m_hWnd, LOADER_VIDEO_PORT);

  // The list is emptied before the thread that fills it by its requests starts. The thread asks
  // for nothing until the disc kind is above 3.
  m_NameList.Free();
  StartNameThread();
  CLoaderScreens& s = *m_pScreens;
  ReadLoaderSettings(&s.modeA, &s.modeB);
  // modeB wins when both toggles are set: A and B give 1, A alone gives 2, neither gives 0.
  m_nPlayMode = s.modeB ? 1 : s.modeA ? 2 : 0;
  LOADER_RESUME r = ReadLoaderResume();
  // The {0, 0} of an absent file leaves no resume pending, and the signed test also refuses an
  // item such as 0xFFFFFFFF, which reads as -1.
  if (r.seconds != 0 && static_cast<int>(r.item) > 0) {
    m_nResumeSeconds = static_cast<int>(r.seconds);
    m_nResumeItem = static_cast<int>(r.item);
    m_bResumePending = TRUE;
  }

  s.CreateAll(this, m_hWnd, m_hInst);
  m_PopupWnd.SetOwner(m_hFonts[0], [this](BYTE accepted) { SendDeckCommand(DECK_PASSWORD, &accepted, 1); });
  m_PopupWnd.Create(TEXT(""), TEXT("POPUPERROR"), WS_CHILD | WS_CLIPSIBLINGS, 231, 135, 339, 149, m_hWnd, NULL, m_hInst);

  if (!m_bBackviewAtStart) {
    SendMessage(m_hWnd, WM_SIZE, 0, 0);
    m_pVideo->SetPort(LOADER_VIDEO_PORT);
  }
  ScreenMode(0);
  s.Op(OP_PLAY_BUTTON);
  m_KeyColour = ReadKeyColor();

  SetTimer(m_hWnd, TIMER_VIDEO_POLL, 300, NULL);
  SetTimer(m_hWnd, TIMER_COUNTDOWN, 100, NULL);
  SetTimer(m_hWnd, TIMER_START_PLAY, 1500, NULL);
  SetTimer(m_hWnd, TIMER_RENDER_CHECK, 1000, NULL);

  // The window is made: the disc kind counts from here. The deck link relays
  // the answer to this request as soon as the deck gives it, which on a busy
  // unit is while the request is still being sent; a kind dropped then is
  // not told again, and the player knew no disc (no place kept at its close,
  // none given back at its next start).
  m_bIgnoreDiscKind = FALSE;
  SendDeckCommand(DECK_STATUS_REQUEST);
  // The conductor's close of a player still starting (another source chosen
  // meanwhile) is handled inside that request, and the player has said it
  // went down: an up after it would hold a source whose program is gone,
  // and the conductor would take the sound from the one chosen when it
  // finds that program ended.
  if (m_bDestroyed) return;
  if (HWND c = Conductor()) SendMessage(c, WM_SOURCE_STATE, LOADER_SOURCE, 1);
  // Set last, so a version message that arrives during creation does not send a second status
  // request.
  m_bStarted = TRUE;
}

void CLoaderFrm::OnDestroy() {
  // WM_CLOSE sends WM_DESTROY itself; the window's own end sends it again.
  if (m_bDestroyed) return;
  m_bDestroyed = TRUE;
  if (HWND c = Conductor()) SendMessage(c, WM_SOURCE_STATE, LOADER_SOURCE, 0);
  CLoaderScreens& s = *m_pScreens;
  WriteLoaderSettings(s.modeA, s.modeB);
  // While the rear zone plays the disc, closing the player neither pauses the deck nor keeps a
  // resume point.
  const BOOL rearPlaysDisc = m_Ubar.rearZoneOn == 1 && m_Ubar.rearSource == 1;
  // Disc kind 2 keeps its place in any nonzero play state, the other kinds only above 1: in state
  // 1, kind 2 is saved and kind 3 is not. Otherwise zeros are written, so that an older point is
  // not resumed at the next start.
  if (!rearPlaysDisc && (m_nPlayState > 1 || (m_nDiscKind == 2 && m_nPlayState != 0)))
    WriteLoaderResume(static_cast<DWORD>(m_nCurTime), static_cast<DWORD>(m_nCurrentItem));
  else
    WriteLoaderResume(0, 0);
  if (m_bPlayingShown && !rearPlaysDisc) SendDeckCommand(DECK_PAUSE);
  m_pVideo->DeInit();
  Blend(FALSE);
  for (UINT id : {8u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 9u, 10u}) KillTimer(m_hWnd, id);
  // The thread reads the name list, so it must have ended before the list is freed.
  StopNameThread();
  m_NameList.Free();
  for (HFONT& f : m_hFonts)
    if (f) {
      DeleteObject(f);
      f = NULL;
    }
  PostQuitMessage(0);
}

COLORREF CLoaderFrm::ReadKeyColor() { return ReadKeyColour(); }

// --- Video ------------------------------------------------------------------------------

void CLoaderFrm::OnVideoPoll() {
  // With the window inactive and no setup screen over it, the count of lost readings starts again,
  // so old losses do not add to those after the return.
  if (!m_bActive && !m_bSetupOver) {
    m_nLostSyncCount = 0;
    return;
  }
  const int sync = TolerantSync(m_pVideo->GetSync(), m_nLastSync, &m_nLostSyncCount);
  // The refresh flag forces this branch even with an unchanged signal. It starts TRUE and is
  // cleared only by a poll that gets past the return above, so a refresh asked for while inactive
  // waits.
  if (sync != m_nLastSync || m_bForceVideoRefresh) {
    m_nLastSync = sync;
    if (sync) {
      m_pVideo->Start();
      SendMessage(m_hWnd, WM_SIZE, 0, 0);
      RenderRule(TRUE);
    } else {
      m_pVideo->Stop();
    }
    // ShowControls refuses to show anything in a split, so a disc without picture has its control
    // screen put up directly.
    if (m_nSplitState == 1 && WithoutPicture()) {
      m_bControlsShown = TRUE;
      m_pScreens->Show(SCREEN_CONTROL, SW_SHOWNA);
      Blend(FALSE);
    } else {
      ShowControls(TRUE);
      if (m_pScreens->Hwnd(SCREEN_CONTROL)) InvalidateRect(m_pScreens->Hwnd(SCREEN_CONTROL), NULL, FALSE);
    }
  }
  m_bForceVideoRefresh = FALSE;
}

// Keeps the outcome, not the request, in m_bRenderOn: a TRUE refused for the disc kind or the AV
// port is stored as FALSE, and OnRenderCheck can turn the picture on once the reason has gone.
void CLoaderFrm::RenderRule(BOOL on) {
  if (WithoutPicture() || !m_bVideoAllowed) on = FALSE;
  m_pVideo->SetRenderDisplay(1, on, m_nSplitState);
  m_bRenderOn = on;
}

// Behind another window, blending stays possible only while the setup screen is over the player.
void CLoaderFrm::Blend(BOOL on) {
  if (!InFront()) on = on && m_bSetupOver;
  m_pVideo->SetAlphaBlend(!WithoutPicture() && m_bVideoAllowed && on ? 10 : 0);
}

// Brings the picture in line with the foreground window, for changes that no activation handled.
// In front it is switched on if allowed; behind, it stays on only under the setup screen.
void CLoaderFrm::OnRenderCheck() {
  if (InFront()) {
    if (m_bVideoAllowed && !m_bRenderOn && !WithoutPicture()) {
      ShowControls(TRUE);
      RenderRule(TRUE);
    }
    return;
  }
  if (m_bSetupOver) {
    if (!m_bRenderOn && !WithoutPicture()) RenderRule(TRUE);
    return;
  }
  if (m_bRenderOn) RenderRule(FALSE);
}

// --- Screens ------------------------------------------------------------------------------

void CLoaderFrm::ShowControls(BOOL show) {
  // While the camera is active nothing changes, not even m_bControlsShown.
  if (m_bCameraActive) return;
  // A split refuses only the showing; a hide still goes through.
  if (show && (m_nSplitState == 1 || m_nSplitState == 2)) return;
  m_bControlsShown = show;
  // Stopped on each pass, so a timer left from an earlier showing cannot hide controls that have
  // just come up again.
  KillTimer(m_hWnd, TIMER_AUTO_HIDE);
  CLoaderScreens& s = *m_pScreens;
  BOOL blend = FALSE;
  // The loading screen wins over show and hide alike and is raised to the top; m_bControlsShown
  // still records what was asked.
  if (m_bLoadingShown) {
    m_bMenuPadShown = FALSE;
    s.Show(SCREEN_CONTROL2, SW_HIDE);
    if (s.Hwnd(SCREEN_LOADING))
      SetWindowPos(s.Hwnd(SCREEN_LOADING), HWND_TOP, 0, 0, 800, 480, SWP_SHOWWINDOW);
  } else if (show) {
    s.Show(SCREEN_CONTROL, SW_SHOWNA);
    SetTimer(m_hWnd, TIMER_AUTO_HIDE, 3000, NULL);
    blend = TRUE;
  } else if (!WithoutPicture()) {
    s.Show(SCREEN_CONTROL, SW_HIDE);
  }
  Blend(blend);
  if (m_bMenuPadShown && (m_nDiscKind == 1 || m_nDiscKind == 3)) Blend(TRUE);
}

// The two flags are settled before ShowControls runs, because it reads them. In mode 0 its loading
// branch is what raises the LOADING window, even though it is called with FALSE.
void CLoaderFrm::ScreenMode(int mode) {
  m_bLoadingShown = FALSE;
  m_bMenuPadShown = FALSE;
  CLoaderScreens& s = *m_pScreens;
  switch (mode) {
    case 0:
      m_bLoadingShown = TRUE;
      ShowControls(FALSE);
      break;
    case 1:
      s.Show(SCREEN_LOADING, SW_HIDE);
      s.Show(SCREEN_CONTROL2, SW_HIDE);
      ShowControls(TRUE);
      if (s.Hwnd(SCREEN_CONTROL)) InvalidateRect(s.Hwnd(SCREEN_CONTROL), NULL, FALSE);
      break;
    case 2:
      m_bMenuPadShown = TRUE;
      s.Show(SCREEN_LOADING, SW_HIDE);
      if (s.Hwnd(SCREEN_CONTROL2))
        SetWindowPos(s.Hwnd(SCREEN_CONTROL2), HWND_TOP, 0, 0, 800, 480, SWP_SHOWWINDOW);
      ShowControls(FALSE);
      break;
  }
}

// Leaves m_nOpenPanel at -1, the value other handlers test for no open panel. Only boxes that were
// marked are redrawn.
void CLoaderFrm::CloseAllPanels() {
  m_nOpenPanel = -1;
  CLoaderScreens& s = *m_pScreens;
  for (int b = 0; b < BOX_COUNT; b++)
    if (s.boxMark[b]) {
      s.boxMark[b] = FALSE;
      s.Op(OP_REDRAW_BOX, b);
    }
  s.Show(SCREEN_NUMBERPAD, SW_HIDE);
  s.Show(SCREEN_FILELIST, SW_HIDE);
}

void CLoaderFrm::OnActivate(BOOL active) {
  m_bActive = active;
  CLoaderScreens& s = *m_pScreens;
  const BOOL split = m_nSplitState == 1 || m_nSplitState == 2;
  if (active) {
    if (m_bMenuPadShown) s.Show(SCREEN_CONTROL2, SW_HIDE);
    // In a split with the video barred, ShowControls(TRUE) would return at once and leave that
    // half empty, so CONTROL is shown here without blending or the auto-hide timer.
    if (split && !m_bVideoAllowed) {
      m_bControlsShown = TRUE;
      s.Show(SCREEN_CONTROL, SW_SHOWNA);
      Blend(FALSE);
      RenderRule(m_bActive);
      return;
    }
    ShowControls(TRUE);
  } else {
    // A window that came over takes the touch and the keys, whose release
    // now goes to it: no hold outlives it.
    s.Control().EndHold();
    EndSearchHold();
    s.NumberPad().Buttons().CancelPress(s.NumberPad().GetSafeHwnd());
    s.Loading().Buttons().CancelPress(s.Loading().GetSafeHwnd());
    CloseAllPanels();
    if (split && !m_bVideoAllowed) {
      m_bControlsShown = TRUE;
      s.Show(SCREEN_CONTROL, SW_SHOWNA);
      Blend(FALSE);
    } else {
      ShowControls(FALSE);
    }
  }
  RenderRule(m_bActive);
}

// A set bit 2 bars the video. Discs without picture keep their screens as they are, and only the
// final RenderRule runs for them.
void CLoaderFrm::OnAvPort(int byte) {
  m_bVideoAllowed = (byte & 2) == 0;
  if (!WithoutPicture()) {
    CLoaderScreens& s = *m_pScreens;
    if (s.Visible(SCREEN_CONTROL2)) s.Show(SCREEN_CONTROL2, SW_HIDE);
    CloseAllPanels();
    // A disc still loading keeps its loading screen.
    if (!m_bLoadingShown) ScreenMode(1);
    if (m_nSplitState == 1 || m_nSplitState == 2) {
      if (m_bVideoAllowed) {
        ShowControls(FALSE);
      } else {
        m_bControlsShown = TRUE;
        s.Show(SCREEN_CONTROL, SW_SHOWNA);
        Blend(FALSE);
      }
    }
  }
  RenderRule(m_bVideoAllowed);
}

// An open panel or the menu pad leaves the touch without effect here. In a split the tap becomes a
// WM_PIP_CHANGE of type 4 instead of showing the controls.
void CLoaderFrm::OnTouch() {
  if (m_nOpenPanel != -1 || m_bMenuPadShown) return;
  if (m_nSplitState == 1 || m_nSplitState == 2) {
    RequestKeyBeep(KEY_BEEP_BUTTON);
    SendMessage(m_hWnd, WM_PIP_CHANGE, 4, 0);
  } else if (m_bControlsShown) {
    // Setting the same timer id restarts it: a touch 2 seconds after the controls came up hides
    // them at 5 seconds, not 3.
    SetTimer(m_hWnd, TIMER_AUTO_HIDE, 3000, NULL);
  } else {
    ShowControls(TRUE);
  }
}

void CLoaderFrm::OnCameraInfo(BOOL active) {
  m_bCameraActive = active;
  if (active) {
    RETAILMSG(1, (TEXT("::LOADER:Detach Filters!! \r\n")));
    m_pVideo->DeInit();
    return;
  }
  RETAILMSG(1, (TEXT("::LOADER:Attach Filters!! \r\n")));
  m_pVideo->Init(m_hWnd, LOADER_VIDEO_PORT);
  SendMessage(m_hWnd, WM_SIZE, 0, 0);
  m_pVideo->SetPort(LOADER_VIDEO_PORT);
  if (WithoutPicture()) {
    ShowControls(TRUE);
  } else {
    // The input was set up anew, so the next poll must start or stop it even if the signal reads
    // the same as before the camera.
    m_nLastSync = 0;
    m_bForceVideoRefresh = TRUE;
  }
}

// --- Split screen ---------------------------------------------------------------------------

HWND CLoaderFrm::NaviWindow() { return FindNAVIWindow(m_szNaviTitle); }

// Returns E_FAIL on each path, so the result does not tell whether the split changed.
LRESULT CLoaderFrm::OnPipChange(int type) {
  HWND navi = NaviWindow();
  if (!navi) {
    // The navigation has gone (its card taken out, the program ended):
    // nothing answers for the half of the screen it held.
    if (TakeScreenBack(&m_nSplitState, m_hWnd)) {
      if (InFront() && m_bControlsShown) Blend(TRUE);
      m_pScreens->Op(OP_RELAYOUT);
    }
    return E_FAIL;
  }
  type = NaviSplitType(type, &m_nSplitState, navi);
  // Turns a split request into type 3 when there is nothing to show for it. With disc kind 2, type
  // 1 passes and type 2 becomes 3; with a picture disc, both become 3 while the video is barred.
  if ((type == 1 || type == 2) &&
      (m_nDiscKind == 0 || (WithoutPicture() && type == 2) || (!WithoutPicture() && !m_bVideoAllowed)))
    type = 3;
  // The flag is cleared along with the window, so that OnNaviSplit does not blend for controls
  // that are no longer up.
  if (type != 3 && m_bControlsShown && !WithoutPicture()) {
    m_pScreens->Show(SCREEN_CONTROL, SW_HIDE);
    m_bControlsShown = FALSE;
  }
  ApplyNaviSplitType(type, &m_nSplitState, m_hWnd, navi);
  return E_FAIL;
}

void CLoaderFrm::OnNaviSplit(int answer) {
  BOOL fullScreen;
  ApplyNaviSplitAnswer(answer, &m_nSplitState, m_hWnd, NaviWindow(), &fullScreen);
  if (fullScreen && InFront() && m_bControlsShown) Blend(TRUE);
  // Done for each answer, not just full screen, as the control layout is renewed with the split
  // state.
  m_pScreens->Op(OP_RELAYOUT);
}

// --- Status bar and status text -------------------------------------------------------

void CLoaderFrm::OnUbarData(const UBAR_DATA& d) {
  // Compares the record with the model group by group and redraws only what differs, so repeated
  // equal records cause no drawing.
  CLoaderScreens& s = *m_pScreens;
  BOOL changed = FALSE;
  for (int i = 0; i < 13; i++)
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
  if (changed) s.Op(OP_STRIP_INVALIDATE);
  s.hasStatusRecord = TRUE;
  if (d.hour != m_Ubar.hour || d.minute != m_Ubar.minute) {
    m_Ubar.hour = d.hour;
    m_Ubar.minute = d.minute;
    s.Op(OP_DRAW_TIME);
  }
  if (d.btState != m_Ubar.btState || d.discState != m_Ubar.discState || d.naviVoice != m_Ubar.naviVoice) {
    m_Ubar.btState = d.btState;
    m_Ubar.discState = d.discState;
    m_Ubar.naviVoice = d.naviVoice;
    // An atomic copy for the name thread, which sends no requests while it is 0.
    m_nUbarDiscState = static_cast<int>(d.discState);
    s.Op(OP_DRAW_UBAR_STATUS);
  }
}

// With show FALSE the zeroed record itself is sent, its show field at 0. With show TRUE and no
// name known for the item, nothing is sent at all.
void CLoaderFrm::StatusText(BOOL show) {
  if (m_nLanguage == 0) return;
  HWND c = Conductor();
  if (!c) return;
  STATUS_TEXT t = {};
  if (show) {
    DISC_ENTRY e;
    if (!m_NameList.Get(m_nCurrentItem, &e) || e.name.empty()) return;
    WCHAR number[16];
    int n = _snwprintf(number, ARRAYSIZE(number), TEXT("%d. "), m_nCurrentItem);
    // _snwprintf returns a negative count when the text does not fit; the number is then left out.
    if (n < 0) n = 0;
    // Names run to 260 characters: the line is cut to the record's text.
    size_t room = sizeof(t.text) / sizeof(t.text[0]) - 1;
    size_t used = static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room;
    memcpy(t.text, number, used * sizeof(WCHAR));
    size_t rest = e.name.size() < room - used ? e.name.size() : room - used;
    memcpy(t.text + used, e.name.data(), rest * sizeof(WCHAR));
    t.text[used + rest] = 0;
    t.show = 1;
  }
  COPYDATASTRUCT cds = {CD_STATUS_TEXT, sizeof(t), &t};
  // SendMessage returns only after the receiver has handled the record, so the local t lives long
  // enough.
  SendMessage(c, WM_COPYDATA, reinterpret_cast<WPARAM>(m_hWnd), reinterpret_cast<LPARAM>(&cds));
}
