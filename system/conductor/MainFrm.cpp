// CMainFrm: construction, the message dispatch, creation and destruction.
#include "MainFrm.h"

#include <string.h>

#include "ConductorRes.h"
#include "GhostAVCom.h"
#include "audiomgr.h"
#include "buyercode.h"
#include "common.h"
#include "keyhelper.h"
#include "kvo_messages.h"
#include "statusdraw.h"
#include "sysapi.h"

// Brings the home screen up, routes its messages and takes it down again. OnCreate reads the
// region and buyer code first, because the button layout, the background programs and the
// navigation messages all follow from them. From then on WndProc hands each message to the base
// class and then to OnNaviMessage, while ProcessMessage sorts the fixed message numbers to their
// handlers. State is kept in CMainFrm members; the LED colour and the version bytes are reached
// under locks because link threads store them too. OnDestroy stops sound and the micom port before
// it releases timers and handles.
int g_nHomePendingSrc = -1;

namespace {

// Bitmaps of a source button: normal, pressed, disabled (0: none).
struct BUTTON_BITMAPS {
  UINT normal, pressed, disabled;
};

const WCHAR* const kRoamwiseNames[] = {TEXT("Roamwise_Thai"), TEXT("Roamwise_China"), TEXT("Roamwise_Russia"),
                                       TEXT("Roamwise_Malaysia"), TEXT("Roamwise2")};

// Starts a program without watching it. Closing the two handles does not end the program, it just
// gives up the shell's hold on it; a failed start returns silently.
void StartProgram(LPCWSTR path) {
  PROCESS_INFORMATION pi = {};
  if (CreateProcess(path, NULL, NULL, NULL, FALSE, 0, NULL, NULL, NULL, &pi)) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
}

}  // namespace

// The comparison is exact and case-sensitive over the whole name: "Roamwise2" matches, "roamwise2"
// or "Roamwise" does not. RegisterNavigationMessages uses the answer to pick the broadcast
// message.
BOOL IsRoamwiseName(LPCWSTR name) {
  for (LPCWSTR r : kRoamwiseNames)
    if (wcscmp(name, r) == 0) return TRUE;
  return FALSE;
}

