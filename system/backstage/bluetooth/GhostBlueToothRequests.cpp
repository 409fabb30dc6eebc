// The Bluetooth window's requests from other programs, its timers and the
// operations of backstage's main window.
#include <string.h>

#include "BackstageDef.h"
#include "GhostBlueTooth.h"
#include "keybeep.h"
#include "kvo_messages.h"
#include "sysapi.h"

namespace {

// The request's 32-bit word: at most its first four bytes, zero-extended.
DWORD RequestWord(const COPYDATASTRUCT* cds) {
  DWORD v = 0;
  if (cds->lpData && cds->cbData) memcpy(&v, cds->lpData, cds->cbData < 4 ? cds->cbData : 4);
  return v;
}

}  // namespace

LRESULT CGhostBlueTooth::ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_CREATE:
      m_dwRegion = GetLCIDNumber();
      m_dwEditionCode = GetBuyerCode(0);
      m_dwEditionIndex = GetBuyerCode(1);
      m_bTestMode = FALSE;
      m_bAudioSettingPending = TRUE;
      StartLink();
      return 0;
    case WM_DESTROY:
      Disconnect();
      for (UINT id : {TIMER_BT_LINK, TIMER_BT_AUTOCONNECT, TIMER_BT_PAIRLIST, TIMER_BT_UPDATE}) KillTimer(hWnd, id);
      StopLink();
      PostQuitMessage(0);
      break;
    case WM_TIMER:
      switch (wParam) {
        case TIMER_BT_LINK: OnLinkTimer(); break;
        case TIMER_BT_AUTOCONNECT: OnAutoConnectTimer(); break;
        case TIMER_BT_PAIRLIST: OnPairListTimer(); break;
        case TIMER_BT_PAIRCOUNT: OnPairCountTimer(); break;
        case TIMER_BT_UPDATE:
          KillTimer(hWnd, TIMER_BT_UPDATE);
          StopLink();
          break;
        case TIMER_BT_AV_RELEASE:
          KillTimer(hWnd, TIMER_BT_AV_RELEASE);
          OnButtonAvFunc();
          m_dwAvRequest &= ~0x10000u;  // sent: no release pending any more
          break;
        case TIMER_BT_STREAM_RETRY: {
          KillTimer(hWnd, TIMER_BT_STREAM_RETRY);
          BT_STATUS s = Status();
          if (m_dwStreamRetries.load() && m_byAutoConnect.load() == 255 && !(s.profiles & 0x04) &&
              (s.profiles & 0x01)) {
            SetTimer(hWnd, TIMER_BT_STREAM_RETRY, 2000, NULL);
            ConnectProfile(3);
            m_dwStreamRetries--;
          }
          break;
        }
        case TIMER_BT_DIAL_WAIT:
          if (StreamState() == 2) {
            if (m_dwDialWait == 0) {
              m_dwAvRequest = REQ_BLUETOOTH_AV_STOP;
              OnButtonAvFunc();
            } else if (m_dwDialWait == 1) {
              m_dwAvRequest = REQ_BLUETOOTH_AV_STOP | 0x10000;
              OnButtonAvFunc();
            } else if (m_dwDialWait >= 20) {
              KillTimer(hWnd, TIMER_BT_DIAL_WAIT);
            }
          } else {
            Dial();
            KillTimer(hWnd, TIMER_BT_DIAL_WAIT);
          }
          m_dwDialWait++;
          break;
        case TIMER_BT_RING: OnRingTimer(); break;
        case TIMER_BT_DISCONNECT: OnDisconnectTimer(); break;
        case TIMER_BT_DISCONNECT_ANSWER: OnDisconnectAnswerTimer(); break;
      }
      return 0;
    case WM_COPYDATA:
      OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
      return 1;
    case WM_BT_UPDATE_PREPARE:
      if (wParam == 0) {
        SendCommand(0x07);
        HWND conductor = FindWindow(TEXT("KVO_Conductor"), NULL);
        if (conductor) SendMessage(conductor, WM_MICOM_PORT_RELEASE, 1, 0);
        SetTimer(hWnd, TIMER_BT_UPDATE, 400, NULL);
      }
      return 0;
    case WM_BT_STATUS_DUE:
      // Cleared first: a step while the readers take this record sends again.
      m_bStatusDue = FALSE;
      SendStatus(CD_BT_STATUS);
      return 0;
    case WM_BT_PHONEBOOK_RELOAD:
      ReloadPhonebooks();
      return 0;
    case WM_BT_TEST_MODE:
      m_bTestMode = !m_bTestMode;
      if (m_bTestMode) {
        SetAudioSetting('a');
        SendCommand(0x42);
        RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:Enter to BT Test Mode! \r\n")));
      } else {
        SendCommand(0x43);
        SetAudioSetting('c');
        RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:Exit from BT Test Mode! \r\n")));
      }
      return 0;
    case WM_KEYDOWN:
    case WM_KEYUP: {
      if (StreamState() == 0) return 0;
      DWORD code = 0;
      switch (wParam) {
        case VK_MEDIA_NEXT_TRACK: code = REQ_BLUETOOTH_AV_NEXT; break;
        case VK_MEDIA_PREV_TRACK: code = REQ_BLUETOOTH_AV_PREV; break;
        case VK_MEDIA_STOP: code = REQ_BLUETOOTH_AV_STOP; break;
        case VK_MEDIA_PLAY_PAUSE: code = REQ_BLUETOOTH_AV_PLAY; break;
        default: return 0;
      }
      RequestAvFunc(code, uMsg == WM_KEYUP);
      if (uMsg == WM_KEYUP) RequestKeyBeep(0);
      return 0;
    }
  }
  return TWnd::ProcessMessage(hWnd, uMsg, wParam, lParam);
}

