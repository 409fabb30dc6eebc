// The Bluetooth window's handling of the module's events (reader thread)
// and of its window messages and timers.
#include <string.h>

#include "BackstageDef.h"
#include "GhostBlueTooth.h"
#include "MainFrm.h"
#include "ModuleText.h"
#include "buyercode.h"
#include "kvo_messages.h"
#include "sysapi.h"

CGhostBlueTooth g_GhostBlueTooth;

namespace {

// No call: its state and the caller fields go.
void ClearCall(BT_STATUS* s) {
  s->callState = 0;
  memset(s->callerNumber, 0, sizeof(s->callerNumber));
  s->callerKind = 0;
  memset(s->callerFound, 0, sizeof(s->callerFound));
  memset(s->callerName, 0, sizeof(s->callerName));
}

}  // namespace

BT_STATUS CGhostBlueTooth::Status() const {
  std::lock_guard<std::mutex> lock(m_StatusLock);
  return m_Status;
}

BYTE CGhostBlueTooth::LinkState() const {
  std::lock_guard<std::mutex> lock(m_StatusLock);
  return m_Status.linkState;
}

BYTE CGhostBlueTooth::StreamState() const {
  std::lock_guard<std::mutex> lock(m_StatusLock);
  return m_Status.streamState;
}

void CGhostBlueTooth::PostToConductor(UINT msg, WPARAM wParam) {
  HWND conductor = FindWindow(TEXT("KVO_Conductor"), NULL);
  if (conductor) PostMessage(conductor, msg, wParam, 0);
}

void CGhostBlueTooth::SendStatus(DWORD code) {
  BT_STATUS copy;
  {
    std::lock_guard<std::mutex> lock(m_StatusLock);
    copy = m_Status;
    // "Done" is reported once.
    if (m_Status.transferState == 6) m_Status.transferState = 0;
  }
  COPYDATASTRUCT cds = {code, sizeof(copy), &copy};
  struct Reader {
    LPCWSTR title;
    LPCWSTR failure;
    bool partnerOnly;
  };
  const Reader readers[] = {
      {BLUETOOTH_WND, TEXT("::BACKSTAGE:GHOSTBLUETOOTH:GhostBlueTooth->BlueTooth(WM_COPYDATA) : Fail!! \r\n"), false},
      {SETUP_WND, TEXT("::BACKSTAGE:GHOSTBLUETOOTH:GhostBlueTooth->SWSETTING(WM_COPYDATA) : Fail!! \r\n"), false},
      {FENWATCH_WND, TEXT("::BACKSTAGE:GHOSTBLUETOOTH:GhostBlueTooth->FENWATCH(WM_COPYDATA) : Fail!! \r\n"), true},
      {PBAP_TEST_WND, TEXT("::BACKSTAGE:GHOSTBLUETOOTH:GhostBlueTooth->TEST_PBAP(WM_COPYDATA) : Fail!! \r\n"), false},
  };
  for (const Reader& r : readers) {
    if (r.partnerOnly && BuyerCodeFeatures(m_dwEditionIndex).PARTNER_APP != 2) continue;
    HWND hwnd = FindWindow(NULL, r.title);
    if (!hwnd) continue;
    if (SendMessage(hwnd, WM_COPYDATA, reinterpret_cast<WPARAM>(GetSafeHwnd()), reinterpret_cast<LPARAM>(&cds)) != 1)
      RETAILMSG(1, (r.failure));
  }
}

// --- Events ------------------------------------------------------------------------------

