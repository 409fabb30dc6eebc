// What the keys and the source switches change of the sound: the volume and
// mute, the front source's audio input, and the dimmer with the
// illumination.
#include <string.h>

#include "GhostAVCom.h"
#include "MainFrm.h"
#include "audiomgr.h"
#include "buyercode.h"
#include "kvo_messages.h"
#include "statusdraw.h"
#include "sysapi.h"

void CMainFrm::ApplyVolume(int which, int show) {
  const int mute = m_bMute.load(), volume = m_nVolume.load();
  const int audible = !mute && volume != 0;
  SetStatusdraw_VOLUME(mute, volume);
  BYTE b = static_cast<BYTE>(which ? volume : mute);
  AudiomgrSet(which ? CTL_Volume : CTL_Mute, &b, 1);
  SendMessage(GetSafeHwnd(), WM_MICOM_SWITCH, MICOM_SWITCH_AUDIO, audible);
  if (show) ShowStatusPopup();
  HWND f = GetForegroundWindow();
  HWND navi = FindSourceWindow(SRC_NAVI, FALSE);
  if (f && f != navi) SendMessage(f, WM_VOLUME_CHANGE, mute | volume << 16, 0);
  if (m_nRegion == 1 && (m_nSplitScreen == 1 || m_nSplitScreen == 2)) {
    static const struct {
      int source;
      LPCWSTR title;
    } kOrder[] = {{1, RADIO_WND}, {2, LOADER_WND}, {3, IPOD_WND}, {4, EXTERN_WND},
                  {5, DMB_WND},   {7, VIDEO_WND},  {8, AUDIO_WND}};
    for (const auto& e : kOrder) {
      if (!m_bRunning[e.source]) continue;
      HWND w = FindWindow(NULL, e.title);
      if (w) SendMessage(w, WM_VOLUME_CHANGE, mute | volume << 16, 0);
      break;
    }
  }
}

// The audio input of a front source; 0xFF none.
BYTE CMainFrm::AudioInputOf(int s) {
  switch (s) {
    case SRC_RADIO: return 0x00;
    case SRC_DISC: return 0x10;
    case SRC_IPOD: return 0x04;
    case SRC_EXTERN: return IsVoxa() ? 0x60 : 0x30;
    case SRC_TV:
      switch (TvKind()) {
        case TV_KIND_SATRADIO: return m_nSdarsType == 1 ? 0x41 : m_nSdarsType == 2 ? 0x40 : 0x42;
        case TV_KIND_DMB: return 0x02;
        case TV_KIND_ANALOG: return 0x01;
        case TV_KIND_DVBT: return 0x42;
      }
      return 0xFF;
    case SRC_BLUETOOTH: return 0x03;
    case SRC_MOVIE: return 0x22;
    case SRC_MUSIC: return 0x21;
    case SRC_VOXA_MEDIA: {
      static const BYTE kVoxa[4] = {0xFF, 0x50, 0x52, 0x51};
      BYTE source = m_VoxaReport[2];
      return source <= 3 ? kVoxa[source] : 0xFF;
    }
  }
  return 0xFF;
}

void CMainFrm::SetAudioSource(int s, int on) {
  if (s < 0 || s >= SRC_COUNT || s == SRC_NAVI || s == SRC_PHOTO || s == SRC_SETUP || s == SRC_INTERNET) return;
  // The phone's program a ring started is the call's (its end closes it) and
  // takes no sound while the call lasts: answered or moved to the handset
  // before the program was up, it took the main input from the user's
  // source for the rest of the call.
  if (s == SRC_BLUETOOTH && on && (m_bBtCall == 1 || (m_bBtCall && m_nBtCallState != SRC_BLUETOOTH))) return;
  if (on) {
    m_ZoneRouting[0] = AudioInputOf(s);
  } else if (s == SRC_BLUETOOTH) {
    m_ZoneRouting[0] = 0xFF;
    for (int k : {1, 2, 3, 4, 5, 7, 8})
      if (m_bRunning[k]) m_ZoneRouting[0] = k == SRC_EXTERN ? 0x30 : AudioInputOf(k);
  } else {
    m_ZoneRouting[0] = m_bRunning[SRC_BLUETOOTH] ? 0x03 : 0xFF;
  }
  BYTE block[5];
  memcpy(block, m_ZoneRouting, sizeof(block));
  AudiomgrSet(CTL_AudioSrc, block, sizeof(block));
}

void CMainFrm::SetMultiZoneMode(BYTE mode, BYTE param) {
  BYTE block[2] = {mode, param};
  AudiomgrSet(CTL_MultiZone, block, sizeof(block));
}

void CMainFrm::ApplyDimmer() {
  int value = m_MainSetting.dimmerDay;
  if (m_MainSetting.dimmerAuto && (g_GhostAVCom.GetAvPort() & AVPORT_ILLUMINATION)) value = m_MainSetting.dimmerNight;
  int out = 0;
  CmdIssueMM(MM_CMD_SET_DIMMER, value, &out);
}

BYTE CMainFrm::OffsetInputOf(int index) {
  switch (index) {
    case 0: return 0x20;
    case 1: return 0x12;
    case 2: return 0x11;
    case 3: return IsVoxa() ? 0x60 : 0x30;
    case 4: return IsVoxa() ? 0x51 : 0x03;
    case 5: return 0x22;
    case 6: return 0x21;
    case 7:
      switch (TvKind()) {
        case TV_KIND_SATRADIO:
        case TV_KIND_DVBT: return 0x42;
        case TV_KIND_DMB: return 0x02;
        case TV_KIND_ANALOG: return 0x01;
      }
      return 0xFF;
  }
  return 0xFF;
}

LRESULT CMainFrm::OnSourceOffset(WPARAM wParam, LPARAM lParam) {
  // From setup: an index of the table (or 255, all back to 0) and a signed
  // offset that must fit the audio manager's byte.
  auto set = [this](int index, int offset) {
    m_MainSetting.srcVolOffset[index] = offset;
    BYTE block[2] = {OffsetInputOf(index), static_cast<BYTE>(static_cast<signed char>(offset))};
    AudiomgrSet(CTL_SrcVolOffset, block, 2);
    if (index == 3) {
      block[0] = 0x04;
      AudiomgrSet(CTL_SrcVolOffset, block, 2);
    }
  };
  if (wParam == 255) {
    for (int i = 0; i < 8; i++)
      if (m_MainSetting.srcVolOffset[i]) set(i, 0);
  } else if (wParam < 8 && lParam >= -128 && lParam <= 127) {
    set(static_cast<int>(wParam), static_cast<int>(lParam));
  } else {
    RETAILMSG(1, (TEXT("::CONDUCTOR:WM_SOURCE_OFFSET (%d, %d) dropped \r\n"), static_cast<int>(wParam),
                  static_cast<int>(lParam)));
    return 0;
  }
  const int* o = m_MainSetting.srcVolOffset;
  HWND w;
  if (m_bRunning[SRC_MOVIE] && (w = FindWindow(NULL, VIDEO_WND))) SendMessage(w, WM_SOURCE_OFFSET, o[0], o[5]);
  if (m_bRunning[SRC_MUSIC] && (w = FindWindow(NULL, AUDIO_WND))) SendMessage(w, WM_SOURCE_OFFSET, o[0], o[6]);
  if (!IsVoxa() && (w = FindWindow(NULL, MEDIAPLAY_WND)))
    SendMessage(w, WM_SOURCE_OFFSET, (o[5] + 7) | (o[6] + 7) << 16, o[0] + 7);
  return 0;
}
