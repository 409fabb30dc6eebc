/*
 * Keeps the DMB driver open and a service running from a hidden dialog, one short step per timer
 * message. A step either arms the next timer or arms none, which ends its chain. Timers are
 * grouped into slots that hold one id each, so a new step replaces the pending one of its slot.
 * Driver notices, keys and buttons change the state bits and the requested type and index, which
 * later steps compare with the current ones. Releasing the driver clears the boot bits, and
 * selecting or changing type waits until a new open and boot have set ST_DMB_BOOTED again.
 */
#include "DmbwatchDlg.h"

#include <shellapi.h>
#include <stdlib.h>
#include <string.h>

#include "kvo_messages.h"
#include "msg_box.h"
#include "skinctl.h"

// The message map refers to these variables by address, so their values can be filled in at run
// time by the constructor.
UINT g_DmbDriverMsg = 0;
UINT g_NaviBroadcastMsg = 0;
UINT g_SkinctlMsg = 0;

namespace {

// Ids that share a slot exclude each other: arming TID_TIME_READ cancels a pending TID_DMB_SELSVC.
// The -1 for an unknown id must be tested before it is used as an index.
int SlotOf(UINT id) {
  switch (id) {
    case TID_DRV_OPEN: return SLOT_OPEN;
    case TID_DMB_BOOT:
    case TID_DMB_SELSVC:
    case TID_TIME_READ: return SLOT_DMB;
    case TID_TPEG_BOOT:
    case TID_TPEG_SELSVC:
    case TID_TPEG_MONITOR: return SLOT_TPEG;
    case TID_SELECT: return SLOT_SELECT;
    case TID_TYPE_CHANGE: return SLOT_TYPE;
    case TID_TEST: return SLOT_TEST;
    case TID_TPEG_ROTATE: return SLOT_ROTATE;
    default: return -1;
  }
}

// Keys the dialog's own translation would take for navigation: they travel
// in the high word of wParam past it.
bool IsMovedKey(WPARAM key) { return (key >= VK_LEFT && key <= VK_DOWN) || (key >= 0xB0 && key <= 0xB3); }

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

BOOL Is_Broadcast_Time_Valid(const DMB_DATE_TIME& t) {
  static const BYTE kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (t.year < DMBWATCH_MIN_YEAR || t.year > 9999) return FALSE;
  if (t.month < 1 || t.month > 12) return FALSE;
  // February 2008 gets 29 days and February 2009 gets 28. The month check above keeps the table
  // index within 0 to 11.
  int days = kDays[t.month - 1] + (t.month == 2 && IsLeapYear(t.year) ? 1 : 0);
  if (t.day < 1 || t.day > days) return FALSE;
  // The weekday is checked for range only, not against the date.
  return t.hour < 24 && t.minute < 60 && t.second < 60 && t.weekday < 7;
}

BEGIN_MESSAGE_MAP(CDmbwatchDlg, CDialog)
ON_REGISTERED_MESSAGE(g_DmbDriverMsg, OnDmbMsg)
ON_REGISTERED_MESSAGE(g_NaviBroadcastMsg, OnNaviMsg)
ON_REGISTERED_MESSAGE(g_SkinctlMsg, OnSkinctlMsg)
ON_MESSAGE(WM_SOURCE_STATE, OnSourceState)
ON_WM_TIMER()
ON_WM_KEYDOWN()
ON_WM_KEYUP()
ON_WM_PAINT()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_COMMAND(IDC_EXPLORE_RUN, OnExploreRun)
ON_COMMAND(IDC_QUIT, OnQuit)
ON_COMMAND(IDC_HIDE, OnHide)
ON_COMMAND(IDC_DMB_KILL, OnDmbKill)
ON_COMMAND(IDC_DRV_KILL, OnDrvKill)
ON_COMMAND(IDC_BOOTVIEW, OnBootView)
ON_COMMAND(IDC_TEST_START, OnTestStart)
ON_COMMAND(IDC_TEST_STOP, OnTestStop)
END_MESSAGE_MAP()

CDmbwatchDlg::CDmbwatchDlg(CWnd* parent) : CDialog(IDD_DMBWATCH, parent) {
  // Registered before the window exists, so that no notice finds the map
  // without its numbers.
  g_DmbDriverMsg = RegisterWindowMessage(TEXT("DMBDRIVER_INTERFACE_MESSAGE"));
  g_NaviBroadcastMsg = RegisterWindowMessage(TEXT("UXD_MSG_BROADCAST"));
  g_SkinctlMsg = RegisterWindowMessage(SKINCTL_MESSAGE_NAME);
}

// The dialog owns the prompt; deleting a null pointer does nothing, so having none is fine.
CDmbwatchDlg::~CDmbwatchDlg() { delete m_pMsgBox; }

INT_PTR CDmbwatchDlg::DoModal() {
  // Close_Dialog needs to know this: a modal dialog must leave through EndDialog, a modeless one
  // through DestroyWindow.
  m_bModal = true;
  return CDialog::DoModal();
}

BOOL CDmbwatchDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(DMBWATCH_WND);
  ModifyStyleEx(0, 0x04000000);
  // A caption font small enough for the view's 72-pixel buttons.
  if (m_Font.CreateFont(14, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, TEXT("Tahoma")))
    for (int id = IDC_EXPLORE_RUN; id <= IDC_TEST_COUNT; id++)
      if (CWnd* c = GetDlgItem(id)) c->SetFont(&m_Font, FALSE);
  ::SetWindowPos(m_hWnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_HIDEWINDOW);
  m_Navi.Init_Navi_Ctrl(m_hWnd, g_DmbDriverMsg);
  m_Sys.driver_msg = g_DmbDriverMsg;
  RETAILMSG(1, (TEXT("CDmbwatchDlg::OnInitDialog - Dmbwatch Run\r\n")));
  // The first open runs from the message loop, so creating the window does not wait for the
  // driver.
  Start_Timer(TID_DRV_OPEN, 1);
  return TRUE;
}

