// Key routing: every hardware key reaches the main window as WM_SHELL_KEY.
// The main window changes volume and mute itself, steps to the next source,
// opens setup, the navigation or the home screen, or hands the key to a
// program as a virtual key.
#include "GhostAVCom.h"
#include "LoadingWindow.h"
#include "MainFrm.h"
#include "NaviStatusWindow.h"
#include "audiomgr.h"
#include "buyercode.h"
#include "gpio.h"
#include "keybeep.h"
#include "kvo_messages.h"
#include "statusdraw.h"
#include "sysapi.h"

namespace {

// What a key's case decides for OnShellKey: kStop and kHandledSilent end the key without a beep,
// kHandled ends it with one, and kDeliver passes it on to a program. NavigationKey and HomeKey
// return these values as int, and OnShellKey casts them back.
enum KeyResult { kStop, kHandled, kHandledSilent, kDeliver };

HWND Find(LPCWSTR title) { return FindWindow(NULL, title); }

// SendMessage returns only after the window has handled WM_CLOSE, so a caller can rely on that in
// its next step.
void CloseIfExists(LPCWSTR title) {
  HWND w = Find(title);
  if (w) SendMessage(w, WM_CLOSE, 0, 0);
}

void Beep() { RequestKeyBeep(0); }

}  // namespace

void CMainFrm::ScreenOn() {
  int out = 0;
  CmdIssueMM(MM_CMD_SET_BOARD_LINE69, 1, &out);
  SetGpioOutput(82, 1);
  m_bScreenOff.store(0);
}

// Drives the same two lines as ScreenOn, to 0. OnShellKey reads m_bScreenOff to decide which keys
// wake the screen, and the held mute key reads it to choose between the two methods.
void CMainFrm::ScreenOff() {
  int out = 0;
  CmdIssueMM(MM_CMD_SET_BOARD_LINE69, 0, &out);
  SetGpioOutput(82, 0);
  m_bScreenOff.store(1);
}

// The virtual key of a micom key code; 0 when it has none.
BYTE CMainFrm::VirtualKeyOf(int code) {
  // The digits map onto the number pad: code 7 gives VK_NUMPAD0 + 7, which is 0x67.
  if (code >= 0 && code <= 9) return static_cast<BYTE>(VK_NUMPAD0 + code);
  switch (code) {
    case 0x0B: return 0xC1;
    case 0x0D: return 0xC2;
    case 0x10: return VK_UP;
    case 0x11: return VK_DOWN;
    case 0x12: return VK_LEFT;
    case 0x13: return VK_RIGHT;
    case 0x14: return VK_RETURN;
    case 0x15: return VK_ESCAPE;
    case 0x17: return VK_MEDIA_PLAY_PAUSE;
    case 0x18: return VK_MEDIA_PREV_TRACK;
    case 0x19: return VK_MEDIA_STOP;
    case 0x1A: return VK_MEDIA_NEXT_TRACK;
    case 0x1B: return 0xC7;
    case 0x1D: return 0xC8;
    case 0x23: return 0xC9;
    case 0x25: return 0xCA;
    case 0x30: return 0xC6;
    case 0x34: return 0xC4;
    case 0x35: return 0xC5;
    case 0x37: return 0xC3;
    case KEY_SEEK_UP:
    case KEY_SEEK_DOWN: {
      // The seek keys depend on the moment: with the radio running and neither Bluetooth, photos
      // nor setup in front they are 0xCB and 0xCC, otherwise the ordinary next and previous track
      // keys.
      HWND f = GetForegroundWindow();
      BOOL radio = m_bRunning[SRC_RADIO] && f != Find(BLUETOOTH_WND) && f != Find(PHOTO_WND) && f != Find(SETUP_WND);
      if (code == KEY_SEEK_UP) return radio ? 0xCB : VK_MEDIA_NEXT_TRACK;
      return radio ? 0xCC : VK_MEDIA_PREV_TRACK;
    }
  }
  return 0;
}

