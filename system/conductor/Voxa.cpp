// The VOXA phone and voice system of the 0x20 editions: vidframe's reports
// of the phone, the audio, the reverse gear and the steering-wheel keys, and
// the VOXA call source that the conductor starts and ends.
#include <string.h>

#include "LoadingWindow.h"
#include "MainFrm.h"
#include "audiomgr.h"
#include "kvo_messages.h"
#include "statusdraw.h"

namespace {

HWND Find(LPCWSTR title) { return FindWindow(NULL, title); }

// Micom key codes of steering-wheel report values 1-8.
const BYTE kVoxaKeys[9] = {0, 0x38, 0x14, 0x0F, 0x0E, 0x1A, 0x18, 0x0A, 0x16};

}  // namespace

void CMainFrm::OnVoxaReport(int kind, int value) {
  if (!IsVoxa() || kind < 0 || kind > 7) return;
  RETAILMSG(1, (TEXT("##CONDUCTOR :: OnVoxaReport : wp = %d, lp = %d :: (%d ms) \r\n"), kind, value,
                static_cast<int>(GetTickCount())));
  const HWND me = GetSafeHwnd();
  const BOOL on = m_nPowerState.load() == 3;
  const BYTE v = static_cast<BYTE>(value);
  switch (kind) {
    case 0: m_VoxaReport[0] = v; break;
    case 1:
      if (v == m_VoxaReport[1]) break;
      m_VoxaReport[1] = v;
      if (on && (m_MainSetting.backstageFlags & 2)) SetTimer(me, TIMER_VOXA_CAMERA, 1000, NULL);
      break;
    case 2:
      if (!on) {
        m_VoxaReport[2] = v;
        break;
      }
      if (v == 2 || v == 1) {
        BYTE block[2] = {static_cast<BYTE>(v == 2 ? 0x52 : 0x50), 0};
        AudiomgrSet(CTL_SrcIntStart, block, 2);
        if (m_nVoxaSavedVolume == 0 && m_nVolume.load() != 0) {
          m_nVoxaSavedVolume = m_nVolume.load() | 0x100;
          m_nVolume.store(m_MainSetting.callVolume);
          ApplyVolume(1, 1);
        }
        VoxaNoteLastSource();
      } else {
        if (v == 0) AudiomgrSet(CTL_SrcIntEnd, NULL, 0);
        if (m_nVoxaSavedVolume) {
          m_nVolume.store(m_nVoxaSavedVolume & 0xFF);
          ApplyVolume(1, 1);
          m_nVoxaSavedVolume = 0;
        }
      }
      m_VoxaReport[2] = v;
      if (v != 1 && v != 2 && (m_bRunning[SRC_VOXA_MEDIA] || (v != 0 && v != 3))) SetAudioSource(SRC_VOXA_MEDIA, 1);
      break;
    case 3:
      if (v != m_VoxaReport[3] && on && v) {
        if (!m_bVoxaFactory) {
          if (!m_bBusy.load()) VoxaSourceStart(1);
          else SetTimer(me, TIMER_VOXA_SOURCE, 1000, NULL);
        } else {
          SetAudioSource(SRC_VOXA_MEDIA, 1);
        }
        nLastSrc = -1;
        nForeSrc = -1;
      }
      m_VoxaReport[3] = v;
      break;
    case 4:
      if (v == m_VoxaReport[4]) break;
      SetStatusdraw_BT(v);
      RedrawStatusIcons(NULL);
      m_VoxaReport[4] = v;
      m_nBtState = v;
      break;
    case 5:
      if (v != m_VoxaReport[5] && on) {
        if (v == 0) {
          VoxaSourceStart(0);
        } else if (v == 1 && !m_bBusy.load()) {
          // A next-source choice still due would cover the call.
          CancelNextSource();
          VoxaSourceStart(1);
        } else if (v == 1) {
          SetTimer(me, TIMER_VOXA_SOURCE, 1000, NULL);
        }
      }
      m_VoxaReport[5] = v;
      break;
    case 6: {
      if (m_bVoxaFactory) {
        HWND setup = Find(SETUP_WND);
        if (setup) SendMessage(setup, WM_VOXA_REPORT, kind, value);
        break;
      }
      if (value < 1 || value > 8) break;
      const BYTE key = kVoxaKeys[value];
      const BOOL seek = value == 5 || value == 6;
      if (seek && m_bRunning[SRC_DISC]) {
        HWND loader = Find(LOADER_WND);
        if (loader) KeyToWindow(loader, key, 0);
      }
      if (m_bRunning[SRC_RADIO] && seek) {
        HWND radio = Find(RADIO_WND);
        if (radio) KeyToWindow(radio, value == 5 ? 0x34 : 0x35, 1);
      } else {
        const int event = value == 3 || value == 4 ? 4 : 1;
        PostMessage(me, WM_SHELL_KEY, key | event << 16, 0);
      }
      break;
    }
    case 7: break;
  }
}