// Sets starting values without touching a window or the registry; OnCreate fills in the edition's
// data later. For source members -1 means none, since 0 is a valid source index. m_bBusy starts at
// 1, so bar requests are refused until OnCreate clears it. Members missing from this list have
// their defaults in the class.
CMainFrm::CMainFrm()
    : m_VoxaReport(),
      nLastSrc(-1),
      nForeSrc(-1),
      m_bVoxaMediaPending(0),
      m_bVoxaFactory(0),
      m_nRearAuxSelect(0),
      m_dwVoxaFeatures(0),
      m_nDeckVersion(300),
      m_nModemCheck(0),
      m_nTvDiversity(1),
      m_CanBlock(),
      m_ReturnRadio{-1, -1, -1, -1, -1},
      m_nMoveNextSrc(-1),
      m_nPrevMoveNextSrc(-1),
      m_bNextSrcPending(0),
      m_bScreenOff(0),
      m_nModemState(0),
      m_nGpsIcon(0),
      m_bDmbTuned(0),
      m_bKeyEscMode(0),
      m_bRearPlayBusy(0),
      m_MainSetting(),
      m_bLaunchGuard(0),
      m_bRadioReady(0),
      m_bLinkCheckBits(0),
      m_nLinkCheckState(0),
      m_bAvPort(4),
      m_bPhoneMute(0),
      m_bMutedBeforePhoneMute(0),
      m_nLastSrcExec(0),
      m_nRestoreLaunched(-1),
      m_nSourceStarting(-1),
      m_bRearCamera(0),
      m_nDeckWatchCount(0),
      m_bDeckWatch(0),
      m_bPopupOpen(0),
      m_nPopupOwner(-1),
      m_LastSource(),
      m_nPowerState(3),
      m_bSdCardSeen(0),
      m_bUsbSeen(0),
      m_bMediaSdSeen(0),
      m_bMulUSBFileExist(0),
      m_nCntNavi(0),
      m_bBusy(1),
      m_bMute(0),
      m_nVolume(0),
      m_bMicomCheckByte(0),
      m_nVoxaSavedVolume(0),
      m_nHour(0),
      m_nMinute(0),
      m_nBroadcastHour(-1),
      m_nBroadcastMinute(-1),
      m_nDrawnHour(-1),
      m_nDrawnMinute(-1),
      m_bBarReady(1),
      m_bGuidanceState(0),
      m_nNaviStatus(0),
      m_rcBottomBar(),
      m_bRunning(),
      m_nBtState(0),
      m_bDiscState(0),
      m_nDeckPlayState(1),
      m_nSdarsType(3),
      m_nIpodVideo(0),
      m_nIpodState(0),
      m_nDvbtModule(0),
      m_TaskExecMode(0),
      m_EqMemory(),
      m_EqBands(),
      m_hNaviLib(NULL),
      m_szNaviPath(),
      m_nRegion(0),
      m_dwBuyerCode(0),
      m_nBuyerIndex(0),
      m_szMapWndName(),
      m_szMapAppFolder(),
      m_bClockValid(0),
      m_hInterNet(NULL),
      m_bLastKill(0),
      m_nWpLowCount(0),
      m_bBtCall(0),
      m_nBtCallState(-1),
      m_bBtCloseWhenUp(0),
      m_ZoneRouting{0xFF, 0xFF, 0, 0, 0},
      m_nSplitScreen(3),
      m_uNandTimer(0),
      m_nNandLowCount(0),
      m_nLastDeckCommand(0),
      m_bButtonAdded(),
      m_uNaviBroadcast(0),
      m_uSystemMute(0),
      m_uNaviVoiceGuidance(0),
      m_uNaviRunning(0),
      m_uNaviMouseClicked(0),
      m_uMp3Pause(0),
      m_uMp3Play(0),
      m_uNaviCreate(0),
      m_uNaviDestroy(0) {}

CMainFrm::~CMainFrm() {
  m_SourceButtons.Destroy();
}

// Returns a copy, so the caller's colour stays fixed once the lock is released. Reading, changing
// and storing a colour takes the lock twice and is not one atomic step.
LED_COLOUR CMainFrm::LedColour() const {
  std::lock_guard<std::mutex> lock(m_LedLock);
  return m_LedColour;
}

void CMainFrm::SetLedColour(const LED_COLOUR& colour) {
  std::lock_guard<std::mutex> lock(m_LedLock);
  m_LedColour = colour;
}

// Copies the whole record under the lock that both version setters take, so neither version can be
// half replaced in the copy.
MAIN_SETTING CMainFrm::SettingsRecord() const {
  std::lock_guard<std::mutex> lock(m_VersionLock);
  return m_MainSetting;
}

// The length comes from the field, not the caller, so version must point to at least that many
// bytes. The same holds for SetDeckVersion.
void CMainFrm::SetMicomVersion(const BYTE* version) {
  std::lock_guard<std::mutex> lock(m_VersionLock);
  memcpy(m_MainSetting.micomVersion, version, sizeof(m_MainSetting.micomVersion));
}

void CMainFrm::SetDeckVersion(const BYTE* version) {
  std::lock_guard<std::mutex> lock(m_VersionLock);
  memcpy(m_MainSetting.deckVersion, version, sizeof(m_MainSetting.deckVersion));
}

// Looked up from m_nBuyerIndex at each call, so the answer is the edition's own once OnCreate has
// stored the index; before that it is the answer for index 0. PartnerApp works the same way.
int CMainFrm::TvKind() const { return BuyerCodeFeatures(m_nBuyerIndex).TV_KIND; }
int CMainFrm::PartnerApp() const { return BuyerCodeFeatures(m_nBuyerIndex).PARTNER_APP; }

LRESULT CMainFrm::WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  TWnd::WndProc(hWnd, uMsg, wParam, lParam);
  // The navigation programs' messages are registered, so outside the dispatch.
  OnNaviMessage(uMsg, wParam, lParam);
  // The result of the handlers is dropped here, so a sender cannot learn anything from it.
  // Creation still succeeds, as WM_CREATE fails on -1 alone.
  return 1;
}

