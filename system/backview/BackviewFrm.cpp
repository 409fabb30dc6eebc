#include "BackviewFrm.h"

#include <sipapi.h>

#include "LoaderDef.h"
#include "VideoProgram.h"
#include "buyercode.h"
#include "gpio.h"
#include "keybeep.h"
#include "sysapi.h"

namespace {

#define CAUTION_TEXT TEXT("CAUTION:Objects will appear further away on rear view camera.")
#define DEACTIVATING_TEXT TEXT("Deactivating rear view camera.")
#define SHELL_KEY_CAMERA_HOME 0x10036

// The conductor first, then every program that may hold the video decoder.
const LPCWSTR kCameraInfoTargets[] = {CONDUCTOR_WND,    TEXT("KVO_DMB"), TEXT("KVO_Ipod"),
                                      TEXT("KVO_Video"), EXTERN_WND,      LOADER_WND,
                                      TEXT("KVO_TV"),    TEXT("KVO_DvbT"), TEXT("KVO_Tellyhub")};

}  // namespace

CBackviewFrm::CBackviewFrm() {
  m_pControl = &m_Control;
  m_pszLogPrefix = TEXT("::BACKVIEW:");
  m_nStripNoShift = 1;
  m_Control.Attach(this);
  LOGFONT lf;
  if (m_hFont && GetObject(m_hFont, sizeof(lf), &lf)) m_hTextFont = CreateFontIndirect(&lf);
  SetText(CAUTION_TEXT);
}

int BackviewMain(HINSTANCE hInst) {
  static CBackviewFrm frame;
  return RunVideoProgram(hInst, BACKVIEW_WND, frame);
}

LRESULT CBackviewFrm::OnOther(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_CAMERA_SETTINGS: m_dwCameraSettings = static_cast<DWORD>(wParam); return 0;
    case WM_GO_HOME:
      if (HWND c = Conductor()) {
        SetForegroundWindow(c);
        ShowWindow(c, SW_SHOW);
      }
      RequestKeyBeep(KEY_BEEP_BUTTON);
      SendMessage(hWnd, WM_CLOSE, 0, 0);
      return 0;
  }
  return CAuxVideoFrm::OnOther(hWnd, uMsg, wParam, lParam);
}

// --- Start and end --------------------------------------------------------------------------------

void CBackviewFrm::CameraInfo(WPARAM on, BOOL conductorOnly) {
  for (size_t i = 0; i < sizeof(kCameraInfoTargets) / sizeof(kCameraInfoTargets[0]); i++) {
    // A program that let go late, after the start went on, took the start's
    // message all the same: it is told of the end whatever happened since.
    const DWORD bit = 1u << i;
    if (conductorOnly && i > 0 && !(m_dwLateTargets & bit)) continue;
    LPCWSTR title = kCameraInfoTargets[i];
    HWND w = FindWindow(NULL, title);
    if (!w) continue;
    DWORD_PTR result = 0;
    // Given up on, the message still reaches the program when it gets to it.
    if (!SendMessageTimeout(w, WM_REAR_CAM_INFO, on, 0, SMTO_NORMAL, CAMERA_INFO_TIMEOUT_MS, &result)) {
      RETAILMSG(1, (TEXT("::BACKVIEW:%s did not answer WM_REAR_CAM_INFO(%d) in %d ms, skipped \r\n"), title,
                    static_cast<int>(on), CAMERA_INFO_TIMEOUT_MS));
      if (on) m_dwLateTargets |= bit;
    }
  }
}

BOOL CBackviewFrm::TakeDecoder() {
  m_bVideoOk = m_pVideo->Init(m_hWnd, BACKVIEW_VIDEO_PORT);
  if (m_bVideoOk) {
    SendMessage(m_hWnd, WM_SIZE, 0, 0);
    m_pVideo->SetPort(BACKVIEW_VIDEO_PORT);
  }
  return m_bVideoOk;
}

// Another program still has the video decoder set up.
BOOL CBackviewFrm::DecoderHeld() {
  HANDLE held = OpenMutex(SYNCHRONIZE, FALSE, TEXT("VIDEC_MANAGER"));
  if (held) CloseHandle(held);
  return held != NULL;
}

void CBackviewFrm::OnCreate() {
  m_nLanguage = static_cast<int>(GetLCIDNumber());
  m_dwEditionIndex = GetBuyerCode(1);
  const BYTE partner = BuyerCodeFeatures(m_dwEditionIndex).PARTNER_APP;
  if (partner == PARTNER_APP_INTERNET || partner == PARTNER_APP_FENWATCH) SipShowIM(SIPF_OFF);
  m_dwLateTargets = 0;
  m_bWaitLogged = FALSE;
  CameraInfo(1, FALSE);
  m_bVideoOk = m_pVideo->Init(m_hWnd, BACKVIEW_VIDEO_PORT);
  m_Control.Create(NULL, TEXT("CONTROL"), WS_CHILD, 0, 0, 800, 480, m_hWnd, NULL, m_hInst);
  m_dwCameraSettings &= ~static_cast<DWORD>(CAMERA_MIRROR);
  // Backstage answers inside the call with WM_CAMERA_SETTINGS.
  if (HWND b = FindWindow(NULL, BACKSTAGE_WND)) SendMessage(b, WM_CAMERA_SETTINGS, 0, 0);
  // The shell's close of a camera still starting (NEXT, the navigation key)
  // is handled inside that request: the camera has said it ended and let
  // its decoder go, and neither is taken back.
  if (m_bDestroyed) return;
  if (m_bVideoOk) {
    SendMessage(m_hWnd, WM_SIZE, 0, 0);
    m_pVideo->SetPort(BACKVIEW_VIDEO_PORT);
  }
  SetTimer(m_hWnd, TIMER_AUX_POLL, 300, NULL);
  SetTimer(m_hWnd, TIMER_AUX_RENDER_CHECK, 1000, NULL);
  m_KeyColour = ReadKeyColour();
  m_bClosing = FALSE;
  SendToConductor(WM_SOURCE_STATE, BACKVIEW_SOURCE, 1);
}

