// What bootflash, nkflash and logoflash share: dialog 102 with its progress
// bar, text box and two buttons, titled ZPW_UPDATE (the upgrader waits
// while such a window exists), over the whole screen; the image writer,
// whose messages and progress it shows.
#pragma once

#include <afxcmn.h>
#include <afxwin.h>

#include "FlashRes.h"
#include "image_writer.h"

// The unit's folders.
#define CARD_UPDATE_DIR TEXT("\\SDMMC Card\\update\\")
#define NAND_DIR TEXT("\\NAND Flash\\")

class CFlashDlg : public CDialog, public ImageWriterHost {
 public:
  explicit CFlashDlg(CWnd* pParent = NULL);
  ~CFlashDlg() override;

  // The folder the program runs from (its board files), with a trailing
  // backslash; the program sets it from its own path.
  TCHAR m_szFolder[MAX_PATH];

  CProgressCtrl m_progress;
  CEdit m_text;
  CButton m_start;
  CButton m_cancel;
  CImageWriter m_writer;

  // ImageWriterHost: logoflash and nkflash show a message and offer "OK";
  // bootflash only shows it.
  void ShowMessage(LPCTSTR text) override;
  void SetProgressRange(int lo, int hi) override;
  void SetProgressPos(int pos) override;

  void SetText(LPCTSTR text);
  CString Text() const;
  // Set once the dialog has closed itself or been closed.
  BOOL m_bClosed;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnCancel() override;
  void OnOK() override {}
  afx_msg void OnCancelButton();
  afx_msg void OnDestroy();
  // Ends the dialog.
  void Close();
  // The full path of a file in the program's folder.
  void FolderFile(LPCTSTR name, LPTSTR out) const;
  void OfferOk();

  BOOL m_bShowOk;  // the message routine relabels CANCEL "OK"
  DECLARE_MESSAGE_MAP()
};
