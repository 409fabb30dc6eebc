// The phone, Bluetooth, iPod and DVB-T reports, setup's rear-zone choice and
// the navigation voice mixed over the media.
#include <string.h>

#include "MainFrm.h"
#include "audiomgr.h"
#include "buyercode.h"
#include "keybeep.h"
#include "kvo_messages.h"
#include "statusdraw.h"
#include "sysapi.h"

namespace {

// The rear input of rear source 0-7 (4: the TV input, filled in by the caller).
const BYTE kRearInputs[8] = {0x00, 0x10, 0x04, 0x30, 0xFF, 0x03, 0x22, 0x21};

}  // namespace

void CMainFrm::OnBtCall(int state) {
  RETAILMSG(1, (TEXT("OnBtCall -> state = %d, InCall = %d, lastSrc = %d \r\n"), state, m_bBtCall, m_nBtCallState));
  const int callVolume = m_MainSetting.callVolume;
  switch (state) {
    case 0:
      if (m_bBtCall) {
        EndBtCall(1);
        if (m_nBtCallState != SRC_BLUETOOTH) {
          HWND w = FindWindow(NULL, BLUETOOTH_WND);
          // A ring ended within the phone program's start has no window to
          // close yet: up later, it would cover the screen the user had and
          // take the sound to the phone's input, with no call to end it.
          if (w) SendMessage(w, WM_CLOSE, 0, 0);
          else m_bBtCloseWhenUp = 1;
        }
        // The ring brought the phone's screen over the camera, which never
        // takes the front from it: with the call over, the driver backing
        // up gets the camera back.
        HWND camera = m_bRearCamera ? FindWindow(NULL, BACKVIEW_WND) : NULL;
        if (camera) BringToFront(camera);
      }
      m_bBtCall = 0;
      m_nBtCallState = -1;
      break;
    case 1: {
      m_ReturnRadio.nForeSrc = -1;
      SendMessage(GetSafeHwnd(), WM_RETURN_LAST_SOURCE, 0, 0);
      BYTE b = 0;
      AudiomgrSet(CTL_PhoneIntStart, &b, 1);
      const BOOL reminder = m_bBtCall == 1;
      if (m_bBtCall == 0) {
        CancelNextSource();
        m_nBtSavedVolume = m_nVolume.load();
        m_nVolume.store(callVolume);
        ApplyVolume(1, 1);
        m_nBtCallState = GetForegroundSource();
      }
      m_bBtCall = 1;
      // The ring's reminder every 5 s does not cover the rear camera: the
      // driver backing up keeps the camera, and the phone comes back with
      // the first reminder after it.
      if (!(reminder && m_bRearCamera)) ExecuteApp(GetSafeHwnd(), TEXT(""), SRC_BLUETOOTH, 1);
      if (m_bScreenOff.load()) ScreenOn();
      break;
    }
    // A call moved to the handset (2) is a call still: only its end (0)
    // gives the sound back, and moving it to and fro saves no volume again.
    case 2:
    case 3:
      if (m_bBtCall == 0) {
        CancelNextSource();
        BYTE b = 0;
        AudiomgrSet(CTL_PhoneIntStart, &b, 1);
        m_nBtSavedVolume = m_nVolume.load();
        m_nVolume.store(callVolume);
        ApplyVolume(1, 1);
        m_nBtCallState = SRC_BLUETOOTH;
      }
      m_bBtCall = 2;
      break;
  }
}

void CMainFrm::EndBtCall(int show) {
  if (!m_bBtCall) return;
  AudiomgrSet(CTL_PhoneIntEnd, NULL, 0);
  m_nVolume.store(m_nBtSavedVolume);
  ApplyVolume(1, show);
}

void CMainFrm::BtCallWatch() {
  if (!m_bBtCall || FindWindow(NULL, BACKSTAGE_WND)) return;
  RETAILMSG(1, (TEXT("::CONDUCTOR:BtCallWatch: backstage is gone, its call ends \r\n")));
  OnBtCall(0);
}

void CMainFrm::EndInterruptions() {
  EndBtCall(0);
  m_bBtCall = 0;
  m_nBtCallState = -1;
  if (m_VoxaReport[2] == 1 || m_VoxaReport[2] == 2) AudiomgrSet(CTL_SrcIntEnd, NULL, 0);
  if (m_nVoxaSavedVolume) {
    m_nVolume.store(m_nVoxaSavedVolume & 0xFF);
    ApplyVolume(1, 0);
    m_nVoxaSavedVolume = 0;
  }
  KillTimer(GetSafeHwnd(), TIMER_NAVI_VOICE);
  if (m_bGuidanceState != 0 || m_bNaviMixed) MediaVoiceMute(0, 0);
  m_bGuidanceState = 0;
}

