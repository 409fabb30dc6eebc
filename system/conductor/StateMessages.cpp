// Settings and state messages from other programs: setup's pages, backstage,
// the DMB, disc, radio, satellite and internet programs and the micom link
// each change one thing of the shell with one small handler.
#include <string.h>

#include "GhostAVCom.h"
#include "GhostLoader.h"
#include "GhostNaviCom.h"
#include "MainFrm.h"
#include "NaviStatusWindow.h"
#include "PhoneMuteWindow.h"
#include "audiomgr.h"
#include "buyercode.h"
#include "gpio.h"
#include "kvo_messages.h"
#include "statusdraw.h"
#include "sysapi.h"

namespace {

HWND Find(LPCWSTR title) { return FindWindow(NULL, title); }

// SendMessage returns only after the other program has handled the message, so a busy receiver
// holds up the shell; PostTo queues it and returns at once. Either way a program that isn't
// running simply misses the message.
void SendTo(LPCWSTR title, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND w = Find(title);
  if (w) SendMessage(w, msg, wParam, lParam);
}

void PostTo(LPCWSTR title, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND w = Find(title);
  if (w) PostMessage(w, msg, wParam, lParam);
}

// Sets a control of the audio manager with one signed byte.
void SetByte(DWORD code, int value) {
  // Going through signed char keeps negative levels as two's complement: -7 is sent as 0xF9.
  BYTE b = static_cast<BYTE>(static_cast<signed char>(value));
  AudiomgrSet(code, &b, 1);
}

// Bitmaps of bar button 5 by satellite tuner kind 0-2 (state slots 0, 1).
const UINT kSdarsBitmaps[3][2] = {{160, 161}, {164, 165}, {167, 168}};

// The factory set keeps these, whatever their case.
const WCHAR* const kFactoryKept[] = {TEXT("\\NAND Flash\\APP\\Appls\\TouchVal.cfg"),
                                     TEXT("\\NAND Flash\\APP\\Appls\\dmb_db.dmb")};

BOOL IsFactoryKept(LPCWSTR path) {
  for (LPCWSTR k : kFactoryKept)
    if (_wcsicmp(path, k) == 0) return TRUE;
  return FALSE;
}

// Deletes every file of `folder` that is not hidden and not kept; folders stay.
void DeleteUserFiles(LPCWSTR folder) {
  WCHAR pattern[MAX_PATH];
  // _snwprintf returns a negative number when the text doesn't fit, and then nothing in the folder
  // is touched.
  if (_snwprintf(pattern, ARRAYSIZE(pattern), TEXT("%s\\*.*"), folder) < 0) return;
  WIN32_FIND_DATA fd;
  HANDLE h = FindFirstFile(pattern, &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    // In a do-while, continue jumps to the condition, so the search still moves on to the next
    // file.
    if (fd.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY)) continue;
    WCHAR path[MAX_PATH];
    // A name that does not fit a path cannot be reached by one either.
    if (_snwprintf(path, ARRAYSIZE(path), TEXT("%s\\%s"), folder, fd.cFileName) < 0) continue;
    if (IsFactoryKept(path)) continue;
    // A file that can't be deleted is logged and the loop carries on with the rest.
    if (!DeleteFile(path)) RETAILMSG(1, (TEXT("::CONDUCTOR:factory set: %s not deleted \r\n"), path));
  } while (FindNextFile(h, &fd));
  FindClose(h);
}

}  // namespace

// The window is looked up by class name, the first argument, not by title as Find does. The send
// waits for backstage to handle it, which OnFactoryCmd relies on when it raises a flag just for
// the length of this call.
void CMainFrm::SendBackstageFlags() {
  HWND w = FindWindow(BACKSTAGE_WND, NULL);
  if (w) SendMessage(w, WM_BACKSTAGE_FLAGS, m_MainSetting.backstageFlags, 0);
}