void CGhostBlueTooth::Dispatch(const BYTE frame[BT_FRAME_SIZE]) {
  m_bFrameSeen = TRUE;
  m_bChanged = FALSE;
  BYTE code = frame[1];
  BYTE len = frame[2];
  const BYTE* p = frame + 3;  // the frame holds 22 payload bytes, zero past L
  HWND hwnd = GetSafeHwnd();
  switch (code) {
    case 0x01: {
      BYTE awaited = m_byAwaited.exchange(0xFF);
      OnResponse(awaited, p[1]);
      static const LPCWSTR kResults[] = {
          TEXT("BT_MSG_RES::RES_INVALID_STATUS(%d)\r\n"), TEXT("BT_MSG_RES::RES_INVALID_PARAM(%d)\r\n"),
          TEXT("BT_MSG_RES::RES_UNKNOWN_MSG(%d)\r\n"), TEXT("BT_MSG_RES::RES_CAN_NOT_HANDLE_MSG(%d)\r\n"),
          TEXT("BT_MSG_RES::RES_INVALID_PROFILE(%d)\r\n")};
      if (p[1] >= 1 && p[1] <= 5)
        RETAILMSG(1, (kResults[p[1] - 1], p[0]));
      else if (p[1])
        RETAILMSG(1, (TEXT("BT_MSG_RES::NOT DEFINED(%d)\r\n"), p[0]));
      break;
    }
    case 0x03:
      if (p[0] == 1) {
        std::lock_guard<std::mutex> lock(m_StatusLock);
        m_Status.flags |= 0x01;
      } else if (p[0] == 0) {
        RETAILMSG(1, (TEXT("BT_INIT_RES::INIT FAILED\r\n")));
      } else {
        RETAILMSG(1, (TEXT("BT_INIT_RES::NOT DEFINED\r\n")));
      }
      break;
    case 0x05: {
      WCHAR version[15];
      Utf8ToWide(p, len, version, 15);
      {
        std::lock_guard<std::mutex> lock(m_StatusLock);
        memcpy(m_Status.firmware, version, sizeof(version));
      }
      if (m_byStage.load() != 20) {
        CheckVersionFile(version);
        RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:BT_FW_VER_RES::%s\r\n"), version));
      }
      break;
    }
    case 0x08:
      OnLinkStateEvent(p, len);
      break;
    case 0x0D: {
      char model[17] = {};
      LPCSTR name = BUYERCODE_MODELS[m_dwEditionIndex < BUYERCODE_COUNT ? m_dwEditionIndex : BUYERCODE_COUNT];
      if (name) strncpy(model, name, 16);
      char got[23] = {};
      memcpy(got, p, len);
      if (strncmp(got, model, 16) == 0) {
        m_byStage = 10;
        AskPairedCount();
      } else if (m_dwNameRetries.load() < kLocalNameRetries) {
        // The name is written again and asked for at the next tick of the
        // start-up: asked here too, each tick would add a chain of
        // questions that never ends while the module keeps its own name.
        m_dwNameRetries++;
        RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:BT_LOCAL_NAME acquire Fail! -> Retry! \r\n")));
        WriteLocalName();
      } else {
        RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:BT_LOCAL_NAME kept as the module has it \r\n")));
        m_byStage = 10;
        AskPairedCount();
      }
      RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:BT_LOCAL_NAME_IND::%hs(%hs)\r\n"), got, model));
      break;
    }
    case 0x0F: {
      if (len < 6) break;
      int slot = -1;
      std::u16string name;
      {
        std::lock_guard<std::mutex> lock(m_StatusLock);
        for (int i = 0; i < m_Status.pairedCount && i < 6 && slot < 0; i++)
          if (memcmp(m_Status.pairedSlots[i], p, 6) == 0) slot = i;
        if (slot < 0) break;
        int n = len - 6 < 20 ? len - 6 : 20;
        memset(m_Status.pairedNames[slot], 0, 20);
        memcpy(m_Status.pairedNames[slot], p + 6, n);
        WCHAR text[21];
        Utf8ToWide(p + 6, n, text, 21);
        name = text;
        if (m_Status.linkState == 5 && (m_Status.profiles & 0x03)) Utf8ToWide(p + 6, n, m_Status.phoneName, 20);
      }
      UpdatePairName(slot, name);
      m_bChanged = TRUE;
      break;
    }
    case 0x11:
      if (p[0] <= 6) {
        {
          std::lock_guard<std::mutex> lock(m_StatusLock);
          m_Status.pairedCount = p[0];
          m_Status.pairedRead = 0;
          memset(m_Status.pairedNames, 0, sizeof(m_Status.pairedNames));
          memset(m_Status.pairedSlots, 0, sizeof(m_Status.pairedSlots));
        }
        m_dwPairRequests = 0;
        m_dwPairStage = 1;
        SetTimer(hwnd, TIMER_BT_PAIRLIST, 300, NULL);
        // The entries come one answer after another: one lost would end
        // the reading with the table as far as it got (empty at first).
        // An answer that does not come in time asks for the count again,
        // which reads the table anew, as many times as a count is asked.
        SetTimer(hwnd, TIMER_BT_PAIRCOUNT, 1000, NULL);
      } else {
        // One misframed byte is no reason to wipe the module's pairings:
        // the count is asked again, a few times, and the table kept.
        RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:Paired count %d above 6, asked again \r\n"), p[0]));
        // A reading under way ends: its answers would stop this ask.
        if (m_dwPairStage.load() == 1 || m_dwPairStage.load() == 2) m_dwPairStage = 0;
        SetTimer(hwnd, TIMER_BT_PAIRCOUNT, 1000, NULL);
      }
      break;
    case 0x13: {
      // Only the answer to the entry asked last: one that comes after the
      // count was asked again belongs to a reading given up.
      if (m_dwPairStage.load() != 2) {
        RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:Paired entry answer outside a reading dropped \r\n")));
        break;
      }
      DWORD counter = m_dwPairRequests.load();
      {
        std::lock_guard<std::mutex> lock(m_StatusLock);
        static const BYTE kZero[6] = {};
        // No seventh entry is kept: the table has six slots.
        if (memcmp(p + 1, kZero, 6) != 0 && m_Status.pairedRead < 6) {
          BYTE* slot = m_Status.pairedSlots[m_Status.pairedRead];
          memcpy(slot, p + 1, 6);
          slot[6] = static_cast<BYTE>(counter ? counter - 1 : 0);
          m_Status.pairedRead++;
        }
      }
      if (counter < 8) {
        BYTE n = static_cast<BYTE>(counter);
        m_dwPairRequests = counter + 1;
        SetTimer(hwnd, TIMER_BT_PAIRCOUNT, 1000, NULL);
        SendCommand(0x12, &n, 1);
      } else {
        m_dwPairStage = 3;
        KillTimer(hwnd, TIMER_BT_PAIRCOUNT);
        m_dwPairCountAsks = 0;
        BT_STATUS copy = Status();
        std::lock_guard<std::mutex> lock(m_ListLock);
        if (m_PairInfo.size() < BT_PAIR_LINES) DefaultPairInfo(&m_PairInfo);
        UpdatePairAddresses(&m_PairInfo, copy.pairedSlots);
      }
      m_bChanged = TRUE;
      break;
    }
    case 0x17: {
      const char pin[] = BT_PIN_DIGITS;
      static_assert(sizeof(pin) == 5, "the PIN is four digits");
      SendCommand(0x18, reinterpret_cast<const BYTE*>(pin), 4);
      break;
    }
    case 0x1A:
      if (p[0] == 1) AskPairedCount();
      break;
    case 0x1C: {
      BYTE kind = p[6];
      {
        std::lock_guard<std::mutex> lock(m_StatusLock);
        if (kind >= 1 && kind <= 3 && (m_Status.profiles & 0x08)) break;
        memcpy(m_Status.phoneAddress, p, 6);
      }
      if (kind == 5) m_nListSelector = 0;
      ReloadPhonebooks();
      NotifyPhonebookChanged();
      SetTimer(hwnd, TIMER_BT_PAIRLIST, 1000, NULL);
      m_bChanged = TRUE;
      break;
    }
    case 0x1E: {
      BYTE profile = p[0];
      {
        std::lock_guard<std::mutex> lock(m_StatusLock);
        if (profile >= 1 && profile <= 5) m_Status.profileConnected |= static_cast<BYTE>(1 << (profile - 1));
        m_Status.profileResult = p[1];
      }
      if (p[1] == 0) {
        ReloadPhonebooks();
        NotifyPhonebookChanged();
      }
      if (p[1] == 1) SetTimer(hwnd, TIMER_BT_AUTOCONNECT, 3000, NULL);
      m_bChanged = TRUE;
      break;
    }
    case 0x21: {
      BYTE state = p[0];
      BOOL initialised;
      {
        std::lock_guard<std::mutex> lock(m_StatusLock);
        if (state == 0) ClearCall(&m_Status);
        m_Status.callState = state;
        initialised = m_Status.flags & 0x01;
      }
      if (state == 1) SetTimer(hwnd, TIMER_BT_RING, 5000, NULL);
      if (state == 0) m_byCallFlags = 0;
      if (initialised) SetAudioSetting(state == 3 ? 'a' : 'c');
      PostToConductor(WM_BT_CALL, state);
      m_bChanged = TRUE;
      break;
    }
    case 0x22: {
      std::lock_guard<std::mutex> lock(m_StatusLock);
      if (m_Status.profiles & 0x01) memcpy(m_Status.features, p, 5);
      break;
    }
    case 0x24: {
      std::lock_guard<std::mutex> lock(m_StatusLock);
      if (m_Status.features[4]) memcpy(m_Status.event24, p, 3);
      break;
    }
    case 0x29:
      break;
    case 0x2D:
      if (p[0] == 0) {
        SetAudioSetting('c');
        BYTE call;
        {
          std::lock_guard<std::mutex> lock(m_StatusLock);
          m_Status.flags &= ~0x08;
          call = m_Status.callState;
        }
        PostToConductor(WM_BT_CALL, call);
      } else if (p[0] == 1) {
        SetAudioSetting('a');
        {
          std::lock_guard<std::mutex> lock(m_StatusLock);
          m_Status.flags |= 0x08;
        }
        PostToConductor(WM_BT_CALL, 3);
      } else {
        RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:BT_VOICE_DIAL_IND::Not Defined! \r\n")));
      }
      m_bChanged = TRUE;
      break;
    case 0x2E: {
      {
        std::lock_guard<std::mutex> lock(m_StatusLock);
        memset(m_Status.callerNumber, 0, sizeof(m_Status.callerNumber));
        memcpy(m_Status.callerNumber, p, len);
      }
      std::u16string number;
      for (BYTE i = 0; i < len && p[i]; i++) number.push_back(p[i]);
      LookupCaller(number);
      SendStatus(CD_BT_CALLER_ID);
      m_bChanged = TRUE;
      break;
    }
    case 0x38:
    case 0x3B:
    case 0x3C:
    case 0x3D:
    case 0x3E:
      // The transfer's end goes at once: "done" is reported once, and a
      // transfer started after it would overwrite it before a queued send.
      if (OnTransferEvent(code, p, len)) {
        if (code == 0x38 && p[0] == 0)
          m_bChanged = TRUE;
        else
          QueueStatus();
      }
      break;
    case 0x37:
      if (p[0] == 0)
        RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:BT_VOL_IND::[vol_type_spk](%d) \r\n"), p[1]));
      else
        RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:BT_VOL_IND::[vol_type_mic](%d) \r\n"), p[1]));
      break;
    case 0x3F: {
      std::lock_guard<std::mutex> lock(m_StatusLock);
      m_Status.streamState = p[0];
      if (p[0] != 2) m_byPlayToggle = 0;
      m_bChanged = TRUE;
      break;
    }
    case 0x71:
      m_byIntMic = p[0];
      RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:BT_KVO_USER11_EXIST_IND:Internal MIC[%d] \r\n"), p[0]));
      break;
    default:
      RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:Unused Protocol:%d\r\n"), code));
      break;
  }
  if (m_bChanged) {
    SendStatus(CD_BT_STATUS);
    m_bChanged = FALSE;
  }
}

