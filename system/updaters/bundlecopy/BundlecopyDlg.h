// bundlecopy: replaces the application files in \NAND Flash\APP\ with the
// edition's files from the card, unattended, 200 ms after it is shown.
//
// The card's files are first copied beside the installation (APP\~update\,
// a leftover of a cut run is cleared), each copy read back against the
// card's and each program and library checked as the loader will; only when
// every one arrived whole is each installed file replaced by the cut-safe
// save, then the files of the old set that the new one lacks are deleted,
// and the version is written last. A card pulled, unreadable or carrying a
// damaged program leaves the old set in place.
#pragma once

#include "BundleRes.h"
#include "app_groups.h"
#include "update_dialog.h"
#include "version_line.h"

#include <vector>

#define APP_DIR TEXT("\\NAND Flash\\APP\\")
#define APP_STAGING_DIR TEXT("\\NAND Flash\\APP\\~update\\")
#define APP_CARD_DIR TEXT("\\SDMMC Card\\Update\\APP\\")
#define APP_BUSY_LINE 134
#define NAND_DIR_APP_VERSION TEXT("\\NAND Flash\\AppVersion.dat")
#define CARD_APP_VERSION TEXT("\\SDMMC Card\\update\\AppVer.bin")

class CBundlecopyDlg : public CUpdateDlg {
 public:
  explicit CBundlecopyDlg(CWnd* pParent = NULL);

  BOOL m_bBlocked;
  DWORD m_editionIndex;
  DWORD m_editionCode;
  char m_szCurVersion[VERSION_LINE_MAX + 1];
  char m_szNewVersion[VERSION_LINE_MAX + 1];

  CProgressCtrl m_progress;
  CButton m_start;
  CButton m_cancel;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  afx_msg void OnCancelButton() { Close(); }
  afx_msg void OnTimer(UINT nIDEvent);

  void VersionCheck();
  BOOL CheckAppFiles();
  BOOL RunUpdate();
  BOOL StageAppFiles();
  BOOL InstallStagedFiles();
  BOOL DeleteOldFiles();
  // Until the file system has written everything (line 134 quiet), 60 s
  // at the most.
  virtual void WaitFatFlush();
  void ClearStaging();

  // One file from the card into the staging folder (a test stands a pulled
  // card in here).
  virtual BOOL CopyToStaging(LPCTSTR source, LPCTSTR staged);
  // The NAND-busy line: high while the file system writes.
  virtual BOOL NandBusy();

  BOOL InNewSet(LPCTSTR name) const;

  std::vector<CString> m_installed;  // names whose new copy is in place
  APP_GROUP_STEP m_steps[APP_GROUP_STEPS_MAX];
  int m_stepCount;

  DECLARE_MESSAGE_MAP()
};
