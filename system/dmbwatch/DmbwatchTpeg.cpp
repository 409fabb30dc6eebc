// The TPEG side of CDmbwatchDlg: it runs only with a separate TPEG chip
// (Check_Dual_Chip at the driver's open); otherwise only the state reports
// of attach and exit and the BootView prompts are seen.
#include <new>

#include "DmbwatchDlg.h"
#include "kvo_messages.h"
#include "msg_box.h"
#include "skinctl.h"

// Takes the TPEG chip from boot polling through service selection to monitoring, each step arming
// a timer for the next instead of waiting. Progress lives in m_dwState bits, with m_dwTpegIndex
// and m_dwTpegCount holding the place in the service list; the driver's notices re-enter the chain
// by selecting again. Outcomes go out as WM_TPEG_STATE posts, or as one message box whose answer
// returns through OnSkinctlMsg. The prompt bits must be set before that answer arrives, since they
// decide what YES and NO mean.
#define TPEG_STORE_BYTES 0x500000u

void CDmbwatchDlg::TPEG_Boot_Check() {
  // Zero means booted. The store is enlarged and the service list read before any selection
  // polling starts.
  if (!m_Dmb.Check_Boot_State(DMB_ARCH_TPEG)) {
    m_dwTpegBootCount = 0;
    m_dwState = (m_dwState & ~0x70u) | ST_TPEG_BOOTED;
    TPEG_Object_Store_Resize();
    m_Dmb.Get_Tpeg_Info(&m_dwTpegIndex, &m_dwTpegCount);
    if (m_dwTpegCount) {
      m_dwState = (m_dwState & ~0x380u) | ST_TPEG_SELECTING;
      Start_Timer(TID_TPEG_SELSVC, 40);
    } else {
      m_Sys.Request_Key_Beep();
      No_Tpeg_Service();
    }
    return;
  }
  // Failed checks 1 to 3000 each rearm 10 ms, and the 3001st gives up: about 30 s of timer delay
  // in all.
  if (++m_dwTpegBootCount <= 3000) {
    Start_Timer(TID_TPEG_BOOT, 10);
    return;
  }
  // Back to zero so that a retry from the prompt gets the full number of checks again.
  m_dwTpegBootCount = 0;
  m_dwState = (m_dwState & ~0x30u) | ST_TPEG_BOOT_FAIL;
  DWORD st[2] = {};
  m_Dmb.Get_Status(st, sizeof(st));
  if (st[1] & 0x100) m_dwState |= ST_TPEG_CHIP_ERROR;
  RETAILMSG(1, (TEXT("Err -> CDmbwatchDlg::TPEG_Boot_Check : boot fail - shell_state : 0x%x, sys_flag : 0x%x, ")
                TEXT("boot_flag : 0x%x\r\n"),
                m_dwState, st[0], st[1]));
  // With TPEG wanted, the posted command reaches OnBootView, which can prompt for a retry;
  // otherwise only state 1 is reported.
  if (m_Navi.Is_Tpeg_Wanted()) PostMessage(WM_COMMAND, IDC_BOOTVIEW);
  else Post_Tpeg_State(1);
}

// Only ever raises the store to TPEG_STORE_BYTES; a store already that large is left alone, and a
// failure is logged without stopping the boot.
void CDmbwatchDlg::TPEG_Object_Store_Resize() {
  DWORD store = 0, ram = 0, page = 0;
  // A nonzero result is a failure. A zero page size must also stop here, because it is the divisor
  // below.
  if (m_Sys.Get_Object_Store_Size(&store, &ram, &page) || !page) return;
  // Widened before multiplying: 0x100000 pages of 4096 bytes would wrap to 0 in 32 bits and look
  // too small.
  if (static_cast<unsigned long long>(store) * page >= TPEG_STORE_BYTES) return;
  RETAILMSG(1, (TEXT("CDmbwatchDlg::TPEG_Object_Store_Resize - store page count = %d, total size = %d\r\n"), store,
                store * page));
  // With 4096-byte pages this gives 0x500000 / 4096 = 1280 pages.
  const DWORD pages = TPEG_STORE_BYTES / page;
  if (m_Sys.Set_Object_Store_Size(pages)) {
    RETAILMSG(1, (TEXT("CDmbwatchDlg::TPEG_Object_Store_Resize - Object Store Change Failed - store = %d\r\n"), pages));
    return;
  }
  RETAILMSG(1, (TEXT("CDmbwatchDlg::TPEG_Object_Store_Resize - change store page count = %d, total size = %d\r\n"),
                pages, pages * page));
}