// Sends a key straight to one window, whether or not it is in front. Event 0 becomes WM_KEYDOWN
// and any other event WM_KEYUP, so callers must filter out held events they do not want seen as
// releases. A missing window or a code without a virtual key is ignored.
void CMainFrm::KeyToWindow(HWND w, int code, int event) {
  if (!w) return;
  // The satellite radio shell takes these four keys as arrows. The change must come before
  // VirtualKeyOf: 0x34 becomes 0x10 and is sent as VK_UP, not as 0xC4.
  if (TvKind() == TV_KIND_SATRADIO && w == Find(SDARSSHELL_WND)) {
    switch (code) {
      case 0x34: code = 0x10; break;
      case 0x35: code = 0x11; break;
      case 0x18: code = 0x12; break;
      case 0x1A: code = 0x13; break;
    }
  }
  BYTE vk = VirtualKeyOf(code);
  if (vk) SendMessage(w, event == 0 ? WM_KEYDOWN : WM_KEYUP, vk, 0);
}

// The low word is the key code, the high word the event with the rear-zone mark. Event 0 is the
// press, odd events are releases (3 the one after a hold), and 2 and 4 belong to a held key. The
// checks run in a fixed order, and an early return keeps the key from the later ones.
LRESULT CMainFrm::OnShellKey(WPARAM wParam) {
  const int c = LOWORD(wParam);
  int e = HIWORD(wParam);
  // The mark has to be read here, before the mask below cuts the event down to its low four bits.
  const BOOL z = e >= KEY_EVENT_REAR_ZONE;
  e &= 0x0F;

  // 1. Any key but seek, track, volume and mute takes the status pop-up away.
  if (c != KEY_SEEK_UP && c != KEY_SEEK_DOWN && c != KEY_PREVIOUS && c != KEY_NEXT && c != KEY_VOLUME_DOWN &&
      c != KEY_VOLUME_UP && c != KEY_MUTE && !(c == KEY_NAVI && e == 3) && g_NaviStatusWindow.m_nCountdown > 0)
    g_NaviStatusWindow.Hide();
  // 2. With the screen off, the next-source, navigation and home keys wake it.
  if (m_bScreenOff.load() && (c == KEY_NEXT_SOURCE || c == KEY_NAVI || c == KEY_HOME)) {
    // The key is used up by waking the screen, so it does not also switch the source or open a
    // program. Its press and the release after a hold pass without effect.
    if (e != 1 && e != 2) return 0;
    // Holding the next-source key only beeps; the screen stays dark.
    if (!(c == KEY_NEXT_SOURCE && e == 2)) ScreenOn();
    Beep();
    return 0;
  }
  // 3. ESC-key mode.
  if (m_bKeyEscMode && e == 0 &&
      (c == KEY_NEXT_SOURCE || c == KEY_HOME || c == KEY_SETUP || c == KEY_VOLUME_DOWN || c == KEY_VOLUME_UP ||
       c == KEY_NAVI || c == KEY_MUTE)) {
    // Escape is put into the system input as a full press and release, and the key itself still
    // goes on below. Acting on event 0 alone gives one Escape for each press.
    keybd_event(VK_ESCAPE, 0, 0, 0);
    keybd_event(VK_ESCAPE, 0, KEYEVENTF_KEYUP, 0);
  }
  if (e == 1) CheckTaskBarMode(c);
  // 4.
  if (c == KEY_C3 && e == 0) {
    // This comes before the busy and phone-mute checks, so setup gets the key in those moments
    // too.
    HWND setup = Find(SETUP_WND);
    if (setup) SendMessage(setup, WM_KEYUP, 0xC3, 0);
    return 0;
  }
  // 5.
  if (m_bBusy.load() && !m_bRearCamera) return 0;
  // Drops volume and mute as well; the wake-up and the setup key above have already been served.
  if (m_bPhoneMute) return 0;
  // 6. The task-bar mode of the navigation integration sees the key here.

  HWND f = GetForegroundWindow();
  // A case that breaks without setting r leaves the key to the delivery at the end.
  KeyResult r = kDeliver;
  switch (c) {
    case KEY_NEXT_SOURCE:
      // A return of 0 means no switch was begun, and the key goes on to a program instead.
      if (e == 1) r = MoveNextSrcExe() ? kHandled : kDeliver;
      break;
    case KEY_SETUP:
      if (f && e == 1) {
        if (m_nRegion == 1 && (m_nSplitScreen == 1 || m_nSplitScreen == 2)) {
          // The source in front is read before the split is given up, since the request may change
          // it. Only the TV gets the extra 300 ms before setup opens.
          int fore = GetForegroundSource();
          RequestSplitScreen(3);
          if (fore == SRC_TV) Sleep(300);
        }
        ExecuteUserChoice(SRC_SETUP);
        r = kHandled;
      }
      break;
    case KEY_C2:
      if (m_bRunning[SRC_INTERNET] && m_hInterNet && m_hInterNet == f && Find(INTERNET_WND)) {
        KeyToWindow(Find(INTERNET_WND), c, e);
        return 0;
      }
      break;
    case KEY_VOLUME_DOWN:
    case KEY_VOLUME_UP: {
      // Volume moves on the press and again on each held event, but not on a release. At either
      // end of the range the key stops here without a beep.
      if (e == 1 || e == 3) return 0;
      int volume = m_nVolume.load();
      if (c == KEY_VOLUME_DOWN ? volume <= 0 : volume >= VOLUME_MAX) return 0;
      m_nVolume.store(c == KEY_VOLUME_DOWN ? volume - 1 : volume + 1);
      ApplyVolume(1, 1);
      r = kHandled;
      break;
    }
    case KEY_MUTE:
      // Outside regions 0 and 21 and Voxa, holding mute switches the screen. The release that
      // follows, event 3, must be dropped here, or it would toggle the mute as well.
      if (!IsRegion0or21() && !IsVoxa()) {
        if (e == 2) {
          if (m_bScreenOff.load()) ScreenOn();
          else ScreenOff();
          Beep();
          return 0;
        }
        if (e == 3) return 0;
      }
      if (e == 0 || e == 2) return 0;
      m_bMute.store(!m_bMute.load());
      ApplyVolume(0, 1);
      r = kHandled;
      break;
    case 0x1C:
    case 0x1E:
    case 0x1F:
    case 0x20:
    case 0x21:
    case 0x22:
    case 0x24:
    case 0x27:
    case 0x28:
    case 0x29:
    case 0x2A:
    case KEY_NAVI_WAYFELL: {
      // These codes matter only when the map window is Wayfell's and exists. Apart from
      // KEY_NAVI_WAYFELL they also need it in front; otherwise they go on to the normal delivery.
      // The navigation gets one WM_KEYDOWN on the release, carrying the raw key code and not a
      // virtual key.
      HWND navi = FindNAVIWindow(m_szMapWndName);
      if (wcscmp(m_szMapWndName, TEXT("Wayfell")) != 0 || !navi) break;
      if (c != KEY_NAVI_WAYFELL && navi != f) break;
      if (e % 2 == 0) return 0;
      SendMessage(navi, WM_KEYDOWN, c == KEY_NAVI_WAYFELL ? KEY_NAVI : c, 0);
      r = kHandled;
      break;
    }
    case KEY_NAVI:
      if (f) {
        r = static_cast<KeyResult>(NavigationKey(f, e));
        if (r == kStop) return 0;
      }
      break;
    case KEY_BEEP:
      // The beep does not end the key: r is still kDeliver.
      if (e == 1 || e == 2) Beep();
      break;
    case KEY_HOME:
      if (f) {
        r = static_cast<KeyResult>(HomeKey(f, e));
        if (r == kStop) return 0;
      }
      break;
    case KEY_PHONE: {
      // Acts on releases only. Without a Bluetooth window or a call the key opens Bluetooth as a
      // source; otherwise the window gets a button event.
      if (m_nBtState == 0 || e % 2 == 0 || IsVoxa()) return 0;
      HWND bt = Find(BLUETOOTH_WND);
      if (!bt || !m_bBtCall) ExecuteUserChoice(SRC_BLUETOOTH);
      else SendMessage(bt, WM_BUTTON_EVENT, 0x30019, 0);
      r = kHandled;
      break;
    }
  }
  // Code that has beeped itself must return something other than kHandled, or the user hears two
  // beeps.
  if (r == kHandled) Beep();
  if (r != kDeliver) return 0;
  // 8. Delivery: presses and releases, never a held key.
  if (m_MainSetting.rearZoneOn && z && RearZoneKey(c, e)) return 0;
  // Events 2 and 4 end here, because KeyToWindow and DeliverKey would turn them into releases.
  if (e != 0 && e % 2 == 0) return 0;
  DeliverKey(c, e);
  return 0;
}