void CGhostBlueTooth::OnCopyData(const COPYDATASTRUCT* cds) {
  if (!cds) return;
  BT_STATUS s = Status();
  BYTE link = s.linkState;
  switch (cds->dwData) {
    case REQ_BLUETOOTH_STATUS:
      SendStatus(CD_BT_STATUS);
      break;
    case REQ_BLUETOOTH_BUTTON_DIAL: {
      DWORD digits = cds->lpData ? cds->cbData / 2 : 0;
      // One frame holds the kind byte and 21 digits.
      if (digits > BT_MAX_PAYLOAD - 1) {
        RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:Dial refused: %u digits \r\n"), digits));
        break;
      }
      StopAutoConnect();
      const BYTE* text = static_cast<const BYTE*>(cds->lpData);
      memset(m_Dial, 0, sizeof(m_Dial));
      for (DWORD i = 0; i < digits; i++) m_Dial[i] = text[2 * i];
      m_dwDialCount = digits;
      if (s.streamState == 2) {
        m_dwDialWait = 0;
        SetTimer(GetSafeHwnd(), TIMER_BT_DIAL_WAIT, 200, NULL);
      } else {
        Dial();
      }
      break;
    }
    case REQ_BLUETOOTH_BUTTON_HANG_UP:
      HangUp();
      break;
    case REQ_BLUETOOTH_BUTTON_PAIRING:
      StopAutoConnect();
      if (s.pairedCount < 6) SendCommand(0x16);
      break;
    case REQ_BLUETOOTH_BUTTON_CMD19:
      StopAutoConnect();
      SendCommand(0x19);
      break;
    case REQ_BLUETOOTH_BUTTON_CONNECT: {
      if (!s.pairedCount) break;
      DWORD v = RequestWord(cds);
      BYTE profile = ((v >> 8) & 0xFF) == 4 ? 4 : 1;
      if (link == 2 && GetTickCount() - m_dwLastReady.load() < 3000) break;
      int slot = SelectSlot(static_cast<BYTE>(v));
      if (slot < 0) break;
      StopAutoConnect();
      m_nSelectedSlot = slot;
      m_byProfileKind = profile;
      ConnectProfile(profile);
      break;
    }
    case REQ_BLUETOOTH_BUTTON_DIS_CONNECT: {
      // A connected phone whose pairing was deleted is still there to
      // disconnect.
      if (!s.pairedCount && link != 5 && link != 6) break;
      DWORD now = GetTickCount();
      if (m_dwLastDisconnect && now - m_dwLastDisconnect <= 5000) break;
      StopAutoConnect();
      BYTE ff = 0xFF;
      SendCommand(0x1D, &ff, 1);
      m_dwLastDisconnect = now ? now : 1;
      break;
    }
    case REQ_BLUETOOTH_BUTTON_DELETE: {
      if (!s.pairedCount) break;
      int slot = SelectSlot(static_cast<BYTE>(RequestWord(cds)));
      if (slot < 0) break;
      StopAutoConnect();
      m_nSelectedSlot = slot;
      DeletePhoneLists(slot);
      m_byAwaited = 0x14;
      SendCommand(0x14, s.pairedSlots[slot], 6);
      break;
    }
    case REQ_BLUETOOTH_CMD39: {
      StopAutoConnect();
      DWORD v = RequestWord(cds);
      BYTE p[2] = {static_cast<BYTE>(v >> 8), static_cast<BYTE>(v)};
      m_nListSelector = v & 0xFF;
      SendCommand(0x39, p, 2);
      break;
    }
    case REQ_BLUETOOTH_CMD3A:
      StopAutoConnect();
      SendCommand(0x3A);
      break;
    case REQ_BLUETOOTH_CMD35: {
      BYTE b = static_cast<BYTE>(RequestWord(cds));
      SendCommand(0x35, &b, 1);
      break;
    }
    case REQ_BLUETOOTH_CMD2C:
      if ((link == 5 || link == 6) && s.features[1]) SendCommand(0x2C);
      break;
    case REQ_BLUETOOTH_TOGGLE_AC:
      SetAudioSetting((s.flags & 0x10) ? 'a' : 'c');
      break;
    case REQ_BLUETOOTH_AV_PLAY:
    case REQ_BLUETOOTH_AV_PAUSE:
    case REQ_BLUETOOTH_AV_STOP:
    case REQ_BLUETOOTH_AV_PREV:
    case REQ_BLUETOOTH_AV_NEXT:
      RequestAvFunc(static_cast<DWORD>(cds->dwData), RequestWord(cds));
      break;
  }
}

