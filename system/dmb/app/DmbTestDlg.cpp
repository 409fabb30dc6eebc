/*
 * A service menu that opens one modal test dialog at a time and starts, shows or closes the
 * separate watch program. OnInitDialog reads the driver status to decide which buttons apply and
 * looks up the watch program's window, which later handlers use through g_Sys_ictrl.partner_wnd.
 * Each open child is held in a member pointer, so OnClose can close it before the menu itself.
 */
#include "DmbTestDlg.h"

#include <shellapi.h>

#include "Cx25874Dlg.h"
#include "DirDmb.h"
#include "DmbRes.h"
#include "FciRegDlg.h"
#include "RegViewDlg.h"
#include "SysInfoView.h"
#include "TpegMon.h"
#include "VersionDlg.h"
#include "dmb_globals.h"
#include "kvo_messages.h"

namespace {

constexpr DWORD kSingleChip = 0x400000;
constexpr DWORD kSecondTuner = 0x100000;

BOOL Start_Program(HWND owner, LPCWSTR path) {
  SHELLEXECUTEINFO info = {};
  info.cbSize = sizeof(info);
  // Suppresses the shell's own error box; failure shows only in the return value.
  info.fMask = SEE_MASK_FLAG_NO_UI;
  info.hwnd = owner;
  info.lpFile = path;
  info.lpParameters = nullptr;
  info.nShow = SW_SHOWNORMAL;
  return ShellExecuteEx(&info);
}

}  // namespace

BEGIN_MESSAGE_MAP(CDmbTestDlg, CDialog)
ON_BN_CLICKED(IDC_TEST_DIRECT, OnDirectDmb)
ON_BN_CLICKED(IDC_TEST_FCI, OnFci)
ON_BN_CLICKED(IDC_TEST_VERSION, OnVersion)
ON_BN_CLICKED(IDC_TEST_TPEG, OnTpegState)
ON_BN_CLICKED(IDC_TEST_EXPLORE, OnExplore)
ON_BN_CLICKED(IDC_TEST_WATCH_RUN, OnWatchRun)
ON_BN_CLICKED(IDC_TEST_WATCH_VIEW, OnWatchView)
ON_BN_CLICKED(IDC_TEST_REG_VIEW, OnRegisterView)
ON_BN_CLICKED(IDC_TEST_SYSINFO, OnSysInfoView)
ON_BN_CLICKED(IDC_TEST_WATCH_QUIT, OnWatchQuit)
ON_BN_CLICKED(IDC_TEST_DBG_VIEW, OnDbgView)
ON_BN_CLICKED(IDC_TEST_CX, OnCxControl)
ON_WM_CLOSE()
END_MESSAGE_MAP()

CDmbTestDlg::CDmbTestDlg(CWnd* parent) : CDialog(IDD_DMB_TEST, parent) {}

CDmbTestDlg::~CDmbTestDlg() = default;

void CDmbTestDlg::DoDataExchange(CDataExchange* dx) { CDialog::DoDataExchange(dx); }

// Falls back to the window's parent until OnInitDialog has stored a handle, or if that was null.
HWND CDmbTestDlg::Main() const { return m_hMain ? m_hMain : ::GetParent(m_hWnd); }

// A slot is non-null only while its dialog's DoModal runs, so the first one found is an open
// dialog.
CDialog* CDmbTestDlg::Open_Child() const {
  CDialog* all[] = {m_pVersion, m_pFci, m_pRegView, m_pCx, m_pSysInfo, m_pDirect, m_pTpeg};
  for (CDialog* d : all)
    if (d) return d;
  return nullptr;
}