// Takes one message and returns 0 once it is handled here; an unknown message goes on to
// OnLaterPart, whose result is passed back. Settings handlers mostly compare with the stored value
// first, so a page that sends all its values again causes no needless traffic to the audio manager
// or backstage.
LRESULT CMainFrm::OnStateMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  MAIN_SETTING& m = m_MainSetting;
  const int wp = static_cast<int>(wParam), lp = static_cast<int>(lParam);
  switch (uMsg) {
    case WM_SDARS_STATE: OnSdarsState(wp, lp); break;
    // The output is inverted: wParam 0 drives the pin to 1, any other value drives it to 0.
    case WM_MODULE_POWER: SetGpioOutput(84, wParam == 0 ? 1 : 0); break;
    case WM_BROADCAST_TIME: {
      // Hour and minute share one word: 0x0E1E is 14:30.
      const int hour = wp >> 8 & 0xFF, minute = wp & 0xFF;
      if (hour > 23 || minute > 59) {
        RETAILMSG(1, (TEXT("::CONDUCTOR:broadcast time %d:%d dropped \r\n"), hour, minute));
        break;
      }
      // Kept even while the clock doesn't follow the broadcast, so that OnClockSet has a time at
      // hand when the user switches to automatic.
      m_nBroadcastHour = hour;
      m_nBroadcastMinute = minute;
      if (m.clockFromBroadcast && (hour != m_nHour.load() || minute != m_nMinute.load())) SetClock(hour, minute);
      break;
    }
    case WM_UBAR_REFRESH: {
      const int flag = wp == 21;
      if (flag != m_nGpsIcon) {
        m_nGpsIcon = flag;
        SetStatusdraw_GP(flag);
        RedrawStatusIcons(NULL);
      }
      HWND f = GetForegroundWindow();
      // The shell leaves itself out: posting to its own window would bring the message back here
      // and round again.
      if (f && f != GetSafeHwnd()) PostMessage(f, WM_UBAR_REFRESH, wParam, lParam);
      break;
    }
    case WM_SHOW_NAVI: OnButtonNotify(SRC_NAVI | 3 << 16, 0); break;
    case WM_FENWATCH_GPS_REQUEST: g_GhostNaviCom.SendGpsPosition(); break;
    case WM_INTERNET_HWND:
      m_hInterNet = reinterpret_cast<HWND>(lParam);
      RETAILMSG(1, (TEXT("....CONDUCTOR m_hInterNet[0x%X]\r\n"), static_cast<DWORD>(lParam)));
      break;
    case WM_MAP_CARD_STATE: OnMapCardState(wp); break;
    case WM_BACKSTAGE_FLAGS: {
      HWND w = FindWindow(BACKSTAGE_WND, NULL);
      if (w) {
        // Backstage needs both values to be complete, so one request is answered with two
        // messages.
        SendMessage(w, WM_BACKSTAGE_FLAGS, m.backstageFlags, 0);
        SendMessage(w, WM_BT_AUTOCONNECT, m.btAutoConnect, 0);
      }
      break;
    }
    case WM_REAR_CAM_INFO: OnRearCamInfo(wp); break;
    case WM_IPOD_VIDEO_STATE:
      m_nIpodVideo = wp;
      // The lParam tells setup whose video state this is: 1 here for the iPod, 2 below for the DMB
      // tuner.
      SendTo(SETUP_WND, WM_SETUP_VIDEO_STATE, wParam, 1);
      break;
    case WM_FACTORY_CMD: OnFactoryCmd(wp, lp); break;
    case WM_CLOCK_SET: OnClockSet(wp, lp); break;
    case WM_CAMERA_SET: {
      // Only bits 1 and 2 of the flags are replaced. Bit 8 of wp becomes flag 2, which
      // OnRearCamInfo tests, and bit 0 becomes flag 4: 0x100 gives 2, 0x101 gives 6.
      int flags = m.backstageFlags & ~6;
      flags |= (wp >> 8 & 1) << 1 | (wp & 1) << 2;
      if (flags != m.backstageFlags) {
        m.backstageFlags = flags;
        SendBackstageFlags();
      }
      break;
    }
    case WM_SPEAKER_SET: OnSpeakerSet(wp, lp); break;
    case WM_SUBSPK_SET: {
      // Each level travels with 14 added so that it fits an unsigned byte: 0x0E10 means A = 0 and
      // B = 2.
      const int a = (wp >> 8 & 0xFF) - 14, b = (wp & 0xFF) - 14;
      if (a != m.subSpkLevelA) SetByte(CTL_SubSpkLevelA, m.subSpkLevelA = a);
      if (b != m.subSpkLevelB) SetByte(CTL_SubSpkLevelB, m.subSpkLevelB = b);
      if (lp != m.subSpkOn) {
        m.subSpkOn = lp;
        BYTE block[2] = {static_cast<BYTE>(lp), 2};
        AudiomgrSet(CTL_SubSpk, block, 2);
      }
      break;
    }
    case WM_EJECT_TEST: g_GhostAVCom.SendEjectTest(static_cast<BYTE>(wParam)); break;
    case WM_VOICE_SET: OnVoiceSet(wp, lp); break;
    case WM_PICTURE_SET: OnPictureSet(wp, lp); break;
    case WM_DIMMER_SET:
      m.dimmerDay = wp >> 8 & 0xFF;
      m.dimmerNight = wp & 0xFF;
      m.dimmerAuto = lp;
      ApplyDimmer();
      break;
    case WM_SOURCE_PARAM: m.slideShowSeconds = wp; break;
    case WM_EQ_PRESET: OnEqPreset(wp); break;
    case WM_EQ_BAND: OnEqBand(wp, lp); break;
    case WM_ETC_SET: {
      // Bit 8 of wp is kept apart from the low byte: it lands in bit 0 of the backstage flags,
      // while the low byte is stored and sent as the etc settings.
      const int beep = wp >> 8 & 1;
      if (beep != (m.backstageFlags & 1)) {
        m.backstageFlags = (m.backstageFlags & ~1) | beep;
        SendBackstageFlags();
      }
      if ((wp & 0xFF) != m.etcSettings) {
        m.etcSettings = wp & 0xFF;
        g_GhostAVCom.SendEtcSettings(static_cast<BYTE>(m.etcSettings));
      }
      if (lp != m.phoneMute) {
        m.phoneMute = lp;
        if (IsVoxa()) PostTo(CWM_FRAME_WND, WM_VOXA_FEATURES, 7, lp);
      }
      break;
    }
    case WM_AMP_LINE_DRIVE:
      if (wp != m.ampOption) SetByte(CTL_AmpOption, m.ampOption = wp);
      break;
    case WM_SWC_LEARN: g_GhostAVCom.SendSwcLearn(static_cast<BYTE>(wParam), static_cast<BYTE>(lParam)); break;
    case WM_BT_AUTOCONNECT: m.btAutoConnect = wp; break;
    case WM_REAR_PLAY:
      m_bRearPlayBusy = wp;
      if (lp == 0) SendTo(SETUP_WND, WM_REAR_PLAY, wParam, 0);
      break;
    case WM_SWC_MODE: g_GhostAVCom.SendSwcMode(static_cast<BYTE>(wParam)); break;
    case WM_AV_PORT_INFO: OnAvPortInfo(static_cast<BYTE>(wParam)); break;
    case WM_KEY_ESC_MODE: m_bKeyEscMode = wp; break;
    case WM_DMB_TUNE_STATE:
      m_bDmbTuned = wp;
      SendTo(SETUP_WND, WM_SETUP_VIDEO_STATE, wParam, 2);
      break;
    case WM_AUDIO_INPUT_SET: {
      static const BYTE kInputs[9] = {0x20, 0x00, 0x10, 0x04, 0x30, 0xFF, 0x03, 0x22, 0x21};
      // wParam is unsigned, so this one test also stops negative values before they index the
      // table.
      if (wParam > 8) break;
      // The 0xFF at index 5 is never sent; that input is asked from AudioInputOf at the time of
      // the call.
      BYTE block[2] = {wParam == 5 ? AudioInputOf(SRC_TV) : kInputs[wParam], static_cast<BYTE>(lParam != 0)};
      AudiomgrSet(CTL_SrcMute, block, 2);
      break;
    }
    case WM_MODEM_STATE:
      m_nModemState = wp;
      RETAILMSG(1, (TEXT("################ MODEM ########### : %d \r\n"), wp));
      break;
    case WM_TPEG_STATE: {
      SetStatusdraw_TPEG(wp);
      RedrawStatusIcons(NULL);
      HWND f = GetForegroundWindow();
      // The shell must be left out here too: its own WM_UBAR_REFRESH handler would take this TPEG
      // value for a GPS one and compare it with 21.
      if (f && f != GetSafeHwnd()) PostMessage(f, WM_UBAR_REFRESH, wParam, lParam);
      break;
    }
    case WM_BT_CALL: OnBtCall(wp); break;
    case WM_BT_STATE: OnBtState(wp); break;
    case WM_IPOD_STATE: OnIpodState(wp); break;
    case WM_DVBT_MODULE_STATE: OnDvbtModuleState(wp); break;
    case WM_MULTIZONE_SET: OnMultiZoneSet(wParam, lParam); break;
    case WM_VOXA_REPORT: OnVoxaReport(wp, lp); break;
    case WM_VOXA_FEATURES: OnVoxaFeatures(wp, static_cast<DWORD>(lParam)); break;
    case WM_TV_DIVERSITY:
      m_nTvDiversity = wp;
      if (TvKind() == TV_KIND_ANALOG) SendTo(TELLYHUB_WND, WM_TV_DIVERSITY, wParam, 0);
      break;
    default: return OnLaterPart(GetSafeHwnd(), uMsg, wParam, lParam);
  }
  return 0;
}