BOOL CDmbwatchDlg::PreTranslateMessage(MSG* msg) {
  // VK_LEFT, 0x25, becomes 0x250000. Press and release are both moved, and OnKeyUp takes the key
  // back out of the high word.
  if ((msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) && IsMovedKey(msg->wParam))
    msg->wParam = msg->wParam << 16;
  return CDialog::PreTranslateMessage(msg);
}

// ---- timers ----------------------------------------------------------------

void CDmbwatchDlg::Start_Timer(UINT id, UINT ms) {
  // Makes `id` the only timer of its slot. Arming an id that is already pending just restarts its
  // time, because SetTimer replaces a timer with the same id.
  int slot = SlotOf(id);
  if (slot < 0) return;
  if (m_nTimer[slot] && m_nTimer[slot] != id) KillTimer(m_nTimer[slot]);
  m_nTimer[slot] = id;
  SetTimer(id, ms);
}

void CDmbwatchDlg::Stop_Timer(UINT id) {
  int slot = SlotOf(id);
  // Does nothing when another step holds the slot, so stopping TID_DMB_BOOT cannot cancel a
  // pending TID_TIME_READ.
  if (slot < 0 || m_nTimer[slot] != id) return;
  KillTimer(id);
  m_nTimer[slot] = 0;
}

void CDmbwatchDlg::Stop_Slot(int slot) {
  // Cancels whichever step is pending. The caller must pass a slot from 0 to SLOT_COUNT - 1, as
  // there is no range check here.
  if (m_nTimer[slot]) KillTimer(m_nTimer[slot]);
  m_nTimer[slot] = 0;
}

void CDmbwatchDlg::Stop_All_Timers() {
  for (int s = 0; s < SLOT_COUNT; s++) Stop_Slot(s);
}

void CDmbwatchDlg::OnTimer(UINT id) {
  int slot = SlotOf(id);
  if (slot < 0) {
    RETAILMSG(1, (TEXT("Err -> CDmbwatchDlg::OnTimer - unknown timer - %d\r\n"), id));
    KillTimer(id);
    return;
  }
  // A timer another step of its slot replaced is stale.
  if (m_nTimer[slot] != id) {
    KillTimer(id);
    return;
  }
  // Window timers repeat until killed, so this is what makes them one-shot. It has to come before
  // the step, or it would kill the timer that the step arms.
  Stop_Slot(slot);
  switch (id) {
    case TID_DRV_OPEN: DMB_Driver_Open(); break;
    case TID_DMB_BOOT: DMB_Boot_Check(); break;
    case TID_TPEG_BOOT: TPEG_Boot_Check(); break;
    case TID_DMB_SELSVC: DMB_SelSvc_Check(); break;
    case TID_TPEG_SELSVC: TPEG_SelSvc_Check(); break;
    case TID_SELECT: DMB_Select_Service(); break;
    case TID_TYPE_CHANGE: DMB_Type_Change(); break;
    case TID_TIME_READ: DMB_Time_Read(); break;
    case TID_TPEG_MONITOR: TPEG_Monitor(); break;
    case TID_TPEG_ROTATE: TPEG_Rotate(); break;
    case TID_TEST: Test_Sequence(); break;
  }
}

