// bootflash and nkflash: shown, then 200 ms later either running by
// themselves or blocked (CANCEL enabled, the text says what is missing).
#pragma once

#include "FlashDlg.h"
#include "update_plan.h"
#include "version_line.h"

class CUnattendedFlashDlg : public CFlashDlg {
 public:
  explicit CUnattendedFlashDlg(CWnd* pParent = NULL);

  BOOL m_bBlocked;
  char m_szCurVersion[VERSION_LINE_MAX + 1];
  char m_szNewVersion[VERSION_LINE_MAX + 1];

 protected:
  BOOL OnInitDialog() override;
  afx_msg void OnTimer(UINT nIDEvent);
  // Fills the text and the blocked flag from the version files.
  virtual void VersionCheck() = 0;
  // Names the source files of this board.
  virtual void ChooseSources(const struct BoardFiles& files) = 0;
  virtual void RunUpdate() = 0;
  virtual LPCTSTR Caption() const = 0;

  // Reads both version lines; TRUE when every card file is there. `what`
  // names the update in the log ("OS", "Boot").
  BOOL CheckVersions(LPCTSTR const* cardFiles, int count, LPCTSTR versionFile, LPCTSTR nandFile, LPCTSTR what);
  // Closes the dialog a second after the outcome is shown.
  void CloseSoon() { SetTimer(2, 1000, NULL); }

  DECLARE_MESSAGE_MAP()
};

class CNkFlashDlg : public CUnattendedFlashDlg {
 public:
  explicit CNkFlashDlg(CWnd* pParent = NULL);

 protected:
  void VersionCheck() override;
  void ChooseSources(const struct BoardFiles& files) override;
  void RunUpdate() override;
  LPCTSTR Caption() const override { return TEXT("OS updating"); }
};

class CBootFlashDlg : public CUnattendedFlashDlg {
 public:
  explicit CBootFlashDlg(CWnd* pParent = NULL);

 protected:
  void VersionCheck() override;
  void ChooseSources(const struct BoardFiles& files) override;
  void RunUpdate() override;
  LPCTSTR Caption() const override { return TEXT("Bootloader updating"); }
  BOOL LogoEnabled() const;
};

// The logo's boot-time switch, written by the upgrader.
#define LOGOFLASH_KEY SYSTEM_KEY