BOOL CDmbTestDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The owner's handle, kept now: an owner object made for the call may be
  // gone by the time a child dialog ends.
  m_hMain = m_pParentWnd ? m_pParentWnd->m_hWnd : ::GetParent(m_hWnd);
  DWORD type = 0, index = 0, count = 0;
  g_Dmb_ictrl.Get_Last_Service(&type, &index, &count);
  WCHAR name[64] = TEXT("None");
  // With no stored services the name stays "None" and the driver is not asked.
  if (count) g_Dmb_ictrl.Get_Service_Name(type, index, name, 64);
  CWnd* service = GetDlgItem(IDC_TEST_SERVICE);
  if (service)
    g_Sys_ictrl.Printf_Window(service->m_hWnd, TEXT("SvcNum : %d, Type : %d, Svc_idx : %d, Name : %s\r\n"), count,
                              type, index, name);
  DWORD sys_flag = 0;
  {
    DWORD status[2] = {0, 0};
    g_Dmb_ictrl.Get_Status(status, sizeof(status));
    sys_flag = status[0];
  }
  Show_Status();
  if (sys_flag & kSingleChip) {
    if (CWnd* w = GetDlgItem(IDC_TEST_TPEG)) w->EnableWindow(FALSE);
    if (CWnd* w = GetDlgItem(IDC_TEST_FCI)) w->EnableWindow(FALSE);
  }
  // The Cx button stays enabled only with the single chip bit set and the second tuner bit clear:
  // 0x400000 leaves it on, 0x500000 and 0 grey it.
  if (!(sys_flag & kSingleChip) || (sys_flag & kSecondTuner)) {
    if (CWnd* w = GetDlgItem(IDC_TEST_CX)) w->EnableWindow(FALSE);
  }
  // The watch program is found by its window title; null means it is not running, and the handlers
  // test for that before sending.
  g_Sys_ictrl.partner_wnd = ::FindWindow(nullptr, TEXT("KVO_Ghost_Dmb"));
  Show_Watch(g_Sys_ictrl.partner_wnd != nullptr);
  return TRUE;
}

void CDmbTestDlg::Show_Status() {
  DWORD status[2] = {0, 0};
  g_Dmb_ictrl.Get_Status(status, sizeof(status));
  if (CWnd* w = GetDlgItem(IDC_TEST_STATUS))
    g_Sys_ictrl.Printf_Window(w->m_hWnd, TEXT("sys_flag : 0x%x, boot_state : 0x%x"), status[0], status[1]);
}

void CDmbTestDlg::Show_Watch(bool running) {
  if (CWnd* w = GetDlgItem(IDC_TEST_WATCH_STATE))
    w->SetWindowText(running ? TEXT("Dmbwatch - Running") : TEXT("Dmbwatch - Not Running"));
}

// The slot is taken by reference so that the member is set before DoModal and nulled after the
// delete. OnClose depends on both.
template <class D>
void CDmbTestDlg::Run_Child(D*& slot) {
  g_Sys_ictrl.Request_Key_Beep();
  slot = new D(this);
  slot->DoModal();
  delete slot;
  slot = nullptr;
}

void CDmbTestDlg::OnVersion() { Run_Child(m_pVersion); }
void CDmbTestDlg::OnFci() { Run_Child(m_pFci); }
void CDmbTestDlg::OnRegisterView() { Run_Child(m_pRegView); }
void CDmbTestDlg::OnCxControl() { Run_Child(m_pCx); }
void CDmbTestDlg::OnSysInfoView() { Run_Child(m_pSysInfo); }

void CDmbTestDlg::Tell_Watch(DWORD code) {
  // Needs both the registered message number and a window; otherwise the notice is dropped.
  if (g_Sys_ictrl.driver_msg && g_Sys_ictrl.partner_wnd)
    ::PostMessage(g_Sys_ictrl.partner_wnd, g_Sys_ictrl.driver_msg, code, 0);
}

