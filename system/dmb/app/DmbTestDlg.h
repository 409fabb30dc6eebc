// CDmbTestDlg: the technician's menu behind the Debug button. It shows the
// service and the driver status, opens the engineering dialogs one at a
// time, runs, shows and ends dmbwatch, and can leave dmb for the file
// explorer.
#pragma once

#include <afxwin.h>

class CVersionDlg;
class CFciRegDlg;
class CRegViewDlg;
class CCx25874Dlg;
class CSysINfo_View;
class CDirDMB;
class CTpeg_Mon;

class CDmbTestDlg : public CDialog {
 public:
  explicit CDmbTestDlg(CWnd* parent = nullptr);
  ~CDmbTestDlg() override;

  // The window the driver notifies while dmb runs (the DLS panel).
  HWND driverWindow = nullptr;
  HWND m_hMain = nullptr;  // the main dialog

  static constexpr DWORD kMsgShowWindow = 0x80012130u;

  // The child dialog open now, or null.
  CDialog* Open_Child() const;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnDirectDmb();
  afx_msg void OnFci();
  afx_msg void OnVersion();
  afx_msg void OnTpegState();
  afx_msg void OnExplore();
  afx_msg void OnWatchRun();
  afx_msg void OnWatchView();
  afx_msg void OnRegisterView();
  afx_msg void OnSysInfoView();
  afx_msg void OnWatchQuit();
  afx_msg void OnDbgView();
  afx_msg void OnCxControl();
  afx_msg void OnClose();
  DECLARE_MESSAGE_MAP()

 private:
  void Show_Status();
  void Show_Watch(bool running);
  void Tell_Watch(DWORD code);
  HWND Main() const;
  template <class D>
  void Run_Child(D*& slot);

  CVersionDlg* m_pVersion = nullptr;
  CFciRegDlg* m_pFci = nullptr;
  CRegViewDlg* m_pRegView = nullptr;
  CCx25874Dlg* m_pCx = nullptr;
  CSysINfo_View* m_pSysInfo = nullptr;
  CDirDMB* m_pDirect = nullptr;
  CTpeg_Mon* m_pTpeg = nullptr;
};
