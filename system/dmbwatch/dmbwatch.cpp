// dmbwatch: the DMB background service. One instance; its hidden dialog
// runs until the unit closes it.
#include <afxwin.h>

#include "DmbwatchDlg.h"

namespace {

class CDmbwatchApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    CSys_ictrl sys;
    if (sys.Check_Single_Instance(DMBWATCH_WND)) return FALSE;
    CDmbwatchDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;  // the program ends with its dialog
  }
};

CDmbwatchApp theApp;

}  // namespace
