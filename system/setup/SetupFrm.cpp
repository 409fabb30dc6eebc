/*
 * Runs the main window of setup: four tab containers that share one area below a bar of six
 * buttons, with a status bar at the bottom. ProcessMessage is the hub that hands window messages,
 * button events, keys and timers to the handlers here. A press moves m_nSelectedButton (the
 * highlight) and the release moves m_nCurrentTab (the tab shown), so the two can differ in
 * between. SetVideoBehind sets the blending level from the tab, the video flags and
 * m_bVideoAllowed, so those must be updated before it is called. StartSetup must create the window
 * before SelectStartTab, because the tabs are created hidden.
 */
#include "SetupFrm.h"

#include "PaintBuffer.h"
#include "SetupRes.h"
#include "buyercode.h"
#include "common.h"
#include "keybeep.h"
#include "keyhelper.h"
#include "statusdraw.h"
#include "sysapi.h"

CSetupFrm g_SetupFrm;

// The seven video programs that show through setup.
static const LPCWSTR kVideoWindows[] = {LOADER_WND, IPOD_WND, VIDEO_WND, EXTERN_WND, DMB_WND, TV_WND, DVBT_WND};

// The row index becomes the button's id in OnCreate, so the rows must keep the order of the
// TAB_BUTTON_ ids. The four tab rows must also follow the SETUP_TAB_ numbers, because a tab number
// is the id minus TAB_BUTTON_FIRST_TAB.
static const struct {
  RECT rc;
  LPCWSTR name;
  UINT normal, pressed;
} kTabButtons[SETUP_TAB_BUTTONS] = {
    {{665, 1, 795, 52}, TEXT("BTN1"), IDB_CLOSE, IDB_CLOSE_DOWN},
    {{4, 7, 134, 119}, TEXT("BTN2"), IDB_HOME, IDB_HOME_DOWN},
    {{135, 53, 301, 117}, TEXT("TAB1"), IDB_TAB_SCREEN, IDB_TAB_SCREEN_ON},
    {{301, 53, 464, 117}, TEXT("TAB2"), IDB_TAB_AUDIO, IDB_TAB_AUDIO_ON},
    {{464, 53, 627, 117}, TEXT("TAB3"), IDB_TAB_SYSTEM, IDB_TAB_SYSTEM_ON},
    {{627, 53, 794, 117}, TEXT("TAB4"), IDB_TAB_VERSION, IDB_TAB_VERSION_ON},
};

// Looks a window up by its title in any class, so it tells whether a program's window exists, not
// whether it is visible.
static BOOL Exists(LPCWSTR title) { return FindWindow(NULL, title) != NULL; }

CSetupFrm::CSetupFrm()
    : m_pSystem(&m_SystemTab),
      m_pVersion(&m_VersionTab),
      m_nDeckVersion(300),
      m_nRegion(0),
      m_dwBuyerCode(0),
      m_nBuyerIndex(0),
      m_szNaviTitle(),
      m_nFactoryKeyCount(0),
      m_nRearPlayBusy(0),
      m_byAvPort(0),
      m_bVideoAllowed(1),
      m_dwAccumulator(0),
      m_hValueFont(NULL),
      m_hLabelFont(NULL),
      m_nSelectedButton(TAB_BUTTON_FIRST_TAB),
      m_nCurrentTab(SETUP_TAB_SCREEN),
      m_rcStatusBar{0, 448, 578, 480},
      m_nBlendLevel(0),
      m_nReRequestGroup(-3),
      m_DeckCache(),
      m_bDiscVideo(0),
      m_bDmbTuned(0),
      m_bIpodVideo(0),
      m_nReRequestCountdown(0),
      m_nVideoFormat(0),
      m_byC3Data1(0),
      m_byC4Data1(0),
      m_byC4Data0(0),
      m_byC4Data2(0),
      m_byChannelDelay(),
      m_nMenuLanguage(0),
      m_nAudioLanguage(0),
      m_nSubtitleLanguage(0),
      m_nParentalLevel(0),
      m_UbarData(),
      m_bUbarReceived(0),
      m_nEscMode(0) {
  // As a DWORD this is 0xFFFFFFFF, which no real hour or minute equals, so the time counts as
  // unknown until a record brings one.
  m_UbarData.hour = static_cast<DWORD>(-1);
  m_UbarData.minute = static_cast<DWORD>(-1);
}

// OnDestroy sets both handles to NULL after deleting the fonts, so this deletes them only when
// OnDestroy did not run.
CSetupFrm::~CSetupFrm() {
  if (m_hValueFont) DeleteObject(m_hValueFont);
  if (m_hLabelFont) DeleteObject(m_hLabelFont);
}