// Finds the window of the playing source for keys pressed while home, the navigation or the status
// pop-up is in front. The first running source in the order of kFirstGroup decides, even when its
// window is not found; the result is then NULL and the key is lost. With none of them running,
// Bluetooth or else the photo program takes the key.
HWND CMainFrm::DeliveryTarget(int c, int e) {
  static const int kFirstGroup[] = {1, 2, 3, 4, 5, 7, 8, 12};
  HWND target = NULL;
  BOOL first = FALSE;
  for (int s : kFirstGroup) {
    if (!m_bRunning[s]) continue;
    switch (s) {
      case SRC_EXTERN: target = Find(IsVoxa() ? REAR_MEDIA_WND : EXTERN_WND); break;
      case SRC_TV: {
        // Indexed by TvKind(); a kind outside 1 to 4 gives no window.
        static const LPCWSTR kTv[5] = {NULL, SDARSSHELL_WND, DMB_WND, TV_WND, DVBT_WND};
        int tv = TvKind();
        target = tv >= 1 && tv <= 4 ? Find(kTv[tv]) : NULL;
        break;
      }
      case SRC_VOXA_MEDIA: target = Find(MSVOXA_WND); break;
      default: target = FindSourceWindow(s, FALSE); break;
    }
    first = TRUE;
    break;
  }
  if (!first) return m_bRunning[SRC_BLUETOOTH] ? Find(BLUETOOTH_WND) : Find(PHOTO_WND);
  if (!IsRegion0or21() && !IsVoxa()) {
    // Until audio runs the audio manager cannot answer: the byte stays
    // "no source".
    BYTE main = 0xFF;
    // A main source of 3 means Bluetooth has the sound, and it then takes the key ahead of a
    // running player.
    if (m_bRunning[SRC_BLUETOOTH] && AudiomgrGet(CTL_AudioSrcMain, &main, 1) && main == 3)
      return Find(BLUETOOTH_WND);
    if (c == KEY_NAVI && e == 1 && m_bRunning[SRC_PHOTO]) CloseIfExists(PHOTO_WND);
  }
  return target;
}

