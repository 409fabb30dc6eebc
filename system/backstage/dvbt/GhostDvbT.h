// The DVB-T module's window KVO_Ghost_DvbT (editions whose TV is DVB-T):
// the link on COM6, the keep-alive and its restarts, the service lists and
// service changes, and the status record DVBT_STATUS for the front end.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>

#include "DvbtFrame.h"
#include "ModuleLink.h"
#include "kvo_records.h"
#include "twnd.h"

class CGhostDvbT : public TWnd {
 public:
  // Keep-alive ticks an awaited answer may take before it is asked again,
  // and how often it is asked again before the unit gives up.
  static constexpr DWORD kAskTicks = 3;
  static constexpr DWORD kAskRepeats = 3;

  CGhostDvbT();
  ~CGhostDvbT() override;

  void StartLink();
  void StopLink();
  // Queues one command with its data.
  void SendCommand(WORD code, const BYTE* data = NULL, BYTE length = 0);

  DVBT_STATUS Status() const;
  BYTE Phase() const { return m_byPhase.load(); }
  BOOL IsPortOpen() const { return m_Link.IsOpen(); }
  // DVBTVersion.dat: rewritten (cut-safe) only when `text` differs from it.
  static void CheckVersionFile(const char* text);

 protected:
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnBytes(const BYTE* data, DWORD length);
  void OnReply(const DVBT_REPLY& r);
  void OnKeepAlive();
  void Restart();
  void OnCopyData(const COPYDATASTRUCT* cds);
  void ChangeService(DWORD value);
  void FindIndexFromCurrentLcn();
  void SendStatus(DWORD code);
  BOOL FrontEndActive() const;

  // A request whose answer is awaited (the list load's steps, the current
  // LCN): asked again when none came for kAskTicks keep-alive ticks.
  struct Ask {
    WORD code = 0;
    BOOL awaited = FALSE;
    BYTE group = 0;  // of a list request
    DWORD ticks = 0;
    DWORD repeats = 0;
  };
  // The list load runs one request at a time: the module's pages do not
  // say their group, so they belong to the one request awaiting them.
  void AskCounts();
  void RequestList(BYTE group);
  void OnListPage(const DVBT_REPLY& r);
  void LoadEnded();
  void AskLcn();
  void BeginAskLocked(Ask* ask, BYTE group);
  void SendAsk(const Ask* ask, BYTE group);
  void Await(Ask* ask, BYTE group);
  void WatchAsks();
  BOOL LoadRunningLocked() const { return m_Counts.awaited || m_Pages.awaited; }
  void DeferLoadLocked(BYTE from);

  CModuleLink m_Link;
  CDvbtReceiveBuffer m_Receive;  // reader thread only
  mutable std::mutex m_Lock;     // the record and the fields below
  DVBT_STATUS m_Status = {};
  BYTE m_bySeq = 0;
  BOOL m_bChanged = FALSE;
  std::atomic<BYTE> m_byPhase{0};
  DWORD m_dwCountdown = 3;
  BOOL m_bReplySeen = FALSE;
  DWORD m_dwMisses = 16;
  Ask m_Counts;  // 0x0108
  Ask m_Pages;   // 0x0102, the group being filled
  Ask m_Lcn;     // 0x0208
  WORD m_wNextPage = 1;
  // A load asked for while one ran, started when it ends: kReloadCounts,
  // a group, or kNoReload.
  static constexpr BYTE kNoReload = 0xFF;
  static constexpr BYTE kReloadCounts = 0xFE;
  BYTE m_byReload = kNoReload;
  DWORD m_dwPendingChange = 0;
  DWORD m_dwActive = 0;
  WORD m_wLastUi = 0xFFFF;
  WORD m_wLast0701 = 0xFFFF;
};

extern CGhostDvbT g_GhostDvbT;