// ---- Editions --------------------------------------------------------------------------------

BOOL CSetupFrm::IsServiceEdition() const { return m_nRegion == 0 || m_nRegion == 21 || IsVoxa(); }

int CSetupFrm::TvKind() const { return BuyerCodeFeatures(m_nBuyerIndex).TV_KIND; }

// The VOXA test must stay first: a VOXA unit whose region is 0 or 21 would otherwise get 16
// instead of 17.
int CSetupFrm::DefaultSelector() const {
  if (IsVoxa()) return 17;
  if (m_nRegion == 0 || m_nRegion == 21) return 16;
  return 1;
}

LPCWSTR CSetupFrm::SatelliteLabel() const {
  switch (m_UbarData.sdarsType) {
    case 0: return TEXT("SIRIUS");
    case 1: return TEXT("XM");
    default: return TEXT("SAT");
  }
}

// A VOXA edition has a blank label for analog and DVB-T, but the satellite and DMB labels are the
// same in all editions.
LPCWSTR CSetupFrm::TvLabel() const {
  switch (TvKind()) {
    case TV_KIND_SATRADIO: return SatelliteLabel();
    case TV_KIND_DMB: return TEXT("DMB");
    case TV_KIND_ANALOG: return IsVoxa() ? TEXT("") : TEXT("TV");
    case TV_KIND_DVBT: return IsVoxa() ? TEXT("") : TEXT("DVB-T");
    default: return TEXT("");
  }
}

// A number outside the first three gives the version tab, so callers can use the result without a
// NULL test.
TWnd* CSetupFrm::TabWindow(int nTab) {
  switch (nTab) {
    case SETUP_TAB_SCREEN: return &m_ScreenTab;
    case SETUP_TAB_AUDIO: return &m_AudioTab;
    case SETUP_TAB_SYSTEM: return m_pSystem;
    default: return m_pVersion;
  }
}

// ---- Creation and closing ------------------------------------------------------------------

LRESULT CSetupFrm::OnCreate(HWND hWnd) {
  // The fonts and the parental values need the unit, which the global
  // object's construction comes before.
  if (!m_hValueFont) m_hValueFont = CreateGulimFont(26);
  if (!m_hLabelFont) m_hLabelFont = CreateGulimFont(24);
  m_LoaderPassword.emplace();
  m_nRegion = GetLCIDNumber();
  m_dwBuyerCode = GetBuyerCode(0);
  m_nBuyerIndex = GetBuyerCode(1);
  DWORD size = sizeof(m_szNaviTitle);
  m_szNaviTitle[0] = 0;
  // A failed read may leave part of a value in the buffer, so the title is emptied again.
  if (!ReadRegInfo(TEXT("SOFTWARE\\MAPPATH"), TEXT("MapWndName"), m_szNaviTitle, &size)) m_szNaviTitle[0] = 0;
  // A registry string need not be stored with its terminator; this closes the text at the last
  // place in any case.
  m_szNaviTitle[259] = 0;

  m_ScreenTab.SetMenuItems(IsVoxa() ? 4 : 5);
  static const LPCWSTR kTabNames[4] = {TEXT("SCREEN"), TEXT("AUDIO"), TEXT("SYSTEM"), TEXT("VERSION")};
  // The tabs are created without WS_VISIBLE and in the same rectangle. None shows until
  // SelectStartTab calls ShowTabWindow.
  for (int t = 0; t < 4; t++)
    TabWindow(t)->Create(NULL, kTabNames[t], WS_CHILD, 0, TAB_AREA_TOP, TAB_AREA_WIDTH, TAB_AREA_HEIGHT, hWnd, NULL,
                         GetInstance());
  for (int i = 0; i < SETUP_TAB_BUTTONS; i++) {
    // The table holds edges while Create takes a size: TAB1 runs from 135 to 301 and from 53 to
    // 117, which gives 166 by 64.
    const RECT& rc = kTabButtons[i].rc;
    CTabButton& b = m_TabButtons[i];
    b.Create(NULL, kTabButtons[i].name, WS_CHILD | WS_VISIBLE, rc.left, rc.top, rc.right - rc.left,
             rc.bottom - rc.top, hWnd, NULL, GetInstance());
    b.m_dwID = i;
    b.SetBitmap(BUTTON_STATE_NORMAL, kTabButtons[i].normal);
    b.SetBitmap(BUTTON_STATE_PRESSED, kTabButtons[i].pressed);
    // Only the tabs can stay selected, and they reuse the pressed picture for it; close and home
    // have no lasting state.
    if (i >= TAB_BUTTON_FIRST_TAB) b.SetBitmap(BUTTON_STATE_SELECTED, kTabButtons[i].pressed);
  }
  m_rcStatusBar = RECT{0, 448, 578, 480};
  SetTimer(hWnd, TIMER_DECK_REQUEST, DECK_REQUEST_MS, NULL);
  // This comes last because the answers re-enter this window while WM_CREATE is still being
  // handled, so the fonts, tabs and buttons must already exist.
  if (Exists(CONDUCTOR_WND)) {
    // The conductor answers inside this call with the records.
    SendToConductor(WM_SOURCE_STATE, SRC_SETUP, 1);
    if (IsServiceEdition()) SendToConductor(WM_SWC_MODE, 255, 0);
  }
  return 0;
}