void CMainFrm::VoxaNoteLastSource() {
  // A call that ended under the camera has not given back yet: the next
  // call gives back the same.
  if (m_bVoxaGiveBack) {
    m_bVoxaGiveBack = FALSE;
    return;
  }
  nLastSrc = -2;
  nForeSrc = -1;
  HWND navi = FindSourceWindow(SRC_NAVI, FALSE);
  if (m_bRunning[SRC_NAVI] && navi && GetForegroundWindow() == navi) nForeSrc = 0;
  for (int s : {SRC_RADIO, SRC_DISC, SRC_MOVIE, SRC_MUSIC, SRC_VOXA_MEDIA}) {
    if (m_bRunning[s]) {
      nLastSrc = s;
      break;
    }
  }
  // A source the user has just chosen has not reported itself up yet: the
  // loading pop-up over its start names it, and the call's source closes it.
  HWND loading = g_LoadingWindow.GetSafeHwnd();
  if (nLastSrc == -2 && !m_bNextSrcPending && loading && IsWindowVisible(loading)) {
    const int s = g_LoadingWindow.m_nSource;
    if (s == SRC_RADIO || s == SRC_DISC || s == SRC_MOVIE || s == SRC_MUSIC) nLastSrc = s;
  }
  RETAILMSG(1, (TEXT("CONDUCTOR :: VOXA Last Src : nLastSrc = %d, nForeSrc = %d \r\n"), nLastSrc, nForeSrc));
}

void CMainFrm::VoxaSourceStart(int on, BOOL callWaited) {
  const HWND me = GetSafeHwnd();
  m_ReturnRadio.nForeSrc = -1;
  SendMessage(me, WM_RETURN_LAST_SOURCE, 0, 0);
  if (!on) {
    // A call that ends under the camera gives back when the camera ends:
    // the source it starts would come over the camera.
    if (m_bRearCamera && (nLastSrc >= 0 || nForeSrc != -1)) {
      m_bVoxaGiveBack = TRUE;
      return;
    }
    KillTimer(me, TIMER_LATER_FRONT);
    // A call that ends before its source was asked to play (timer 500)
    // calls that start off: the source would come up over what the call
    // gives back and keep the sound. With nothing to give back, the sound
    // leaves the call's input as the source's own down would have taken it.
    if (m_bVoxaMediaPending && nLastSrc != -1) {
      KillTimer(me, TIMER_VOXA_MEDIA);
      m_bVoxaMediaPending = 0;
      if (nLastSrc == -2) {
        HideLoading();
        SetAudioSource(SRC_VOXA_MEDIA, 0);
      }
    }
    if (nForeSrc != -1) {
      m_ReturnRadio.nLaterFront = nForeSrc;
      SetTimer(me, TIMER_LATER_FRONT, 1500, NULL);
    }
    if (nLastSrc == -2) {
      HWND frame = Find(CWM_FRAME_WND);
      if (frame) SendMessage(frame, WM_SOURCE_PLAY_CTRL, 0, 0);
    } else if (nLastSrc != -1) {
      ExecuteApp(me, TEXT(""), nLastSrc, 0);
    }
    nLastSrc = nForeSrc = -1;
    return;
  }
  // A call report that waited for the restore is already stored: it starts
  // the source it asked for.
  if (m_bRearCamera || m_bPhoneMute || (m_VoxaReport[5] != 0 && !callWaited)) return;
  // A call that waited for the restore found nothing playing yet when its
  // audio report came, and the restore's own launches forget what was
  // noted: what plays now comes back after the call, or what the restore
  // has just started when it has not reported itself up yet.
  if (callWaited) {
    VoxaNoteLastSource();
    const int restored = m_LastSource.nAVSrc;
    if (nLastSrc == -2 && (restored == SRC_RADIO || restored == SRC_DISC || restored == SRC_MOVIE ||
                           restored == SRC_MUSIC || restored == SRC_VOXA_MEDIA))
      nLastSrc = restored;
  }
  StartVoxaCallSource();
}

