/*
 * Runs a small modal window that polls the driver's status from a timer until the chip is up or
 * reports an error. Each tick feeds the bar from Check_Boot_State, which ends the dialog by
 * posting a command to it, so the tick finishes first. The boot-error question is a nested modal
 * call made inside that tick, so timer_id and closing must hold when it returns. Messages meant
 * for the main dialog are passed to the parent handle meanwhile.
 */
#include "BootCheck.h"

#include "DmbRes.h"
#include "dmb_globals.h"
#include "kvo_messages.h"
#include "msg_box.h"
#include "skinctl.h"

BEGIN_MESSAGE_MAP(CBootCheck, CImgDialog)
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_COPYDATA()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CBootCheck::CBootCheck(CWnd* parent) : CImgDialog(IDD_BOOT_CHECK, parent) {}

CBootCheck::~CBootCheck() = default;

void CBootCheck::DoDataExchange(CDataExchange* dx) {
  CImgDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_BOOT_PROGRESS, bar);
}

BOOL CBootCheck::OnInitDialog() {
  CImgDialog::OnInitDialog();
  // Without an MFC parent object the window's own parent handle is used. Forwarded messages and
  // the boot-error question depend on it.
  m_hParent = m_pParentWnd ? m_pParentWnd->m_hWnd : ::GetParent(m_hWnd);
  SetWindowText(TEXT("DMB Boot Check"));
  ModifyStyleEx(0, 0x04000000);
  {
    SkinctlResourceScope skin;
    RECT place = {0, 0, 439, 182};
    Init_Round_Dialog(&place, 215, 214, 216, 0xFF00FF);
  }
  // The rectangle gives the size; the pop-up stands in the middle of the
  // screen, where the boot-error question comes over it.
  CenterWindow();
  bar.Set_Bitmap_Img(IDB_PROGRESS_BKGND, IDB_PROGRESS_START, IDB_PROGRESS_FILL, IDB_PROGRESS_END);
  RECT window = {5, 75, 429, 39};
  RECT area = {16, 13, 398, 12};
  bar.Set_Window_Pos(nullptr, &window, &area);
  bar.Set_Max_Range(100);
  text = emergency ? TEXT("DMB Emergency Loading...") : TEXT("DMB Loading...");
  font.CreateFont(30, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, TEXT("굴림"));
  // The first poll comes after 1 ms, not kPollMs, so a chip that is already up is noticed almost
  // at once.
  timer_id = SetTimer(kPollTimer, 1);
  return TRUE;
}

void CBootCheck::OnTimer(UINT id) {
  if (id != kPollTimer) return;
  KillTimer(kPollTimer);
  timer_id = 0;
  bar.Set_Pos(Check_Boot_State());
  // Armed again only after the poll has returned, so ticks cannot overlap however long the
  // question stays open. After a Retry this line is what resumes polling.
  if (m_hWnd) timer_id = SetTimer(kPollTimer, kPollMs);
}

DWORD CBootCheck::Check_Boot_State() {
  // A failed read leaves the record zeroed: not booted, no error, wait.
  DWORD status[2] = {0, 0};
  g_Dmb_ictrl.Get_Status(status, sizeof(status));
  DWORD sys_flag = status[0], boot_err = status[1];
  if (sys_flag & 0x1) {
    PostMessage(WM_COMMAND, IDOK, 0);
    return 100;
  }
  // The booted bit was tested first and wins over an error. Bit 0 of boot_err does not count:
  // 0x0001 keeps waiting, 0x0002 asks.
  if ((sys_flag & 0x20000000) && (boot_err & 0xFFFE)) {
    RETAILMSG(1, (TEXT("CBootCheck::Check_Boot_State - Driver Init Error - boot_state = 0x%x\r\n"), boot_err));
    Ask_Boot_Error(sys_flag, boot_err);
    return 100;
  }
  // The bar only shows that polling goes on: 99 gives 100, the next poll wraps to 0.
  if (++progress > 100) progress = 0;
  return progress;
}

void CBootCheck::Ask_Boot_Error(DWORD sys_flag, DWORD boot_err) {
  CString first, second(TEXT("Yes is Retry. No is Quit ?"));
  first.Format(TEXT("Booting Error - %x, %x !"), sys_flag, boot_err);
  HWND owner = m_hParent;
  // Polling pauses while the question is open.
  if (timer_id) KillTimer(kPollTimer);
  timer_id = 0;
  int answer = ImgMessageBox(owner, &first, &second, MSGBOX_YESNO | MSGBOX_TWO_LINES);
  // Tested before the answer, because a question ended by the close carries no choice of the user.
  if (closing) {
    RETAILMSG(1, (TEXT("CBootCheck::Check_Boot_State - closed, Quit\r\n")));
    PostMessage(WM_COMMAND, IDCANCEL, 0);
    return;
  }
  if (answer != SKINCTL_MB_YES) {
    // dmbwatch goes too, so that dmb's exit unloads the driver.
    if (g_Sys_ictrl.partner_wnd) {
      ::SendMessageW(g_Sys_ictrl.partner_wnd, WM_CLOSE, 0, 0);
      g_Sys_ictrl.partner_wnd = nullptr;
    }
    PostMessage(WM_COMMAND, IDCANCEL, 0);
    return;
  }
  // sys_flag is the value read before the question. The dialog stays open after a restart, and a
  // lasting error asks again on a later poll.
  if (!(sys_flag & 0x10)) g_Dmb_ictrl.Restart_Tpeg(nullptr, 0);
  if (!(sys_flag & 0x1)) g_Dmb_ictrl.Restart_Dmb(nullptr, 0);
}

void CBootCheck::OnPaint() {
  CPaintDC dc(this);
  dc.SetTextColor(RGB(255, 255, 255));
  dc.SetBkMode(TRANSPARENT);
  CFont* old = dc.SelectObject(&font);
  RECT rc = {17, 35, 418, 70};
  dc.DrawText(text, &rc, 0x820);
  dc.SelectObject(old);
}

LRESULT CBootCheck::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND parent = m_hParent;
  switch (message) {
    case WM_VOLUME_CHANGE:
    case WM_AV_PORT_INFO:
      if (parent) ::PostMessageW(parent, message, wParam, lParam);
      return 0;
    case WM_REAR_CAM_INFO:
      // Sent, so the parent has dealt with it before the sender continues, but the parent's result
      // is dropped and 0 returned.
      if (parent) ::SendMessageW(parent, message, wParam, lParam);
      return 0;
    default:
      return CImgDialog::WindowProc(message, wParam, lParam);
  }
}

BOOL CBootCheck::OnCopyData(CWnd* from, COPYDATASTRUCT* data) {
  if (m_hParent)
    ::SendMessageW(m_hParent, WM_COPYDATA, reinterpret_cast<WPARAM>(from ? from->m_hWnd : nullptr),
                   reinterpret_cast<LPARAM>(data));
  return TRUE;
}

void CBootCheck::OnDestroy() {
  CImgDialog::OnDestroy();
  if (timer_id) KillTimer(kPollTimer);
  timer_id = 0;
  font.DeleteObject();
}