void CSetupFrm::OnDestroy(HWND hWnd) {
  // The counterpart of the 1 sent in OnCreate: the conductor learns that setup is no longer the
  // active source.
  SendToConductor(WM_SOURCE_STATE, SRC_SETUP, 0);
  for (UINT id : {TIMER_DECK_REQUEST, TIMER_DECK_REREQUEST, TIMER_FACTORY_KEY, TIMER_CLOSE_AGAIN}) KillTimer(hWnd, id);
  if (m_hValueFont) DeleteObject(m_hValueFont);
  if (m_hLabelFont) DeleteObject(m_hLabelFont);
  m_hValueFont = m_hLabelFont = NULL;
  PostQuitMessage(0);
}

// With a password pop-up open, closing takes two passes. This one only destroys the pop-up, found
// by its class name, and TIMER_CLOSE_AGAIN posts WM_CLOSE again 200 ms later. Nothing below has
// run by then, so the second pass does the whole clean-up.
void CSetupFrm::OnClose(HWND hWnd) {
  HWND popup = FindWindow(PASSWORD_POPUP_WND, NULL);
  if (popup) {
    DestroyWindow(popup);
    SetTimer(hWnd, TIMER_CLOSE_AGAIN, CLOSE_AGAIN_MS, NULL);
    return;
  }
  // The Escape press needs its release as well, or the system would go on seeing the key as held
  // down.
  if (m_nEscMode) {
    keybd_event(VK_ESCAPE, 0, 0, 0);
    keybd_event(VK_ESCAPE, 0, KEYEVENTF_KEYUP, 0);
  }
  // A test left on ends with setup; the Bluetooth test also in the module,
  // which the next run would otherwise turn off while setup and the shell
  // say on.
  for (int test = 1; test <= 3; test++) {
    // The index of the flag is also the command number for the conductor, so the two numberings
    // must stay the same.
    if (!m_ScreenTab.m_Factory.m_bTest[test]) continue;
    if (test == 1 && !IsVoxa()) SendByTitle(GHOST_BT_WND, WM_BT_TEST_MODE, 0, 0);
    SendToConductor(WM_FACTORY_CMD, test, 0);
    m_ScreenTab.m_Factory.m_bTest[test] = 0;
  }
  m_AudioTab.m_MyEq.Revert();
  m_ScreenTab.m_LedColour.Restore();
  m_pSystem->EndLearning();
  SetVideoBehind(0);
  m_pSystem->DestroyPhonePage();
  // This runs OnDestroy, whose quit message ends the loop in WinMain. The steps above come first
  // because they still use the tabs and the other programs' windows.
  SendMessage(hWnd, WM_DESTROY, 0, 0);
}

void CSetupFrm::SelectStartTab(LPCWSTR pszCmdLine) {
  static const LPCWSTR kNames[4] = {TEXT("SCREEN_SETTING"), TEXT("AUDIO_SETTING"), TEXT("SYSTEM_SETTING"),
                                    TEXT("VERSION_SETTING")};
  // SCREEN is the default, so the search starts at 1; a NULL, empty or unknown command line stays
  // on it. The match is exact: "SYSTEM_SETTING" gives tab 2 and the button TAB_BUTTON_FIRST_TAB +
  // 2.
  int tab = SETUP_TAB_SCREEN;
  for (int t = 1; t < 4 && pszCmdLine; t++)
    if (wcscmp(pszCmdLine, kNames[t]) == 0) tab = t;
  m_nSelectedButton = TAB_BUTTON_FIRST_TAB + tab;
  m_nCurrentTab = tab;
  // As a release of the tab button: the activation before it may have put
  // video behind the SCREEN tab.
  SetVideoBehind(tab == SETUP_TAB_SCREEN ? m_ScreenTab.GetCurrentPage() < 2 : 0);
  SelectTabButton(m_nSelectedButton, TRUE);
  ShowTabWindow(tab);
}