void CMainFrm::OnBtState(int state) {
  int icon;
  if (state >= 0 && state <= 4) icon = 0;
  else if (state == 5 || state == 6) icon = 1;
  else return;
  if (icon == m_nBtState) return;
  m_nBtState = icon;
  SetStatusdraw_BT(icon);
  RedrawStatusIcons(NULL);
  m_SourceButtons.SetButtonState(GetSafeHwnd(), SRC_BLUETOOTH, icon ? BUTTON_STATE_NORMAL : BUTTON_STATE_DISABLED);
}

void CMainFrm::OnIpodState(int state) {
  const int attached = state & 1;
  if (m_MainSetting.rearZoneOn && m_MainSetting.rearSource == 6) return;
  if (attached == m_nIpodState) return;
  HWND hWnd = GetSafeHwnd();
  m_SourceButtons.SetButtonState(hWnd, SRC_IPOD, attached ? BUTTON_STATE_NORMAL : BUTTON_STATE_DISABLED);
  m_SourceButtons.SetButtonState(hWnd, SRC_EXTERN, attached ? BUTTON_STATE_DISABLED : BUTTON_STATE_NORMAL);
  m_nIpodState = attached;
}

void CMainFrm::OnDvbtModuleState(int connected) {
  if (TvKind() != TV_KIND_DVBT) return;
  if (m_MainSetting.rearZoneOn && m_MainSetting.rearSource == 6) return;
  if (connected == m_nDvbtModule) return;
  m_SourceButtons.SetButtonState(GetSafeHwnd(), SRC_TV, connected ? BUTTON_STATE_NORMAL : BUTTON_STATE_DISABLED);
  m_nDvbtModule = connected;
}

void CMainFrm::OnMultiZoneSet(WPARAM wParam, LPARAM lParam) {
  const int on = LOWORD(wParam), rear = HIWORD(wParam);
  if (rear > 7) return;
  m_ZoneRouting[1] = rear == 4 ? AudioInputOf(SRC_TV) : kRearInputs[rear];
  m_ZoneRouting[2] = static_cast<BYTE>(on);
  m_ZoneRouting[4] = lParam != 0;
  m_MainSetting.rearZoneOn = on;
  m_MainSetting.rearSource = rear;
  m_MainSetting.rearSpeaker = lParam != 0;
  SetStatusdraw_MULTIZONE(on, rear);
  BYTE block[5];
  memcpy(block, m_ZoneRouting, sizeof(block));
  AudiomgrSet(CTL_AudioSrc, block, sizeof(block));
  StopRearPlayer(7);
  StopRearPlayer(8);
  if (on && (rear == 6 || rear == 7)) SetTimer(GetSafeHwnd(), TIMER_REAR_ZONE, 300, NULL);
  RefreshSourceButtons();
  if (on && rear == 1) m_bDeckWatch = 1;
}

void CMainFrm::MediaVoiceMute(int on, int chime) {
  HWND navi = FindSourceWindow(SRC_NAVI, FALSE);
  if (on && chime && m_bBtCall == 2 && navi) RequestKeyBeep(1);
  auto players = [&] {
    HWND video = FindWindow(NULL, VIDEO_WND), audio = FindWindow(NULL, AUDIO_WND);
    if (m_bRunning[SRC_MOVIE] && video) SendMessage(video, WM_MEDIA_VOICE_MUTE, on, 0);
    if (m_bRunning[SRC_MUSIC] && audio) SendMessage(audio, WM_MEDIA_VOICE_MUTE, on, 0);
    const MAIN_SETTING& m = m_MainSetting;
    if (m.rearZoneOn && ((m.rearSource == 6 && !video) || (m.rearSource == 7 && !audio))) {
      HWND mediaplay = FindWindow(NULL, MEDIAPLAY_WND);
      if (mediaplay) SendMessage(mediaplay, WM_MEDIA_VOICE_MUTE, on, 0);
    }
  };
  if (wcscmp(m_szMapWndName, TEXT("Wayfell")) == 0 && m_nRegion == 0) {
    // The players' answers can run another navigation message meanwhile:
    // only the innermost call gives the last audio command.
    const int mine = ++m_nNaviVoiceCount;
    if (on) AudiomgrSet(CTL_NaviIntStart, NULL, 0);
    players();
    if (mine != m_nNaviVoiceCount) return;
    if (!on) {
      AudiomgrSet(CTL_NaviIntEnd, NULL, 0);
    } else {
      BYTE b = 1;
      AudiomgrSet(CTL_NaviIntMix, &b, 1);
    }
    return;
  }
  // A prompt whose mix was started gets its end whatever came since (a
  // mute, the voice set off): the front would stay on the navigation.
  const BOOL quiet = m_bMute.load() || !m_MainSetting.naviVoice;
  if (on) {
    if (quiet) return;
    BYTE b = 1;
    AudiomgrSet(CTL_NaviIntStartOpt, &b, 1);
    m_bNaviMixed = TRUE;
  } else {
    if (quiet && !m_bNaviMixed) return;
    AudiomgrSet(CTL_NaviIntEnd, NULL, 0);
    m_bNaviMixed = FALSE;
  }
  players();
}