void CMainFrm::DeliverKey(int c, int e) {
  // A release goes to the window its press went to: another that came in
  // front meanwhile never had the press, and the one that had it would hold
  // the key for good (a player's search that never ends).
  HWND pressedTo = NULL;
  // The entry is removed on the release, so m_KeyPressedTo holds only keys whose release is still
  // awaited.
  if (e != 0) {
    auto it = m_KeyPressedTo.find(c);
    if (it != m_KeyPressedTo.end()) {
      pressedTo = it->second;
      m_KeyPressedTo.erase(it);
    }
  }
  HWND f = GetForegroundWindow();
  HWND navi = FindNAVIWindow(m_szMapWndName);
  HWND to = NULL;
  BOOL input = FALSE;  // through the input, to the window in front
  // These windows do not play anything themselves, so the key goes to the source's program behind
  // them. A window of the satellite radio hands its keys to the shell, and any other window in
  // front gets them through the system input.
  if (f == GetSafeHwnd() || (navi && f == navi) || (f && f == g_NaviStatusWindow.GetSafeHwnd())) {
    to = DeliveryTarget(c, e);
  } else if (TvKind() == TV_KIND_SATRADIO && f && (f == Find(SATRADIO_WND) || f == Find(XMRADIO_WND))) {
    to = Find(SDARSSHELL_WND);
  } else {
    to = f;
    input = TRUE;
  }
  if (pressedTo && pressedTo != to) {
    // A program that ended with the key held takes no release; no other
    // may act on one it never had the press of.
    if (IsWindow(pressedTo)) KeyToWindow(pressedTo, c, e);
    return;
  }
  // Remembered for both ways of delivery, so that a release after a change of window still finds
  // its receiver.
  if (e == 0 && to) m_KeyPressedTo[c] = to;
  if (!input) {
    KeyToWindow(to, c, e);
    return;
  }
  BYTE vk = VirtualKeyOf(c);
  if (vk) keybd_event(vk, 0, e == 0 ? 0 : KEYEVENTF_KEYUP, 0);
}

BOOL CMainFrm::IsButtonEnabled(int s) {
  // The range test must stay first, as the two lookups behind it index by s.
  return s >= 0 && s < SRC_COUNT && m_bButtonAdded[s] && m_SourceButtons.GetButtonState(s) != BUTTON_STATE_DISABLED;
}