void CDmbwatchDlg::TPEG_SelSvc_Check() {
  switch (m_Dmb.Check_Tuning_State(DMB_ARCH_TPEG, 3, 100)) {
    case DMB_TUNE_WAIT:
      Start_Timer(TID_TPEG_SELSVC, 50);
      break;
    case DMB_TUNE_EMERGENCY:
      DRV_Emergency_Process();
      break;
    case DMB_TUNE_FAIL:
      // Nine failures only poll again; the tenth moves to the next service. Waits in between do
      // not reset the count, so the ten need not be consecutive.
      if (++m_dwTpegFailCount >= 10) {
        RETAILMSG(1, (TEXT("Err -> CDmbwatchDlg::TPEG_SelSvc_Check - fail : %d/%d\r\n"), m_dwTpegIndex, m_dwTpegCount));
        // Past the end the search wraps to index 0 and goes on: with three services, 2 becomes 3
        // and then 0. A single service is simply selected again.
        if (++m_dwTpegIndex >= m_dwTpegCount) {
          // The flag keeps further fruitless rounds from posting BootView again while it stays
          // set.
          if (!(m_dwState & ST_TPEG_ALL_FAILED)) {
            m_dwState = (m_dwState & ~ST_TPEG_SELECTED) | ST_TPEG_ALL_FAILED;
            PostMessage(WM_COMMAND, IDC_BOOTVIEW);
          }
          m_dwTpegIndex = 0;
        }
        m_Dmb.Tpeg_Select_Service(m_dwTpegIndex, nullptr);
        m_dwTpegFailCount = 0;
      }
      Start_Timer(TID_TPEG_SELSVC, 50);
      break;
    case DMB_TUNE_OK:
      Start_Timer(TID_TPEG_MONITOR, 1000);
      RETAILMSG(1, (TEXT("CDmbwatchDlg::TPEG_SelSvc_Check - success : %d/%d\r\n"), m_dwTpegIndex, m_dwTpegCount));
      if (m_Dmb.Check_Tpeg_Unzip()) {
        RETAILMSG(1, (TEXT("CDmbwatchDlg::TPEG_SelSvc_Check - Tpeg Unzip Service\r\n")));
        Start_Timer(TID_TPEG_ROTATE, 180000);
        m_dwState |= ST_TPEG_UNZIP;
      } else {
        RETAILMSG(1, (TEXT("CDmbwatchDlg::TPEG_SelSvc_Check - Tpeg Zip Service\r\n")));
        // Saves the current service only on the change from unzip to zip, so the old bit must be
        // tested before it is cleared below.
        if (m_dwState & ST_TPEG_UNZIP)
          m_Dmb.Write_Last_Service(static_cast<DWORD>(m_nCurType), static_cast<DWORD>(m_nCurIndex));
        m_dwState &= ~ST_TPEG_UNZIP;
      }
      // Enabling comes before the BootView command is handled, so that OnBootView can report state
      // 3 rather than 2.
      if (m_Navi.Is_Tpeg_Wanted()) TPEG_Enable_Ctrl(1);
      // Posted, not sent: OnBootView runs after this method returns and so sees the SELECTED bit
      // set below. A reselection caused by a low packet rate stays quiet.
      if (!(m_dwState & ST_TPEG_RATE_LOW)) PostMessage(WM_COMMAND, IDC_BOOTVIEW);
      m_dwState = (m_dwState & ~0x380u) | ST_TPEG_SELECTED;
      m_dwTpegFailCount = 0;
      break;
  }
}

void CDmbwatchDlg::TPEG_Monitor() {
  if (m_dwState & ST_TPEG_ENABLED) m_Navi.Send_Ant_Level(static_cast<int>(m_Dmb.Get_Rx_Level_Bar(DMB_ARCH_TPEG)));
  switch (m_Dmb.Check_Tuning_State_Moniter(DMB_ARCH_TPEG, 2, 3)) {
    case DMB_TUNE_FAIL:
      // A lost service returns to selection polling without a new select command here; the first
      // failures there keep the same index.
      if (!(m_dwState & ST_TPEG_ALL_FAILED)) {
        m_dwState = (m_dwState & ~0x380u) | 0x280u;
        PostMessage(WM_COMMAND, IDC_BOOTVIEW);
      }
      Start_Timer(TID_TPEG_SELSVC, 40);
      break;
    case DMB_TUNE_EMERGENCY:
      DRV_Emergency_Process();
      break;
    default:
      Start_Timer(TID_TPEG_MONITOR, 1000);
      break;
  }
  if (m_dwState & ST_SHOWN) Refresh_Tpeg_Text();
}