// ---- the DMB chain -----------------------------------------------------------

void CDmbwatchDlg::Find_Peers() {
  // Each window is searched for only while its handle is null, so a peer that was not running yet
  // is looked for again at the next open attempt.
  if (!m_Sys.backstage_wnd) m_Sys.backstage_wnd = ::FindWindow(nullptr, DMBWATCH_BACKSTAGE_WND);
  if (!m_Sys.conductor_wnd) m_Sys.conductor_wnd = ::FindWindow(nullptr, DMBWATCH_CONDUCTOR_WND);
}

void CDmbwatchDlg::DMB_Driver_Open() {
  // The bit is cleared only by a successful open, so after an emergency each retry loads the
  // device again.
  if (m_dwState & ST_RELOAD) m_Dmb.LoadDevice();
  DWORD err = 0;
  // A nonzero result is a failure. While the count is 10 or less the open is retried after 5 ms;
  // the eleventh failure resets the count, sets ST_OPEN_FAILED and arms nothing.
  if (m_Dmb.OpenDevice(&err)) {
    if (++m_Dmb.dmb_fail <= 10) {
      Start_Timer(TID_DRV_OPEN, 5);
    } else {
      m_Dmb.dmb_fail = 0;
      m_dwState = (m_dwState & ~(ST_DMB_BOOTED | ST_TPEG_BOOTED)) | ST_OPEN_FAILED;
      RETAILMSG(1, (TEXT("Err -> CDmbwatchDlg::DMB_Driver_Open - err = 0x%x, state_flag = 0x%x\r\n"), err, m_dwState));
    }
  } else if (m_Dmb.Check_Emergency()) {
    DRV_Emergency_Process();
  } else {
    m_dwState &= ~(ST_RELOAD | ST_OPEN_FAILED);
    DWORD type = 0, idx = 0;
    m_Dmb.Get_Last_Service(&type, &idx);
    // Requested and current values start equal, so DMB_Select_Service and DMB_Type_Change have
    // nothing to do until a key changes a request.
    m_nReqType = m_nCurType = static_cast<int>(type);
    m_nReqIndex = m_nCurIndex = static_cast<int>(idx);
    m_Dmb.Get_Service_Number(static_cast<DWORD>(m_nCurType), &m_dwServiceCount);
    if (m_dwServiceCount) m_dwState &= ~ST_NO_SERVICE;
    else m_dwState |= ST_NO_SERVICE;
    // With a second chip its boot wait runs beside the DMB one, in a slot of its own. Without it,
    // ST_NO_TPEG_CHIP makes OnDmbMsg skip the TPEG notices.
    if (m_Dmb.Check_Dual_Chip()) {
      Start_Timer(TID_TPEG_BOOT, 500);
      m_dwState &= ~ST_NO_TPEG_CHIP;
    } else {
      m_dwState |= ST_NO_TPEG_CHIP;
      if (CWnd* b = GetDlgItem(IDC_BOOTVIEW)) b->EnableWindow(FALSE);
    }
    Start_Timer(TID_DMB_BOOT, 1);
  }
  Find_Peers();
}

void CDmbwatchDlg::DMB_Boot_Check() {
  // Zero means the chip has booted. Otherwise the step polls again every 10 ms, up to 3000 times,
  // which is at least 30 seconds before ST_DMB_BOOT_FAIL is set.
  if (!m_Dmb.Check_Boot_State(DMB_ARCH_DMB)) {
    m_dwBootCount = 0;
    m_dwState = (m_dwState & ~ST_DMB_BOOT_FAIL) | ST_DMB_BOOTED;
    // With no service there is no tuning to wait for, so the chain ends here, booted.
    if (!(m_dwState & ST_NO_SERVICE)) Start_Timer(TID_DMB_SELSVC, 30);
    return;
  }
  if (++m_dwBootCount <= 3000) {
    Start_Timer(TID_DMB_BOOT, 10);
    return;
  }
  m_dwBootCount = 0;
  m_dwState = (m_dwState & ~ST_DMB_BOOTED) | ST_DMB_BOOT_FAIL;
  DWORD st[2] = {};
  m_Dmb.Get_Status(st, sizeof(st));
  RETAILMSG(1, (TEXT("Err -> CDmbwatchDlg::DMB_Boot_Check : boot fail - shell_state : 0x%x, sys_flag : 0x%x, ")
                TEXT("boot_flag : 0x%x\r\n"),
                m_dwState, st[0], st[1]));
}

