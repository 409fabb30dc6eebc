/*
 * Runs a live status dialog as a chain of timers, with driver messages arriving beside it. The
 * boot timer refreshes the type, queue and service lines until the status word shows the chip is
 * up; the service timer then waits for a selected service before turning on monitoring and mute.
 * After that a state poll and a one-second signal poll run side by side. OnDmbMsg handles the
 * driver's messages, which feed per-type counters and a log of received blocks. OnDestroy stops
 * the timers and undoes monitoring and mute.
 */
#include "TpegMon.h"

#include "DmbRes.h"
#include "RegViewDlg.h"
#include "dmb_globals.h"
#include "kvo_messages.h"

const LPCWSTR TPEG_TYPE_NAMES[kTpegTypes] = {TEXT("CTT L3"), TEXT("CTT Sum"), TEXT("CTT Pattern"),
                                             TEXT("SDI"),    TEXT("RTM"),     TEXT("POI"),
                                             TEXT("NWS"),    TEXT("OIL_M"),   TEXT("OIL_O")};

namespace {

struct TypeLines {
  int type_line, index_line;
};
// Rows follow the order of TPEG_TYPE_NAMES, so one type number indexes both tables. The ids are
// not evenly spaced (2124 is followed by 2129), so they cannot be calculated from the type.
constexpr TypeLines kTypeLines[kTpegTypes] = {{2111, 2112}, {2113, 2114}, {2115, 2116}, {2117, 2118}, {2119, 2120},
                                              {2121, 2122}, {2123, 2124}, {2129, 2130}, {2163, 2164}};
// A data log longer than this starts over.
constexpr DWORD kMaxRxLines = 100;

}  // namespace

BEGIN_MESSAGE_MAP(CTpeg_Mon, CDialog)
ON_REGISTERED_MESSAGE(g_uDmbDriverMsg, OnDmbMsg)
ON_WM_TIMER()
ON_WM_CLOSE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CTpeg_Mon::CTpeg_Mon(CWnd* parent) : CDialog(IDD_TPEG_MON, parent) {}

void CTpeg_Mon::Text(int id, LPCWSTR text) {
  if (CWnd* w = GetDlgItem(id)) w->SetWindowText(text);
}

// Timers 1, 2 and 3 share one slot.
void CTpeg_Mon::Start(UINT id, UINT ms) {
  // The signal timer runs beside the others, so starting it stops nothing.
  if (id != kRfTimer)
    for (UINT other : {kBootTimer, kServiceTimer, kStateTimer})
      if (other != id) KillTimer(other);
  SetTimer(id, ms);
}

BOOL CTpeg_Mon::OnInitDialog() {
  CDialog::OnInitDialog();
  // The message map reads this variable at dispatch, so driver messages reach OnDmbMsg only once
  // the id is stored here.
  g_uDmbDriverMsg = g_Sys_ictrl.driver_msg;
  Start(kBootTimer, 1);
  for (DWORD& c : typeCount) c = 0;
  return TRUE;
}

// The type must be below kTpegTypes, as it indexes both tables unchecked. Read_Tpeg_Data does not
// clear the buffer, so the zeros in v are what a failed read shows.
void CTpeg_Mon::Show_Type(int type) {
  DWORD v[3] = {0, 0, 0};
  g_Dmb_ictrl.Read_Tpeg_Data(static_cast<DWORD>(type), reinterpret_cast<BYTE*>(v), sizeof(v));
  CString line;
  line.Format(TEXT("%s : %d / %d, VerID = 0x%x"), TPEG_TYPE_NAMES[type], v[0], v[1], v[2]);
  Text(kTypeLines[type].type_line, line);
}

void CTpeg_Mon::Show_Queue() {
  DWORD get = 0, put = 0, len = 0;
  g_Dmb_ictrl.Read_Queue_Info(&get, &put, &len);
  CString line;
  line.Format(TEXT("Get : %d, Put : %d, Len : %d"), get, put, len);
  Text(IDC_TPEG_QUEUE, line);
}

void CTpeg_Mon::Show_Services() {
  HWND list = ::GetDlgItem(m_hWnd, IDC_TPEG_SERVICES);
  ::SendMessage(list, LB_RESETCONTENT, 0, 0);
  DWORD current = 0, count = 0;
  g_Dmb_ictrl.Get_Tpeg_Info(&current, &count);
  for (DWORD i = 0; i < count && i < 0xFFFF; i++) {
    // OnCmdMsg sends the row number back as the service index, so a name that cannot be read still
    // gets an empty row and later rows stay aligned.
    WCHAR name[64] = {};
    g_Dmb_ictrl.Get_Tpeg_Name(i, name, 64);
    ::SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  }
  ::SendMessage(list, LB_SETCURSEL, current, 0);
}

