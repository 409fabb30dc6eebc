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
  void RequestList(BYTE group);
  void SendStatus(DWORD code);
  BOOL FrontEndActive() const;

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
  BYTE m_byFilling = 0;
  DWORD m_dwPendingChange = 0;
  DWORD m_dwActive = 0;
  WORD m_wLastUi = 0xFFFF;
  WORD m_wLast0701 = 0xFFFF;
};

extern CGhostDvbT g_GhostDvbT;