// Does no range check, so callers must pass a valid time. The broadcast handler checks before it
// stores, which is why OnClockSet can pass the stored pair on unchecked.
void CMainFrm::SetClock(int hour, int minute) {
  m_nHour.store(hour);
  m_nMinute.store(minute);
  g_GhostAVCom.SendClock(hour, minute);
}

void CMainFrm::OnSdarsState(int state, int kind) {
  if (IsVoxa() && TvKind() != TV_KIND_SATRADIO) return;
  // State 3 stands for no usable tuner. Everything outside 0-2, or of another kind, is folded into
  // it, which also keeps the index into kSdarsBitmaps within its three rows.
  if (kind != 3 || state < 0 || state > 2) state = 3;
  if (state == m_nSdarsType) return;
  m_nSdarsType = state;
  SetStatusdraw_SDARS(state);
  HWND hWnd = GetSafeHwnd();
  if (state == 3) {
    m_SourceButtons.SetButtonState(hWnd, SRC_TV, BUTTON_STATE_DISABLED);
    m_bRunning[SRC_TV] = 0;
    SetStatusdraw_EXECUTE(SRC_TV, 0);
  } else {
    // Both state slots get their picture before the button is enabled: state 1 loads bitmaps 164
    // and 165.
    for (int slot = 0; slot < 2; slot++)
      m_SourceButtons.AddButton(SRC_TV, 3, slot, 0x10000000, ButtonRect(SRC_TV), kSdarsBitmaps[state][slot], 0);
    m_SourceButtons.SetButtonState(hWnd, SRC_TV, BUTTON_STATE_NORMAL);
  }
  InvalidateRect(hWnd, &m_rcBottomBar, FALSE);
}