void CDmbwatchDlg::DMB_SelSvc_Check() {
  if (m_Dmb.Check_Emergency()) {
    DRV_Emergency_Process();
    return;
  }
  // Nonzero means not tuned yet. 3000 polls of 30 ms give it at least 90 seconds. The count is
  // cleared both on giving up and on success, so the next wait starts from zero.
  if (m_Dmb.Check_Tune_State(DMB_ARCH_DMB)) {
    if (++m_dwSelSvcCount <= 3000) {
      Start_Timer(TID_DMB_SELSVC, 30);
      return;
    }
    m_dwSelSvcCount = 0;
    m_dwState &= ~ST_DMB_SERVICE;
    DWORD st[2] = {};
    m_Dmb.Get_Status(st, sizeof(st));
    RETAILMSG(1, (TEXT("Err -> CDmbwatchDlg::DMB_SelSvc_Check - buff[0] = 0x%x, buff[1] = 0x%x\r\n"), st[0], st[1]));
    return;
  }
  m_dwSelSvcCount = 0;
  m_dwState |= ST_DMB_SERVICE;
  RETAILMSG(1, (TEXT("CDmbwatchDlg::DMB_SelSvc_Check - Time Read Timer ON\r\n")));
  Start_Timer(TID_TIME_READ, 20000);
}

void CDmbwatchDlg::DMB_Time_Read() {
  DWORD verdict = m_Dmb.Check_Tuning_State(DMB_ARCH_DMB, 1, 1);
  if (verdict == DMB_TUNE_EMERGENCY) {
    DRV_Emergency_Process();
    return;
  }
  // A tuning failure is not final here: the clock is left alone and the state is asked again in 20
  // seconds.
  if (verdict == DMB_TUNE_FAIL) {
    Start_Timer(TID_TIME_READ, 20000);
    return;
  }
  DMB_DATE_TIME t = {};
  if (m_Dmb.Get_Date_Time_Info(reinterpret_cast<BYTE*>(&t))) return;
  // A service that is not running yet gives a zeroed block: no clock from
  // it, and the polling goes on.
  if (!Is_Broadcast_Time_Valid(t)) {
    RETAILMSG(1, (TEXT("Err -> CDmbwatchDlg::DMB_Time_Read - no broadcast time - %d-%d-%d %d:%d:%d\r\n"), t.year,
                  t.month, t.day, t.hour, t.minute, t.second));
    Start_Timer(TID_TIME_READ, 20000);
    return;
  }
  if (!(m_dwState & ST_CLOCK_SET)) {
    // The record carries the broadcast's local time: it sets the local
    // clock, which keeps the zone the conductor chose.
    SYSTEMTIME st = {t.year, t.month, 0, t.day, t.hour, t.minute, t.second, 0};
    // The bit is set only if the call succeeds, so a refused change can be tried again with a
    // later record. Once set, this program leaves the clock alone.
    if (SetLocalTime(&st)) m_dwState |= ST_CLOCK_SET;
  }
  if (memcmp(&t, &m_LastTime, sizeof(t)) == 0) return;
  m_LastTime = t;
  if (!m_Sys.conductor_wnd) m_Sys.conductor_wnd = ::FindWindow(nullptr, DMBWATCH_CONDUCTOR_WND);
  // Hour and minute share one value, the hour in the high byte: 13:45 is sent as 0x0D2D.
  // SendMessage returns only after the conductor has handled it, and the next poll is armed after
  // that.
  if (m_Sys.conductor_wnd)
    ::SendMessage(m_Sys.conductor_wnd, WM_BROADCAST_TIME, static_cast<WPARAM>(t.hour << 8 | t.minute), 0);
  Start_Timer(TID_TIME_READ, 20000);
}