void CMainFrm::StartVoxaCallSource() {
  HWND w = Find(NOTEPADDER_WND);
  if (m_bPopupOpen && w) SendMessage(w, WM_CLOSE, 0, 0);
  if (m_bRunning[SRC_SETUP] && (w = Find(SETUP_WND))) SendMessage(w, WM_CLOSE, 0, 0);
  SetAudioSource(SRC_VOXA_MEDIA, 1);
  m_bVoxaMediaPending = 1;
  ExecuteApp(GetSafeHwnd(), TEXT(""), SRC_VOXA_MEDIA, 0);
}

void CMainFrm::VoxaCameraEnded() {
  if (m_nPowerState.load() != 3) return;
  if (m_VoxaReport[5] == 1 || m_VoxaReport[5] == 2) {
    // The call goes on: its screen, skipped or covered while the camera
    // showed, comes now; during the restore it waits for its end, as a
    // call reported then does.
    m_bVoxaGiveBack = FALSE;
    if (m_bPhoneMute) return;
    if (m_bBusy.load()) SetTimer(GetSafeHwnd(), TIMER_VOXA_SOURCE, 1000, NULL);
    else StartVoxaCallSource();
  } else if (m_bVoxaGiveBack) {
    m_bVoxaGiveBack = FALSE;
    VoxaSourceStart(0);
  }
}

void CMainFrm::EndVoxaCall() {
  const BOOL audio = m_VoxaReport[2] == 1 || m_VoxaReport[2] == 2;
  // Another start of vidframe that holds the window tells the call still.
  if ((!audio && m_VoxaReport[5] == 0) || Find(CWM_FRAME_WND)) return;
  RETAILMSG(1, (TEXT("::CONDUCTOR:ProgramWatch: vidframe ended in a call: the call ends \r\n")));
  // As the phone system ends a call: what played before it comes back,
  // then the sound leaves the call's input and the volume from before it
  // returns. With the unit off both are only kept, as reports then are.
  OnVoxaReport(5, 0);
  OnVoxaReport(2, 0);
}

void CMainFrm::OnVoxaFeatures(int kind, DWORD word) {
  if (!IsVoxa() || kind < 0 || kind > 8) return;
  if (kind == 7) {
    HWND frame = Find(CWM_FRAME_WND);
    if (frame) PostMessage(frame, WM_VOXA_FEATURES, 7, m_MainSetting.phoneMute);
    return;
  }
  if (kind != 0) return;
  // The tenth report is acted on even when nothing changed.
  BOOL tenth = FALSE;
  if (m_nVoxaFeatureCount < 100) tenth = ++m_nVoxaFeatureCount == 10;
  const DWORD old = m_dwVoxaFeatures;
  if (word == old && !tenth) return;
  m_dwVoxaFeatures = word;
  const DWORD rear = 7u << 24;
  DWORD option = (word >> 23) & 1;
  HWND me = GetSafeHwnd();
  if ((word & rear) && !(old & rear)) {
    option |= 2;
    m_SourceButtons.SetButtonState(me, SRC_EXTERN, BUTTON_STATE_NORMAL);
  } else if (!(word & rear) && (old & rear)) {
    m_SourceButtons.SetButtonState(me, SRC_EXTERN, BUTTON_STATE_DISABLED);
  } else if (old & rear) {
    option |= 2;
  }
  AudiomgrSet(CTL_THXOption, &option, 4);
  RETAILMSG(1, (TEXT("##CONDUCTOR :: lp = %08X, THXAmp_Present = %d, RSC_Present = %d, RearAux_Present = %d, "
                     "RearDVD_Present = %d \r\n"),
                word, (word >> 23) & 1, (word >> 24) & 1, (word >> 25) & 1, (word >> 26) & 1));
}