void CGhostBlueTooth::QueueStatus() {
  if (m_bStatusDue.exchange(TRUE)) return;  // the send on its way takes this step too
  if (PostMessage(GetSafeHwnd(), WM_BT_STATUS_DUE, 0, 0)) return;
  m_bStatusDue = FALSE;
  SendStatus(CD_BT_STATUS);
}

void CGhostBlueTooth::OnResponse(BYTE command, BYTE result) {
  switch (command) {
    case 0x14:
      AskPairedCount();
      break;
    case 0x1F:
      if (result == 0) {
        m_bAutoConnectAnyway = FALSE;
        KillTimer(GetSafeHwnd(), TIMER_BT_AUTOCONNECT);
        {
          std::lock_guard<std::mutex> lock(m_StatusLock);
          m_Status.flags |= 0x04;
        }
        RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:RES_MSG:AutoConnectModule is Started! \r\n")));
      }
      break;
    case 0x42:
      m_byIntMic = 0;
      RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:RES_MSG:IsExistIntMic() \r\n")));
      break;
  }
}

// Asked again until a count the unit can hold comes, a few times: a lost
// answer would leave the paired table, and with it the auto-connect, empty
// until the link's next start.
void CGhostBlueTooth::AskPairedCount() {
  m_dwPairCountAsks = 0;
  SetTimer(GetSafeHwnd(), TIMER_BT_PAIRCOUNT, 1000, NULL);
  SendCommand(0x10);
}