int CGhostBlueTooth::SelectSlot(BYTE entry) const {
  // An empty slot's entry number reads 0 as well: it is never chosen, so a
  // request with nothing chosen cannot connect to or delete a phone of
  // address 0.
  static const BYTE kEmpty[6] = {};
  std::lock_guard<std::mutex> lock(m_StatusLock);
  for (int i = 0; i < 6; i++)
    if (memcmp(m_Status.pairedSlots[i], kEmpty, 6) != 0 && m_Status.pairedSlots[i][6] == entry) return i;
  // Byte 0 names a slot itself only when it is one of the six and holds a
  // phone.
  if (entry < 6 && memcmp(m_Status.pairedSlots[entry], kEmpty, 6) != 0) return entry;
  RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:No paired slot for entry %d \r\n"), entry));
  return -1;
}

void CGhostBlueTooth::StopAutoConnect() {
  bool running;
  {
    std::lock_guard<std::mutex> lock(m_StatusLock);
    running = m_Status.flags & 0x04;
    m_Status.flags &= ~0x04;
  }
  if (running) SendCommand(0x20);
}

void CGhostBlueTooth::Dial() {
  BT_STATUS s = Status();
  if (s.linkState != 5 && s.linkState != 6) return;
  if (s.callState == 1) {
    SendCommand(0x30);
    m_byCallFlags |= 0x01;
  } else if (s.callState == 0) {
    BYTE p[BT_MAX_PAYLOAD] = {};
    DWORD n = m_dwDialCount;
    p[0] = n == 0 ? 0 : (n <= 2 ? 2 : 1);
    memcpy(p + 1, m_Dial, n);
    SendCommand(0x2B, p, n + 1);
    if (n >= 3) {
      std::u16string number(m_Dial, m_Dial + n);
      LookupCaller(number);
    }
  } else {
    SendCommand(0x32);
    m_byCallFlags ^= 0x02;
    RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:OnButtonCallTransferRequest() \r\n")));
  }
}

void CGhostBlueTooth::HangUp() {
  BT_STATUS s = Status();
  if (s.linkState != 5 && s.linkState != 6) return;
  if (s.callState == 0) {
    m_dwDialCount = 0;
    memset(m_Dial, 0, sizeof(m_Dial));
  } else {
    SendCommand(0x31);
  }
}

void CGhostBlueTooth::ConnectProfile(BYTE profile) {
  BT_STATUS s = Status();
  RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:REQ_BLUETOOTH_BUTTON_CONNECT:rPairedDeviceSelNum(%d):"),
                m_nSelectedSlot));
  BYTE p[7] = {profile};
  if (profile == 1 && s.linkState == 2 && !(s.profiles & 0x01)) {
    memcpy(p + 1, s.pairedSlots[m_nSelectedSlot], 6);
    SendCommand(0x1B, p, 7);
    RETAILMSG(1, (TEXT(" - HFP \r\n")));
  } else if (profile == 3 && (s.profiles & 0x01) && !(s.profiles & 0x04)) {
    memcpy(p + 1, s.phoneAddress, 6);
    SendCommand(0x1B, p, 7);
    RETAILMSG(1, (TEXT(" - A2DP \r\n")));
  } else if (profile == 4 && s.linkState == 2 && !(s.profiles & 0x01)) {
    SendCommand(0x1B, p, 1);
    RETAILMSG(1, (TEXT(" - PBAP \r\n")));
  }
}

