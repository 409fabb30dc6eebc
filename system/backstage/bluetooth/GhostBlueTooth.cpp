// The Bluetooth module link on COM5: port, reader and writer threads, the
// send buffer, the event dispatcher and the start-up and keep-alive timer.
#include "GhostBlueTooth.h"

#include <string.h>

#include "BackstageDef.h"
#include "buyercode.h"
#include "gpio.h"
#include "kvo_messages.h"
#include "sysapi.h"

CGhostBlueTooth::CGhostBlueTooth() : m_Link(TEXT("COM5:"), TEXT("::BACKSTAGE:GHOSTBLUETOOTH:")) {}

CGhostBlueTooth::~CGhostBlueTooth() { StopLink(); }

void CGhostBlueTooth::StartLink() {
  // Started once: its recovery stops it before it starts it again.
  if (m_Link.IsOpen()) return;
  SetGpioOutput(LINE_BT_RESET, 1);
  Sleep(10);
  SetGpioOutput(LINE_BT_RESET, 0);
  Sleep(100);
  {
    std::lock_guard<std::mutex> lock(m_StatusLock);
    memset(&m_Status, 0, sizeof(m_Status));
  }
  m_dwDialCount = 0;
  m_nSelectedSlot = 0;
  m_dwInitAttempts = 0;
  m_byStage = 0;
  m_dwMisses = 0;
  m_dwLastDisconnect = 0;
  m_dwLastReady = 0;
  m_byIntMic = 0xFF;
  m_byAwaited = 0xFF;
  m_nListSelector = 0;
  m_dwNameRetries = 0;
  m_dwPairCountAsks = 0;
  m_dwPairStage = 0;
  m_bDisconnectAwaited = FALSE;
  m_bAutoConnectAnyway = FALSE;
  m_dwTransferSilence = 0;
  ReloadPhonebooks();
  {
    std::lock_guard<std::mutex> lock(m_ListLock);
    LoadPairInfo(&m_PairInfo);
  }
  if (!OpenPort()) RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:CONNECT FAIL! \r\n")));
  // Also without a port: its recovery retries the open.
  SetTimer(GetSafeHwnd(), TIMER_BT_LINK, 1000, NULL);
  m_bWatchStopped = FALSE;
}

void CGhostBlueTooth::StopLink() {
  HWND hwnd = GetSafeHwnd();
  if (hwnd) {
    for (UINT id : {TIMER_BT_LINK, TIMER_BT_AUTOCONNECT, TIMER_BT_PAIRLIST, TIMER_BT_UPDATE}) KillTimer(hwnd, id);
  }
  if (m_Link.IsOpen()) ClosePort();
  if (hwnd) LoseModule();
}

// Nothing the module says reaches the unit any more, its call's end
// neither: the phone and the call it reported end here, and the shell
// hears it, or it would stay in the call with the phone in front.
void CGhostBlueTooth::LoseModule() {
  const BOOL hadPhone = ForgetPhone();
  const BOOL hadCall = EndLostCall();
  if (hadPhone) PostToConductor(WM_BT_STATE, 0);
  if (hadPhone || hadCall) SendStatus(CD_BT_STATUS);
}

BOOL CGhostBlueTooth::ForgetPhone() {
  std::lock_guard<std::mutex> lock(m_StatusLock);
  if (m_Status.linkState != 5 && m_Status.linkState != 6) return FALSE;
  m_Status.linkState = 0;
  m_Status.profiles = 0;
  m_Status.streamState = 0;
  memset(m_Status.phoneName, 0, sizeof(m_Status.phoneName));
  return TRUE;
}

BOOL CGhostBlueTooth::OpenPort() {
  m_Receive.Reset();
  if (!m_Link.Open([this](const BYTE* data, DWORD length) { OnBytes(data, length); })) {
    StopLink();
    return FALSE;
  }
  return TRUE;
}

void CGhostBlueTooth::ClosePort() {
  m_Link.Close();
  RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:Disconnected!! \r\n")));
}

BOOL CGhostBlueTooth::SendCommand(BYTE code, const BYTE* payload, DWORD length) {
  BYTE frame[BT_FRAME_SIZE];
  if (!BuildBtFrame(code, payload, length, frame)) {
    RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:Command 0x%02X refused: %u payload bytes \r\n"), code, length));
    return FALSE;
  }
  return m_Link.Send(std::vector<BYTE>(frame, frame + BT_FRAME_SIZE));
}