LRESULT CMainFrm::ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // Checked ahead of the switch for every message, so a finger that slides off a source button
  // cancels the press before any handler runs.
  if (CButtonProc::TouchLeft(hWnd, uMsg, lParam)) m_SourceButtons.CancelPress(hWnd);
  switch (uMsg) {
    case WM_CREATE: return OnCreate(hWnd);
    // Leaves the switch instead of returning, so the base class also gets WM_DESTROY after the
    // shell's own cleanup.
    case WM_DESTROY:
      OnDestroy(hWnd);
      break;
    case WM_ACTIVATE: return OnActivate(wParam);
    case WM_PAINT: return OnPaint(hWnd);
    case WM_ERASEBKGND: return 1;
    case WM_COPYDATA: return OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case WM_TIMER: return OnTimer(hWnd, static_cast<UINT>(wParam));
    // LOWORD and HIWORD are unsigned, so a position of x = -1 reaches the handler as 65535, not as
    // a negative number.
    case WM_LBUTTONDOWN: return OnLButtonDown(LOWORD(lParam), HIWORD(lParam));
    case WM_LBUTTONUP: return OnLButtonUp(LOWORD(lParam), HIWORD(lParam));
    case WM_SOURCE_STATE: return OnSourceState(wParam, lParam);
    case WM_SHELL_KEY: return OnShellKey(wParam);
    case WM_BUTTON_EVENT: return OnButtonNotify(wParam, lParam);
    case WM_POPUP_STATE:
      m_bPopupOpen = static_cast<int>(wParam);
      m_nPopupOwner = static_cast<int>(lParam);
      return 0;
    case WM_MICOM_SWITCH:
      g_GhostAVCom.SendAudioState(static_cast<BYTE>(wParam), static_cast<BYTE>(lParam));
      return 0;
    case WM_MICOM_PORT_RELEASE:
      OnMicomPortRelease(wParam != 0);
      return 0;
    case WM_UBAR_TOUCH: {
      // Only the key path asks with lParam set; touches of the strip do not.
      int s = static_cast<int>(wParam);
      // Dropped while the shell is busy, for an index outside 0 to SRC_COUNT - 1, and for the
      // source already in front.
      if (m_bBusy.load() || !lParam || s < 0 || s >= SRC_COUNT || s == GetForegroundSource()) return 0;
      HWND w = FindWindow(NULL, NOTEPADDER_WND);
      // SendMessage returns after the window has handled WM_CLOSE, so the pop-up, camera view and
      // setup get their close before the new source is raised.
      if (m_bPopupOpen && w) SendMessage(w, WM_CLOSE, 0, 0);
      if ((w = FindWindow(NULL, BACKVIEW_WND))) SendMessage(w, WM_CLOSE, 0, 0);
      if (m_bRunning[SRC_SETUP] && (w = FindWindow(NULL, SETUP_WND))) SendMessage(w, WM_CLOSE, 0, 0);
      w = FindSourceWindow(s, TRUE);
      // Bluetooth or iPod with state 0 has nothing to show: a window left over is closed, and
      // neither the front window nor the audio source changes.
      if ((s == SRC_BLUETOOTH && m_nBtState == 0) || (s == SRC_IPOD && m_nIpodState == 0)) {
        if (w) SendMessage(w, WM_CLOSE, 0, 0);
      } else if (s == SRC_INTERNET && m_nModemState) {
        // With a modem state set, the internet program is raised by the handle kept in
        // m_hInterNet, and the audio source stays as it is.
        if (m_hInterNet) BringToFront(m_hInterNet);
      } else if (w) {
        // Mute sits in the low word and volume in the high word, as the shift binds tighter than
        // the OR: mute 1 with volume 20 gives 0x00140001. It is sent before the window is raised
        // and before the audio switches to it.
        SendMessage(w, WM_VOLUME_CHANGE, m_bMute.load() | m_nVolume.load() << 16, 0);
        BringToFront(w);
        SetAudioSource(s, 1);
      }
      return 0;
    }
    case WM_SOURCE_OFFSET: return OnSourceOffset(wParam, lParam);
    case WM_RADIO_READY:
      m_bRadioReady = static_cast<int>(wParam);
      return 0;
    case WM_RETURN_LAST_SOURCE: return OnReturnLastSource(wParam, lParam);
    // These share one handler, which tells them apart by uMsg. A new state message needs a case
    // here as well, or it goes to the base class.
    case WM_SDARS_STATE:
    case WM_MODULE_POWER:
    case WM_VOXA_REPORT:
    case WM_VOXA_FEATURES:
    case WM_BROADCAST_TIME:
    case WM_UBAR_REFRESH:
    case WM_SHOW_NAVI:
    case WM_FENWATCH_GPS_REQUEST:
    case WM_INTERNET_HWND:
    case WM_BT_CALL:
    case WM_BT_STATE:
    case WM_IPOD_STATE:
    case WM_MAP_CARD_STATE:
    case WM_BACKSTAGE_FLAGS:
    case WM_REAR_CAM_INFO:
    case WM_IPOD_VIDEO_STATE:
    case WM_DVBT_MODULE_STATE:
    case WM_FACTORY_CMD:
    case WM_MULTIZONE_SET:
    case WM_CLOCK_SET:
    case WM_CAMERA_SET:
    case WM_SPEAKER_SET:
    case WM_SUBSPK_SET:
    case WM_EJECT_TEST:
    case WM_VOICE_SET:
    case WM_PICTURE_SET:
    case WM_DIMMER_SET:
    case WM_SOURCE_PARAM:
    case WM_EQ_PRESET:
    case WM_EQ_BAND:
    case WM_ETC_SET:
    case WM_AMP_LINE_DRIVE:
    case WM_SWC_LEARN:
    case WM_BT_AUTOCONNECT:
    case WM_REAR_PLAY:
    case WM_SWC_MODE:
    case WM_KEY_ESC_MODE:
    case WM_DMB_TUNE_STATE:
    case WM_AUDIO_INPUT_SET:
    case WM_MODEM_STATE:
    case WM_TPEG_STATE:
    case WM_TV_DIVERSITY:
    case WM_AV_PORT_INFO:
      return OnStateMessage(uMsg, wParam, lParam);
  }
  return TWnd::ProcessMessage(hWnd, uMsg, wParam, lParam);
}