// Returns 1 when the key was used and 0 when it should be delivered. Regions 0 and 21 switch at
// once between running programs. Elsewhere a press only moves the pending choice m_nMoveNextSrc,
// shows it in the loading pop-up and restarts a timer, so several quick presses step through the
// sources before one switch is made.
int CMainFrm::MoveNextSrcExe() {
  HWND me = GetSafeHwnd();
  if (IsRegion0or21() && !IsVoxa()) {
    // The next program that runs, at once.
    int last = GetForegroundSource();
    for (int i = 1; i <= SRC_COUNT; i++) {
      // Starts behind the source in front and wraps round: from 2 it tries 3, 4 and so on, and
      // from -1 it starts at 0. Arriving at last again means no other program runs.
      int s = ((last < 0 ? -1 : last) + i) % SRC_COUNT;
      if (!m_bRunning[s]) continue;
      if (s == last) return 0;
      UserChose();
      SendMessage(me, WM_UBAR_TOUCH, s, 1);
      return 1;
    }
    return 0;
  }
  if (m_bRearPlayBusy || m_bLaunchGuard) return 0;
  HWND w = Find(NOTEPADDER_WND);
  // The pop-up, camera and setup windows are closed before GetForegroundSource is asked, so that
  // they do not hide the source the step should start from.
  if (m_bPopupOpen && w) SendMessage(w, WM_CLOSE, 0, 0);
  CloseIfExists(BACKVIEW_WND);
  if (m_bRunning[SRC_SETUP]) CloseIfExists(SETUP_WND);
  // With no player beside it the navigation has left the split at once,
  // and the switch goes on.
  if (m_nRegion == 1 && (m_nSplitScreen == 1 || m_nSplitScreen == 2) && RequestSplitScreen(3)) return 1;
  int last = GetForegroundSource();
  int start = m_nMoveNextSrc != -1 ? m_nMoveNextSrc : last;
  if (GetForegroundWindow() && GetForegroundWindow() == g_LoadingWindow.GetSafeHwnd()) {
    // With the loading pop-up in front, the pending choice is the starting point. The -2 keeps the
    // "nothing in front" branch below from being taken; a start of -1 then simply steps to 0.
    last = -2;
    start = m_nMoveNextSrc;
  }
  // Closed only after last has been read, because closing it earlier could change where the cycle
  // starts.
  if (m_bRunning[SRC_BLUETOOTH]) CloseIfExists(BLUETOOTH_WND);
  int next = 0;
  if (last == -1 && m_nMoveNextSrc == -1) {
    // Nothing in front and nothing pending: the first program that runs.
    next = -1;
    for (int s = 0; s < SRC_COUNT && next < 0; s++)
      if (m_bRunning[s]) next = s;
    // Outside Voxa a first running source above 8, other than the internet program, is no stop of
    // the cycle, so the choice falls back to 0.
    if (next < 0 || (!IsVoxa() && next > 8 && next != SRC_INTERNET)) next = 0;
  } else {
    next = start;
    // Skips sources whose button is missing or disabled: from 2 with button 3 disabled the usual
    // cycle ends on 4. The longest cycle has ten stops, so twelve tries go beyond a full round. If
    // no button is enabled, the last one tried stays the choice.
    for (int i = 0; i < 12; i++) {
      next = NextSourceStep(next);
      if (IsButtonEnabled(next)) break;
    }
  }
  RETAILMSG(1, (TEXT("CONDUCTOR::MoveNextSrcExe:: nLast = %d, m_nMoveNextSrc = %d, nNext = %d \r\n"), last,
                m_nMoveNextSrc, next));
  m_nPrevMoveNextSrc = m_nMoveNextSrc;
  m_nMoveNextSrc = next;
  // The choice is the key's, its switch a moment later.
  UserChose();
  ShowLoading(next);
  m_bNextSrcPending = 1;
  // A hide timer left from an earlier switch would take the pop-up away while this choice is still
  // pending. Setting TIMER_NEXT_SOURCE again under the same number restarts its wait.
  KillTimer(me, TIMER_HIDE_LOADING);
  SetTimer(me, TIMER_NEXT_SOURCE, NEXT_SOURCE_MS, NULL);
  return 1;
}

int CMainFrm::NextSourceStep(int n) {
  // The cycle 0, 1, ..., 8, 0: a source beyond it (photos, setup, the
  // internet program in front) starts the cycle again.
  auto usual = [](int k) { return k < 0 ? 0 : (k >= 8 ? 0 : k + 1); };
  if (IsVoxa()) {
    if (n == 2) return TvKind() == TV_KIND_SATRADIO || TvKind() == TV_KIND_DMB ? 5 : 12;
    if (n == 5) return 12;
    if (n == 12 || n == 4) return VoxaRearSourceStep(n);
    return usual(n);
  }
  if (PartnerApp() == PARTNER_APP_INTERNET) {
    if (n == 5) return 11;
    if (n == 11) return 6;
  }
  return usual(n);
}

