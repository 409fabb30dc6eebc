// The upgrader: one update of the whole unit from the card. It plans by
// version and edition, closes the system's programs, starts the child
// updaters one at a time (each shows a ZPW_UPDATE window while it works),
// checks the versions again and restarts the unit.
#pragma once

#include "UpgraderRes.h"
#include "update_dialog.h"
#include "update_plan.h"

#define UPGRADE_TIMER 1
#define UPGRADE_LAUNCH_GRACE 5  // ticks after a start before the window counts
#define UPGRADE_LAUNCH_TRIES 3  // ticks a child that cannot be started is tried

// The hidden codes and the service key: settings, with the delivered values.
#define UPGRADER_KEY TEXT("SOFTWARE\\KVO\\UPGRADER")

class CUpgraderDlg : public CUpdateDlg {
 public:
  explicit CUpgraderDlg(CWnd* pParent = NULL);

  BYTE m_needed;
  BYTE m_pending;
  BYTE m_restartUpdates;
  BYTE m_recheckRetries;
  int m_launchWait;
  BOOL m_restartPending;
  int m_keyCode;
  int m_serviceKeyCount;
  DWORD m_editionIndex;
  DWORD m_editionCode;
  BOOL m_dvbtModule;
  int m_launchFailures[8];  // by bit number
  BOOL m_programsClosed;    // the unit's programs were asked to end

  // The settings behind the gestures.
  int m_formatCode;
  int m_killCode;
  UINT m_serviceKey;
  int m_servicePresses;

  CString StartLabel() const;
  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  BOOL OnInitDialog() override;
  afx_msg void OnStart();
  afx_msg void OnCancelButton();
  afx_msg void OnFormat();
  afx_msg void OnKillAll();
  afx_msg void OnTimer(UINT nIDEvent);

  void Tick();
  void Conclude();
  void EditionStep();
  void CloseRunningPrograms();
  void DeactivateDmbDriver();
  void RestartSystem();
  void DeleteFolderFiles(LPCTSTR folder);
  // Starts a child by its card path; a test stands its own in.
  virtual BOOL StartChild(LPCTSTR path);
  // The pauses between closing programs and around the restart.
  virtual void Pause(DWORD ms) { Sleep(ms); }

  void AppendText(LPCTSTR text);
  void SetStart(LPCTSTR label, BOOL enable);
  void ShowButton(int id, BOOL show);
  void Close() override;
  PLAN_EDITION Edition() const { return {m_editionIndex, m_editionCode, m_dvbtModule}; }

  DECLARE_MESSAGE_MAP()
};