LRESULT CMainFrm::OnLaterPart(HWND, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // Settings, phone, navigation and power messages are acted on by the
  // shell's settings, phone and power handling; until then they are noted.
  RETAILMSG(1, (TEXT("::CONDUCTOR:message 0x%X (0x%X, 0x%X) not handled \r\n"), uMsg, static_cast<DWORD>(wParam),
                static_cast<DWORD>(lParam)));
  return 0;
}

// The order matters: region and buyer code come before anything that asks IsVoxa, TvKind or
// PartnerApp, and the map window name before RegisterNavigationMessages compares it. RestoreStart
// runs last, with buttons, timers and registered messages in place.
LRESULT CMainFrm::OnCreate(HWND hWnd) {
  SetWindowPos(hWnd, HWND_TOP, 0, 0, 800, 480, SWP_NOMOVE);
  m_nRegion = static_cast<int>(GetLCIDNumber());
  SetStatusdraw_LCID(m_nRegion);
  // Argument 0 gives the code word, whose bit 0x20 IsVoxa tests; argument 1 gives the index used
  // to look up the edition's features.
  m_dwBuyerCode = GetBuyerCode(0);
  m_nBuyerIndex = static_cast<int>(GetBuyerCode(1));
  SetStatusdraw_BUYERINDEX(m_nBuyerIndex);
  RETAILMSG(1, (TEXT(" #### CONDUCTOR::LCID Number(%d), BuyerCode(0x%04X), BuyerIndex(%d) #### \r\n"), m_nRegion,
                m_dwBuyerCode, m_nBuyerIndex));
  int out = 0;
  CmdIssueMM(MM_CMD_SET_BOARD_LINE69, 1, &out);
  m_bBusy.store(0);
  // The condition is the whole OR: region 5 gets 2, but region 5 on a VOXA edition gets 0, as do
  // regions 0 and 21.
  m_ZoneRouting[3] = IsRegion0or21() || IsVoxa() ? 0 : 2;

  ConfigureEdition();
  // The size is in bytes, not characters: 260 WCHARs make 520. It is set again before the second
  // read because the call gets its address and may change it.
  DWORD size = sizeof(m_szMapWndName);
  ReadRegInfo(TEXT("SOFTWARE\\MAPPATH"), TEXT("MapWndName"), m_szMapWndName, &size);
  size = sizeof(m_szMapAppFolder);
  ReadRegInfo(TEXT("SOFTWARE\\MAPPATH"), TEXT("MapAppFolder"), m_szMapAppFolder, &size);

  if (!IsExistDir(APPLS_FOLDER)) CreateDirectory(APPLS_FOLDER, NULL);
  int found = ReadMapPath(m_szNaviPath);
  RETAILMSG(1, (TEXT(" MAP(%s) : %s \r\n"), m_szMapWndName, m_szNaviPath));
  (void)found;

  ReadSettings();

  // The button control must exist before AddSourceButtons fills it. It has no area of its own;
  // each button brings its rectangle.
  m_SourceButtons.Create(NULL, TEXT("BUTTON"), WS_CHILD, 0, 0, 0, 0, hWnd, NULL, GetInstance());
  AddSourceButtons();

  if (PartnerApp() == PARTNER_APP_INTERNET) SetTimer(hWnd, TIMER_MODEM, 1000, NULL);
  // The bar is the lowest 32 rows of the 480-row screen and stops at x = 580.
  SetRect(&m_rcBottomBar, 0, 448, 580, 480);
  SetTimer(hWnd, TIMER_STATUS, 1000, NULL);
  SetTimer(hWnd, TIMER_DECK_POLL, 1000, NULL);
  StartBackgroundPrograms();
  SetTimer(hWnd, TIMER_LINK_CHECK, LINK_CHECK_MS, NULL);
  RegisterNavigationMessages();
  RestoreStart();
  return 0;
}