void CDmbwatchDlg::DMB_Select_Service() {
  // A request equal to the current index is dropped, so stepping away and back before the timer
  // fires causes no new selection.
  if (!(m_dwState & ST_DMB_BOOTED) || (m_dwState & ST_NO_SERVICE) || m_nReqIndex == m_nCurIndex) return;
  // A pending tune or clock poll belongs to the previous service, so the slot is emptied before
  // the driver is asked to change. A new clock read is armed afterwards.
  Stop_Slot(SLOT_DMB);
  m_Dmb.Mute_Ctrl(1);
  m_Dmb.Select_Service(static_cast<DWORD>(m_nCurType), static_cast<DWORD>(m_nReqIndex));
  m_Dmb.Mute_Ctrl(0);
  m_nCurIndex = m_nReqIndex;
  Start_Timer(TID_TIME_READ, 20000);
  m_dwState |= ST_DMB_SERVICE;
}

void CDmbwatchDlg::DMB_Type_Change() {
  if (!(m_dwState & ST_DMB_BOOTED) || m_nReqType == m_nCurType) return;
  // The running service is disabled only if no index change is waiting. Mute_Ctrl(1) has no
  // partner here; when the new type has services, the selection armed below ends with
  // Mute_Ctrl(0).
  if (!(m_dwState & ST_NO_SERVICE) && m_nCurIndex == m_nReqIndex && (m_dwState & ST_DMB_SERVICE)) {
    Stop_Slot(SLOT_DMB);
    m_Dmb.Mute_Ctrl(1);
    m_Dmb.Disable_Service();
    m_dwState &= ~ST_DMB_SERVICE;
  }
  m_nCurType = m_nReqType;
  m_Dmb.Get_Service_Number(static_cast<DWORD>(m_nCurType), &m_dwServiceCount);
  if (m_dwServiceCount) {
    m_dwState &= ~ST_NO_SERVICE;
    // No real index equals -1, so DMB_Select_Service goes ahead even when both types were last on
    // the same number, such as 2 and 2.
    m_nCurIndex = -1;
    DWORD idx = 0;
    m_Dmb.Get_Last_Service_Idx(static_cast<DWORD>(m_nCurType), &idx);
    m_nReqIndex = static_cast<int>(idx);
    Start_Timer(TID_SELECT, 1);
  } else {
    m_dwState |= ST_NO_SERVICE;
    m_Dmb.Write_Last_Service(static_cast<DWORD>(m_nCurType), 0);
  }
}

void CDmbwatchDlg::DRV_Emergency_Process() {
  RETAILMSG(1, (TEXT("CDmbwatchDlg::DRV_Emergency_Process\r\n")));
  Driver_Release();
  // While a partner is attached nothing is reopened from here; the IOCTL_DMB_RESTART_DMB notice
  // arms the open timer instead. Otherwise the device is loaded and opened again after 5 ms.
  if (!(m_dwState & ST_DMB_ATTACHED)) {
    m_dwState |= ST_RELOAD;
    Start_Timer(TID_DRV_OPEN, 5);
  }
}

void CDmbwatchDlg::Driver_Release() {
  // With a partner attached only this program's own device is closed and the driver is not killed.
  // Clearing the boot bits below makes keys and service changes wait for the next boot.
  if (m_dwState & ST_DMB_ATTACHED) m_Dmb.CloseDevice();
  else if (m_Dmb.IsOpen()) m_Dmb.Driver_Kill();
  m_dwState &= ~(ST_DMB_BOOT_FAIL | ST_DMB_BOOTED);
}

// ---- messages ----------------------------------------------------------------