void CDmbwatchDlg::TPEG_Rotate() {
  // A selection already under way keeps its index; moving on now would abandon it halfway.
  if (m_dwState & ST_TPEG_SELECTING) return;
  // Stops the pending TPEG step so that it cannot judge the old service while the next is being
  // selected.
  Stop_Slot(SLOT_TPEG);
  m_dwState = (m_dwState & ~0x380u) | ST_TPEG_SELECTING;
  if (++m_dwTpegIndex >= m_dwTpegCount) m_dwTpegIndex = 0;
  m_Dmb.Tpeg_Select_Service(m_dwTpegIndex, nullptr);
  Start_Timer(TID_TPEG_SELSVC, 50);
}

void CDmbwatchDlg::TPEG_Enable_Ctrl(DWORD on) {
  // Both sides are reduced to true or false, so any nonzero request matches the enabled bit, and
  // the driver is called only on a real change.
  if ((on != 0) == ((m_dwState & ST_TPEG_ENABLED) != 0)) return;
  if (on) {
    m_dwState |= ST_TPEG_ENABLED;
    RETAILMSG(1, (TEXT("CDmbwatchDlg::TPEG_Enable_Ctrl - Enable\r\n")));
    m_Dmb.Tpeg_Ctrl(1, m_hWnd);
  } else {
    m_dwState &= ~ST_TPEG_ENABLED;
    RETAILMSG(1, (TEXT("CDmbwatchDlg::TPEG_Enable_Ctrl - Disable\r\n")));
    m_Dmb.Tpeg_Ctrl(0, nullptr);
  }
}

void CDmbwatchDlg::No_Tpeg_Service() {
  m_Navi.Send_Ant_Level(0);
  if (!m_Sys.conductor_wnd) m_Sys.conductor_wnd = ::FindWindow(nullptr, DMBWATCH_CONDUCTOR_WND);
  m_Sys.Send_Status_Text(1, CString(TEXT("TPEG : Please, DMB Rescan")));
  Post_Tpeg_State(0);
  Display_Message_Box(CString(TEXT("DMB Driver Can't Find TPEG Service")), CString(TEXT("Please, DMB Rescan")),
                      DMBWATCH_MB_NOTICE);
}

void CDmbwatchDlg::TPEG_Fail_Prompt() {
  m_Sys.Request_Key_Beep();
  Post_Tpeg_State(1);
  // ST_OPEN_FAILED itself tells OnSkinctlMsg that YES means loading the driver, so no prompt bit
  // is set. The chip status is not read in this case.
  if (m_dwState & ST_OPEN_FAILED) {
    Display_Message_Box(CString(TEXT("DMB Driver Open Fail")), CString(TEXT("Open Retry ?")), DMBWATCH_MB_OPEN_RETRY);
    return;
  }
  DWORD st[2] = {};
  m_Dmb.Get_Status(st, sizeof(st));
  // The upper half of the second word picks the text: 0x00020000 gives h = 2, the chip not
  // detected; with that bit clear it is a boot failure.
  const DWORD h = st[1] >> 16;
  CString text, second;
  if (h & 0x2) {
    text.Format(TEXT("TPEG Chip Not Detect! (0x%x)"), h);
    second = TEXT("TPEG Chip Detection Retry ?");
  } else {
    text.Format(TEXT("TPEG Boot Fail ! (0x%x, 0x%x)"), st[0], h);
    second = TEXT("Booting Retry ?");
  }
  // Makes OnSkinctlMsg take YES as a restart of the TPEG chip.
  m_dwState |= ST_TPEG_PROMPT;
  Display_Message_Box(text, second, DMBWATCH_MB_TPEG_RETRY);
}