// ---- Tab bar --------------------------------------------------------------------------------

void CSetupFrm::SelectTabButton(int id, BOOL bOn) {
  if (id < 0 || id >= SETUP_TAB_BUTTONS) return;
  CTabButton& b = m_TabButtons[id];
  b.m_bToggle = bOn;
  // The focus moves to the button here. OnButtonEvent and SwitchTab take it back to the main
  // window afterwards, since key messages go to the window with the focus.
  if (b.GetSafeHwnd()) SetFocus(b.GetSafeHwnd());
  b.m_dwState = bOn ? BUTTON_STATE_SELECTED : BUTTON_STATE_NORMAL;
  if (b.GetSafeHwnd()) InvalidateRect(b.GetSafeHwnd(), NULL, FALSE);
}

void CSetupFrm::ShowTabWindow(int nTab) {
  // The others are hidden before the new one is shown, because all four cover the same area.
  for (int t = 0; t < 4; t++)
    if (t != nTab && TabWindow(t)->GetSafeHwnd()) ShowWindow(TabWindow(t)->GetSafeHwnd(), SW_HIDE);
  if (TabWindow(nTab)->GetSafeHwnd()) ShowWindow(TabWindow(nTab)->GetSafeHwnd(), SW_SHOW);
}

// Leaves a tab in a fit state for the next visit: the SCREEN tab goes back from its hidden page 6
// to page 0, and the AUDIO tab reverts its equalizer page. OnButtonEvent calls it on the press,
// while m_nSelectedButton still names the old tab.
void CSetupFrm::TidyTab(int nTab) {
  if (nTab == SETUP_TAB_SCREEN && m_ScreenTab.GetCurrentPage() == 6) m_ScreenTab.ShowPage(0);
  if (nTab == SETUP_TAB_AUDIO) m_AudioTab.m_MyEq.Revert();
}

void CSetupFrm::SwitchTab(int nTab) {
  if (nTab == m_nCurrentTab) return;
  // Set before SetVideoBehind, which reads it.
  m_nCurrentTab = nTab;
  // After a normal press the highlight has already moved and this is skipped; it serves a release
  // that reaches a tab without such a press.
  if (m_nSelectedButton != TAB_BUTTON_FIRST_TAB + nTab) {
    SelectTabButton(m_nSelectedButton, FALSE);
    m_nSelectedButton = TAB_BUTTON_FIRST_TAB + nTab;
    SelectTabButton(m_nSelectedButton, TRUE);
  }
  SetVideoBehind(nTab == SETUP_TAB_SCREEN ? m_ScreenTab.GetCurrentPage() < 2 : 0);
  ShowTabWindow(nTab);
  RequestKeyBeep(0);
  SetFocus(m_hWnd);
}

void CSetupFrm::OnButtonEvent(HWND hWnd, int id, int event) {
  // Every event other than a release counts as a press: it moves the highlight but leaves the old
  // tab's window showing until the release.
  if (event != BUTTON_EVENT_RELEASE) {
    if (id >= TAB_BUTTON_FIRST_TAB && id < SETUP_TAB_BUTTONS && id != m_nSelectedButton) {
      TidyTab(m_nSelectedButton - TAB_BUTTON_FIRST_TAB);
      SelectTabButton(m_nSelectedButton, FALSE);
      m_nSelectedButton = id;
      SelectTabButton(id, TRUE);
    }
    SetFocus(hWnd);
    return;
  }
  switch (id) {
    case TAB_BUTTON_CLOSE:
      SendMessage(hWnd, WM_CLOSE, 0, 0);
      RequestKeyBeep(0);
      break;
    case TAB_BUTTON_HOME: {
      HWND conductor = FindWindow(NULL, CONDUCTOR_WND);
      // The home screen is brought forward before setup closes. When the conductor is not running,
      // setup closes all the same.
      if (conductor) {
        SetForegroundWindow(conductor);
        ShowWindow(conductor, SW_SHOWNORMAL);
      }
      SendMessage(hWnd, WM_CLOSE, 0, 0);
      RequestKeyBeep(0);
      break;
    }
    default:
      if (id >= TAB_BUTTON_FIRST_TAB && id < SETUP_TAB_BUTTONS) SwitchTab(id - TAB_BUTTON_FIRST_TAB);
      break;
  }
}

