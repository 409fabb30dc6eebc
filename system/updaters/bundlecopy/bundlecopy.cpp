// bundlecopy.exe: the application files of the card's edition, unattended.
#include "BundlecopyDlg.h"

class CBundlecopyApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    CBundlecopyDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = NULL;
    return FALSE;
  }
};

CBundlecopyApp theApp;
