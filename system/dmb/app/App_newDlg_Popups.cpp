// The main dialog's buttons that run a modal pop-up over it (the band scan,
// the channel-list editor, the engineering menu) and what follows each.
#include "App_newDlg.h"
#include "DlsDlg.h"
#include "DmbTestDlg.h"
#include "ListEditDlg.h"
#include "Scan.h"
#include "dmb_globals.h"
#include "msg_box.h"
#include "skinctl.h"

namespace {

constexpr UINT kSelectTimer = 6;
constexpr UINT kTuneTimer = 7;
constexpr UINT kMonitorTimer = 9;
constexpr UINT kQuietTimer = 10;
constexpr DWORD kWatchScanStart = 0x80012088u;
constexpr DWORD kWatchScanCancel = 0x80012090u;
constexpr DWORD kWatchNewDbFile = 0x8001202Cu;

}  // namespace

void CApp_newDlg::OnScan() {
  g_Sys_ictrl.Request_Key_Beep();
  if (flags & DMB_F_TUNING) return;
  CScan* scan = new CScan(this);
  Notify_Watch(kWatchScanStart, 0, false);
  Stop_Tuning();
  Set_Channel_Text(CString(TEXT("Scanning")));
  scan->window = {154, 115, 488, 281};
  flags |= DMB_F_SCAN_OPEN;
  m_pScan = scan;
  INT_PTR result = scan->DoModal();
  m_pScan = nullptr;
  BOOL refused = scan->Refused();
  delete scan;
  flags &= ~DMB_F_SCAN_OPEN;
  if (Close_Pending()) return;
  // Another program's scan runs: its end is followed as any other's, and
  // its notices stay with the window that started it.
  DWORD status[2] = {0, 0};
  if (refused && !g_Dmb_ictrl.Get_Status(status, sizeof(status)) && (status[0] & DMB_SF_SCAN))
    flags |= DMB_F_OUTSIDE_SCAN;
  if (result == IDOK) {
    if (Load_Service_List(cur_type)) {
      Start_Timer(kSelectTimer, 3);
      Notify_Watch(kWatchNewDbFile, 0, false);
    }
    Send_Status_Text();
  } else if (g_Dmb_ictrl.Check_Emergency()) {
    DRV_Emergency_Process();
  } else {
    // The service played before the scan is tuned again, even at the same
    // index.
    cur_index = -1;
    Start_Timer(kSelectTimer, 3);
    POSITION p = sel_index >= 0 ? service_names.FindIndex(sel_index) : nullptr;
    Set_Channel_Text(p ? service_names.GetAt(p) : CString(TEXT("None")));
    Notify_Watch(kWatchScanCancel, 0, false);
  }
  if (refused) {
    CString first(TEXT("DMB Scan Can not Start.")), second(TEXT("Another Scan Running !!"));
    bool other = (flags & DMB_F_OUTSIDE_SCAN) != 0;
    ImgMessageBox(m_hWnd, &first, other ? &second : nullptr,
                  MSGBOX_OK | MSGBOX_AUTO_CLOSE | (other ? DWORD{MSGBOX_TWO_LINES} : DWORD{0}));
    if (other) return;
  }
  // The scan took the driver's notifications.
  if (m_pDls) g_Dmb_ictrl.Set_Hwnd(m_pDls->m_hWnd);
}

void CApp_newDlg::OnEdit() {
  g_Sys_ictrl.Request_Key_Beep();
  CListEditDlg* editor = new CListEditDlg(file_names, this);
  editor->x = editor->y = 0;
  editor->Set_List_Page(CListEditDlg::kLeft, list_index >= 0 ? static_cast<DWORD>(list_index) : 0);
  editor->Set_In_Use(list_text, channel_text);
  m_pEditor = editor;
  editor->DoModal();
  m_pEditor = nullptr;
  DWORD result = editor->flags;
  if (Close_Pending()) {
    delete editor;
    return;
  }
  // The list button and its index follow the list the driver has in use,
  // whatever the editor asked for and was refused.
  WCHAR in_use[MAX_PATH] = {};
  g_Dmb_ictrl.Get_DB_Name(in_use, MAX_PATH);
  CString name(in_use);
  int left = -1, index = 0;
  for (POSITION p = file_names.GetHeadPosition(); p; index++)
    if (file_names.GetNext(p) == name) left = index;
  if (result & EDIT_F_NEW_IN_USE) {
    Stop_Tuning();
    Load_Service_List(cur_type);
  } else if (result & (EDIT_F_OPENED | EDIT_F_SAVED_IN_USE)) {
    Stop_Tuning();
    if (Load_Service_List(cur_type)) Start_Timer(kSelectTimer, 3);
    Notify_Watch(kWatchNewDbFile, 0, false);
  }
  if (result & (EDIT_F_NEW_IN_USE | EDIT_F_OPENED | EDIT_F_SAVED_IN_USE | EDIT_F_ERASED)) {
    list_index = left;
    list_text = name;
    m_btnList.Set_Button_Text(&name);
    Debug_Button_Ctrl(name);
  }
  delete editor;
  // A choice of prev/next that was to be selected while the editor ran.
  if (sel_index != cur_index && service_count) Start_Timer(kSelectTimer, 3);
  if (!(flags & DMB_F_NO_SIGNAL)) Start_Timer(kQuietTimer, 5000);
}

void CApp_newDlg::OnDebug() {
  g_Sys_ictrl.Request_Key_Beep();
  CDmbTestDlg* menu = new CDmbTestDlg(this);
  Stop_Timer(kMonitorTimer);
  Stop_Timer(kQuietTimer);
  menu->driverWindow = m_pDls ? m_pDls->m_hWnd : nullptr;
  m_pMenu = menu;
  menu->DoModal();
  m_pMenu = nullptr;
  delete menu;
  if (Close_Pending()) return;
  if (m_pDls) g_Dmb_ictrl.Set_Hwnd(m_pDls->m_hWnd);
  if (flags & DMB_F_NO_SIGNAL) {
    Start_Timer(kTuneTimer, 50);
  } else {
    Start_Timer(kMonitorTimer, 1200);
    Start_Timer(kQuietTimer, 5000);
  }
}