void CSetupFrm::OnTouchCal() {
  // Does the work of SwitchTab without its beep, and turns video off whichever SCREEN page was
  // shown last, because page 2 follows and video belongs to pages 0 and 1 only.
  if (m_nCurrentTab != SETUP_TAB_SCREEN) {
    m_nCurrentTab = SETUP_TAB_SCREEN;
    SetVideoBehind(0);
    ShowTabWindow(SETUP_TAB_SCREEN);
    SelectTabButton(m_nSelectedButton, FALSE);
    m_nSelectedButton = TAB_BUTTON_FIRST_TAB;
    SelectTabButton(m_nSelectedButton, TRUE);
  }
  m_ScreenTab.ShowPage(2);
  int out = 0;
  CmdIssueMM(MM_CMD_TOUCH_CALIBRATE, 0, &out);
}

// ---- Video behind the settings ------------------------------------------------------------------

BOOL CSetupFrm::AnyVideoWindow() const {
  for (LPCWSTR title : kVideoWindows)
    if (Exists(title)) return TRUE;
  return FALSE;
}

// The disc, DMB and iPod programs each hold a veto while their window exists without a picture;
// the other programs need only exist. With the TV and iPod windows both open and m_bIpodVideo 0,
// the answer is FALSE.
BOOL CSetupFrm::BlendConditions() const {
  if (!AnyVideoWindow()) return FALSE;
  if (Exists(LOADER_WND) && !m_bDiscVideo) return FALSE;
  if (Exists(DMB_WND) && !m_bDmbTuned) return FALSE;
  if (Exists(IPOD_WND) && !m_bIpodVideo) return FALSE;
  return TRUE;
}

void CSetupFrm::SetBlendLevel(int nLevel) {
  // The level is kept here as well as sent, because OnAvPortInfo decides from the stored value
  // whether there is anything to change.
  m_nBlendLevel = nLevel;
  int out = 0;
  CmdIssueMM(MM_CMD_SET_ALPHA_BLEND, nLevel, &out);
}

void CSetupFrm::SetVideoBehind(int bShow) {
  if (Exists(LOADER_WND)) SendByTitle(LOADER_WND, WM_SETUP_SCREEN, bShow, 0);
  else if (m_nCurrentTab == SETUP_TAB_SYSTEM) bShow = 0;
  // The disc player is first in the table.
  for (size_t i = 1; i < sizeof(kVideoWindows) / sizeof(kVideoWindows[0]); i++)
    SendByTitle(kVideoWindows[i], WM_SETUP_SCREEN, bShow, 0);
  // The programs are told bShow even when video is not allowed; only the level takes
  // m_bVideoAllowed and the conditions into account. It is 10 or 0, nothing between.
  SetBlendLevel(bShow && m_bVideoAllowed && BlendConditions() ? 10 : 0);
  // Must follow SetBlendLevel, since the picture page's buttons are usable only at level 10.
  if (m_nCurrentTab == SETUP_TAB_SCREEN && m_ScreenTab.GetCurrentPage() == 0)
    m_ScreenTab.m_Picture.RefreshPictureButtons();
}

void CSetupFrm::OnVideoState(WPARAM value, LPARAM kind) {
  int* flag;
  int v = static_cast<int>(value);
  switch (kind) {
    case 0: {
      // Only the low byte counts, and types 1, 3, 5 and 6 mean a picture. Kinds 1 and 2 below
      // store the value as it comes.
      BYTE type = value & 0xFF;
      v = (type == 1 || type == 3 || type == 5 || type == 6) ? 1 : 0;
      flag = &m_bDiscVideo;
      break;
    }
    case 1: flag = &m_bIpodVideo; break;
    case 2: flag = &m_bDmbTuned; break;
    default: return;
  }
  if (*flag == v) return;
  *flag = v;
  const int page = m_ScreenTab.GetCurrentPage();
  // Away from pages 0 and 1 the flag is only remembered; the next SetVideoBehind takes it into
  // account.
  if (m_nCurrentTab != SETUP_TAB_SCREEN || (page != 0 && page != 1)) return;
  // Passes 1 even when the flag has just gone to 0: BlendConditions reads the new flag and brings
  // the level down to 0.
  SetVideoBehind(1);
  if (page == 0) m_ScreenTab.m_Picture.Invalidate();
}