// On Voxa, source 4 stands for up to three rear inputs, and m_nRearAuxSelect says which: 2 aux, 1
// DVD, 3 seat, walked in that order and skipping those without a feature bit. With 0x03000000
// (seat and aux) the steps from 12 are 4 with 2, 4 with 3, then 7 with 0. A call changes the
// member, so it must be made once per step.
int CMainFrm::VoxaRearSourceStep(int n) {
  const BOOL seat = (m_dwVoxaFeatures >> 24) & 1, aux = (m_dwVoxaFeatures >> 25) & 1,
             dvd = (m_dwVoxaFeatures >> 26) & 1;
  if (n == 12) {
    if (aux) m_nRearAuxSelect = 2;
    else if (dvd) m_nRearAuxSelect = 1;
    else if (seat) m_nRearAuxSelect = 3;
    else {
      m_nRearAuxSelect = 0;
      return 7;
    }
    return 4;
  }
  switch (m_nRearAuxSelect) {
    case 2:
      if (dvd) m_nRearAuxSelect = 1;
      else if (seat) m_nRearAuxSelect = 3;
      else {
        m_nRearAuxSelect = 0;
        return 7;
      }
      return 4;
    case 1:
      if (seat) {
        m_nRearAuxSelect = 3;
        return 4;
      }
      m_nRearAuxSelect = 0;
      return 7;
    case 3:
      m_nRearAuxSelect = 0;
      return 7;
    default:
      return 4;
  }
}

int CMainFrm::NavigationKey(HWND f, int e) {
  HWND me = GetSafeHwnd();
  HWND navi = FindNAVIWindow(m_szMapWndName);
  if (IsRegion0or21() || IsVoxa()) {
    if (e == 1 && m_MainSetting.naviVoice && navi) {
      SendMessage(navi, WM_KEYDOWN, KEY_NAVI, 0);
      return kHandled;
    }
    if (e == 2) {
      CloseIfExists(BACKVIEW_WND);
      if (m_bRunning[SRC_SETUP]) CloseIfExists(SETUP_WND);
      // 0x30000 holds 0 in its low word and 3 in its high word, the event OnButtonNotify asks for.
      SendMessage(me, WM_BUTTON_EVENT, 0x30000, 0);
      return kHandled;
    }
    // The hold has already acted, so the release after it is dropped.
    return e == 3 ? kStop : kDeliver;
  }
  if (e == 1) {
    // Records whether the navigation should come forward: home was in front, or the camera or
    // setup window was just closed. With another program in front the key is delivered to that
    // program instead.
    BOOL front = f == me;
    HWND w;
    if ((w = Find(BACKVIEW_WND))) {
      SendMessage(w, WM_CLOSE, 0, 0);
      front = TRUE;
    }
    if (m_bRunning[SRC_SETUP] && (w = Find(SETUP_WND))) {
      SendMessage(w, WM_CLOSE, 0, 0);
      front = TRUE;
    }
    if (!navi) {
      SendMessage(me, WM_BUTTON_EVENT, 0x30000, 0);
      return kHandled;
    }
    if (!m_bRunning[SRC_NAVI]) return kStop;
    for (int s = 1; s <= 9; s++) {
      if (!m_bRunning[s]) continue;
      // The shift binds tighter than the OR: mute goes in the low word and volume in the high
      // word, so volume 10 with mute on is 0xA0001.
      HWND sw = FindSourceWindow(s, FALSE);
      if (sw) SendMessage(sw, WM_VOLUME_CHANGE, m_bMute.load() | m_nVolume.load() << 16, 1);
    }
    BOOL split = m_nRegion == 1 && (m_nSplitScreen == 1 || m_nSplitScreen == 2);
    if (m_bRunning[SRC_BLUETOOTH] && Find(BLUETOOTH_WND) == f && split) {
      RequestSplitScreen(3);
      Sleep(300);
      BringToFront(navi);
      return kHandled;
    }
    if (front) {
      if (split) {
        RequestSplitScreen(3);
        Sleep(300);
      }
      BringToFront(navi);
      return kHandled;
    }
    return kDeliver;
  }
  if (e == 2) {
    // The last argument is the opposite of the present naviVoice setting.
    SendMessage(me, WM_VOICE_SET, m_MainSetting.callVolume, m_MainSetting.naviVoice ? 0 : 1);
    return kHandled;
  }
  return e == 3 ? kStop : kDeliver;
}