void CGhostBlueTooth::Disconnect() {
  BT_STATUS s = Status();
  if (s.linkState == 5 || s.linkState == 6) {
    BYTE flags = m_byCallFlags.load();
    if ((flags & 0x01) && !(flags & 0x02) && (s.callState == 2 || s.callState == 3)) {
      SendCommand(0x32);
      m_byCallFlags ^= 0x02;
      RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:OnButtonCallTransferRequest() \r\n")));
    }
    RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:REQ_BLUETOOTH_BUTTON_DIS_CONNECT \r\n")));
    BYTE ff = 0xFF;
    SendCommand(0x1D, &ff, 1);
    // The module's one answer is its link state: lost, the link would stay
    // "connected" for good, and the auto-connect of the next power-on,
    // which runs only without a phone, would never run.
    m_dwDisconnectAsks = 0;
    m_bDisconnectAwaited = TRUE;
    if (GetSafeHwnd()) SetTimer(GetSafeHwnd(), TIMER_BT_DISCONNECT_ANSWER, 1000, NULL);
  }
  // The unit leaves the call with the phone's link, whether or not the
  // module says so: at power-off the ring reminder would otherwise bring
  // the phone's screen back every 5 s for good.
  EndLostCall();
  HWND hwnd = GetSafeHwnd();
  if (hwnd)
    for (UINT id : {TIMER_BT_LINK, TIMER_BT_AUTOCONNECT, TIMER_BT_PAIRLIST, TIMER_BT_UPDATE}) KillTimer(hwnd, id);
  m_bWatchStopped = TRUE;
}

void CGhostBlueTooth::SetAudioSetting(char letter) {
  {
    std::lock_guard<std::mutex> lock(m_StatusLock);
    bool isC = m_Status.flags & 0x10;
    if ((letter == 'c') == isC) return;
    if (letter == 'c')
      m_Status.flags |= 0x10;
    else
      m_Status.flags &= ~0x10;
  }
  BYTE p[4] = {6, 0, static_cast<BYTE>(letter), 0};
  SendCommand(0x41, p, 4);
  SendStatus(CD_BT_STATUS);
}

void CGhostBlueTooth::StartAutoConnect() {
  HWND hwnd = GetSafeHwnd();
  KillTimer(hwnd, TIMER_BT_DISCONNECT);
  // The disconnect of the power-off was never answered: the link the unit
  // knows may be the phone the module has dropped since, and the
  // auto-connect, which runs only without a phone, would never ask for it
  // again. It asks once whatever the link: the module connects the phone,
  // or keeps the one it has.
  if (m_bDisconnectAwaited.exchange(FALSE)) {
    KillTimer(hwnd, TIMER_BT_DISCONNECT_ANSWER);
    m_bAutoConnectAnyway = TRUE;
  }
  SetTimer(hwnd, TIMER_BT_AUTOCONNECT, 3000, NULL);
  // The power-off or ACC-off disconnect stopped the keep-alive with the
  // phone's timers: without it a module that stops answering is never
  // reset. It goes on where it was, the first ping due a period later.
  if (m_bWatchStopped) {
    m_bWatchStopped = FALSE;
    if (m_byStage.load() == 20) {
      m_bFrameSeen = TRUE;
      SetTimer(hwnd, TIMER_BT_LINK, 5000, NULL);
    } else {
      SetTimer(hwnd, TIMER_BT_LINK, 1000, NULL);
    }
  }
}

void CGhostBlueTooth::StartDisconnect() {
  KillTimer(GetSafeHwnd(), TIMER_BT_AUTOCONNECT);
  SetTimer(GetSafeHwnd(), TIMER_BT_DISCONNECT, 500, NULL);
}

void CGhostBlueTooth::ClearPairings() {
  SendCommand(0x15);
  Sleep(50);
  RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:Clear Bt Paired Info \r\n")));
  // The module reports nothing of it: the own table goes too, or the status
  // would name the phones, and CONNECT and auto-connect act on them.
  {
    std::lock_guard<std::mutex> lock(m_StatusLock);
    m_Status.pairedCount = 0;
    m_Status.pairedRead = 0;
    memset(m_Status.pairedNames, 0, sizeof(m_Status.pairedNames));
    memset(m_Status.pairedSlots, 0, sizeof(m_Status.pairedSlots));
  }
  {
    std::lock_guard<std::mutex> lock(m_ListLock);
    LINE_LIST defaults;
    DefaultPairInfo(&defaults);
    if (m_PairInfo != defaults) {
      m_PairInfo = defaults;
      SavePairInfo(m_PairInfo);
    }
  }
  // The factory set that asks for it deletes every phone's lists next; the
  // front end shows the lists it read.
  for (int i = 0; i < 4; i++) ForgetList(i);
  NotifyPhonebookChanged();
  SendStatus(CD_BT_STATUS);
}