void CSetupFrm::OnAvPortInfo(WPARAM wParam) {
  const BYTE port = wParam & 0xFF;
  // Only bit 0x02 matters. From 0x01 to 0x03 the XOR is 0x02, a change, and video is then not
  // allowed; from 0x00 to 0x01 it is 0x01 and nothing happens. The starting port 0 agrees with
  // m_bVideoAllowed starting at 1.
  const BOOL changed = ((port ^ m_byAvPort) & 0x02) != 0;
  m_byAvPort = port;
  if (!changed) return;
  m_bVideoAllowed = (port & 0x02) ? 0 : 1;
  if (!AnyVideoWindow()) return;
  int level;
  if (!m_bVideoAllowed) {
    if (m_nBlendLevel != 10) return;
    level = 0;
  } else {
    if (m_nBlendLevel != 0 || !BlendConditions()) return;
    level = 10;
  }
  // Stored ahead of SetBlendLevel so that the button refresh just below already works with the new
  // level.
  m_nBlendLevel = level;
  if (m_nCurrentTab == SETUP_TAB_SCREEN && m_ScreenTab.GetCurrentPage() == 0) {
    m_ScreenTab.m_Picture.Invalidate();
    m_ScreenTab.m_Picture.RefreshPictureButtons();
  }
  SetBlendLevel(level);
}

// ---- Keys -----------------------------------------------------------------------------------------

BOOL CSetupFrm::OpenHiddenPage() {
  // A hidden page opens only from the first page of its tab, and on the SCREEN tab only in a
  // service edition. TRUE tells OnKeyUp to beep.
  if (IsServiceEdition() && m_nCurrentTab == SETUP_TAB_SCREEN && m_ScreenTab.IsPageShown(0)) {
    m_ScreenTab.ShowPage(6);
    return TRUE;
  }
  if (m_nCurrentTab == SETUP_TAB_AUDIO && m_AudioTab.IsPageShown(0)) {
    m_AudioTab.ShowPage(6);
    return TRUE;
  }
  if (m_nCurrentTab == SETUP_TAB_SYSTEM && m_pSystem->OpenHiddenPage()) return TRUE;
  if (m_nCurrentTab == SETUP_TAB_VERSION && m_pVersion->GetSafeHwnd() && IsWindowVisible(m_pVersion->GetSafeHwnd())) {
    PROCESS_INFORMATION pi = {};
    if (CreateProcess(LOGOFLASH_FILE, NULL, NULL, NULL, FALSE, 0, NULL, NULL, NULL, &pi)) {
      // Closing the handles does not stop the started program; it only gives up setup's hold on
      // it.
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
      RETAILMSG(1, (TEXT("## Logo update::CreateProcess Succeed!!\r\n")));
      return TRUE;
    }
  }
  return FALSE;
}

void CSetupFrm::OnKeyUp(HWND hWnd, UINT key) {
  if (key == VK_FACTORY_TWICE) {
    // The first press starts a 500 ms timer that sets the count back to 0. A second press within
    // that time makes the count 2 and is turned into VK_FACTORY_PAGE; a later one counts as a
    // first press again.
    m_nFactoryKeyCount++;
    KillTimer(hWnd, TIMER_FACTORY_KEY);
    if (m_nFactoryKeyCount >= 2) {
      m_nFactoryKeyCount = 0;
      SendMessage(hWnd, WM_KEYUP, VK_FACTORY_PAGE, 0);
    } else {
      SetTimer(hWnd, TIMER_FACTORY_KEY, FACTORY_KEY_MS, NULL);
    }
    return;
  }
  if (key == VK_FACTORY_PAGE) {
    if (m_nCurrentTab == SETUP_TAB_SCREEN && m_ScreenTab.IsPageShown(0)) {
      m_ScreenTab.ShowPage(7);
      RequestKeyBeep(0);
    }
    return;
  }
  if (key < VK_NUMPAD0 || key > VK_NUMPAD9) return;
  const int digit = static_cast<int>(key - VK_NUMPAD0);
  // A digit of a password belongs to that password only: it must not also
  // complete a hidden code.
  if (m_pSystem->OnDigit(digit)) return;
  // Keeps the last four digits typed: 1234 followed by 5 gives 12345 % 10000 = 2345. A code is
  // therefore recognised even after wrong digits, with no need to clear first.
  m_dwAccumulator = (m_dwAccumulator * 10 + digit) % 10000;
  if (m_dwAccumulator == SETUP_HIDDEN_PAGE_CODE) {
    m_dwAccumulator = 0;
    if (OpenHiddenPage()) RequestKeyBeep(0);
  }
  if (m_dwAccumulator == SETUP_TOUCH_RESET_CODE) {
    // A new touch calibration, as the touch-adjust page starts it; the
    // conductor's command 0 would be the factory set.
    DeleteFile(TOUCH_CAL_FILE);
    RequestKeyBeep(0);
    int out = 0;
    CmdIssueMM(MM_CMD_TOUCH_CALIBRATE, 0, &out);
  }
}

// ---- Timers, painting, status bar -------------------------------------------------------------------