void CBackviewFrm::OnDestroy() {
  m_pVideo->DeInit();
  for (UINT id : {TIMER_AUX_AUTO_HIDE, TIMER_AUX_POLL, TIMER_AUX_RENDER_CHECK}) KillTimer(m_hWnd, id);
  for (HFONT* font : {&m_hTextFont, &m_hFont}) {
    if (*font) DeleteObject(*font);
    *font = NULL;
  }
  m_pVideo->SetAlphaBlend(0);
  // videoin finishes its end before the others take the decoder back.
  Sleep(400);
  CameraInfo(0, !m_bVideoOk);
  m_bDestroyed = TRUE;
  SendToConductor(WM_SOURCE_STATE, BACKVIEW_SOURCE, 0);
  PostQuitMessage(0);
}

void CBackviewFrm::OnClose() {
  m_bClosing = TRUE;
  if (HWND b = FindWindow(BACKSTAGE_WND, NULL)) SendMessage(b, WM_CAMERA_CLOSED, 1, 0);
  SendMessage(m_hWnd, WM_DESTROY, 0, 0);
}

void CBackviewFrm::OnSize() { m_pVideo->ScreenSizeFull(); }

void CBackviewFrm::OnHomeButton() {
  if (HWND c = Conductor()) PostMessage(c, WM_SHELL_KEY, SHELL_KEY_CAMERA_HOME, 0);
}

void CBackviewFrm::SetText(LPCWSTR text) {
  const size_t room = sizeof(m_szMessage) / sizeof(m_szMessage[0]);
  wcsncpy(m_szMessage, text, room - 1);
  m_szMessage[room - 1] = 0;
  if (HWND c = ControlHwnd()) InvalidateRect(c, NULL, FALSE);
}

// --- The camera's signal ----------------------------------------------------------------------------

void CBackviewFrm::OnPoll() {
  // A program that let go of the decoder late, or not yet, still holds it:
  // in reverse gear the camera waits for it rather than close, and the
  // polls spent waiting do not count as a lost signal.
  if (!m_bVideoOk && GetGpioInput(BACKVIEW_REVERSE_LINE)) {
    if (DecoderHeld()) {
      if (!m_bWaitLogged) RETAILMSG(1, (TEXT("::BACKVIEW:video decoder still held, waiting for it \r\n")));
      m_bWaitLogged = TRUE;
      return;
    }
    if (TakeDecoder()) RETAILMSG(1, (TEXT("::BACKVIEW:video decoder taken \r\n")));
  }
  const int sync = m_pVideo->GetSync() ? 1 : 0;
  if (sync && !m_nLastSync) {
    if (m_dwCameraSettings & CAMERA_MIRROR) m_pVideo->Flip(1);
    m_pVideo->Start();
    // Synced before the render rule and the blend, which show nothing
    // without a signal.
    m_nLastSync = 1;
    SendMessage(m_hWnd, WM_SIZE, 0, 0);
    RenderRule(TRUE);
    ShowControls(TRUE);
    m_nLostSyncCount = 0;
    m_bHadSync = TRUE;
    SetText(CAUTION_TEXT);
  } else if (!sync && m_nLastSync) {
    // One lost poll is a glitch of the line, not a lost camera.
    if (m_nLostSyncCount == 0) {
      m_nLostSyncCount = 1;
      return;
    }
    m_pVideo->Stop();
    m_nLastSync = 0;
    ShowControls(TRUE);
    m_nLostSyncCount = 0;
    SetText(DEACTIVATING_TEXT);
  } else if (!sync) {
    m_nLostSyncCount++;
    if ((m_bHadSync && m_nLostSyncCount > 4) || (!m_bHadSync && m_nLostSyncCount > 8)) {
      RETAILMSG(1, (TEXT("::BACKVIEW:Sync. is not exist. -> Auto close!! \r\n")));
      KillTimer(m_hWnd, TIMER_AUX_POLL);
      PostMessage(m_hWnd, WM_DESTROY, 0, 0);
    }
  } else {
    m_nLostSyncCount = 0;
  }
}

void CBackviewFrm::OnRenderCheck() {
  if (InFront()) {
    if (!m_bRenderOn) {
      ShowControls(TRUE);
      RenderRule(TRUE);
    }
    return;
  }
  // The driver's view stays in front, except over a phone call.
  HWND front = GetForegroundWindow();
  if (!front || front != FindWindow(NULL, TEXT("KVO_BlueTooth"))) SetForegroundWindow(m_hWnd);
  if (m_bSetupOver) {
    if (!m_bRenderOn) RenderRule(TRUE);
  } else if (m_bRenderOn) {
    RenderRule(FALSE);
  }
}