LRESULT CDmbwatchDlg::OnDmbMsg(WPARAM code, LPARAM lp) {
  const bool tpeg = !(m_dwState & ST_NO_TPEG_CHIP);
  switch (static_cast<DWORD>(code)) {
    case IOCTL_DMB_RESTART_DMB:
      Start_Timer(TID_DRV_OPEN, 1500);
      // Clears the three DMB bits, 0x1 to 0x4, and the TPEG bits from 0x10 to 0x800. Bits above
      // those, such as ST_DMB_ATTACHED and ST_CLOCK_SET, survive a restart.
      m_dwState &= ~(0x7u | 0xFF0u);
      break;
    case IOCTL_DMB_NEW_DB_FILE:
      if (tpeg) OnDmbMsg_New_DB();
      break;
    case IOCTL_DMB_SCAN_START:
      if (tpeg) {
        // The TPEG polls and the rotation pause for the scan; the DMB slot keeps its timer.
        Stop_Slot(SLOT_TPEG);
        Stop_Slot(SLOT_ROTATE);
      }
      break;
    case IOCTL_DMB_SCAN_CANCEL:
      if (tpeg) OnDmbMsg_Scan_Cancel();
      break;
    case IOCTL_DMB_TPEG_CTRL:
      if (tpeg) OnDmbMsg_Tpeg_Ctrl(lp);
      break;
    case IOCTL_DMB_TPEG_SELECT_SERVICE:
      if (tpeg) OnDmbMsg_Tpeg_Select(lp);
      break;
    case MSG_ERROR_REPORT:
      // Timers go first, so no pending step calls a driver that has just been released. Nothing is
      // armed here, so the driver stays released until something starts the open timer.
      Stop_All_Timers();
      Driver_Release();
      break;
    case MSG_TPEG_DATA_READY:
      if (tpeg && (m_dwState & ST_TPEG_ENABLED)) m_Navi.Send_Tpeg_Data(static_cast<DWORD>(lp));
      break;
    case MSG_TPEG_PKT_RATE:
      if (tpeg) OnDmbMsg_Tpeg_Rate(static_cast<DWORD>(lp));
      break;
    case MSG_SERVICE_CHANGED: {
      // Index in the low byte, type in the next one, service count in the high word: 0x00050102 is
      // index 2 of type 1 with 5 services. Setting requested and current together also turns a
      // pending select or type timer into a no-op.
      const DWORD v = static_cast<DWORD>(lp);
      m_nCurIndex = m_nReqIndex = static_cast<int>(v & 0xFF);
      m_nCurType = m_nReqType = static_cast<int>(v >> 8 & 0xFF);
      m_dwServiceCount = v >> 16;
      if (m_dwServiceCount) m_dwState &= ~ST_NO_SERVICE;
      else m_dwState |= ST_NO_SERVICE;
      if (m_dwState & ST_SHOWN) Refresh_State_Text();
      break;
    }
    case MSG_SHOW_WINDOW:
      Show_Window(lp != 0);
      break;
  }
  return 0;
}

LRESULT CDmbwatchDlg::OnNaviMsg(WPARAM code, LPARAM lp) {
  if (m_dwState & ST_NO_TPEG_CHIP) return 0;
  // A result of 1 means that the stored window handle must be forgotten.
  if (m_Navi.Navi_Msg_Proc(code, lp) == 1) m_Navi.navi_wnd = nullptr;
  return 0;
}

LRESULT CDmbwatchDlg::OnSourceState(WPARAM on, LPARAM wnd) {
  if (on) {
    // From here on Driver_Release closes the device instead of killing the driver, because the
    // partner window shares it.
    m_dwState |= ST_DMB_ATTACHED;
    m_Sys.partner_wnd = reinterpret_cast<HWND>(wnd);
    if (m_dwState & ST_TPEG_BOOTED) Request_TpegMsg_Display();
    else Post_Tpeg_State(1);
  } else {
    m_Sys.partner_wnd = nullptr;
    m_dwState &= ~ST_DMB_ATTACHED;
  }
  return 0;
}

void CDmbwatchDlg::OnKeyDown(UINT, UINT, UINT) {
  if (m_dwState & ST_DMB_BOOTED) m_dwState |= ST_KEY_DOWN;
}

void CDmbwatchDlg::OnKeyUp(UINT wp, UINT, UINT) {
  // A release counts only if its press arrived here after the boot, so the tail of a key pressed
  // elsewhere does nothing.
  if (!(m_dwState & ST_KEY_DOWN)) return;
  m_dwState &= ~ST_KEY_DOWN;
  // A key moved by PreTranslateMessage has a zero low word: 0x260000 yields VK_UP from the high
  // word.
  const UINT low = LOWORD(wp), key = low ? low : HIWORD(wp);
  switch (key) {
    case VK_LEFT:
    case VK_RIGHT: {
      const int type = key == VK_LEFT ? 1 : 0;
      Stop_Timer(TID_TYPE_CHANGE);
      if (m_nReqType != type) {
        m_nReqType = type;
        Start_Timer(TID_TYPE_CHANGE, 1000);
      }
      break;
    }
    case VK_UP:
    case 0xB1:
      Stop_Timer(TID_SELECT);
      // Only the request moves, wrapping from 0 to 2 with three services. Each press restarts the
      // one-second timer, so several quick presses end in a single selection.
      if (--m_nReqIndex < 0) m_nReqIndex = static_cast<int>(m_dwServiceCount) - 1;
      Start_Timer(TID_SELECT, 1000);
      break;
    case VK_DOWN:
    case 0xB0:
      Stop_Timer(TID_SELECT);
      if (++m_nReqIndex >= static_cast<int>(m_dwServiceCount)) m_nReqIndex = 0;
      Start_Timer(TID_SELECT, 1000);
      break;
    case 0xC1:
      // This key is taken from the low word only; it is outside the range that IsMovedKey shifts.
      if (low != 0xC1) return;
      Stop_Timer(TID_TYPE_CHANGE);
      m_nReqType = m_nReqType == 1 ? 0 : 1;
      Start_Timer(TID_TYPE_CHANGE, 1000);
      break;
    default:
      return;
  }
  // Reached only by keys that were handled; the others return above without a beep.
  m_Sys.Request_Key_Beep();
}