void CSetupFrm::OnTimer(HWND hWnd, UINT id) {
  switch (id) {
    case TIMER_DECK_REQUEST:
      KillTimer(hWnd, id);
      RequestDeckSettings(0);
      // Group 1 is for decks below version 300. m_nDeckVersion starts at 300, so the group is not
      // asked for unless a lower version has been stored by now.
      if (m_nDeckVersion < 300) RequestDeckSettings(1);
      RequestDeckSettings(2);
      break;
    case TIMER_DECK_REREQUEST:
      // Unlike the other timers this one keeps ticking: a countdown of 3 goes to 2, 1 and 0, and
      // the request leaves on the third tick, about 300 ms on. A countdown already at 0 sends at
      // the first tick.
      if (m_nReRequestCountdown) m_nReRequestCountdown--;
      if (!m_nReRequestCountdown) {
        KillTimer(hWnd, id);
        RequestDeckSettings(m_nReRequestGroup);
      }
      break;
    case TIMER_UPGRADE_CHECK:
      KillTimer(hWnd, id);
      m_pVersion->CheckUpgrade();
      break;
    case TIMER_FACTORY_KEY:
      m_nFactoryKeyCount = 0;
      KillTimer(hWnd, id);
      break;
    case TIMER_CLOSE_AGAIN:
      KillTimer(hWnd, id);
      PostMessage(hWnd, WM_CLOSE, 0, 0);
      break;
  }
}

void CSetupFrm::OnPaint(HWND hWnd) {
  CPaintBuffer paint(hWnd);
  HDC mem = paint.dc();
  DrawBitmap(mem, paint.rect(), IDB_BACKGROUND, GetInstance());
  RECT title = {338, 0, 503, 53};
  DrawBitmap(mem, &title, IDB_TITLE, GetInstance());
  // Before the first status record m_UbarData holds only its starting values, so the bar and the
  // time are left out.
  if (m_bUbarReceived) {
    DrawUBarExecute(mem, 0);
    DrawUBarStatus(mem, 0, 0);
    DrawTime(mem, 0, 0);
  }
}

void CSetupFrm::OnStatusTouch(int x, int y) {
  int found = -1;
  // s runs over the 13 sources and k counts only those shown, since the bar packs them from the
  // left in slots 110 wide. With only sources 2 and 5 running, a touch at x = 150 falls in the
  // second slot, 110 to 219, and sends 5. A touch outside the filled slots sends nothing.
  for (int s = 0, k = 0; s < 13; s++) {
    if (!m_UbarData.execute[s]) continue;
    RECT slot = {110 * k, 448, 110 * k + 110, 480};
    POINT pt = {x, y};
    if (PtInRect(&slot, pt)) found = s;
    k++;
  }
  if (found >= 0) SendToConductor(WM_UBAR_TOUCH, found, 0);
}

// ---- Messages ---------------------------------------------------------------------------------------

