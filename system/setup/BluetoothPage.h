// CPhoneSetPage: the Bluetooth page of the SYSTEM tab (PHONESET). It shows
// the module's state from backstage's BT_STATUS records, lists the paired
// phones from the pairing file and sends the module requests to backstage's
// Bluetooth window.
#pragma once

#include <windows.h>

#include "SetupPage.h"
#include "strlist.h"
#include "tabbutton.h"

#define BT_PAIR_FILE TEXT("\\NAND Flash\\App\\appls\\PairInfoList.lst")
#define BT_ROWS 6
#define BT_PHASE_CONNECTED 7
#define BT_TIMER_PAIRING 1
#define BT_PAIRING_MS 500

class CPhoneSetPage : public CSetupPage {
 public:
  CPhoneSetPage();
  ~CPhoneSetPage() override;

  // The main window's copy of every CD_BT_STATUS record; repaints.
  void SetStatus(const BT_STATUS& status);
  void SetAutoConnect(DWORD dwFlag) { m_dwAutoConnect = dwFlag ? 1 : 0; }
  // The pairing file read afresh into the line list.
  void ReadPairFile();
  // The text of row `nRow` (0-5) as the list draws it, before shaping.
  void RowText(int nRow, WCHAR* pszOut, int cch) const;
  void StopTimer();

  CTabButton m_Buttons5[5];
  int m_nPhase;
  int m_nShownRows;
  int m_nHighlight;
  LPCWSTR m_pszState;
  LPCWSTR m_pszCheckLabel;
  WCHAR m_szProfiles[30];
  RECT m_rcIcon;
  RECT m_rcList;
  RECT m_rcCheck;
  DWORD m_dwRequest;
  // A row was chosen (touched, or the connected phone's): byte 0 of the
  // request names a phone the user meant.
  BOOL m_bChosen;
  DWORD m_dwAutoConnect;
  BT_STATUS m_Status;
  STR_LIST m_Lines;

 protected:
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnCreatePage() override;
  void OnPaintPage(HDC hdc) override;
  void OnRelease(int nIndex) override;
  void OnTouch(POINT pt) override;

 private:
  void SendRequest(DWORD dwCode);
  // Byte 0 for CONNECT and DELETE: the chosen phone while it is listed, else
  // the one listed phone; FALSE (nothing to send) otherwise.
  BOOL NamePhone();
  void UpdateState();
  void DrawIcon(HDC hdc);
  void DrawList(HDC hdc);
  void ClearLines();
  LPCWSTR Line(int n) const;
};