// Chooses buttons and bitmaps by edition. The source index says what a button stands for and
// ButtonRect's number where it sits; the two can differ, as with SRC_EXTERN at place 6 on VOXA.
void CMainFrm::AddSourceButtons() {
  const BOOL voxa = IsVoxa();
  const int tv = TvKind(), partner = PartnerApp();
  auto add = [&](int index, RECT rc, BUTTON_BITMAPS b) {
    const UINT ids[3] = {b.normal, b.pressed, b.disabled};
    // Each button takes three slots in the order normal, pressed, disabled; id 0 marks a slot
    // without a bitmap. Only sources that pass through here are marked in m_bButtonAdded.
    for (int slot = 0; slot < 3; slot++) m_SourceButtons.AddButton(index, 3, slot, 0x10000000, rc, ids[slot], 0);
    m_bButtonAdded[index] = TRUE;
  };
  auto disable = [&](int index) { m_SourceButtons.SetButtonState(GetSafeHwnd(), index, BUTTON_STATE_DISABLED); };

  add(SRC_NAVI, ButtonRect(0), {102, 103, 105});
  add(SRC_RADIO, ButtonRect(1), {106, 107, 0});
  add(SRC_DISC, ButtonRect(2), {110, 111, 113});
  if (!voxa) {
    add(SRC_IPOD, ButtonRect(3), {114, 115, 117});
    add(SRC_EXTERN, ButtonRect(4), {122, 123, 125});
  } else {
    // VOXA has neither the iPod nor the Bluetooth button, so the external input takes the place
    // Bluetooth has elsewhere. It is disabled after being added and stays so until something
    // enables it.
    add(SRC_EXTERN, ButtonRect(6), {205, 206, 207});
    disable(SRC_EXTERN);
  }
  // Indexed by TV kind; entry 0 is a filler so that kinds 1 to 4 need no offset. VOXA gets a TV
  // button for kinds 1 and 2 only.
  static const BUTTON_BITMAPS kTv[5] = {{0, 0, 0}, {160, 161, 163}, {170, 171, 173}, {178, 179, 181}, {185, 186, 188}};
  if (tv >= 1 && tv <= 4 && (!voxa || tv <= 2)) {
    add(SRC_TV, ButtonRect(5), kTv[tv]);
  } else if (!voxa) {
    disable(SRC_TV);  // no TV: disabled and without bitmaps
  }
  if (!voxa) add(SRC_BLUETOOTH, ButtonRect(6), {118, 119, 121});
  add(SRC_MOVIE, ButtonRect(7), voxa ? BUTTON_BITMAPS{193, 194, 195} : BUTTON_BITMAPS{130, 131, 133});
  add(SRC_MUSIC, ButtonRect(8), voxa ? BUTTON_BITMAPS{196, 197, 198} : BUTTON_BITMAPS{134, 135, 137});
  add(SRC_PHOTO, ButtonRect(9), voxa ? BUTTON_BITMAPS{199, 200, 0} : BUTTON_BITMAPS{138, 139, 0});
  add(SRC_SETUP, ButtonRect(10), voxa ? BUTTON_BITMAPS{202, 203, 0} : BUTTON_BITMAPS{142, 143, 0});
  // The partner program's button has the usual 120 by 160 size and opens the second row. On
  // editions other than VOXA, ButtonRect starts place 6 at x = 157 to leave room for it.
  RECT rc11 = {36, 225, 156, 385};
  if (partner == PARTNER_APP_INTERNET) {
    add(SRC_INTERNET, rc11, {174, 175, 177});
    disable(SRC_INTERNET);  // until the modem check finds the modem
  } else if (partner == PARTNER_APP_FENWATCH) {
    add(SRC_INTERNET, rc11, {182, 183, 0});
  } else {
    disable(SRC_INTERNET);
  }
  if (voxa) add(SRC_VOXA_MEDIA, ButtonRect(12), {189, 190, 192});
}