void CGhostBlueTooth::OnPairCountTimer() {
  if (m_dwPairCountAsks.load() >= kPairCountAsks) {
    KillTimer(GetSafeHwnd(), TIMER_BT_PAIRCOUNT);
    RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:Paired count not asked again, the table is kept \r\n")));
    return;
  }
  m_dwPairCountAsks++;
  // A reading under way is given up: the count's answer starts it anew.
  if (m_dwPairStage.load() == 1 || m_dwPairStage.load() == 2) m_dwPairStage = 0;
  SendCommand(0x10);
}

// A call the module will not end with its own event (call state 0): the
// phone or the module went away in the middle of it. TRUE when there was
// a call, or a voice dial, that the shell was told of.
BOOL CGhostBlueTooth::EndLostCall() {
  BOOL initialised;
  {
    std::lock_guard<std::mutex> lock(m_StatusLock);
    if (m_Status.callState == 0 && !(m_Status.flags & 0x08)) return FALSE;
    ClearCall(&m_Status);
    m_Status.flags &= ~0x08;
    initialised = m_Status.flags & 0x01;
  }
  KillTimer(GetSafeHwnd(), TIMER_BT_RING);
  m_byCallFlags = 0;
  RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:Call ended with the phone's link \r\n")));
  if (initialised && m_Link.IsOpen()) SetAudioSetting('c');
  PostToConductor(WM_BT_CALL, 0);
  return TRUE;
}