DWORD CTpeg_Mon::Show_State() {
  DWORD status[2] = {0, 0};
  g_Dmb_ictrl.Get_Status(status, sizeof(status));
  DWORD f = status[0], b = status[1];
  // The line is rewritten only when one of the two words changed, but the flag is returned either
  // way because OnTimer steers by it.
  if (f == shownFlag && b == shownBoot) return f;
  shownFlag = f;
  shownBoot = b;
  CString line;
  if (f & 0x10) {
    // The first match wins: f = 0x18090 also has bit 0x80, yet it prints "On - 0x3", since (f >>
    // 15) & 0x7 is 3.
    if (f & 0x38000) line.Format(TEXT("TPEG State : On - 0x%x, sys_flag = 0x%x"), (f >> 15) & 0x7, f);
    else if (f & 0x80) line.Format(TEXT("TPEG State : Selected Service, sys_flag = 0x%x"), f);
    else if (!(f & 0x20)) line.Format(TEXT("TPEG State : Boot OK, sys_flag = 0x%x"), f);
    else line.Format(TEXT("TPEG State : RF Tuning, sys_flag = 0x%x"), f);
  } else if (b & 0x20000) {
    line.Format(TEXT("TPEG State : Not Detected, sys_flag = 0x%x, boot_state = 0x%x"), f, b);
  } else if (b & (1u << 25)) {
    line.Format(TEXT("TPEG State : Download Done, sys_flag = 0x%x, boot_state = 0x%x"), f, b);
  } else if (!(b & (1u << 26))) {
    line.Format(TEXT("TPEG State : Boot Fail, sys_flag = 0x%x, boot_state = 0x%x"), f, b);
  } else {
    line.Format(TEXT("TPEG State : Boot Later, sys_flag = 0x%x, boot_state = 0x%x"), f, b);
  }
  Text(IDC_TPEG_STATE, line);
  stateWrites++;
  return f;
}

void CTpeg_Mon::Show_Rf() {
  DWORD rf[4] = {0, 0, 0, 0};
  g_Dmb_ictrl.GetEx_Rf_Level(1, rf, sizeof(rf));
  CString line;
  line.Format(TEXT("Tune State : 0x%x"), rf[0]);
  Text(IDC_TPEG_TUNE_STATE, line);
  // Tuning is tested first, because a missing 0x40 counts as a failure only once tuning has ended.
  if (rf[3] & 0x20) {
    Text(IDC_TPEG_RSSI, TEXT("RSSI : Tuning"));
    Text(IDC_TPEG_SNR, TEXT("SNR : Tuning"));
  } else if (!(rf[3] & 0x40)) {
    Text(IDC_TPEG_RSSI, TEXT("RSSI : Tune Fail"));
    Text(IDC_TPEG_SNR, TEXT("SNR : Tune Fail"));
  } else {
    line.Format(TEXT("RSSI : %d"), rf[1] & 0x7FFFFFFF);
    Text(IDC_TPEG_RSSI, line);
    line.Format(TEXT("SNR : %d"), rf[2]);
    Text(IDC_TPEG_SNR, line);
  }
}

void CTpeg_Mon::OnTimer(UINT id) {
  switch (id) {
    case kBootTimer:
      KillTimer(id);
      for (int t = 0; t < kTpegTypes; t++) Show_Type(t);
      Show_Queue();
      Show_Services();
      Start((Show_State() & 0x10) ? kServiceTimer : kBootTimer, 300);
      break;
    case kServiceTimer:
      KillTimer(id);
      if (Show_State() & 0x80) {
        g_Dmb_ictrl.Tpeg_Moniter_Ctrl(2, m_hWnd);
        g_Dmb_ictrl.Mute_Ctrl(1, 1);
        Start(kStateTimer, 100);
        SetTimer(kRfTimer, 1000);
      } else {
        Start(kServiceTimer, 300);
      }
      break;
    case kStateTimer:
      KillTimer(id);
      // Bit 0x20000 is the highest of the three Show_State prints, so this poll ends once the
      // printed number is 4 or more. The signal timer keeps refreshing the state line.
      if (!(Show_State() & 0x20000)) Start(kStateTimer, 300);
      break;
    case kRfTimer:
      KillTimer(id);
      Show_Rf();
      Show_State();
      SetTimer(kRfTimer, 1000);
      break;
    default:
      RETAILMSG(1, (TEXT("Err -> CTpeg_Mon : Invalid Timer ID : %d\r\n"), id));
      KillTimer(id);
      break;
  }
}