void CDmbwatchDlg::OnPaint() {
  // Constructed even when nothing is drawn: it validates the update region, without which WM_PAINT
  // would keep arriving.
  CPaintDC dc(this);
  if (m_dwState & ST_SHOWN) return;
  // The modal start shows every dialog; this one stays out of sight.
  ::SetWindowPos(m_hWnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_HIDEWINDOW);
}

void CDmbwatchDlg::OnClose() {
  // An open prompt has to go first. The dialog asks it to close and posts WM_CLOSE to itself
  // again, repeating until the prompt's window is gone.
  if (m_pMsgBox && m_pMsgBox->m_hWnd) {
    m_pMsgBox->PostMessage(WM_CLOSE);
    PostMessage(WM_CLOSE);
    return;
  }
  Close_Dialog();
}

void CDmbwatchDlg::Close_Dialog() {
  if (m_bModal) EndDialog(IDCANCEL);
  else DestroyWindow();
}

void CDmbwatchDlg::OnDestroy() {
  // The order matters: timers stop first, then TPEG is switched off while the driver is still
  // there, and only then is the driver released. After a failed open there is nothing to release.
  Stop_All_Timers();
  if (m_dwState & ST_TPEG_ENABLED) TPEG_Enable_Ctrl(0);
  if (!(m_dwState & ST_OPEN_FAILED)) Driver_Release();
  Post_Tpeg_State(1);
  Destroy_Message_Box();
  CDialog::OnDestroy();
}

// ---- the engineering view -------------------------------------------------------

void CDmbwatchDlg::Show_Window(BOOL show) {
  // Walks the ids 3000 to 3010 as one unbroken range, so a new control needs an id inside it to be
  // shown and hidden with the rest.
  for (int id = IDC_EXPLORE_RUN; id <= IDC_TEST_COUNT; id++)
    if (HWND c = ::GetDlgItem(m_hWnd, id)) ::ShowWindow(c, show ? SW_SHOW : SW_HIDE);
  if (show) {
    // Must be set before the window appears, because OnPaint hides the window again while this bit
    // is clear.
    m_dwState |= ST_SHOWN;
    ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    // Started hidden, the program is a background one: only its own
    // activation puts the view over the screen that asked for it.
    ::SetForegroundWindow(m_hWnd);
    Refresh_State_Text();
  } else {
    m_dwState &= ~ST_SHOWN;
    ::SetWindowPos(m_hWnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_HIDEWINDOW);
  }
}

void CDmbwatchDlg::Refresh_State_Text() {
  CString idx;
  if (m_dwState & ST_NO_SERVICE) {
    idx = TEXT("Idx:None");
  } else {
    WCHAR name[32] = {};
    m_Dmb.Get_Service_Name(static_cast<DWORD>(m_nCurType), static_cast<DWORD>(m_nCurIndex), name, 32);
    idx.Format(TEXT("Idx:%d,%s"), m_nCurIndex, name);
  }
  // A pending timer in the slot is the only record that a test is running.
  const bool testing = m_nTimer[SLOT_TEST] != 0;
  CString text;
  text.Format(TEXT("Type:%s,%s,%s"), m_nCurType == 1 ? TEXT("DAB") : TEXT("DMB"), static_cast<LPCWSTR>(idx),
              testing ? TEXT("Test:On") : TEXT("Test:Off"));
  SetDlgItemText(IDC_DMB_STATE, text);
  CString count(TEXT(" "));
  if (testing) count.Format(TEXT("%d"), m_dwTestCount);
  SetDlgItemText(IDC_TEST_COUNT, count);
  Refresh_Tpeg_Text();
}