void CGhostBlueTooth::OnLinkStateEvent(const BYTE* p, BYTE) {
  HWND hwnd = GetSafeHwnd();
  BYTE state = p[0];
  // The module's word on its link: a disconnect that waited for it has it,
  // and a power-on's auto-connect needs no other.
  if (m_bDisconnectAwaited.exchange(FALSE)) KillTimer(hwnd, TIMER_BT_DISCONNECT_ANSWER);
  m_bAutoConnectAnyway = FALSE;
  {
    std::lock_guard<std::mutex> lock(m_StatusLock);
    m_Status.linkState = state;
    if (state == 2) {
      m_Status.profiles = 0;
      memset(m_Status.phoneName, 0, sizeof(m_Status.phoneName));
      m_dwLastReady = GetTickCount();
    }
    if (p[1] == 1) m_Status.profiles |= 0x01;
    if (p[2] == 1) m_Status.profiles |= 0x02;
    if (p[3] == 1) m_Status.profiles |= 0x04;
    if (p[4] == 1) m_Status.profiles |= 0x08;
    if (p[5] == 1) m_Status.profiles |= 0x10;
    if (state == 5) m_Status.flags &= ~0x04;
    // Without a phone nothing streams, whether or not the module says so:
    // the rear zone's control would ask a phone that is gone to stop, at
    // every status record.
    if (state <= 4) {
      m_Status.streamState = 0;
      m_byPlayToggle = 0;
    }
  }
  if (p[1] == 1) {
    m_dwStreamRetries = 3;
    SetTimer(hwnd, TIMER_BT_STREAM_RETRY, 2000, NULL);
  }
  if (p[3] == 1) {
    // Streaming came up: the rear zone's play request starts over.
    g_MainFrm.SetBtPlayHoldOff(6);
    g_MainFrm.SetBtStreamSeen(FALSE);
  }
  if (state == 5) KillTimer(hwnd, TIMER_BT_AUTOCONNECT);
  // Without a phone there is no call, whether or not the module says so.
  if (state <= 4) EndLostCall();
  PostToConductor(WM_BT_STATE, state);
  m_bChanged = TRUE;
}