void CMainFrm::OnMapCardState(int gone) {
  if (!gone) {
    m_bSdCardSeen = 1;
    return;
  }
  m_bSdCardSeen = 0;
  // Any other map program is asked to close and its state is cleared at once. Wayfell is killed
  // instead, and its running flag stays set here until NaviEnded clears it.
  if (wcscmp(m_szMapWndName, TEXT("Wayfell")) != 0) {
    HWND navi = FindSourceWindow(SRC_NAVI, FALSE);
    if (navi) SendMessage(navi, WM_CLOSE, 0, 0);
    m_bRunning[SRC_NAVI] = 0;
    SetStatusdraw_EXECUTE(SRC_NAVI, 0);
    InvalidateRect(GetSafeHwnd(), &m_rcBottomBar, FALSE);
    SplitScreenOff();
  } else {
    EmergencyKillApp(TEXT("Wayfell.ex"));
    // The index is checked against the table because it may name no buyer at all.
    if (m_nBuyerIndex >= 0 && m_nBuyerIndex < BUYERCODE_COUNT) EmergencyKillApp(BUYERCODE_NAVAPPS[m_nBuyerIndex].pszExeName);
  }
  SetTimer(GetSafeHwnd(), TIMER_NAVI_ENDED, 500, NULL);
}

// Applies to region 1 only. Modes 1 and 2 are the split ones and 3 is off, so a change is
// requested only when a split is showing, but the stored mode and status icon are set to 3
// regardless.
void CMainFrm::SplitScreenOff() {
  if (m_nRegion != 1) return;
  if (m_nSplitScreen == 1 || m_nSplitScreen == 2) RequestSplitScreen(3);
  m_nSplitScreen = 3;
  SetStatusdraw_PIP(3);
}