// A booted chip only has its state reported. Otherwise an open box is brought forward instead of
// being replaced, so its question stays pending.
void CDmbwatchDlg::OnBootView() {
  m_Sys.Request_Key_Beep();
  if (m_dwState & ST_TPEG_BOOTED) {
    Request_TpegMsg_Display();
  } else if (!m_pMsgBox) {
    TPEG_Fail_Prompt();
  } else {
    ::SetWindowPos(m_pMsgBox->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetForegroundWindow(m_pMsgBox->m_hWnd);
  }
}

// Checked from most to least complete: 3 is selected and enabled, 2 selected only, 0 every service
// failed, 1 none of these.
void CDmbwatchDlg::Request_TpegMsg_Display() {
  if ((m_dwState & (ST_TPEG_SELECTED | ST_TPEG_ENABLED)) == (ST_TPEG_SELECTED | ST_TPEG_ENABLED)) {
    Post_Tpeg_State(3);
  } else if (m_dwState & ST_TPEG_SELECTED) {
    Post_Tpeg_State(2);
  } else if (m_dwState & ST_TPEG_ALL_FAILED) {
    Post_Tpeg_State(0);
  } else {
    RETAILMSG(1, (TEXT("CDmbwatchDlg::Request_TpegMsg_Display - state_flag = 0x%x\r\n"), m_dwState));
    Post_Tpeg_State(1);
  }
}

// Posting keeps a busy receiver from blocking this dialog. The conductor's handle is looked up
// until found and then kept; the partner hears only while attached.
void CDmbwatchDlg::Post_Tpeg_State(DWORD state) {
  if (!m_Sys.conductor_wnd) m_Sys.conductor_wnd = ::FindWindow(nullptr, DMBWATCH_CONDUCTOR_WND);
  if (m_Sys.conductor_wnd) ::PostMessage(m_Sys.conductor_wnd, WM_TPEG_STATE, state, 0);
  if ((m_dwState & ST_DMB_ATTACHED) && m_Sys.partner_wnd) ::PostMessage(m_Sys.partner_wnd, WM_TPEG_STATE, state, 0);
}

void CDmbwatchDlg::Refresh_Tpeg_Text() {
  DWORD rx[3] = {};
  m_Dmb.Get_Rx_Level(DMB_ARCH_TPEG, rx, sizeof(rx));
  CString text;
  if (rx[1] & DMB_SF_DETECTED) {
    // The top bit is masked off the level: 0x800001F4 is shown as 500.
    text.Format(TEXT("DMB - R : %d, T : 0x%x"), rx[0] & 0x7FFFFFFFu, rx[2]);
  } else {
    text.Format(TEXT("TPEG %s - S:%d, T:0x%x, I:%d/%d, R:%d"), (m_dwState & ST_TPEG_ENABLED) ? TEXT("On") : TEXT("Off"),
                rx[0], rx[2], m_dwTpegIndex, m_dwTpegCount, m_dwTpegRate);
  }
  SetDlgItemText(IDC_TPEG_STATE, text);
}

// Keeps at most one box: an earlier one is destroyed first, and on failure m_pMsgBox is null
// again, which OnBootView relies on.
void CDmbwatchDlg::Display_Message_Box(const CString& text, const CString& second, DWORD type) {
  Destroy_Message_Box();
  m_pMsgBox = new (std::nothrow) CMsgBox(this);
  if (!m_pMsgBox) {
    RETAILMSG(1, (TEXT("CDmbwatchDlg::Display_Message_Box - msgbox allocation fail\r\n")));
    return;
  }
  // Taken before the new box comes to the front, so that OnSkinctlMsg can give the focus back.
  m_hPrevFront = ::GetForegroundWindow();
  CString a(text), b(second);
  if (!m_pMsgBox->Create_MessageBox(m_hWnd, &a, &b, type)) {
    delete m_pMsgBox;
    m_pMsgBox = nullptr;
    return;
  }
  ::SetWindowPos(m_pMsgBox->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ::SetForegroundWindow(m_pMsgBox->m_hWnd);
}

void CDmbwatchDlg::Destroy_Message_Box() {
  if (!m_pMsgBox) return;
  m_pMsgBox->Destroy_MessageBox();
  delete m_pMsgBox;
  m_pMsgBox = nullptr;
}

// Key activity only beeps and leaves the box open; every other code, even an unknown one, closes
// it and restores the earlier foreground window.
LRESULT CDmbwatchDlg::OnSkinctlMsg(WPARAM code, LPARAM lp) {
  switch (code) {
    case SKINCTL_ACTIVITY:
      m_Sys.Request_Key_Beep();
      return 0;
    case SKINCTL_MB_OK:
    case SKINCTL_MB_NO:
      // The TPEG prompt is tested before the open failure, here and for YES, so its bit wins if
      // both are set.
      if (m_dwState & ST_TPEG_PROMPT) {
        m_dwState = (m_dwState & ~(ST_TPEG_PROMPT | ST_TPEG_BOOTED)) | ST_TPEG_BOOT_FAIL;
      } else if (m_dwState & ST_OPEN_FAILED) {
        m_dwState &= ~(ST_DMB_BOOTED | ST_TPEG_BOOTED);
      }
      break;
    case SKINCTL_MB_YES:
      if (m_dwState & ST_TPEG_PROMPT) {
        m_dwState &= ~ST_TPEG_PROMPT;
        m_Dmb.Restart_Tpeg(nullptr, 0);
        Start_Timer(TID_TPEG_BOOT, 30);
      } else if (m_dwState & ST_OPEN_FAILED) {
        m_Dmb.LoadDevice();
        Start_Timer(TID_DRV_OPEN, 1);
      } else {
        RETAILMSG(1, (TEXT("Err -> CDmbwatchDlg::OnSkinctlMsg - unknown state_flag = 0x%x\r\n"), m_dwState));
      }
      break;
    default:
      RETAILMSG(1, (TEXT("CDmbwatchDlg::OnSkinctlMsg - wp = 0x%x, lp = 0x%x\r\n"), static_cast<DWORD>(code),
                    static_cast<DWORD>(lp)));
      break;
  }
  Destroy_Message_Box();
  // The remembered window may have been destroyed while the box was up.
  if (m_hPrevFront && ::IsWindow(m_hPrevFront)) ::SetForegroundWindow(m_hPrevFront);
  return 0;
}

void CDmbwatchDlg::OnDmbMsg_New_DB() {
  m_dwState &= ~(ST_TPEG_SELECTED | ST_TPEG_ALL_FAILED);
  m_Dmb.tpeg_fail = m_Dmb.tpeg_ok = 0;
  Stop_Slot(SLOT_TPEG);
  Stop_Slot(SLOT_ROTATE);
  // Read even when the boot has failed, so that index and count match the new list for later
  // steps.
  m_Dmb.Get_Tpeg_Info(&m_dwTpegIndex, &m_dwTpegCount);
  RETAILMSG(1, (TEXT("CDmbwatchDlg::OnDmbMsg_New_DB - idx = %d, no = %d\r\n"), m_dwTpegIndex, m_dwTpegCount));
  if (m_dwState & ST_TPEG_BOOT_FAIL) return;
  // No polling starts here: the select names this window, and OnDmbMsg_Tpeg_Select starts the
  // timer on a successful result.
  if (!m_dwTpegCount) No_Tpeg_Service();
  else m_Dmb.Tpeg_Select_Service(m_dwTpegIndex, m_hWnd);
}

void CDmbwatchDlg::OnDmbMsg_Scan_Cancel() {
  m_Dmb.tpeg_fail = m_Dmb.tpeg_ok = 0;
  if ((m_dwState & (ST_TPEG_BOOT_FAIL | ST_NO_SERVICE)) || !m_dwTpegCount) return;
  m_Dmb.Tpeg_Select_Service(m_dwTpegIndex, nullptr);
  Start_Timer(TID_TPEG_SELSVC, 40);
}

void CDmbwatchDlg::OnDmbMsg_Tpeg_Rate(DWORD rate) {
  m_dwTpegRate = rate;
  // A rate of 3 or more clears the low mark; 0 to 2 selects the same service again, with the mark
  // silencing BootView on success.
  if (rate > 2) {
    m_dwState &= ~ST_TPEG_RATE_LOW;
    return;
  }
  Stop_Slot(SLOT_TPEG);
  RETAILMSG(1, (TEXT("Err -> CDmbwatchDlg::OnDmbMsg_Tpeg_Rate - rate : %d\r\n"), rate));
  m_dwState |= ST_TPEG_RATE_LOW;
  m_Dmb.Tpeg_Select_Service(m_dwTpegIndex, nullptr);
  Start_Timer(TID_TPEG_SELSVC, 50);
}

void CDmbwatchDlg::OnDmbMsg_Tpeg_Ctrl(LPARAM on) {
  if ((m_dwState & (ST_TPEG_BOOTED | ST_TPEG_SELECTED)) != (ST_TPEG_BOOTED | ST_TPEG_SELECTED)) return;
  // Must precede TPEG_Enable_Ctrl, which clears the bit tested here; a repeated disable therefore
  // reports nothing.
  if ((m_dwState & ST_TPEG_ENABLED) && !on) Post_Tpeg_State(2);
  TPEG_Enable_Ctrl(on ? 1 : 0);
  if (on) PostMessage(WM_COMMAND, IDC_BOOTVIEW);
}

void CDmbwatchDlg::OnDmbMsg_Tpeg_Select(LPARAM result) {
  // Only the low 16 bits carry the result, so 0x10000 also counts as success and starts the
  // polling.
  if ((result & 0xFFFF) == 0) {
    Start_Timer(TID_TPEG_SELSVC, 40);
    return;
  }
  CString name, second;
  m_Sys.Reg_Read_Key_Value(DMB_REG_PATH, DMBWATCH_TPEG_NAME_VALUE, name);
  second.Format(TEXT("Service Name : %s"), static_cast<LPCWSTR>(name));
  Display_Message_Box(CString(TEXT("TPEG : Not Find Service")), second, DMBWATCH_MB_NOTICE);
  Post_Tpeg_State(0);
}
