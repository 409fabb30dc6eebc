/*
 * Fills four version lines from the registry when the dialog opens. The driver's status word
 * decides between the single-chip and two-chip value names.
 */
#include "VersionDlg.h"

#include "DmbRes.h"
#include "dmb_globals.h"

CVersionDlg::CVersionDlg(CWnd* parent) : CDialog(IDD_VERSION, parent) {}

BOOL CVersionDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  DWORD status[2] = {0, 0};
  g_Dmb_ictrl.Get_Status(status, sizeof(status));
  // A failed status read leaves zeros and so picks the two-chip names.
  bool single_chip = (status[0] & 0x400000) != 0;
  struct Line {
    int id;
    LPCWSTR value;  // null: an empty line
  } lines[] = {
      {IDC_VER_APP, TEXT("VER_APP")},
      {IDC_VER_DRV, TEXT("VER_DRV")},
      {IDC_VER_SDK, single_chip ? TEXT("VER_NX3K") : TEXT("VER_NX2G_DMB")},
      {IDC_VER_TPEG, single_chip ? nullptr : TEXT("VER_NX2G_TPEG")},
  };
  for (const Line& l : lines) {
    CString text;
    // With a null value the read is skipped and the empty text clears the control.
    if (l.value) g_Sys_ictrl.Reg_Read_Key_Value(TEXT("SOFTWARE\\KVO\\DMB"), l.value, text);
    if (CWnd* w = GetDlgItem(l.id)) w->SetWindowText(text);
  }
  return TRUE;
}

void CVersionDlg::OnOK() {
  g_Sys_ictrl.Request_Key_Beep();
  EndDialog(IDOK);
}
