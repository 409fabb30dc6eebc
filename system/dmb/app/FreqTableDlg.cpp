/*
 * Turns a press on one of the block buttons into an index into DAB_LABEL_TABLE, kept in
 * `selection` for the caller to read after the dialog ends. A press only records the index, so a
 * later press replaces it. OK with nothing pressed ends as a cancel, so IDOK comes with a valid
 * index.
 */
#include "FreqTableDlg.h"

#include "DmbRes.h"
#include "dmb_globals.h"

// Rows keep the index order, not frequency order: button 2026 (07-1) sits at index 15, so sorting
// the rows would change what a stored index means.
const BandBlock DAB_LABEL_TABLE[kBandBlocks] = {
    {TEXT("12-1"), 2041, TEXT("12-1 : 205.280MHz")}, {TEXT("12-2"), 2042, TEXT("12-2 : 207.008MHz")},
    {TEXT("12-3"), 2043, TEXT("12-3 : 208.736MHz")}, {TEXT("08-1"), 2029, TEXT("8-1 : 181.280MHz")},
    {TEXT("08-2"), 2030, TEXT("8-2 : 183.008MHz")},  {TEXT("08-3"), 2031, TEXT("8-3 : 184.736MHz")},
    {TEXT("13-1"), 2044, TEXT("13-1 : 211.280MHz")}, {TEXT("13-2"), 2045, TEXT("13-2 : 213.008MHz")},
    {TEXT("13-3"), 2046, TEXT("13-3 : 214.736MHz")}, {TEXT("11-1"), 2038, TEXT("11-1 : 199.280MHz")},
    {TEXT("11-2"), 2039, TEXT("11-2 : 201.008MHz")}, {TEXT("11-3"), 2040, TEXT("11-3 : 202.736MHz")},
    {TEXT("09-1"), 2032, TEXT("9-1 : 187.280MHz")},  {TEXT("09-2"), 2033, TEXT("9-2 : 189.008MHz")},
    {TEXT("09-3"), 2034, TEXT("9-3 : 190.736MHz")},  {TEXT("07-1"), 2026, TEXT("7-1 : 175.280MHz")},
    {TEXT("07-2"), 2027, TEXT("7-2 : 177.008MHz")},  {TEXT("07-3"), 2028, TEXT("7-3 : 178.736MHz")},
    {TEXT("10-1"), 2035, TEXT("10-1 : 193.280MHz")}, {TEXT("10-2"), 2036, TEXT("10-2 : 195.008MHz")},
    {TEXT("10-3"), 2037, TEXT("10-3 : 196.736MHz")},
};

CFreqTableDlg::CFreqTableDlg(CWnd* parent) : CDialog(IDD_FREQ_TABLE, parent) {}

BOOL CFreqTableDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  selection = -1;
  return TRUE;
}

// Catches clicks by button id before the normal routing; an id outside the table, such as OK, goes
// on to CDialog.
BOOL CFreqTableDlg::OnCmdMsg(UINT id, int code) {
  if (code == BN_CLICKED) {
    for (int i = 0; i < kBandBlocks; i++) {
      if (static_cast<int>(id) == DAB_LABEL_TABLE[i].button) {
        selection = i;
        g_Sys_ictrl.Request_Key_Beep();
        return TRUE;
      }
    }
  }
  return CDialog::OnCmdMsg(id, code);
}

void CFreqTableDlg::OnOK() {
  if (selection < 0) {
    OnCancel();
    return;
  }
  g_Sys_ictrl.Request_Key_Beep();
  EndDialog(IDOK);
}

void CFreqTableDlg::OnCancel() {
  g_Sys_ictrl.Request_Key_Beep();
  EndDialog(IDCANCEL);
}