// dmbwatch pauses its TPEG work as during a scan, and the main dialog lets
// the video decoder go as for the rear camera, while direct mode runs.
void CDmbTestDlg::OnDirectDmb() {
  g_Sys_ictrl.Request_Key_Beep();
  m_pDirect = new CDirDMB(this);
  Tell_Watch(0x80012088u);
  // Fetched once, so the 1 before direct mode and the 0 after it go to the same window.
  HWND main = Main();
  if (main) ::SendMessage(main, WM_REAR_CAM_INFO, 1, 0);
  m_pDirect->DoModal();
  delete m_pDirect;
  m_pDirect = nullptr;
  // CDirDMB gave the driver its own handle, and that window is now gone, so driverWindow is set
  // before the others are told that direct mode is over.
  g_Dmb_ictrl.Set_Hwnd(driverWindow);
  Tell_Watch(0x80012090u);
  if (main) ::SendMessage(main, WM_REAR_CAM_INFO, 0, 0);
}

void CDmbTestDlg::OnTpegState() { Run_Child(m_pTpeg); }

void CDmbTestDlg::OnDbgView() { g_Sys_ictrl.Request_Key_Beep(); }

void CDmbTestDlg::OnExplore() {
  g_Sys_ictrl.Request_Key_Beep();
  Start_Program(m_hWnd, TEXT("\\Windows\\explorer.exe"));
  // The main dialog is asked to close whether or not the program started.
  if (HWND main = Main()) ::PostMessage(main, WM_CLOSE, 0, 0);
}

void CDmbTestDlg::OnWatchRun() {
  g_Sys_ictrl.Request_Key_Beep();
  Start_Program(m_hWnd, TEXT("\\Nand Flash\\APP\\Dmbwatch.exe"));
  // Gives the new program a moment to create its window. If it takes longer, the lookup finds
  // nothing and the state reads "Not Running".
  Sleep(100);
  g_Sys_ictrl.partner_wnd = ::FindWindow(nullptr, TEXT("KVO_Ghost_Dmb"));
  Show_Watch(g_Sys_ictrl.partner_wnd != nullptr);
  // Passes the main dialog's handle to the watch program.
  if (g_Sys_ictrl.partner_wnd)
    ::SendMessage(g_Sys_ictrl.partner_wnd, WM_SOURCE_STATE, 1, reinterpret_cast<LPARAM>(Main()));
}

void CDmbTestDlg::OnWatchView() {
  g_Sys_ictrl.Request_Key_Beep();
  if (g_Sys_ictrl.driver_msg && g_Sys_ictrl.partner_wnd)
    ::PostMessage(g_Sys_ictrl.partner_wnd, g_Sys_ictrl.driver_msg, kMsgShowWindow, 1);
}

void CDmbTestDlg::OnWatchQuit() {
  g_Sys_ictrl.Request_Key_Beep();
  // The close is sent, so the handle is dropped only after the program has handled it; later
  // notices then find null and are skipped.
  if (g_Sys_ictrl.partner_wnd) {
    ::SendMessage(g_Sys_ictrl.partner_wnd, WM_CLOSE, 0, 0);
    Show_Watch(false);
    g_Sys_ictrl.partner_wnd = nullptr;
  }
  Show_Status();
}

void CDmbTestDlg::OnOK() {
  g_Sys_ictrl.Request_Key_Beep();
  // Posted so that the OK button takes the same way out as a close, with the check for an open
  // child.
  PostMessage(WM_CLOSE);
}

void CDmbTestDlg::OnClose() {
  // A child ends by its own close; the menu ends on the close that follows.
  if (CDialog* child = Open_Child()) {
    child->PostMessage(WM_CLOSE);
    PostMessage(WM_CLOSE);
    return;
  }
  CDialog::OnClose();
}

LRESULT CDmbTestDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // These concern the main dialog, not the menu; posting them means the menu does not wait for the
  // result.
  if (message == WM_GO_HOME || message == WM_VOLUME_CHANGE) {
    if (HWND main = Main()) ::PostMessage(main, message, wParam, lParam);
    return 0;
  }
  return CDialog::WindowProc(message, wParam, lParam);
}
