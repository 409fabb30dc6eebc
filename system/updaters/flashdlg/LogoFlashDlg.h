// logoflash: the user picks a bitmap in the card's root; it becomes the raw
// logo \SDMMC Card\Logo.bin and is written as the boot logo.
#pragma once

#include <vector>

#include "FlashDlg.h"

#define CARD_ROOT TEXT("\\SDMMC Card\\")
#define LOGO_BIN_PATH TEXT("\\SDMMC Card\\Logo.bin")

class CLogoFlashDlg : public CFlashDlg {
 public:
  explicit CLogoFlashDlg(CWnd* pParent = NULL);

  CComboBox m_files;
  CStatic m_status;
  TCHAR m_szBitmap[MAX_PATH];

  // The chosen bitmap to the raw logo; FALSE (failure flag set) when it is
  // not an 800 x 480 24-bit bitmap.
  BOOL ConvertBitmap();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  afx_msg void OnSelChange();
  afx_msg void OnStart();
  afx_msg void OnPaint();
  void SetStatus(LPCTSTR text) { m_status.SetWindowText(text); }
  BOOL ConvertRows(const std::vector<BYTE>& file);

  std::vector<BYTE> m_preview;  // the chosen bitmap, for the preview
  DECLARE_MESSAGE_MAP()
};
