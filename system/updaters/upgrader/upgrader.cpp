// upgrader.exe: one update of the whole unit, run from the card.
#include "UpgraderDlg.h"

class CUpgraderApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    CUpgraderDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = NULL;
    return FALSE;
  }
};

CUpgraderApp theApp;
