// CVersionPage: the VERSION tab. It shows the versions of the unit's parts
// and starts the update from the card: the upgrader, and in the edition with
// the vehicle-bus module first the module's updater canflash when the card
// carries another module version.
#pragma once

#include <windows.h>

#include "SetupDef.h"
#include "buttonproc.h"
#include "twnd.h"

#define VERSION_TEXT_CHARS 260
#define VERSION_SHORT_CHARS 30
#define TIMER_CANFLASH 201
#define CANFLASH_CHECK_MS 1000

class CVersionPage : public TWnd {
 public:
  CVersionPage();
  ~CVersionPage() override;

  // MAIN_SETTING bytes 0-4: major, minor, year - 2000, month, day.
  virtual void SetMicomVersion(const BYTE* pVersion);
  // The module's firmware text changed: TRUE when the copy changed.
  virtual BOOL SetBtFirmware(const WCHAR* pszFirmware);
  // The update card came or went: the UPGRADE button follows the upgrader.
  virtual void CheckUpgrade();
  // The touch went elsewhere before its release: a held UPGRADE lets go
  // without starting anything.
  void EndHold();

  CButtonProc m_Buttons;
  WCHAR m_szBoot[VERSION_TEXT_CHARS];
  WCHAR m_szOs[VERSION_TEXT_CHARS];
  WCHAR m_szApp[VERSION_TEXT_CHARS];
  WCHAR m_szBt[VERSION_SHORT_CHARS];
  WCHAR m_szCan[VERSION_SHORT_CHARS];
  BYTE m_byMicom[5];
  int m_bUpgradeFound;
  // canflash while it runs: the upgrader starts once it has ended.
  HANDLE m_hCanFlash;

 protected:
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnCreate(HWND hWnd);
  void OnPaint(HWND hWnd);
  void OnUpgrade(HWND hWnd);
  void OnCanFlashTimer(HWND hWnd);
  // Starts `pszPath` without waiting; its process handle in *phProcess when
  // asked. FALSE (after telling the user) when the file is missing.
  BOOL StartProgram(HWND hWnd, LPCWSTR pszPath, HANDLE* phProcess);
};

// The last line of a text file of versions (one trailing line feed
// removed), cut to `cch` - 1 characters; empty when the file is missing or
// empty.
void ReadVersionFile(LPCWSTR pszPath, WCHAR* pszOut, int cch);