void CGhostBlueTooth::RequestAvFunc(DWORD code, DWORD released) {
  StopAutoConnect();
  if (!released) {
    m_dwAvRequest = code;
    OnButtonAvFunc();
    return;
  }
  if (m_dwAvRequest & 0x10000) {
    m_dwAvRequest = code;
    OnButtonAvFunc();
  }
  m_dwAvRequest = code | 0x10000;
  SetTimer(GetSafeHwnd(), TIMER_BT_AV_RELEASE, 100, NULL);
}

void CGhostBlueTooth::OnButtonAvFunc() {
  DWORD code = m_dwAvRequest & ~0x10000u;
  BYTE released = (m_dwAvRequest & 0x10000) ? 1 : 0;
  BYTE function;
  switch (code) {
    case REQ_BLUETOOTH_AV_PLAY:
    case REQ_BLUETOOTH_AV_PAUSE:
      function = m_byPlayToggle.load();
      if (released) m_byPlayToggle = function ? 0 : 1;
      break;
    case REQ_BLUETOOTH_AV_STOP: function = 2; break;
    case REQ_BLUETOOTH_AV_PREV: function = 3; break;
    case REQ_BLUETOOTH_AV_NEXT: function = 4; break;
    default:
      RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:OnButtonAvFunc:default(0x%x) \r\n"), code));
      return;
  }
  BYTE p[2] = {function, released};
  SendCommand(0x40, p, 2);
}

void CGhostBlueTooth::OnRingTimer() {
  BYTE call = Status().callState;
  if (call == 1)
    PostToConductor(WM_BT_CALL, 1);
  else
    KillTimer(GetSafeHwnd(), TIMER_BT_RING);
}

void CGhostBlueTooth::OnAutoConnectTimer() {
  BT_STATUS s = Status();
  if (!(s.flags & 0x10) && m_bAudioSettingPending) {
    SetAudioSetting('c');
    m_bAudioSettingPending = FALSE;
  }
  if (!s.pairedCount) {
    KillTimer(GetSafeHwnd(), TIMER_BT_AUTOCONNECT);
    return;
  }
  if ((s.linkState == 2 || m_bAutoConnectAnyway.load()) && !(s.flags & 0x04)) {
    m_byAwaited = 0x1F;
    BYTE one = 1;
    SendCommand(0x1F, &one, 1);
    RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:SEND_MSG:AutoConnectModule Start.. \r\n")));
  }
}

void CGhostBlueTooth::OnDisconnectTimer() {
  if (Status().flags & 0x04) return;
  Disconnect();
  RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:Module is Disconnected!! \r\n")));
  KillTimer(GetSafeHwnd(), TIMER_BT_DISCONNECT);
}

void CGhostBlueTooth::OnDisconnectAnswerTimer() {
  HWND hwnd = GetSafeHwnd();
  if (!m_bDisconnectAwaited.load()) {
    KillTimer(hwnd, TIMER_BT_DISCONNECT_ANSWER);
    return;
  }
  // Asked again a few times; after them the next power-on or ACC-on starts
  // from "not connected".
  if (m_dwDisconnectAsks >= kDisconnectAsks) {
    KillTimer(hwnd, TIMER_BT_DISCONNECT_ANSWER);
    RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:Disconnect not answered, not sent again \r\n")));
    return;
  }
  m_dwDisconnectAsks++;
  BYTE ff = 0xFF;
  SendCommand(0x1D, &ff, 1);
}

void CGhostBlueTooth::OnPairListTimer() {
  HWND hwnd = GetSafeHwnd();
  if (m_dwPairStage.load() == 1) {
    BYTE n = static_cast<BYTE>(m_dwPairRequests.load());
    m_dwPairRequests = n + 1;
    m_dwPairStage = 2;
    SetTimer(hwnd, TIMER_BT_PAIRCOUNT, 1000, NULL);
    SendCommand(0x12, &n, 1);
    KillTimer(hwnd, TIMER_BT_PAIRLIST);
    return;
  }
  BT_STATUS s = Status();
  if (s.linkState == 5) {
    if (s.profiles & 0x03) SendCommand(0x0E, s.phoneAddress, 6);
    KillTimer(hwnd, TIMER_BT_PAIRLIST);
  }
}