// Meant to be called repeatedly: it compares this call with what earlier ones saw. Window missing,
// then found, then missing again means the program ended, and only that last step runs the
// cleanup.
void CMainFrm::NaviWatch() {
  if (!m_bRunning[SRC_NAVI] && m_bGuidanceState == 0) {
    m_bNaviSeen = FALSE;
    return;
  }
  if (FindSourceWindow(SRC_NAVI, FALSE)) {
    m_bNaviSeen = TRUE;
    return;
  }
  // Not seen yet: a navigation still starting.
  if (!m_bNaviSeen) return;
  // Cleared before the cleanup so that it runs once. NaviEnded may leave the guidance state at 2,
  // which lets the next call past the first test, and this flag then stops it.
  m_bNaviSeen = FALSE;
  RETAILMSG(1, (TEXT("::CONDUCTOR:NaviWatch: the navigation window is gone \r\n")));
  SplitScreenOff();
  NaviEnded();
}

void CMainFrm::NaviEnded() {
  // A window timer repeats until it is killed. When NaviWatch calls and no timer is running, this
  // does nothing.
  KillTimer(GetSafeHwnd(), TIMER_NAVI_ENDED);
  // Guidance still marked as speaking moves to state 2, with a timer of 300 ms to follow up.
  if (m_bGuidanceState == 1) {
    m_bGuidanceState = 2;
    SetTimer(GetSafeHwnd(), TIMER_NAVI_VOICE, 300, NULL);
  }
  m_bRunning[SRC_NAVI] = 0;
  SetStatusdraw_EXECUTE(SRC_NAVI, 0);
  InvalidateRect(GetSafeHwnd(), &m_rcBottomBar, FALSE);
  RefreshSourceButtons();
  // The GPS receiver was the navigation's; a navigation gone without its
  // "stopped" leaves it to nobody, and the car's position stands still.
  GpsPortBack();
}

// The automatic flag is stored first, even if the manual time that comes with it is out of range
// and ignored. Switching to automatic before any broadcast time has come (-1) leaves the clock as
// it is.
void CMainFrm::OnClockSet(int time, int automatic) {
  m_MainSetting.clockFromBroadcast = automatic;
  const int hour = time >> 8 & 0xFF, minute = time & 0xFF;
  if (!automatic) {
    if (hour < 24 && minute < 60) SetClock(hour, minute);
  } else if (m_nBroadcastHour != -1 && m_nBroadcastMinute != -1) {
    SetClock(m_nBroadcastHour, m_nBroadcastMinute);
    // Setup gets the time back in the same packing, so its page can show it: 7:05 is sent as
    // 0x0705.
    PostTo(SETUP_WND, WM_CLOCK_SET, m_nBroadcastHour << 8 | m_nBroadcastMinute, 0);
  }
}

void CMainFrm::OnSpeakerSet(int wp, int lp) {
  MAIN_SETTING& m = m_MainSetting;
  // Both are sent with 7 added: 0x0709 is balance 0, fader 2.
  const int balance = (wp >> 8 & 0xFF) - 7, fader = (wp & 0xFF) - 7;
  if (balance != m.balance) SetByte(CTL_Balance, m.balance = balance);
  if (fader != m.fader) SetByte(CTL_Fader, m.fader = fader);
  m.maxStartVolume = lp >> 16 & 0xFF;
  const int l1 = lp >> 8 & 0xFF, l2 = lp & 0xFF;
  // The stored loudness keeps the full byte, but the audio manager only gets 0 or 1.
  if (l1 != m.loudness1) SetByte(CTL_Loudness1, (m.loudness1 = l1) != 0);
  if (l2 != m.loudness2) SetByte(CTL_Loudness2, (m.loudness2 = l2) != 0);
}

void CMainFrm::OnPictureSet(int item, int value) {
  static const DWORD kCommands[4] = {MM_CMD_SET_BRIGHTNESS, MM_CMD_SET_CONTRAST, MM_CMD_SET_HUE,
                                     MM_CMD_SET_SATURATION};
  if (item < 0 || item > 3) return;
  int out = 0;
  // The setting takes the value handed back in out, not the one asked for; if the command fails
  // the old setting stays.
  if (!CmdIssueMM(kCommands[item], value, &out)) return;
  if ((item == 0 || item == 3) && out == 127) out = 128;
  // The order must match kCommands, since one item number indexes both.
  int* fields[4] = {&m_MainSetting.brightness, &m_MainSetting.contrast, &m_MainSetting.hue,
                    &m_MainSetting.saturation};
  *fields[item] = out;
}

