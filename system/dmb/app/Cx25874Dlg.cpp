/*
 * Lets a technician read and write the video encoder's registers through the driver. The driver
 * addresses them by row, so the address table links both directions: typed addresses become rows
 * for a write, and rows become addresses in the dump. Values travel as whole DWORDs although a
 * typed one is at most 0xFF. The handlers report their outcome in one message field through
 * Result.
 */
#include "Cx25874Dlg.h"

#include <sipapi.h>

#include "DmbRes.h"
#include "dmb_globals.h"

// The position in this table is the row sent to the driver, so inserting or moving an entry
// redirects writes and breaks the kRow constants. Addresses skip from 0x06 to 0x26 and from 0x28
// to 0x2E, then go up by 2: 0x6C is row 6 + (0x6C - 0x2E) / 2 = 37.
const BYTE CX25874_REG_ADDR[kCxRegCount] = {
    0x00, 0x02, 0x04, 0x06, 0x26, 0x28, 0x2E, 0x30, 0x32, 0x34, 0x36, 0x38, 0x3A, 0x3C, 0x3E, 0x40, 0x42, 0x44, 0x46,
    0x48, 0x4A, 0x4C, 0x4E, 0x50, 0x52, 0x54, 0x56, 0x58, 0x5A, 0x5C, 0x5E, 0x60, 0x62, 0x64, 0x66, 0x68, 0x6A, 0x6C,
    0x6E, 0x70, 0x72, 0x74, 0x76, 0x78, 0x7A, 0x7C, 0x7E, 0x80, 0x82, 0x84, 0x86, 0x88, 0x8A, 0x8C, 0x8E, 0x90, 0x92,
    0x94, 0x96, 0x98, 0x9A, 0x9C, 0x9E, 0xA0, 0xA2, 0xA4, 0xA6, 0xA8, 0xAA, 0xAC, 0xAE, 0xB0, 0xB2, 0xB4, 0xB6, 0xB8,
    0xBA, 0xBC, 0xBE, 0xC0, 0xC2, 0xC4, 0xC6, 0xC8, 0xCA, 0xCC, 0xCE, 0xD0, 0xD2, 0xD4, 0xD6, 0xD8,
};
static_assert(sizeof(CX25874_REG_ADDR) == 92, "the encoder's register rows");

// The length limit keeps the result within 0xFF and also refuses a 0x prefix. "6c" gives 6 * 16 +
// 12 = 0x6C. On failure *value is left as it was.
bool Parse_Hex_Field(const CString& text, DWORD* value) {
  if (text.GetLength() < 1 || text.GetLength() > 2) return false;
  CString upper = text;
  upper.MakeUpper();
  DWORD v = 0;
  for (int i = 0; i < upper.GetLength(); i++) {
    WCHAR c = upper[i];
    DWORD digit;
    if (c >= '0' && c <= '9') digit = static_cast<DWORD>(c - '0');
    else if (c >= 'A' && c <= 'F') digit = static_cast<DWORD>(c - 'A' + 10);
    else return false;
    v = v * 16 + digit;
  }
  *value = v;
  return true;
}

// An address in a gap of the table, such as 0x08, or an odd one gives -1.
int Cx_Register_Row(DWORD address) {
  for (int i = 0; i < kCxRegCount; i++)
    if (CX25874_REG_ADDR[i] == address) return i;
  return -1;
}

BEGIN_MESSAGE_MAP(CCx25874Dlg, CDialog)
ON_BN_CLICKED(IDC_CX_WRITE, OnWrite)
ON_BN_CLICKED(IDC_CX_UPDATE, OnUpdateAll)
ON_BN_CLICKED(IDC_CX_RECONFIG, OnReConfig)
ON_BN_CLICKED(IDC_CX_SOFT_RESET, OnSoftReset)
ON_BN_CLICKED(IDC_CX_TIMING_RESET, OnTimingReset)
END_MESSAGE_MAP()

CCx25874Dlg::CCx25874Dlg(CWnd* parent) : CDialog(IDD_CX25874, parent) {}

void CCx25874Dlg::Result(LPCWSTR text) {
  if (CWnd* w = GetDlgItem(IDC_CX_MESSAGE)) g_Sys_ictrl.Printf_Window(w->m_hWnd, TEXT("%s"), text);
}

