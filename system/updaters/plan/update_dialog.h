// What the card's unattended updaters (bundlecopy, mcuflash) and the
// upgrader share: dialog 102 over the whole screen, on top, with its icon
// and title, a text box, a status line, and the end of the program when it
// closes.
#pragma once

#include <afxcmn.h>
#include <afxwin.h>

class CUpdateDlg : public CDialog {
 public:
  CUpdateDlg(UINT templateId, int textId, int statusId, CWnd* pParent);

  CString Text() const;
  CString Status() const;
  BOOL m_bClosed;

 protected:
  // Icon 128, topmost over the screen, titled `title`.
  void ShowAsUpdater(LPCTSTR title);
  void SetText(LPCTSTR text) { SetDlgItemText(m_textId, text); }
  void SetStatus(LPCTSTR text) { SetDlgItemText(m_statusId, text); }
  void OnOK() override {}
  void OnCancel() override { Close(); }
  virtual void Close();

 private:
  int m_textId;
  int m_statusId;
};

// The program: its dialog, modal, until it closes.
template <class Dialog>
class CUpdateApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    Dialog dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = NULL;
    return FALSE;
  }
};