void CMainFrm::OnEqPreset(int entry) {
  // Choosing the entry already active does nothing, so bands changed since with OnEqBand are not
  // reset by it.
  if (entry < 0 || entry > 6 || entry == m_MainSetting.eqMemory) return;
  // Entries 4-6 are the user's memories, filled by OnEqBand, and are reported as 0-2: entry 5 is
  // sent as 1.
  static const BYTE kActive[7] = {0xFF, 0xF1, 0xF2, 0xF3, 0, 1, 2};
  signed char tone[3];
  for (int i = 0; i < 3; i++) tone[i] = static_cast<signed char>(m_EqMemory[entry][i]);
  AudiomgrSet(CTL_Tone, tone, 3);
  m_MainSetting.eqMemory = entry;
  BYTE active = kActive[entry];
  AudiomgrSet(CTL_EQMemActiveItem, &active, 1);
  // The preset's tones become the current bands, and setup is told each one so its sliders can
  // follow.
  for (int i = 0; i < 3; i++) {
    m_EqBands[i] = m_EqMemory[entry][i];
    PostTo(SETUP_WND, WM_EQ_BAND, i, m_EqBands[i]);
  }
}

void CMainFrm::OnEqBand(int band, int value) {
  // The band is checked first: a memory number above 2 would be an entry
  // outside the table.
  if (band < 0 || band > 2) return;
  // With 255 as value, band is not a band but a memory number: band 1 saves the three current
  // bands into entry 5 and sends them as memory 1. Level -1 arrives as the int -1, so it isn't
  // mistaken for this.
  if (value == 255) {
    BYTE block[4] = {static_cast<BYTE>(band)};
    for (int i = 0; i < 3; i++) {
      block[i + 1] = static_cast<BYTE>(static_cast<signed char>(m_EqBands[i]));
      m_EqMemory[band + 4][i] = m_EqBands[i];
    }
    AudiomgrSet(CTL_EQMem, block, 4);
    return;
  }
  static const DWORD kCodes[3] = {CTL_Bass, CTL_Mid, CTL_Treble};
  SetByte(kCodes[band], value);
  // Stored as a signed byte, the same value that was sent: 0xFE is kept as -2.
  m_EqBands[band] = static_cast<signed char>(value);
}

void CMainFrm::OnFactoryCmd(int command, int on) {
  switch (command) {
    case 0: {
      g_GhostLoader.SendCommand(DECK_CMD_RESET, 0);
      // Flag 0x80 is up only while backstage handles the message, and is taken down again so it
      // doesn't remain in the settings.
      m_MainSetting.backstageFlags |= 0x80;
      SendBackstageFlags();
      m_MainSetting.backstageFlags &= ~0x80;
      // UserPB needs its own call, because DeleteUserFiles skips folders and doesn't go down into
      // them.
      DeleteUserFiles(TEXT("\\NAND Flash\\APP\\Appls\\UserPB"));
      DeleteUserFiles(TEXT("\\NAND Flash\\APP\\Appls"));
      // The settings in memory go back to the defaults too: the next
      // power-off would otherwise write the old ones back.
      SetDefaultSettings();
      BYTE defaults[64] = {};
      defaults[0] = IsVoxa() ? 0x11 : IsRegion0or21() ? 0x10 : 1;
      AudiomgrSet(CTL_Defaults, defaults, sizeof(defaults));
      // The order matters: the defaults and the de-init must go out while the audio manager is
      // still open, and the micom switch comes after the close.
      AudiomgrSet(CTL_DeInit, NULL, 0);
      AudiomgrClose();
      SendMessage(GetSafeHwnd(), WM_MICOM_SWITCH, MICOM_SWITCH_AUDIO, 0);
      break;
    }
    case 1:
      if (IsVoxa()) {
        m_bVoxaFactory = on;
      } else if (!on) {
        AudiomgrSet(CTL_PhoneIntEnd, NULL, 0);
      } else {
        BYTE b = 0;
        AudiomgrSet(CTL_PhoneIntStart, &b, 1);
      }
      break;
    case 2:
    case 3: {
      const int tuner = command - 2;
      BYTE block[5];
      // Works on a copy, so m_ZoneRouting keeps the normal routing and switching the test off just
      // sends that back unchanged.
      memcpy(block, m_ZoneRouting, sizeof(block));
      if (!on) {
        SendTo(SDARSSHELL_WND, WM_SOURCE_PLAY_CTRL, tuner, 0);
      } else {
        block[0] = tuner == 0 ? 0x42 : 0x41;
        SendTo(SDARSSHELL_WND, WM_SOURCE_PLAY_CTRL, tuner, 2);
      }
      AudiomgrSet(CTL_AudioSrc, block, 5);
      break;
    }
  }
}

