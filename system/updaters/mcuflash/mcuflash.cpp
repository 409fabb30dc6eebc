// mcuflash.exe: the micom's firmware from the card, unattended.
#include "McuflashDlg.h"

class CMcuflashApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    CMcuflashDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = NULL;
    return FALSE;
  }
};

CMcuflashApp theApp;