// Gives the 120 by 160 rectangle of place n. The top row starts at y = 59, the second at 225, and
// the left edges depend on which optional buttons exist, so the rows close up around a missing TV
// or partner button.
RECT CMainFrm::ButtonRect(int n) const {
  const int tv = TvKind(), partner = PartnerApp();
  int left = 0, top = n <= 5 ? 59 : 225;
  if (!IsVoxa()) {
    // Without a TV five buttons are spread at a pitch of 133, place 4 at 77 + 532 = 609. With one,
    // six fit at a pitch of 121, place 5 at 641 and ending at 761.
    if (n <= 5) left = tv == 0 ? 77 + 133 * n : 36 + 121 * n;
    else if (partner != 0) left = 36 + 121 * (n - 5);
    else left = tv == 0 ? 77 + 133 * (n - 6) : 101 + 121 * (n - 6);
  } else if (n == 10) {
    // On VOXA setup moves to the end of the top row, right after the disc button at 401 to 521, or
    // after the TV button at 461 to 581.
    left = tv == 0 ? 522 : 582;
    top = 59;
  } else if (n == 12) {
    left = 98;
  } else if (n <= 5) {
    // The VOXA top row has places 0 to 2 and, with a TV, place 5, which is counted as 3 and so
    // lands at 98 + 363 = 461.
    left = tv == 0 ? 159 + 121 * n : 98 + 121 * (n == 5 ? 3 : n);
  } else {
    // Places 6 to 9 follow place 12 in the second row, at 219, 340, 461 and 582.
    left = 98 + 121 * (n - 5);
  }
  RECT rc = {left, top, left + 120, top + 160};
  return rc;
}