// Blocks of one type are counted together; a block of another type writes
// the count so far as one line.
void CTpeg_Mon::Rx_Data(DWORD type, DWORD count) {
  HWND log = ::GetDlgItem(m_hWnd, IDC_TPEG_LOG);
  if (rxLines > kMaxRxLines) {
    ::SendMessage(log, LB_RESETCONTENT, 0, 0);
    rxLines = 0;
  }
  if (rxType != -1) {
    if (static_cast<int>(type) == rxType) {
      rxCount += count;
      Show_Type(static_cast<int>(type));
      Show_Queue();
      return;
    }
    // Blocks of 2 and 3 for CTT L3 followed by 1 for CTT Sum log "CTT L3, Count : 5" here; the 1
    // stays unlogged until the type changes again.
    g_Sys_ictrl.Printf_ListBox(log, TEXT("Rx Data : %s, Count : %d"), TPEG_TYPE_NAMES[rxType], rxCount);
    rxLines++;
  }
  rxType = static_cast<int>(type);
  rxCount = count;
  Show_Type(rxType);
  Show_Queue();
}

LRESULT CTpeg_Mon::OnDmbMsg(WPARAM wParam, LPARAM lParam) {
  DWORD value = static_cast<DWORD>(lParam);
  // The high half is the type and the low half its payload: 0x00030005 is type 3 (SDI) with value
  // 5. The packet rate uses the whole word instead.
  DWORD type = value >> 16;
  switch (static_cast<DWORD>(wParam)) {
    case kMsgDataReady: {
      if (type >= kTpegTypes) break;
      WCHAR path[TPEG_PATH_CHARS + 1] = {};
      if (g_Navi_Ctrl.Get_Tpeg_File_Path(value, path)) {
        CString line;
        line.Format(TEXT("Tpeg Data : %s"), path);
        Text(IDC_TPEG_DATA, line);
      }
      typeCount[type]++;
      CString line;
      line.Format(TEXT("Idx : %d, Cnt : %d"), value & 0xFF, typeCount[type]);
      Text(kTypeLines[type].index_line, line);
      break;
    }
    case kMsgRxData:
      // A type past the table names nothing and has no line.
      if (type < kTpegTypes) Rx_Data(type, value & 0xFFFF);
      break;
    case kMsgPktRate: {
      CString line;
      line.Format(TEXT("Tpeg Rate : %d"), value);
      Text(IDC_TPEG_RATE, line);
      break;
    }
    default:
      break;
  }
  return 0;
}

BOOL CTpeg_Mon::OnCmdMsg(UINT id, int code) {
  if (id == IDC_TPEG_SERVICES) {
    if (code == LBN_SELCHANGE) {
      g_Sys_ictrl.Request_Key_Beep();
      LRESULT row = ::SendMessage(::GetDlgItem(m_hWnd, IDC_TPEG_SERVICES), LB_GETCURSEL, 0, 0);
      // LB_GETCURSEL gives -1 when nothing is selected, and choosing the same row again sends
      // nothing to the driver.
      if (row >= 0 && row != tpegService) {
        tpegService = static_cast<int>(row);
        g_Dmb_ictrl.Tpeg_Select_Service(static_cast<DWORD>(row), nullptr);
      }
    }
    return TRUE;
  }
  if (id == IDC_TPEG_REGVIEW && code == BN_CLICKED) {
    g_Sys_ictrl.Request_Key_Beep();
    view = new CRegViewDlg(this);
    view->DoModal();
    delete view;
    view = nullptr;
    return TRUE;
  }
  return CDialog::OnCmdMsg(id, code);
}

void CTpeg_Mon::OnOK() {
  g_Sys_ictrl.Request_Key_Beep();
  PostMessage(WM_CLOSE);
}

void CTpeg_Mon::OnClose() {
  // The view's modal loop runs inside OnCmdMsg of this object, so the view has to end first. It is
  // asked to close, and this window's WM_CLOSE is queued again until view is null.
  if (view) {
    view->PostMessage(WM_CLOSE);
    PostMessage(WM_CLOSE);
    return;
  }
  CDialog::OnClose();
}

void CTpeg_Mon::OnDestroy() {
  CDialog::OnDestroy();
  for (UINT id : {kBootTimer, kServiceTimer, kStateTimer, kRfTimer}) KillTimer(id);
  g_Dmb_ictrl.Tpeg_Moniter_Ctrl(0, nullptr);
  g_Dmb_ictrl.Mute_Ctrl(1, 0);
}

LRESULT CTpeg_Mon::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_GO_HOME || message == WM_VOLUME_CHANGE) {
    if (CWnd* parent = GetParent()) parent->PostMessage(message, wParam, lParam);
    return 0;
  }
  return CDialog::WindowProc(message, wParam, lParam);
}