// A short press goes home, or from home back to a source; a hold opens setup, or starts the touch
// calibration when setup is already in front.
int CMainFrm::HomeKey(HWND f, int e) {
  HWND me = GetSafeHwnd();
  if (e == 1) {
    // The loading pop-up waits for a program that may never come (one that
    // died starting): HOME leaves it, and the switch it shows, for home.
    if (f == g_LoadingWindow.GetSafeHwnd()) {
      CancelNextSource();
      HideLoading();
      BringToFront(me);
      return kHandled;
    }
    if ((IsRegion0or21() || IsVoxa()) && f == me) return kDeliver;
    BOOL setupClosed = FALSE;
    if (m_bRunning[SRC_SETUP]) {
      HWND setup = Find(SETUP_WND);
      // A password pop-up in front is treated as the setup window it belongs to.
      if (f == Find(PASSWORD_POPUP_WND)) f = setup;
      if (setup) {
        SendMessage(setup, WM_CLOSE, 0, 0);
        setupClosed = TRUE;
      }
    }
    if (m_nRegion == 1 && (m_nSplitScreen == 1 || m_nSplitScreen == 2)) {
      RequestSplitScreen(3);
      Sleep(300);
    }
    if (!IsRegion0or21() && !IsVoxa()) {
      if (f == me) {
        // Home is already in front, so the key leads back to the source recorded at the earlier
        // HOME press. With none recorded, Bluetooth is chosen if it runs and has the sound,
        // otherwise the first running source from 1 to 8. The audio manager is asked only while
        // Bluetooth runs.
        if (g_nHomePendingSrc == -1) {
          BYTE main = 0xFF;
          if (!m_bRunning[SRC_BLUETOOTH] || !AudiomgrGet(CTL_AudioSrcMain, &main, 1) || main != 3) {
            for (int s = 1; s <= 8; s++) {
              if (s == SRC_BLUETOOTH || !m_bRunning[s]) continue;
              ExecuteUserChoice(s);
              Beep();
              break;
            }
          } else {
            ExecuteUserChoice(SRC_BLUETOOTH);
            Beep();
          }
        } else {
          ExecuteUserChoice(g_nHomePendingSrc);
          Beep();
        }
        return kDeliver;
      }
      // Recorded before the windows are told to go home, while the source is still in front.
      g_nHomePendingSrc = GetForegroundSource();
    }
    if (!m_bPopupOpen) {
      // Posting the broadcast does not wait for the receivers, whereas sending it would block on
      // every top-level window.
      if (m_bRunning[SRC_INTERNET]) PostMessage(HWND_BROADCAST, WM_GO_HOME, 0, 0);
      else if (f) SendMessage(f, WM_GO_HOME, 0, 0);
    } else {
      HWND owner = NULL;
      switch (m_nPopupOwner) {
        case SRC_MOVIE: owner = Find(VIDEO_WND); break;
        case SRC_MUSIC: owner = Find(AUDIO_WND); break;
        case SRC_PHOTO: owner = Find(PHOTO_WND); break;
        case SRC_TV: owner = Find(DMB_WND); break;
        default: owner = f; break;
      }
      if (owner) SendMessage(owner, WM_GO_HOME, 0, 0);
      CloseIfExists(NOTEPADDER_WND);
    }
    HWND navi = FindNAVIWindow(m_szMapWndName);
    // Only after closing setup or leaving the navigation does this method bring home forward
    // itself; other windows are left to act on WM_GO_HOME.
    if (setupClosed || (navi && f == navi)) {
      BringToFront(me);
      Beep();
    }
    return kHandledSilent;
  }
  if (e == 2) {
    CloseIfExists(BACKVIEW_WND);
    HWND setup = Find(SETUP_WND);
    if (setup && setup == f) {
      SendMessage(f, WM_SETUP_TOUCH_CAL, 0, 0);
      return kHandled;
    }
    if (m_dwBuyerCode == 0x112) return kStop;
    if (m_nRegion == 1 && (m_nSplitScreen == 1 || m_nSplitScreen == 2)) {
      int fore = GetForegroundSource();
      RequestSplitScreen(3);
      if (fore == SRC_TV) Sleep(300);
    }
    ExecuteUserChoice(SRC_SETUP);
    return kHandled;
  }
  return e == 3 ? kStop : kDeliver;
}