LRESULT CSetupFrm::ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_CREATE: return OnCreate(hWnd);
    case WM_DESTROY:
      OnDestroy(hWnd);
      // Leaves the switch instead of returning, so the base class handles WM_DESTROY too.
      break;
    case WM_ACTIVATE: {
      const WORD how = LOWORD(wParam);
      if (how != WA_ACTIVE && how != WA_CLICKACTIVE) {
        // A window that came over (the camera, the home screen) takes the
        // touch and its release: no page is left holding a button.
        m_ScreenTab.EndHold();
        m_AudioTab.EndHold();
        m_pSystem->EndHold();
        m_pVersion->EndHold();
      }
      const int page = m_ScreenTab.GetCurrentPage();
      // Losing activation passes 0, so the video programs leave the setup screen while another
      // window is in front; coming back restores video only on pages 0 and 1.
      SetVideoBehind((how == WA_ACTIVE || how == WA_CLICKACTIVE) && m_nCurrentTab == SETUP_TAB_SCREEN &&
                     (page == 0 || page == 1));
      return 0;
    }
    case WM_PAINT:
      OnPaint(hWnd);
      return 0;
    case WM_CLOSE:
      OnClose(hWnd);
      return 0;
    // Claims the erase as done: OnPaint draws the background itself, and erasing first would
    // flicker.
    case WM_ERASEBKGND: return 1;
    case WM_COPYDATA:
      OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
      return TRUE;
    case WM_KEYDOWN: return 0;
    case WM_KEYUP:
      OnKeyUp(hWnd, static_cast<UINT>(wParam));
      return 0;
    case WM_TIMER:
      OnTimer(hWnd, static_cast<UINT>(wParam));
      return 0;
    case WM_LBUTTONDOWN:
      OnStatusTouch(static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam)));
      return 0;
    case WM_DEVICECHANGE:
      // 0x8000 is a device arriving and 0x8004 one removed. Both use the same timer id, so a new
      // change restarts the wait and only one check follows.
      if (wParam == 0x8000) SetTimer(hWnd, TIMER_UPGRADE_CHECK, CARD_ARRIVAL_MS, NULL);
      else if (wParam == 0x8004) SetTimer(hWnd, TIMER_UPGRADE_CHECK, CARD_REMOVAL_MS, NULL);
      return TRUE;
    case WM_VOXA_REPORT:
      if (wParam == 6) {
        m_ScreenTab.m_Factory.SetSwcKey(lParam & 0xFF);
        RequestKeyBeep(0);
      }
      return 0;
    case WM_UBAR_REFRESH: {
      SetStatusdraw_GP(wParam == 21);
      // Draws straight to the window outside WM_PAINT, so the DC must be released here.
      HDC hdc = GetDC(hWnd);
      DrawUBarStatus(hdc, 0, 0);
      ReleaseDC(hWnd, hdc);
      return 0;
    }
    case WM_GO_HOME:
      OnButtonEvent(hWnd, TAB_BUTTON_HOME, BUTTON_EVENT_RELEASE);
      return 0;
    case WM_SETUP_VIDEO_STATE:
      OnVideoState(wParam, lParam);
      return 0;
    case WM_CLOCK_SET:
      // The hour is in the second byte and the minute in the lowest: 0x0E1E sets 14:30.
      m_ScreenTab.m_Clock.m_nHour = (wParam >> 8) & 0xFF;
      m_ScreenTab.m_Clock.m_nMinute = wParam & 0xFF;
      m_ScreenTab.m_Clock.Invalidate();
      return 0;
    case WM_EJECT_TEST:
      m_ScreenTab.m_Factory.OnEjectEvent(wParam & 0xFF);
      return 0;
    case WM_SETUP_TOUCH_CAL:
      if (wParam == 0) OnTouchCal();
      return 0;
    case WM_EQ_BAND:
      m_AudioTab.m_MyEq.SetBand(static_cast<int>(wParam), static_cast<int>(lParam));
      return 0;
    case WM_REAR_PLAY:
      m_nRearPlayBusy = static_cast<int>(wParam);
      return 0;
    case WM_SWC_MODE:
      m_pSystem->SetSwcMode(static_cast<int>(wParam));
      return 0;
    case WM_AV_PORT_INFO:
      OnAvPortInfo(wParam);
      return 0;
    case WM_KEY_ESC_MODE:
      SendToConductor(WM_KEY_ESC_MODE, wParam, 0);
      // Remembered as well as passed on, because OnClose sends an Escape key while the mode is
      // set.
      m_nEscMode = static_cast<int>(wParam);
      return 0;
    case WM_TV_DIVERSITY:
      m_pSystem->SetTvDiversity(static_cast<int>(wParam));
      return 0;
    case WM_BUTTON_EVENT:
      OnButtonEvent(hWnd, LOWORD(wParam), HIWORD(wParam));
      return 0;
  }
  return TWnd::ProcessMessage(hWnd, uMsg, wParam, lParam);
}

// ---- Program start ------------------------------------------------------------------------------------

int StartSetup(HINSTANCE hInstance, LPCWSTR pszCmdLine, HANDLE* mutex) {
  *mutex = CreateMutex(NULL, TRUE, SETUP_WND);
  // Must come directly after CreateMutex, before another call can change the last error. The
  // result steers WinMain: 1 runs the message loop, while 0 and -1 end the program at once.
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    HWND first = FindWindow(NULL, SETUP_WND);
    if (*mutex) CloseHandle(*mutex);
    *mutex = NULL;
    if (!first) return 0;
    // On Windows CE the low bit set in the handle asks for the window's owned windows to come
    // forward too, such as an open pop-up.
    SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<UINT_PTR>(first) | 1));
    return -1;
  }
  // Only ownership is given up. The open handle keeps the name in existence, which is what a
  // second start detects, so it must stay open until the message loop ends.
  ReleaseMutex(*mutex);
  if (!g_SetupFrm.Create(0x04000000, SETUP_WND, SETUP_WND, WS_VISIBLE, 0, 0, 800, 480, NULL, NULL, hInstance))
    return 0;
  g_SetupFrm.SelectStartTab(pszCmdLine);
  HWND hWnd = g_SetupFrm.GetSafeHwnd();
  ShowWindow(hWnd, SW_SHOWNORMAL);
  UpdateWindow(hWnd);
  SetForegroundWindow(hWnd);
  SetFocus(hWnd);
  return 1;
}
