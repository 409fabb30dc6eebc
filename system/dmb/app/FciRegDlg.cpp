/*
 * Shows a dialog whose OK command beeps and then ends it with IDOK.
 */
#include "FciRegDlg.h"

#include "DmbRes.h"
#include "dmb_globals.h"

CFciRegDlg::CFciRegDlg(CWnd* parent) : CDialog(IDD_FCI_REG, parent) {}

void CFciRegDlg::OnOK() {
  g_Sys_ictrl.Request_Key_Beep();
  EndDialog(IDOK);
}