void CDmbwatchDlg::Test_Sequence() {
  HWND dmb = ::FindWindow(nullptr, DMBWATCH_DMB_WND);
  if (!dmb) {
    RETAILMSG(1, (TEXT("Info -> Dmbwatch : Test_Sequence - test stop - app not detect\r\n")));
    // Returning without arming the timer is what ends the test when the DMB window has gone.
    return;
  }
  // 0xB0 fills three of the five places, so it is picked about three times in five and the other
  // two keys about once each.
  static const UINT kKeys[5] = {0xB1, 0xB0, 0xB0, 0xB0, 0xC1};
  const int k = rand() % 5;
  ::PostMessage(dmb, WM_KEYDOWN, kKeys[k], 1);
  ::PostMessage(dmb, WM_KEYUP, kKeys[k], static_cast<LPARAM>(0xC0000001u));
  m_dwTestCount++;
  RETAILMSG(1, (TEXT("Info -> Dmbwatch : Test_Sequence - idx : %d, test_cnt = %d\r\n"), k, m_dwTestCount));
  CString count;
  count.Format(TEXT("%d"), m_dwTestCount);
  SetDlgItemText(IDC_TEST_COUNT, count);
  // Three minutes pass between key presses.
  Start_Timer(TID_TEST, 180000);
}

// ---- buttons ---------------------------------------------------------------------

void CDmbwatchDlg::OnExploreRun() {
  m_Sys.Request_Key_Beep();
  SHELLEXECUTEINFO info = {};
  info.cbSize = sizeof(info);
  info.lpFile = DMBWATCH_EXPLORER;
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteEx(&info))
    RETAILMSG(1, (TEXT("Err -> CDmbwatchDlg::OnExploreRun - err = %d\r\n"), GetLastError()));
  // The dialog closes even if the explorer could not be started.
  Close_Dialog();
}

void CDmbwatchDlg::OnQuit() {
  m_Sys.Request_Key_Beep();
  // If the test menu window exists, the quit command is posted to it and this dialog stays open;
  // otherwise the dialog closes itself.
  if (HWND menu = ::FindWindow(nullptr, DMBWATCH_DMB_TEST_WND)) ::PostMessage(menu, WM_COMMAND, IDC_DMB_TEST_QUIT, 0);
  else Close_Dialog();
}

void CDmbwatchDlg::OnHide() {
  m_Sys.Request_Key_Beep();
  Show_Window(FALSE);
}

void CDmbwatchDlg::OnDmbKill() {
  m_Sys.Request_Key_Beep();
  if (HWND dmb = ::FindWindow(nullptr, DMBWATCH_DMB_WND)) ::PostMessage(dmb, WM_CLOSE, 0, 0);
}

void CDmbwatchDlg::OnDrvKill() {
  m_Sys.Request_Key_Beep();
  Stop_Timer(TID_DRV_OPEN);
  // After a failed open no driver is held, so cancelling the retry above was all there was to do.
  if (m_dwState & ST_OPEN_FAILED) return;
  // TPEG is switched off while the driver can still take the call, then the slots whose steps
  // would use the driver are emptied before it is killed.
  if (m_dwState & ST_TPEG_ENABLED) TPEG_Enable_Ctrl(0);
  Stop_Slot(SLOT_DMB);
  Stop_Slot(SLOT_TPEG);
  Stop_Slot(SLOT_SELECT);
  Stop_Slot(SLOT_TYPE);
  m_Dmb.Driver_Kill();
}

void CDmbwatchDlg::OnTestStart() {
  m_Sys.Request_Key_Beep();
  // A second start is ignored, so it neither clears the count nor delays the next key.
  if (m_nTimer[SLOT_TEST]) return;
  m_dwTestCount = 0;
  Start_Timer(TID_TEST, 180000);
  RETAILMSG(1, (TEXT("Info -> Dmbwatch : Test_Sequence - test start\r\n")));
}

void CDmbwatchDlg::OnTestStop() {
  m_Sys.Request_Key_Beep();
  m_dwTestCount = 0;
  Stop_Timer(TID_TEST);
  RETAILMSG(1, (TEXT("Info -> Dmbwatch : Test_Sequence - user test stop\r\n")));
}