void CMainFrm::OnAvPortInfo(BYTE port) {
  // The XOR leaves only bits that differ from the last report, so PhoneMuteInput runs on a change,
  // not on every report. The bit is inverted: going from set to clear means the mute input became
  // active.
  if ((port ^ m_bAvPort.load()) & AVPORT_PHONE_MUTE_OFF) PhoneMuteInput(!(port & AVPORT_PHONE_MUTE_OFF));
  m_bAvPort.store(port);
  HWND popup = g_NaviStatusWindow.GetSafeHwnd();
  // If the popup is in front over a split screen and bit 2 is clear, it is put back into the
  // bottom strip, rows 448 to 479.
  if (m_nRegion == 1 && (m_nSplitScreen == 1 || m_nSplitScreen == 2) && !(port & 2) && popup &&
      GetForegroundWindow() == popup) {
    SetWindowPos(popup, HWND_TOP, 0, 448, 800, 32, 0);
    SetForegroundWindow(popup);
  }
}

void CMainFrm::ShowPhoneMute() {
  HWND w = g_PhoneMuteWindow.GetSafeHwnd();
  if (!w) return;
  SetWindowPos(w, HWND_TOPMOST, 0, 0, 800, 480, SWP_SHOWWINDOW);
  SetForegroundWindow(w);
}

void CMainFrm::PhoneMuteInput(int active) {
  if (IsVoxa()) return;
  // Recorded even when the setting is off; the setting decides only whether anything is done about
  // it.
  m_bPhoneMute = active;
  if (!m_MainSetting.phoneMute) return;
  if (active) {
    m_ReturnRadio.nForeSrc = -1;
    SendMessage(GetSafeHwnd(), WM_RETURN_LAST_SOURCE, 0, 0);
    // While the rear camera is engaged the window stays away; OnRearCamInfo shows it once the
    // camera ends.
    if (!m_bRearCamera) ShowPhoneMute();
    // Remembers whether the sound was already muted, so the end of the phone mute doesn't undo a
    // mute that was there before: muted before, it stays muted.
    if (!m_bMute.load()) {
      m_bMutedBeforePhoneMute = 0;
      m_bMute.store(1);
      ApplyVolume(0, 1);
    } else {
      m_bMutedBeforePhoneMute = 1;
    }
  } else {
    HWND w = g_PhoneMuteWindow.GetSafeHwnd();
    if (w) ShowWindow(w, SW_HIDE);
    if (!m_bMutedBeforePhoneMute) {
      m_bMute.store(0);
      ApplyVolume(0, 1);
    }
  }
}

void CMainFrm::OnRearCamInfo(int engaged) {
  // With flag 2 off, set through WM_CAMERA_SET, both the start and the end of the camera are
  // ignored.
  if (!(m_MainSetting.backstageFlags & 2)) return;
  m_bRearCamera = engaged;
  if (m_bPhoneMute && m_MainSetting.phoneMute) {
    HWND w = g_PhoneMuteWindow.GetSafeHwnd();
    // The phone mute window gives way to the camera picture and returns afterwards if the input is
    // still active.
    if (!engaged) ShowPhoneMute();
    else if (w) ShowWindow(w, SW_HIDE);
  }
  if (!engaged) {
    if (IsVoxa()) VoxaCameraEnded();
    return;
  }
  // The screen has to be on for the camera picture to be seen, so this comes before the source is
  // given back.
  if (m_bScreenOff.load()) ScreenOn();
  m_ReturnRadio.nForeSrc = -1;
  SendMessage(GetSafeHwnd(), WM_RETURN_LAST_SOURCE, 0, 0);
  // A VOXA call's record of what to give back at its end stays through the
  // camera: cleared, the call's end gave back nothing and its screen stayed.
  const BOOL voxaCall = m_VoxaReport[5] != 0 || m_VoxaReport[2] == 1 || m_VoxaReport[2] == 2;
  if (!voxaCall) {
    nLastSrc = -1;
    nForeSrc = -1;
  }
}