void CCx25874Dlg::OnUpdateAll() {
  DWORD values[kCxRegCount] = {};
  bool ok = g_Dmb_ictrl.Read_VDac(0, reinterpret_cast<BYTE*>(values), sizeof(values)) != 0;
  CWnd* list = GetDlgItem(IDC_CX_LIST);
  if (!list) return;
  list->SendMessage(LB_RESETCONTENT);
  // The list is refilled even after a failed read. The buffer starts zeroed, so rows the driver
  // did not fill show 0x00, and only the message tells the failure.
  for (int i = 0; i < kCxRegCount; i++)
    g_Sys_ictrl.Printf_ListBox(list->m_hWnd, TEXT("RegAddr 0x%02x : 0x%02x"), CX25874_REG_ADDR[i], values[i]);
  Result(ok ? TEXT("Cx25874 All Register Read Done") : TEXT("Cx25874 All Register Read Fail"));
}

void CCx25874Dlg::OnWrite() {
  CString text;
  DWORD address = 0, value = 0;
  if (CWnd* w = GetDlgItem(IDC_CX_ADDR)) w->GetWindowText(text);
  if (!Parse_Hex_Field(text, &address)) {
    Result(TEXT("Invalid Address String"));
    return;
  }
  // Without this, a missing value control would leave the address text in place to be parsed as
  // the data.
  text.Empty();
  if (CWnd* w = GetDlgItem(IDC_CX_VALUE)) w->GetWindowText(text);
  if (!Parse_Hex_Field(text, &value)) {
    Result(TEXT("Invalid Data String"));
    return;
  }
  int row = Cx_Register_Row(address);
  if (row < 0) {
    Result(TEXT("Invalid Register Address"));
    return;
  }
  g_Sys_ictrl.Request_Key_Beep();
  // The row goes to the driver, not the typed address. Both fields and the lookup have passed by
  // now, so a refused entry writes nothing.
  bool ok = g_Dmb_ictrl.Write_VDac(static_cast<DWORD>(row), reinterpret_cast<BYTE*>(&value), 4) == 1;
  CString line;
  line.Format(ok ? TEXT("0x%x Regsiter Write Done") : TEXT("0x%x Regsiter Write Fail"), address);
  Result(line);
}

void CCx25874Dlg::OnReConfig() {
  g_Sys_ictrl.Request_Key_Beep();
  Result(g_Dmb_ictrl.VideoDac_ReConfig() ? TEXT("Cx25874 ReConfig Done") : TEXT("Cx25874 ReConfig Fail"));
}

// Bit 7 of a register starts the reset; a value that could not be read is
// never written back. The driver counts registers, not bytes.
void CCx25874Dlg::Set_Bit7(int row, LPCWSTR what) {
  g_Sys_ictrl.Request_Key_Beep();
  DWORD value = 0;
  bool ok = g_Dmb_ictrl.Read_VDac(static_cast<DWORD>(row), reinterpret_cast<BYTE*>(&value), 4) == 1;
  if (ok) {
    // The other bits go back as they were read: 0x05 is written as 0x85.
    value |= 0x80;
    ok = g_Dmb_ictrl.Write_VDac(static_cast<DWORD>(row), reinterpret_cast<BYTE*>(&value), 4) == 1;
  }
  CString line;
  line.Format(TEXT("Cx25874 %s %s"), what, ok ? TEXT("Done") : TEXT("Fail"));
  Result(line);
}

void CCx25874Dlg::OnSoftReset() { Set_Bit7(kRowSoftReset, TEXT("Soft Reset")); }
void CCx25874Dlg::OnTimingReset() { Set_Bit7(kRowTimingReset, TEXT("Timing Reset")); }

void CCx25874Dlg::OnOK() {
  g_Sys_ictrl.Request_Key_Beep();
  // Ends the dialog directly, without the data exchange that CDialog::OnOK would run first.
  EndDialog(IDOK);
}

LRESULT CCx25874Dlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The input panel follows the focus of the two hex fields.
  if (message == WM_COMMAND && (LOWORD(wParam) == IDC_CX_ADDR || LOWORD(wParam) == IDC_CX_VALUE)) {
    if (HIWORD(wParam) == EN_SETFOCUS) {
      g_Sys_ictrl.Request_Key_Beep();
      SipShowIM(SIPF_ON);
    } else if (HIWORD(wParam) == EN_KILLFOCUS) {
      // Moving between the two fields hides the panel and then shows it again, since the old field
      // loses the focus before the new one reports it.
      SipShowIM(SIPF_OFF);
    }
  }
  // The focus notices still go on to the base class, as do all other messages.
  return CDialog::WindowProc(message, wParam, lParam);
}
