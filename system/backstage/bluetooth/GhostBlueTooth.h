// The Bluetooth module's window KVO_Ghost_BT: the link on COM5 (25-byte
// frames, reader and writer threads, start-up and keep-alive with recovery),
// the status record BT_STATUS, the other programs' requests and the
// auto-connect, disconnect and audio-streaming control.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>

#include "BtFrame.h"
#include "ModuleLink.h"
#include "PhoneFiles.h"
#include "kvo_records.h"
#include "twnd.h"

// The PIN the unit answers every pairing with: four decimal digits, a
// setting of the build.
#ifndef BT_PIN_DIGITS
#define BT_PIN_DIGITS "0000"
#endif

class CGhostBlueTooth : public TWnd {
 public:
  // Keep-alive periods without a frame before the module is reset.
  static constexpr DWORD kKeepAliveMisses = 3;
  // Writes of the local name that the module may answer with another name.
  static constexpr DWORD kLocalNameRetries = 5;
  // Times a paired count the unit cannot hold, or a reading of the paired
  // entries that lost an answer, is asked again.
  static constexpr DWORD kPairCountAsks = 3;
  // Times the power-off or ACC-off disconnect is sent again while the
  // module's link state does not come.
  static constexpr DWORD kDisconnectAsks = 3;

  CGhostBlueTooth();
  ~CGhostBlueTooth() override;

  // --- The link -------------------------------------------------------------
  void StartLink();
  void StopLink();
  BOOL OpenPort();
  void ClosePort();
  // Queues one command; FALSE when the payload does not fit one frame.
  BOOL SendCommand(BYTE code, const BYTE* payload = NULL, DWORD length = 0);

  // --- Operations of the main window ------------------------------------------
  void StartAutoConnect();
  void StartDisconnect();
  void ClearPairings();
  void RequestAvFunc(DWORD code, DWORD released);
  void SetAutoConnectSetting(BYTE value) { m_byAutoConnect = value; }
  BYTE AutoConnectSetting() const { return m_byAutoConnect; }

  // A copy of the status record, taken under its lock.
  BT_STATUS Status() const;
  BYTE LinkState() const;
  BYTE StreamState() const;
  BYTE Stage() const { return m_byStage.load(); }
  // A copy of list `which` (BT_LIST_...).
  LINE_LIST List(int which) const;
  LINE_LIST PairInfo() const;
  BOOL IsPortOpen() const { return m_Link.IsOpen(); }

 protected:
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnBytes(const BYTE* data, DWORD length);
  void Dispatch(const BYTE frame[BT_FRAME_SIZE]);
  void OnLinkTimer();
  void Recover();
  void Disconnect();
  void StopAutoConnect();
  void OnButtonAvFunc();
  void SetAudioSetting(char letter);
  void SendStatus(DWORD code);
  // A transfer step's status goes to the readers from the window thread,
  // one send for every step since the last: a reader slow to take each
  // record (a page that paints for every one) would otherwise hold the
  // reader thread, the port's queue would fill at the module's pace and
  // bytes of the phonebook would be lost.
  void QueueStatus();
  void OnCopyData(const COPYDATASTRUCT* cds);
  void OnResponse(BYTE command, BYTE result);
  void OnLinkStateEvent(const BYTE* p, BYTE len);
  void AskPairedCount();
  void OnPairCountTimer();
  BOOL EndLostCall();
  void LoseModule();
  // The phone the link had (state 5 or 6) is gone: the link takes state 0,
  // without profiles, streaming or name. FALSE when there was none.
  BOOL ForgetPhone();
  void OnRingTimer();
  void OnAutoConnectTimer();
  void OnDisconnectTimer();
  void OnDisconnectAnswerTimer();
  void OnPairListTimer();
  void Dial();
  void HangUp();
  void ConnectProfile(BYTE profile);
  int SelectSlot(BYTE entry) const;
  void PostToConductor(UINT msg, WPARAM wParam);
  void WriteLocalName();

