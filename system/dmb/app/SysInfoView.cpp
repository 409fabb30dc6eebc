/*
 * Reads the record chosen by sel from the driver and prints it line by line in the list box.
 * Choose sets sel from a button; OnRead fetches the record and has a helper turn it into lines.
 * Record 8, one ensemble, takes its own path through Read_Ensemble_Lines, which checks the index
 * against esbCount. That count is shared: reading record 6 or 7 sets it, and otherwise the driver
 * is asked for it.
 */
#include "SysInfoView.h"

#include <sipapi.h>

#include <memory>
#include <new>

#include "DbLines.h"
#include "DmbRes.h"
#include "dmb_globals.h"

namespace {

// The selection buttons by `sel` 3..8.
constexpr int kSelButton[6] = {IDC_DB_SYS, IDC_DB_CTRL, IDC_DB_DMA, IDC_DB_DMB, IDC_DB_DIRDMB, IDC_DB_ESB};
// A list has no more services than a 16-bit count holds.
constexpr DWORD kMaxServices = 0xFFFF;

}  // namespace

BEGIN_MESSAGE_MAP(CSysINfo_View, CDialog)
ON_BN_CLICKED(IDC_DB_READ, OnRead)
END_MESSAGE_MAP()

CSysINfo_View::CSysINfo_View(CWnd* parent) : CDialog(IDD_SYSINFO_VIEW, parent) {}

void CSysINfo_View::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, IDC_DB_ESB_INDEX, esbIndex);
}

BOOL CSysINfo_View::OnInitDialog() {
  CDialog::OnInitDialog();
  Check_Box_Ctrl(sel);
  DWORD status[2] = {0, 0};
  g_Dmb_ictrl.Get_Status(status, sizeof(status));
  // A status of 0x400000 disables the DMA button; 0x500000, with both bits, leaves it enabled.
  if ((status[0] & 0x400000) && !(status[0] & 0x100000)) {
    if (CWnd* w = GetDlgItem(IDC_DB_DMA)) w->EnableWindow(FALSE);
  }
  return TRUE;
}

void CSysINfo_View::Check_Box_Ctrl(int n) {
  if (n < 3 || n > 8) {
    RETAILMSG(1, (TEXT("Err -> CSysINfo_View::Check_Box_Ctrl - Invalid sel = %d\r\n"), n));
    return;
  }
  // Button i stands for record i + 3, so the last, IDC_DB_ESB, is 8, the one record that uses the
  // index field.
  for (int i = 0; i < 6; i++)
    ::SendMessage(::GetDlgItem(m_hWnd, kSelButton[i]), BM_SETCHECK, i + 3 == n ? BST_CHECKED : BST_UNCHECKED, 0);
  if (CWnd* w = GetDlgItem(IDC_DB_ESB_INDEX)) w->EnableWindow(n == 8);
}

void CSysINfo_View::Choose(int n) {
  g_Sys_ictrl.Request_Key_Beep();
  sel = n;
  Check_Box_Ctrl(sel);
}

void CSysINfo_View::OnRead() {
  g_Sys_ictrl.Request_Key_Beep();
  HWND list = ::GetDlgItem(m_hWnd, IDC_DB_LIST);
  ::SendMessage(list, LB_RESETCONTENT, 0, 0);
  DbLines lines;
  switch (sel) {
    case 3: {
      DMB_SYS_INFO r = {};
      g_Dmb_ictrl.Read_Context(3, reinterpret_cast<BYTE*>(&r), sizeof(r));
      Sys_Info_Lines(r, &lines);
      break;
    }
    case 4: {
      auto r = std::make_unique<DMB_CTRL_INFO>();
      g_Dmb_ictrl.Read_Context(4, reinterpret_cast<BYTE*>(r.get()), sizeof(*r));
      Ctrl_Info_Lines(*r, &lines);
      break;
    }
    case 5: {
      DWORD words[6] = {};
      g_Dmb_ictrl.Read_Context(5, reinterpret_cast<BYTE*>(words), sizeof(words));
      Dma_Lines(words, &lines);
      break;
    }
    case 6:
    case 7: {
      DMB_INFO r = {};
      g_Dmb_ictrl.Read_Context(static_cast<DWORD>(sel), reinterpret_cast<BYTE*>(&r), sizeof(r));
      Db_Header_Lines(r, &lines);
      // From now on the index is checked against the list just read, 6 or 7.
      esbCount = r.no_esb;
      break;
    }
    case 8:
      // Brings the typed index into esbIndex. The called method prints its own lines, hence the
      // return.
      UpdateData(TRUE);
      Read_Ensemble_Lines();
      return;
    default:
      return;
  }
  for (const CString& l : lines) g_Sys_ictrl.Printf_ListBox(list, TEXT("%s"), static_cast<LPCWSTR>(l));
}

void CSysINfo_View::Read_Ensemble_Lines() {
  HWND list = ::GetDlgItem(m_hWnd, IDC_DB_LIST);
  if (esbCount == -1) {
    DWORD n = 0;
    g_Dmb_ictrl.Get_Ensemble_Number(&n);
    esbCount = static_cast<int>(n);
  }
  // Compared unsigned, a negative index fails too: -1 becomes 0xFFFFFFFF. With a count of 0 no
  // index passes.
  if (static_cast<DWORD>(esbIndex) >= static_cast<DWORD>(esbCount)) {
    g_Sys_ictrl.Printf_ListBox(list, TEXT("Invalid Ensemble Index - no_esb = %d, sel_idx = %d"), esbCount, esbIndex);
    return;
  }
  DWORD count = 0;
  g_Dmb_ictrl.GetEx_Service_Number(static_cast<DWORD>(esbIndex), &count);
  if (count > kMaxServices) count = kMaxServices;
  // Null is right for no services; with a count above 0 it means memory ran out, and the list
  // stays empty.
  std::unique_ptr<SERVICE_INFO[]> services(count ? new (std::nothrow) SERVICE_INFO[count] : nullptr);
  if (count && !services) return;
  ENSEMBLE_INFO e = {};
  g_Dmb_ictrl.Read_Ensemble(static_cast<DWORD>(esbIndex), &e, services.get(), count);
  DbLines lines;
  Ensemble_Lines(e, services.get(), count, &lines);
  // Passed through %s so that a percent sign in a name is not taken as a format.
  for (const CString& l : lines) g_Sys_ictrl.Printf_ListBox(list, TEXT("%s"), static_cast<LPCWSTR>(l));
}

void CSysINfo_View::OnOK() {
  g_Sys_ictrl.Request_Key_Beep();
  EndDialog(IDOK);
}

LRESULT CSysINfo_View::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) {
    int id = LOWORD(wParam);
    // The six selection buttons are matched here through kSelButton instead of in the message map,
    // and their clicks go no further.
    for (int i = 0; i < 6; i++) {
      if (id == kSelButton[i] && HIWORD(wParam) == BN_CLICKED) {
        Choose(i + 3);
        return 0;
      }
    }
    // The input panel comes up when the index field gets the focus and goes when it loses it; the
    // message still goes on to CDialog.
    if (id == IDC_DB_ESB_INDEX && HIWORD(wParam) == EN_SETFOCUS) SipShowIM(SIPF_ON);
    if (id == IDC_DB_ESB_INDEX && HIWORD(wParam) == EN_KILLFOCUS) SipShowIM(SIPF_OFF);
  }
  return CDialog::WindowProc(message, wParam, lParam);
}