// Gives a rear-zone key to the background window of the rear source while its screen program is
// not up. Returns 1 when the key is used up and 0 to let OnShellKey deliver it normally.
int CMainFrm::RearZoneKey(int c, int e) {
  const int r = m_MainSetting.rearSource;
  const int tv = TvKind();
  auto to = [&](LPCWSTR title) {
    KeyToWindow(Find(title), c, e);
    return 1;
  };
  // The TV source's background window while its screen is not up.
  auto tvKey = [&]() -> int {
    if (tv == TV_KIND_SATRADIO) return to(SDARSSHELL_WND);
    if (tv == TV_KIND_DMB && !Find(DMB_WND)) return to(GHOST_DMB_WND);
    if (tv == TV_KIND_ANALOG && !Find(TV_WND)) return to(TELLYHUB_WND);
    if (tv == TV_KIND_DVBT && !Find(DVBT_WND)) return to(GHOST_DVBT_WND);
    return -1;
  };
  BOOL digitGroup = (c >= 0 && c <= 9) || c == 0x0B || (c >= 0x10 && c <= 0x15) || c == 0x34 || c == 0x35;
  BOOL seekGroup = c == 0x18 || c == 0x1A;
  BOOL playGroup = c == 0x17 || c == 0x19 || c == 2;
  if (digitGroup) {
    // Held events are used up here, since KeyToWindow would send them as releases.
    if (e == 2 || e == 4) return 1;
    if (r == 0 && !Find(RADIO_WND)) return to(RADIOSHELL_WND);
    if (r == 4) {
      int k = tvKey();
      if (k >= 0) return k;
    }
    if (r == 1 && !Find(LOADER_WND)) return to(GHOST_LOADER_WND);
  } else if (seekGroup || playGroup) {
    if (e == 2 || e == 4) return 1;
    if (seekGroup && r == 0 && !Find(RADIO_WND)) return to(RADIOSHELL_WND);
    if (r == 1 && !Find(LOADER_WND)) return to(GHOST_LOADER_WND);
    if (r == 4) {
      int k = tvKey();
      if (k >= 0) return k;
    }
    if (r == 2 && !Find(IPOD_WND)) return to(GHOST_IPOD_WND);
    if (r == 5 && !Find(BLUETOOTH_WND)) return to(GHOST_BT_WND);
    if ((r == 6 && !Find(VIDEO_WND)) || (r == 7 && !Find(AUDIO_WND))) {
      if (m_bRearPlayBusy) return 0;
      return to(MEDIAPLAY_WND);
    }
  }
  // The source number is rearSource + 1: rear source 4 is source 5. If that program is not
  // running, the key is swallowed so that it does not reach the front source's program.
  return r + 1 >= 0 && r + 1 < SRC_COUNT && !m_bRunning[r + 1] ? 1 : 0;
}

HWND CMainFrm::SplitPlayerWindow() {
  for (LPCWSTR title : {RADIO_WND, LOADER_WND, IPOD_WND, EXTERN_WND, DMB_WND, VIDEO_WND, AUDIO_WND}) {
    HWND w = Find(title);
    if (w) return w;
  }
  return NULL;
}

// TRUE means a player took the request; m_nSplitScreen is then still the old value on return.
// FALSE covers a region other than 1, a state already reached and a missing player, so it does not
// mean that the split is still there.
BOOL CMainFrm::RequestSplitScreen(int state) {
  if (m_nRegion != 1 || state == m_nSplitScreen) return FALSE;
  HWND player = SplitPlayerWindow();
  if (player) SendMessage(player, WM_PIP_CHANGE, state, 0);
  SetStatusdraw_PIP(state);
  if (player || state != 3) return player != NULL;
  // The player beside the navigation is gone (it died): none would take the
  // request and the navigation would report no new layout, so the split
  // would stay for good. The navigation takes the whole screen now.
  SendNaviCode(FindWindow(NULL, m_szMapWndName), CD_NAV_PIP_OFF);
  m_nSplitScreen = 3;
  return FALSE;
}