void CGhostBlueTooth::OnBytes(const BYTE* data, DWORD length) {
  if (length) m_Receive.Append(data, length);
  // Every whole frame at once: frames that came together (a call's state
  // and number, a phonebook transfer) do not wait for the next port event.
  BYTE frame[BT_FRAME_SIZE];
  while (m_Receive.Pending() >= BT_FRAME_SIZE && m_Link.IsOpen())
    if (m_Receive.Next(frame)) Dispatch(frame);
}

// --- Start-up and keep-alive ------------------------------------------------------------

void CGhostBlueTooth::WriteLocalName() {
  BYTE name[16] = {};
  LPCSTR model = BUYERCODE_MODELS[m_dwEditionIndex < BUYERCODE_COUNT ? m_dwEditionIndex : BUYERCODE_COUNT];
  // The name fills the 16 bytes; a shorter one is followed by zeros.
  if (model) memcpy(name, model, strnlen(model, sizeof(name)));
  SendCommand(0x0C, name, sizeof(name));
}

void CGhostBlueTooth::OnLinkTimer() {
  BYTE flags;
  {
    std::lock_guard<std::mutex> lock(m_StatusLock);
    flags = m_Status.flags;
  }
  if (!(flags & 0x01)) {
    if (m_dwInitAttempts.load() < 5) {
      if (m_Link.IsOpen()) {
        if (m_byIntMic.load() == 0xFF) {
          m_byAwaited = 0x42;
          SendCommand(0x70);
        } else {
          BYTE zero = 0;
          SendCommand(0x02, &zero, 1);
        }
      }
      m_dwInitAttempts++;
      return;
    }
    Recover();
    return;
  }
  HWND hwnd = GetSafeHwnd();
  switch (m_byStage.load()) {
    case 0:
      SetTimer(hwnd, TIMER_BT_LINK, 250, NULL);
      SendCommand(0x04);
      m_byStage = 1;
      break;
    case 1: {
      BYTE p[2] = {0, 0x0E};
      SendCommand(0x36, p, 2);
      m_byStage = 2;
      break;
    }
    case 2:
      WriteLocalName();
      m_byStage = 3;
      break;
    case 3:
      SetTimer(hwnd, TIMER_BT_LINK, 1000, NULL);
      SendCommand(0x0B);
      break;
    case 10:
      SetTimer(hwnd, TIMER_BT_AUTOCONNECT, 3000, NULL);
      SetTimer(hwnd, TIMER_BT_LINK, 5000, NULL);
      m_byStage = 20;
      m_bFrameSeen = TRUE;
      break;
    case 20: {
      const BOOL seen = m_bFrameSeen.exchange(FALSE);
      // Only misses in a row tell of a module gone: anything it says clears
      // them, or misses spread over hours would reset a healthy module (and
      // drop its call).
      if (seen) m_dwMisses = 0;
      if (flags & 0x02) {
        // A transfer holds the ping back, not the watch: one that hears
        // nothing as long as the keep-alive would wait ends, keeping the
        // records it completed, and the keep-alive goes on with a ping.
        if (seen) {
          m_dwTransferSilence = 0;
          break;
        }
        if (++m_dwTransferSilence < kKeepAliveMisses) break;
        m_dwTransferSilence = 0;
        RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:Emergency! - Phonebook transfer silent, ended \r\n")));
        const BYTE end = 0;
        if (OnTransferEvent(0x38, &end, 1)) SendStatus(CD_BT_STATUS);
        SendCommand(0x04);
        break;
      }
      m_dwTransferSilence = 0;
      if (!seen) {
        DWORD misses = ++m_dwMisses;
        RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:Emergency! - No response from module (%d) \r\n"), misses));
        if (misses >= kKeepAliveMisses) {
          Recover();
          break;
        }
      }
      // Also after a miss: without a ping the module has nothing to answer,
      // and one lost answer would grow into three.
      SendCommand(0x04);
      break;
    }
  }
}

void CGhostBlueTooth::Recover() {
  RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:Emergency! - Open port Retry (%d) \r\n"), m_dwInitAttempts.load()));
  StopLink();
  Sleep(10);
  StartLink();
}