// Programs that report as a source go through StartSourceProgram, which watches their process; the
// others are just started. The window checks keep a radio or vidframe that already runs from being
// started twice. A TV kind without a case starts nothing.
void CMainFrm::StartBackgroundPrograms() {
  if (!IsVoxa()) StartProgram(MEDIAPLAY_EXE);
  StartProgram(BACKSTAGE_EXE);
  if (!FindWindow(NULL, RADIOSHELL_WND)) StartSourceProgram(RADIO_EXE, SRC_RADIO);
  if (IsVoxa() && !FindWindow(NULL, CWM_FRAME_WND)) StartSourceProgram(VIDFRAME_EXE, SRC_VOXA_MEDIA);
  switch (TvKind()) {
    case TV_KIND_SATRADIO: StartSourceProgram(SATHUB_EXE, SRC_TV); break;
    case TV_KIND_DMB: StartProgram(DMBWATCH_EXE); break;
    case TV_KIND_ANALOG: StartProgram(TELLYHUB_EXE); break;
  }
}

void CMainFrm::RegisterNavigationMessages() {
  // A Roamwise map name wins over the region, so region 5 with such a map listens to
  // UXD_MSG_BROADCAST. With no match m_uNaviBroadcast stays 0. Windows gives every program the
  // same number for the same text, so these strings must match the navigation programs' letter for
  // letter.
  if (m_nRegion == 1 || IsRoamwiseName(m_szMapWndName)) m_uNaviBroadcast = RegisterWindowMessage(TEXT("UXD_MSG_BROADCAST"));
  else if (m_nRegion == 5) m_uNaviBroadcast = RegisterWindowMessage(TEXT("KORVATHE_NAVIGATION"));
  m_uSystemMute = RegisterWindowMessage(TEXT("WM_SYSTEM_MUTE"));
  m_uNaviVoiceGuidance = RegisterWindowMessage(TEXT("NAV_VOICE_GUIDANCE"));
  m_uNaviRunning = RegisterWindowMessage(TEXT("NAV_RUNNING"));
  m_uNaviMouseClicked = RegisterWindowMessage(TEXT("NAV_MOUSE_CLICKED"));
  m_uMp3Pause = RegisterWindowMessage(TEXT("EMT_MP3_PAUSE"));
  m_uMp3Play = RegisterWindowMessage(TEXT("EMT_MP3_PLAY"));
  m_uNaviCreate = RegisterWindowMessage(TEXT("EMT_NAVI_CREATE"));
  m_uNaviDestroy = RegisterWindowMessage(TEXT("EMT_NAVI_DESTROY"));
}

LRESULT CMainFrm::OnDestroy(HWND hWnd) {
  AudiomgrSet(CTL_DeInit, NULL, 0);
  AudiomgrClose();
  // SendMessage runs the WM_MICOM_SWITCH case before it returns, so the audio-off state goes to
  // the micom link ahead of ClosePort. Posting it, or closing the port first, would lose that
  // order.
  SendMessage(hWnd, WM_MICOM_SWITCH, MICOM_SWITCH_AUDIO, 0);
  g_GhostAVCom.ClosePort();
  // KillTimer merely fails for an id that is not running, so the list may name timers that were
  // never started.
  static const UINT kTimers[] = {100, 102, 103, 104, 105, 106, 107, 108, 109, 111,
                                 112, 113, 114, 115, 116, 117, 118, 119, 500, 501, 502};
  for (UINT id : kTimers) KillTimer(hWnd, id);
  if (m_hReadyEvent) CloseHandle(m_hReadyEvent);
  m_hReadyEvent = NULL;
  if (m_hNaviLib) FreeLibrary(m_hNaviLib);
  m_hNaviLib = NULL;
  // Closing a process handle does not end the program; it just drops the shell's watch on it. Each
  // handle is set to NULL so that it cannot be closed a second time.
  for (HANDLE& process : m_hProgram) {
    if (process) CloseHandle(process);
    process = NULL;
  }
  if (m_hPortHolder) CloseHandle(m_hPortHolder);
  m_hPortHolder = NULL;
  for (HANDLE& process : m_hResident) {
    if (process) CloseHandle(process);
    process = NULL;
  }
  // Ends the message loop, so it comes after all the cleanup.
  PostQuitMessage(0);
  return 0;
}
