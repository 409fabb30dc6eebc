// DMB.exe: one instance; finds the shell's windows, reads the video key
// colour, records its version, then runs the main dialog until it closes.
#include <afxwin.h>

#include "App_newDlg.h"
#include "dmb_globals.h"

class CApp_newApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    if (g_Sys_ictrl.Check_Single_Instance(TEXT("KVO_DMB"))) return FALSE;
    g_Sys_ictrl.conductor_wnd = ::FindWindow(nullptr, TEXT("KVO_Conductor"));
    g_Sys_ictrl.backstage_wnd = ::FindWindow(nullptr, TEXT("KVO_Backstage"));
    g_Sys_ictrl.Read_Key_Color();
    g_Sys_ictrl.Write_App_Version();
    CApp_newDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
  }
};

CApp_newApp theApp;