  // Files (phonebook and call lists, pairing, version).
  void ReloadPhonebooks();
  void NotifyPhonebookChanged();
  void DeletePhoneLists(int slot);
  void ForgetList(int which);
  void LookupCaller(const std::u16string& number);
  // TRUE when the step changed the status record.
  BOOL OnTransferEvent(BYTE code, const BYTE* p, BYTE len);
  void UpdatePairName(int slot, const std::u16string& name);
  UINT CodePage() const;

  // The port and its threads; frames are queued whole.
  CModuleLink m_Link;

  // Receive side (reader thread only).
  CBtReceiveBuffer m_Receive;

  // The status record and the fields the reader and window threads share.
  mutable std::mutex m_StatusLock;
  BT_STATUS m_Status = {};
  std::atomic<BYTE> m_byAwaited{0xFF};
  std::atomic<DWORD> m_dwInitAttempts{0};
  std::atomic<BYTE> m_byStage{0};
  std::atomic<BOOL> m_bFrameSeen{FALSE};
  std::atomic<DWORD> m_dwMisses{0};
  std::atomic<BYTE> m_byIntMic{0xFF};
  // Local names the module reported other than the one written; after
  // kLocalNameRetries the module's own is taken.
  std::atomic<DWORD> m_dwNameRetries{0};
  // Window thread: keep-alive periods of a transfer without a frame.
  DWORD m_dwTransferSilence = 0;
  BOOL m_bChanged = FALSE;  // reader thread: the dispatched event changed the record
  std::atomic<BOOL> m_bStatusDue{FALSE};  // a WM_BT_STATUS_DUE is on its way
  // Window thread: the phone's disconnect stopped the link's watch (timer
  // 700), which the next auto-connect start brings back.
  BOOL m_bWatchStopped = FALSE;
  // The disconnect of the power-off or ACC-off waits for the module's link
  // state (event 0x08), and how often it was sent again.
  std::atomic<BOOL> m_bDisconnectAwaited{FALSE};
  DWORD m_dwDisconnectAsks = 0;
  // The next auto-connect asks whatever the link the unit knows (a
  // disconnect never answered), until the module confirms it or reports
  // its link.
  std::atomic<BOOL> m_bAutoConnectAnyway{FALSE};
  DWORD m_dwRegion = 0;
  DWORD m_dwEditionCode = 0;
  DWORD m_dwEditionIndex = 0;

  // Requests, calls and audio.
  BYTE m_Dial[32] = {};
  DWORD m_dwDialCount = 0;
  std::atomic<BYTE> m_byAutoConnect{0};
  int m_nSelectedSlot = 0;
  BYTE m_byProfileKind = 0;
  std::atomic<BYTE> m_byCallFlags{0};
  BOOL m_bAudioSettingPending = FALSE;
  BOOL m_bTestMode = FALSE;
  DWORD m_dwAvRequest = 0;  // code | 0x10000 when the key is released
  std::atomic<BYTE> m_byPlayToggle{0};
  DWORD m_dwLastDisconnect = 0;
  std::atomic<DWORD> m_dwLastReady{0};
  std::atomic<DWORD> m_dwStreamRetries{0};
  DWORD m_dwDialWait = 0;
  std::atomic<DWORD> m_dwPairRequests{0};
  std::atomic<DWORD> m_dwPairStage{0};
  // Times the paired count was asked again since one the unit can hold.
  std::atomic<DWORD> m_dwPairCountAsks{0};

  // The lists, their record counters and the pairing lines; the reader
  // thread's transfer and the window thread's reloads take the lock.
  mutable std::mutex m_ListLock;
  LINE_LIST m_Lists[4];
  int m_nRecords[4] = {};
  LINE_LIST m_PairInfo;
  std::atomic<int> m_nListSelector{0};
  std::string m_NameBytes;  // the record being transferred
  BYTE m_byKindsSeen = 0;
};

extern CGhostBlueTooth g_GhostBlueTooth;
