/*
 * Runs the main window of dmb as a chain of one-shot timers: create the pop-ups, open the driver,
 * check its boot, read the lists, start the video graph, select a service, wait for its lock, show
 * the picture, watch the signal. Buttons, keys, list choices and shell messages stop some of these
 * timers, change the state and re-enter the chain where needed. The flags word holds the screen
 * mode and the state of graph, display, tuning and scans; req_type and sel_index are what is
 * wanted, cur_type and cur_index what plays. A driver emergency goes back to the open step.
 */
#include "App_newDlg.h"

#include "BootCheck.h"
#include "DlsDlg.h"
#include "DmbRes.h"
#include "ListEditDlg.h"
#include "OpenQuestions.h"
#include "buyercode.h"
#include "dmb_globals.h"
#include "graphwrap.h"
#include "kvo_messages.h"
#include "kvo_records.h"
#include "list_box.h"
#include "msg_box.h"
#include "skinctl.h"
#include "statusdraw.h"
#include "vol_ctrl.h"
#include "work_bar.h"

namespace {

// The layout of one screen mode. The dialog's place is on the 800 x 480 screen; the message, logo,
// video and bar are placed from the dialog's own corner.
struct ModeLayout {
  DWORD mode;
  DWORD dls_size;
  RECT dialog, video;  // x, y, width, height
  POINT message, logo, bar;
  bool bar_on_top;
  int font;
};

// The message's height in the full-screen modes.
constexpr int kLargeFont = 60;

// The bar's x cancels the dialog's: in mode 2 the dialog starts at 400 and the bar at -400, in
// mode 4 at 200 and -200. The message is 400 wide and stays centred: (600 - 400) / 2 = 100 in mode
// 4, and 0 in mode 2, where it fills the width. The mode values are single bits because they are
// stored inside the flags word.
const ModeLayout kModes[4] = {
    {1, 0, {0, 0, 800, 480}, {135, 115, 523, 338}, {200, 180}, {338, 0}, {0, 448}, true, kLargeFont},
    {2, 1, {400, 0, 400, 480}, {-2, 0, 402, 500}, {0, 180}, {138, 0}, {-400, 448}, false, 50},
    {4, 2, {200, 0, 600, 480}, {-2, 0, 602, 500}, {100, 180}, {238, 0}, {-200, 448}, false, 50},
    {8, 3, {0, 0, 800, 480}, {0, 0, 800, 500}, {200, 180}, {338, 0}, {0, 448}, false, kLargeFont},
};

// Null for a value that is no row's mode, so callers must test it: Video_Rect falls back to mode
// 1's rectangle, Main_WinSize_Ctrl logs and leaves the windows alone.
const ModeLayout* Layout(DWORD mode) {
  for (const ModeLayout& m : kModes)
    if (m.mode == mode) return &m;
  return nullptr;
}

// These codes go to the partner window as the wParam of the registered driver message, through
// Notify_Watch.
constexpr DWORD kMsgServiceChanged = 0x8001212Cu;
constexpr DWORD kIoctlRestartDmb = 0x80012008u;
constexpr DWORD kMsgErrorReport = 0x800120F0u;
constexpr DWORD kWatchNewDbFile = 0x8001202Cu;
// Size of a service name's buffer in characters. The callers zero the buffer first, so a name the
// driver does not write reads as empty.
constexpr int kNameChars = 64;

// The numbers matter: Timer_Slot derives from them which timers share a slot and so replace each
// other. A new or moved id needs Timer_Slot and OnTimer's range check changed with it.
enum : UINT {
  kT1Popups = 1,
  kT2Open,
  kT3Boot,
  kT4Video,
  kT5Type,
  kT6Select,
  kT7Tune,
  kT8Show,
  kT9Monitor,
  kT10Quiet,
  kT11Setup1,
  kT12Setup2,
};

LPCWSTR TypeName(int type) { return type == 1 ? TEXT("DAB") : TEXT("DMB"); }

}  // namespace

// Only fixed messages are mapped here. The registered messages get their numbers at run time and
// are compared in WindowProc, together with the shell's own codes.
BEGIN_MESSAGE_MAP(CApp_newDlg, CImgDialog)
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_KEYDOWN()
ON_WM_KEYUP()
ON_WM_LBUTTONDOWN()
ON_WM_ACTIVATE()
ON_WM_COPYDATA()
ON_BN_CLICKED(IDC_MENU, OnMenu)
ON_BN_CLICKED(IDC_EXIT, OnExit)
ON_BN_CLICKED(IDC_PREV, OnPrev)
ON_BN_CLICKED(IDC_NEXT, OnNext)
ON_BN_CLICKED(IDC_LIST, OnListBtn)
ON_BN_CLICKED(IDC_CHANNEL, OnChannelBtn)
ON_BN_CLICKED(IDC_DMB, OnDmbBox)
ON_BN_CLICKED(IDC_DAB, OnDabBox)
ON_BN_CLICKED(IDC_SCAN, OnScan)
ON_BN_CLICKED(IDC_EDIT, OnEdit)
ON_BN_CLICKED(IDC_DEBUG, OnDebug)
END_MESSAGE_MAP()

CApp_newDlg::CApp_newDlg(CWnd* parent) : CImgDialog(IDD_DMB_MAIN, parent) {}

// OnDestroy has ended the pop-ups' windows by now; here only the objects go. Close_List leaves
// m_pList null, so a list closed earlier is not deleted twice.
CApp_newDlg::~CApp_newDlg() {
  delete m_pVol;
  delete m_pBar;
  delete m_pDls;
  delete m_pList;
}

// DDX_Control attaches the members to the template's controls. Until this exchange has run they
// have no window, which is why OnInitDialog calls its base before it touches a button.
void CApp_newDlg::DoDataExchange(CDataExchange* dx) {
  CImgDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_LOGO, m_logo);
  DDX_Control(dx, IDC_MESSAGE, m_message);
  DDX_Control(dx, IDC_MENU, m_btnMenu);
  DDX_Control(dx, IDC_EXIT, m_btnExit);
  DDX_Control(dx, IDC_EDIT, m_btnEdit);
  DDX_Control(dx, IDC_PREV, m_btnPrev);
  DDX_Control(dx, IDC_NEXT, m_btnNext);
  DDX_Control(dx, IDC_SCAN, m_btnScan);
  DDX_Control(dx, IDC_LIST, m_btnList);
  DDX_Control(dx, IDC_CHANNEL, m_btnChannel);
  DDX_Control(dx, IDC_DMB, m_boxDmb);
  DDX_Control(dx, IDC_DAB, m_boxDab);
  DDX_Control(dx, IDC_LEVEL, m_level);
}

// Only windows, skins and message numbers are set up here. The driver and the graph are left to
// the timers, so the modal loop already runs when the first slow step starts.
BOOL CApp_newDlg::OnInitDialog() {
  CImgDialog::OnInitDialog();
  SetWindowText(TEXT("KVO_DMB"));
  ModifyStyleEx(0, 0x04000000);
  RECT whole = {0, 0, 800, 480};
  Init_Dialog(&wndTop, IDB_MAIN_BKGND, &whole, 0);
  m_fontMessage.CreateFont(kLargeFont, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, TEXT("굴림"));

  UINT logo_id = IDB_LOGO;
  m_logo.Insert_Bitmap_Image(&logo_id, 1);
  RECT logo = {338, 0, 139, 53};
  m_logo.Set_Window_Pos(nullptr, &logo);
  struct Skin {
    CImgBtn* btn;
    UINT normal, pressed;
    RECT place;
  } skins[] = {
      {&m_btnMenu, IDB_MENU_NORMAL, IDB_MENU_PRESSED, {4, 7, 130, 112}},
      {&m_btnExit, IDB_EXIT_NORMAL, IDB_EXIT_PRESSED, {665, 1, 130, 51}},
      {&m_btnEdit, IDB_EDIT_NORMAL, IDB_EDIT_PRESSED, {664, 53, 130, 66}},
      {&m_btnScan, IDB_SCAN_NORMAL, IDB_SCAN_PRESSED, {4, 137, 130, 76}},
      {&m_btnPrev, IDB_PREV_NORMAL, IDB_PREV_PRESSED, {4, 214, 65, 72}},
      {&m_btnNext, IDB_NEXT_NORMAL, IDB_NEXT_PRESSED, {69, 214, 65, 72}},
      {&m_btnList, IDB_LIST_NORMAL, IDB_LIST_PRESSED, {135, 53, 145, 64}},
      {&m_btnChannel, IDB_CHANNEL_NORMAL, IDB_CHANNEL_PRESSED, {280, 53, 281, 64}},
  };
  for (Skin& s : skins) {
    s.btn->SetButtonSkin(s.normal, s.pressed, 0);
    s.btn->Set_Window_Pos(&s.place);
  }
  RECT list_title = {12, 0, 139, 52}, channel_title = {6, 0, 275, 52};
  m_btnList.SetTitlePos(&list_title);
  m_btnChannel.SetTitlePos(&channel_title);
  m_boxDab.SetRadioBtnSkin(IDB_DAB_NORMAL, IDB_DAB_PRESSED);
  m_boxDmb.SetRadioBtnSkin(IDB_DMB_NORMAL, IDB_DMB_PRESSED);
  RECT dab = {4, 291, 65, 72}, dmb = {69, 291, 65, 72};
  m_boxDab.Set_Window_Pos(&dab);
  m_boxDmb.Set_Window_Pos(&dmb);
  m_level.Init(IDB_LEVEL_FRAME, IDB_LEVEL_BARS);
  m_message.Set_Bkgnd_Image(IDB_MESSAGE_BKGND);
  m_message.Set_Format(TRANSPARENT, RGB(255, 255, 255), &m_fontMessage);
  RECT msg = {200, 180, 400, 120};
  m_message.Set_Window_Pos(nullptr, &msg, SWP_NOZORDER);
  // The debug button stays hidden and disabled until Debug_Button_Ctrl sees a list whose name has
  // the test prefix.
  if (CWnd* debug = GetDlgItem(IDC_DEBUG)) {
    debug->ShowWindow(SW_HIDE);
    debug->EnableWindow(FALSE);
  }

  // RegisterWindowMessage gives the same number to each program that registers the same text, and
  // 0 when it fails. WindowProc therefore tests for 0 before it compares.
  skinctl_msg = RegisterWindowMessage(SKINCTL_MESSAGE_NAME);
  uxd_msg = RegisterWindowMessage(TEXT("UXD_MSG_BROADCAST"));
  g_Sys_ictrl.driver_msg = RegisterWindowMessage(TEXT("DMBDRIVER_INTERFACE_MESSAGE"));
  g_uDmbDriverMsg = g_Sys_ictrl.driver_msg;
  // Null when no such window exists. Notify_Watch then sends nothing, and OnDestroy unloads the
  // driver instead of only closing it.
  g_Sys_ictrl.partner_wnd = ::FindWindow(nullptr, TEXT("KVO_Ghost_Dmb"));
  g_Navi_Ctrl.Init_Navi_Ctrl(m_hWnd, 0);
  // A camera already showing told the video programs before this one was
  // there: the input stays its own until its end says so, or the graph's
  // start would wait on it, seconds a try, with the window answering nothing.
  if (::FindWindow(nullptr, TEXT("KVO_Backview"))) flags |= DMB_F_REAR_CAM;
  Start_Timer(kT1Popups, 1);
  return TRUE;
}

// Enter and Escape never end the dialog: they are keys like any other.
void CApp_newDlg::OnOK() { flags |= DMB_F_KEY_DOWN; }
// The dialog manager turns the press of Enter or Escape into IDOK or IDCANCEL, so OnKeyDown does
// not see it. Setting the flag here lets OnKeyUp accept the release, where the key does its work.
void CApp_newDlg::OnCancel() { flags |= DMB_F_KEY_DOWN; }

// ---- timers ----

UINT CApp_newDlg::Timer_Slot(UINT id) const {
  // Ids 1 to 4, the start-up steps, share slot 0, so only one of them can be pending. Ids 5 to 10
  // have slots 1 to 6 of their own (kT7Tune, 7, gets 3), and the two setup steps share slot 7. The
  // timers array needs eight entries.
  if (id <= 4) return 0;
  if (id <= 10) return id - 4;
  return 7;
}

// Starting a timer that is already pending begins its period again; another id in the same slot is
// killed first. If SetTimer fails it returns 0, which marks the slot empty.
void CApp_newDlg::Start_Timer(UINT id, UINT ms) {
  UINT slot = Timer_Slot(id);
  if (timers[slot] && timers[slot] != id) KillTimer(timers[slot]);
  timers[slot] = static_cast<DWORD>(SetTimer(id, ms));
}

// Kills the timer only if the slot holds this very id. Stopping kT4Video while kT3Boot is pending
// in slot 0 leaves the boot step alone.
void CApp_newDlg::Stop_Timer(UINT id) {
  UINT slot = Timer_Slot(id);
  if (timers[slot] == id) {
    KillTimer(id);
    timers[slot] = 0;
  }
}

void CApp_newDlg::OnTimer(UINT id) {
  if (id < kT1Popups || id > kT12Setup2) {
    RETAILMSG(1, (TEXT("Err -> CApp_newDlg::OnTimer - unknown timer = %d\r\n"), id));
    KillTimer(id);
    return;
  }
  // Windows timers repeat, so each is stopped before its step runs. A step that opens a question
  // or a modal dialog runs a message loop, and its own timer would otherwise enter it again. A
  // step that wants another round starts its timer itself.
  Stop_Timer(id);
  // A closing program starts no step: each could open a pop-up or a
  // question of its own.
  if (flags & DMB_F_CLOSING) return;
  switch (id) {
    case kT1Popups: Create_Popups(); break;
    case kT2Open: Report_And_Open(); break;
    case kT3Boot: Boot_And_Lists(); break;
    case kT4Video: Video_Start(); break;
    case kT5Type: Dmb_Type_Change(); break;
    case kT6Select: Select_Channel(); break;
    case kT7Tune: Tuning_Check(); break;
    case kT8Show: Show_Video(); break;
    case kT9Monitor: Monitor(); break;
    case kT10Quiet: Quiet_Period(); break;
    // Two steps while the setup window is up: this window comes to the front, and 200 ms later the
    // setup window goes back over it if it still exists.
    case kT11Setup1:
      RETAILMSG(1, (TEXT("CApp_newDlg::Setup_Detect1_Sequence1\r\n")));
      if (::FindWindow(nullptr, TEXT("KVO_Setup"))) {
        SetForegroundWindow();
        Start_Timer(kT12Setup2, 200);
      }
      break;
    case kT12Setup2:
      RETAILMSG(1, (TEXT("CApp_newDlg::Setup_Detect1_Sequence2\r\n")));
      if (HWND setup = ::FindWindow(nullptr, TEXT("KVO_Setup"))) ::SetForegroundWindow(setup);
      break;
  }
}

// ---- messages shown ----

void CApp_newDlg::Show_Message(LPCWSTR text) {
  // Video_Show_Ctrl hides the message window when the picture appears, so each new text has to
  // show it again.
  message = text;
  m_message.ShowWindow(SW_SHOWNOACTIVATE);
  m_message.Draw_Static_Message(text);
}

// The format must hold exactly one %s. It takes the name of cur_type, the type that plays, not of
// req_type, which may already be ahead of it during a change.
void CApp_newDlg::Show_Type_Message(LPCWSTR format) {
  CString text;
  text.Format(format, TypeName(cur_type));
  Show_Message(text);
}

// The channel button is on screen only in mode 1; in the other modes its text is set through
// Set_Title_Text instead. The local copy is there because the setters take a pointer to a CString
// that is not const.
void CApp_newDlg::Set_Channel_Text(const CString& text) {
  channel_text = text;
  CString t = text;
  if (Mode() == 1) m_btnChannel.Set_Button_Text(&t);
  else m_btnChannel.Set_Title_Text(&t);
}

// Gives the shell a line such as "DAB : None", from the current type and the last channel text.
void CApp_newDlg::Send_Status_Text() {
  CString text;
  text.Format(TEXT("%s : %s"), TypeName(cur_type), static_cast<LPCWSTR>(channel_text));
  g_Sys_ictrl.Send_Status_Text(1, text);
}

// Does nothing without a partner window or a registered message number. With send set the call
// returns only after the partner has handled the message; otherwise it is posted and the caller
// goes on at once.
void CApp_newDlg::Notify_Watch(DWORD code, LPARAM value, bool send) {
  HWND watch = g_Sys_ictrl.partner_wnd;
  if (!watch || !g_Sys_ictrl.driver_msg) return;
  if (send) ::SendMessage(watch, g_Sys_ictrl.driver_msg, code, value);
  else ::PostMessage(watch, g_Sys_ictrl.driver_msg, code, value);
}

// ---- screen modes ----

RECT CApp_newDlg::Video_Rect() const {
  const ModeLayout* l = Layout(Mode());
  return l ? l->video : kModes[0].video;
}

// Stores the mode in the flags and lays out the windows for it. With the display off only the mode
// is stored and marked as pending, and a later call does the layout.
void CApp_newDlg::Main_WinSize_Ctrl(DWORD mode) {
  // A pending layout has its mode in the flags already, so the equality test would drop it.
  // Example: mode 8 asked for with the display off leaves the bits at 8 and the windows as they
  // were; OnPaint then calls with 8 and gets through because of the pending flag.
  if (flags & DMB_F_MODE_PENDING) flags &= ~DMB_F_MODE_PENDING;
  else if (mode == Mode()) return;
  flags = (flags & ~DMB_F_MODE_MASK) | (mode & DMB_F_MODE_MASK);
  if (!(flags & DMB_F_DISPLAY_ON)) {
    flags |= DMB_F_MODE_PENDING;
    return;
  }
  const ModeLayout* l = Layout(mode);
  if (!l) {
    RETAILMSG(1, (TEXT("Err -> CApp_newDlg::Main_WinSize_Ctrl - invalid size : 0x%x\r\n"), mode));
    return;
  }
  // The font's height follows the mode, 60 in modes 1 and 8 and 50 in modes 2 and 4. The old font
  // must go before the same object can create another, and Set_Format below hands the rebuilt one
  // to the message.
  m_fontMessage.DeleteObject();
  m_fontMessage.CreateFont(l->font, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, TEXT("굴림"));
  RECT video = l->video;
  Change_Dmb_Size(&video, 1);
  if (m_pDls) m_pDls->DLS_WinSize_Ctrl(l->dls_size);
  RECT logo = {l->logo.x, l->logo.y, 139, 53};
  m_logo.Set_Window_Pos(nullptr, &logo);
  if (m_pBar && m_pBar->m_hWnd) {
    RECT bar = {l->bar.x, l->bar.y, 800, 32};
    m_pBar->Set_Window_Pos(l->bar_on_top ? &wndTop : &wndBottom, &bar, SWP_NOACTIVATE);
  }
  m_message.Set_Format(TRANSPARENT, RGB(255, 255, 255), &m_fontMessage);
  RECT msg = {l->message.x, l->message.y, 400, 120};
  m_message.Set_Window_Pos(nullptr, &msg, SWP_NOZORDER);
  RECT dialog = l->dialog;
  Set_Window_Pos(&dialog);

  CWnd* all[] = {&m_btnMenu, &m_btnExit, &m_btnEdit, &m_btnPrev, &m_btnNext, &m_btnScan, &m_btnList,
                 &m_btnChannel, &m_boxDmb, &m_boxDab, &m_level};
  for (CWnd* w : all) {
    // Mode 1 shows all the controls, mode 2 the exit and edit buttons and the level, mode 4 exit
    // and edit only, and mode 8 none.
    bool show = mode == 1 || (mode == 2 && (w == &m_btnExit || w == &m_btnEdit || w == &m_level)) ||
                (mode == 4 && (w == &m_btnExit || w == &m_btnEdit));
    if (w->m_hWnd) w->ShowWindow(show ? SW_SHOWNOACTIVATE : SW_HIDE);
  }
  m_logo.ShowWindow(SW_SHOWNOACTIVATE);
  if (m_pVol && m_pVol->m_hWnd) m_pVol->ShowWindow(mode == 1 ? SW_SHOWNOACTIVATE : SW_HIDE);
  Invalidate();
}

// Picks the largest layout allowed: full screen (8) only while a picture is visible and the video
// lock is off, otherwise the screen with the controls (1).
void CApp_newDlg::Auto_WinSize() {
  if (flags & DMB_F_VIDEO_VISIBLE) Main_WinSize_Ctrl((flags & DMB_F_VIDEO_LOCK) ? 1 : 8);
  else Main_WinSize_Ctrl(1);
}

void CApp_newDlg::OnPaint() {
  CImgDialog::OnPaint();
  // While the camera is on, a pending layout stays pending. Otherwise it is applied here; if the
  // display is still off, Main_WinSize_Ctrl just marks it pending again.
  if (flags & DMB_F_REAR_CAM) return;
  if (flags & DMB_F_MODE_PENDING) Main_WinSize_Ctrl(Mode());
}

// ---- lists ----

DWORD CApp_newDlg::Load_Service_List(int type) {
  // Nothing counts as playing once a list is read: with cur_index at -1, Select_Channel finds it
  // different from any sel_index and does a full selection. Returns 1 when the list has services
  // and 0 when it is empty.
  cur_index = -1;
  DWORD n = 0;
  // The driver's calls return nonzero on failure; a failed count is treated as an empty list.
  if (g_Dmb_ictrl.Get_Service_Number(static_cast<DWORD>(type), &n)) n = 0;
  service_count = n;
  service_names.RemoveAll();
  if (n == 0) {
    sel_index = -1;
    Set_Channel_Text(CString(TEXT("None")));
    flags |= DMB_F_NO_SERVICE;
    Show_Type_Message(TEXT(" %s Channel \n None "));
    return 0;
  }
  DWORD idx = 0;
  g_Dmb_ictrl.Get_Last_Service_Idx(static_cast<DWORD>(type), &idx);
  // The remembered index may lie past the end of a list that has become shorter: index 7 in a list
  // of 5 falls back to 0.
  sel_index = idx < n ? static_cast<int>(idx) : 0;
  WCHAR name[kNameChars] = {};
  g_Dmb_ictrl.Get_Service_Name(static_cast<DWORD>(type), static_cast<DWORD>(sel_index), name, kNameChars);
  Set_Channel_Text(CString(name));
  flags &= ~DMB_F_NO_SERVICE;
  // The names are added in the driver's order, one for each index, because FindIndex(sel_index)
  // relies on a position here being the driver's index.
  for (DWORD i = 0; i < n; i++) {
    WCHAR each[kNameChars] = {};
    g_Dmb_ictrl.Get_Service_Name(static_cast<DWORD>(type), i, each, kNameChars);
    CString s(each);
    service_names.AddTail(s);
  }
  return 1;
}

// Fills file_names with the list files' names without extension, in the order the file search
// gives them, and points list_index at the one the driver has in use.
void CApp_newDlg::Search_DB_List() {
  file_names.RemoveAll();
  WCHAR current[MAX_PATH] = {};
  g_Dmb_ictrl.Get_DB_Name(current, MAX_PATH);
  WIN32_FIND_DATA fd;
  HANDLE h = FindFirstFile(DMB_APPLS_FOLDER TEXT("*.dmb"), &fd);
  if (h == INVALID_HANDLE_VALUE) {
    RETAILMSG(1, (TEXT("Err -> CApp_newDlg::Search_DB_List - Can't find playlist\r\n")));
    return;
  }
  int index = 0;
  do {
    // In a do-while loop, continue goes to the condition, so a directory is passed over by
    // FindNextFile without taking an index.
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    CString name(fd.cFileName);
    int dot = -1;
    // Searches from the end, so that only the last extension goes: "a.b.dmb" becomes "a.b", the
    // form the driver's database name is compared with.
    for (int i = name.GetLength() - 1; i >= 0; i--)
      if (name[i] == u'.') {
        dot = i;
        break;
      }
    if (dot >= 0) name = name.Left(dot);
    if (name == current) list_index = index;
    file_names.AddTail(name);
    index++;
  } while (FindNextFile(h, &fd));
  FindClose(h);
}

void CApp_newDlg::Debug_Button_Ctrl(LPCWSTR list_name) {
  // Left(9) takes as many characters as the prefix has; a shorter name cannot match.
  CString name(list_name);
  bool show = name.Left(9) == TEXT("KVO_TEST_");  // case-sensitive
  if (CWnd* debug = GetDlgItem(IDC_DEBUG)) {
    debug->ShowWindow(show ? SW_SHOWNOACTIVATE : SW_HIDE);
    debug->EnableWindow(show);
  }
  if (show) flags |= DMB_F_DEBUG_SHOWN;
  else flags &= ~DMB_F_DEBUG_SHOWN;
}

// ---- the start-up chain ----

void CApp_newDlg::Create_Popups() {
  // The pop-ups have to exist before the later steps: Boot_And_Lists gives the driver m_pDls's
  // window for its notices, and the shell's volume and status messages go to m_pVol and m_pBar.
  m_pVol = new CVolCtrl(this);
  RECT vol = {681, 126, 99, 251};
  m_pVol->Create_VolCtrl(&vol, this);
  DWORD index = GetStatusdraw_BUYERINDEX();
  // A row past the table takes the closing zero: no TPEG.
  DWORD code = index <= BUYERCODE_COUNT ? BUYERCODE_CODES[index] : 0;
  // The mask drops the lowest four bits, so a group of sixteen codes counts as TPEG: 0x115 gives
  // 0x110 and mode 1, 0x120 stays 0x120 and gives mode 0.
  tpeg_mode = (code & 0xFFF0) == 0x110 ? 1 : 0;
  RETAILMSG(1, (TEXT("g_GetBuyerCode[%d] = 0x%x, tpeg_mode = 0x%x\r\n"), index, code, tpeg_mode));
  m_pBar = new CWorkBar(this);
  m_pBar->Create_WorkBar(0, 448, this, tpeg_mode);
  m_pDls = new CDlsDlg(this);
  m_pDls->Create(IDD_DLS, this);
  m_pDls->ShowWindow(SW_HIDE);
  Show_Message(TEXT("DMB Driver \n Open "));
  Start_Timer(kT2Open, 1);
}

// Tries until the driver opens or the user gives up. FALSE means that the dialog is closing, so
// the caller must start no further step.
BOOL CApp_newDlg::Driver_Open() {
  // After an emergency the driver was unloaded, so it has to be loaded again before it can be
  // opened.
  if (flags & DMB_F_RELOAD) g_Dmb_ictrl.LoadDevice();
  DWORD err = 0;
  while (g_Dmb_ictrl.OpenDevice(&err)) {
    // Remembers that the first open failed. Boot_And_Lists then tells the partner window that the
    // driver was started again.
    flags |= DMB_F_REOPEN;
    CString text;
    text.Format((flags & DMB_F_RELOAD) ? TEXT("DMB Driver Emergency Load Fail(%d). Retry ?")
                                       : TEXT("DMB Driver Load Fail(%d). Retry ?"),
                err);
    int answer = ImgMessageBox(m_hWnd, &text, nullptr, 0xC40);
    // A close that came meanwhile ended the question: no retry.
    if (flags & DMB_F_CLOSING) return FALSE;
    if (answer != SKINCTL_MB_YES) {
      SendMessage(WM_CLOSE);
      return FALSE;
    }
    g_Dmb_ictrl.LoadDevice();
  }
  return TRUE;
}

void CApp_newDlg::Report_And_Open() {
  // This step runs again after each emergency, but the report goes out once. The flag is set
  // before the sends, because a window may answer during SendMessage and the handlers ignore shell
  // messages until it is set.
  if (!(flags & DMB_F_REPORTED)) {
    flags |= DMB_F_REPORTED;
    if (g_Sys_ictrl.conductor_wnd) ::SendMessage(g_Sys_ictrl.conductor_wnd, WM_SOURCE_STATE, 5, 1);
    if (g_Sys_ictrl.partner_wnd)
      ::SendMessage(g_Sys_ictrl.partner_wnd, WM_SOURCE_STATE, 1, reinterpret_cast<LPARAM>(m_hWnd));
  }
  // The last value is 1 here and in an emergency, while there is nothing to hear yet; Show_Video
  // sends 0 once the service is up.
  if (g_Sys_ictrl.conductor_wnd) ::SendMessage(g_Sys_ictrl.conductor_wnd, WM_AUDIO_INPUT_SET, 5, 1);
  if (!Driver_Open()) return;
  if (g_Dmb_ictrl.Check_Emergency()) {
    DRV_Emergency_Process();
    return;
  }
  Start_Timer(kT3Boot, 1);
}

// Runs the boot check as a modal dialog. FALSE means only that memory ran out, and *result is then
// untouched. The pointer is kept in m_pBoot while the dialog runs so that OnClose can reach it.
BOOL CApp_newDlg::Run_Boot_Check(BOOL emergency, int* result) {
  m_pBoot = new (std::nothrow) CBootCheck(this);
  if (!m_pBoot) return FALSE;
  m_pBoot->emergency = emergency;
  *result = static_cast<int>(m_pBoot->DoModal());
  delete m_pBoot;
  m_pBoot = nullptr;
  return TRUE;
}

void CApp_newDlg::Boot_And_Lists() {
  if (g_Dmb_ictrl.Check_Boot_State(0)) {
    int result = 0;
    if (!Run_Boot_Check((flags & DMB_F_RELOAD) ? 1 : 0, &result)) {
      ::MessageBox(m_hWnd, TEXT("DMB Boot Check Dialog : Memory Allocation Error.\n Program Terminate !!"),
                   TEXT("KVO_DMB"), MB_OK);
      SendMessage(WM_CLOSE);
      return;
    }
    // The close is tested before the result, because a dialog ended by the program's close may
    // return IDCANCEL as well. Close_Pending has then already posted the next WM_CLOSE.
    if (Close_Pending()) return;
    if (result == IDCANCEL) {
      SendMessage(WM_CLOSE);
      return;
    }
  }
  DWORD type = 0, idx = 0, count = 0;
  g_Dmb_ictrl.Get_Last_Service(&type, &idx, &count);
  req_type = cur_type = type == 1 ? 1 : 0;
  // The screen has DMB and DAB lists only: a data service kept as the last
  // one leaves the DMB list, whose own last index and count go with it. The
  // data service the driver may still run is not the one shown.
  bool shown = type == static_cast<DWORD>(cur_type);
  if (!shown) {
    type = static_cast<DWORD>(cur_type);
    idx = 0;
    g_Dmb_ictrl.Get_Last_Service_Idx(type, &idx);
    if (g_Dmb_ictrl.Get_Service_Number(type, &count)) count = 0;
  }
  sel_index = static_cast<int>(idx);
  service_count = count;
  // If the driver already runs the service shown, cur_index equals sel_index, and Select_Channel
  // goes straight to the tuning check without muting and selecting it again.
  if (shown && !g_Dmb_ictrl.Check_Service_State(0)) cur_index = sel_index;
  m_boxDmb.Set_State_Ctrl(req_type == 0 ? CImgCheckBox::BOX_ON : CImgCheckBox::BOX_OFF);
  m_boxDab.Set_State_Ctrl(req_type == 1 ? CImgCheckBox::BOX_ON : CImgCheckBox::BOX_OFF);
  if (cur_type == 1 && m_pDls) m_pDls->DLS_Refresh();
  if (service_count) {
    WCHAR name[kNameChars] = {};
    g_Dmb_ictrl.Get_Service_Name(type, idx, name, kNameChars);
    Set_Channel_Text(CString(name));
    flags &= ~DMB_F_NO_SERVICE;
  } else {
    Set_Channel_Text(CString(TEXT("None")));
    flags |= DMB_F_NO_SERVICE;
    Show_Type_Message(TEXT(" %s Channel \n None "));
  }
  WCHAR db[MAX_PATH] = {};
  g_Dmb_ictrl.Get_DB_Name(db, MAX_PATH);
  list_text = db;
  CString list = list_text;
  m_btnList.Set_Button_Text(&list);
  Debug_Button_Ctrl(db);
  service_names.RemoveAll();
  for (DWORD i = 0; i < service_count; i++) {
    WCHAR each[kNameChars] = {};
    g_Dmb_ictrl.Get_Service_Name(type, i, each, kNameChars);
    CString s(each);
    service_names.AddTail(s);
  }
  Search_DB_List();
  // A scan that runs now (another program's, or this program's from before
  // it was ended) keeps its notices; its end is followed as any other's.
  if (g_Dmb_ictrl.last_sys_flag & DMB_SF_SCAN) flags |= DMB_F_OUTSIDE_SCAN;
  else if (m_pDls) g_Dmb_ictrl.Set_Hwnd(m_pDls->m_hWnd);
  // The reload mark was needed up to here, by Driver_Open and for the boot check's emergency
  // value. The partner hears of the new start only now, when the lists are readable again.
  flags &= ~DMB_F_RELOAD;
  if (flags & DMB_F_REOPEN) {
    flags &= ~DMB_F_REOPEN;
    Notify_Watch(kIoctlRestartDmb, 0, false);
  }
  Send_Status_Text();
  video_tries = 0;
  // Tells OnBackviewInfo that kT4Video may be pending and has to be stopped if the camera comes
  // on.
  flags |= DMB_F_VIDEO_STARTING;
  Show_Message(TEXT(" DMB VIDEO \n INITIALIZING "));
  Start_Timer(kT4Video, 50);
}

// Builds or takes down the graph; TRUE also when it is already in the wanted state. COM comes up
// first and goes down last, and a failed graph start releases COM again, so that the two stay
// paired.
BOOL CApp_newDlg::Video_Graph_Ctrl(BOOL start) {
  if (((flags & DMB_F_GRAPH) != 0) == (start != 0)) return TRUE;
  if (start) {
    if (!COM_Init()) return FALSE;
    RECT video = Video_Rect();
    if (!DShow_Init(m_hWnd, &video, WM_GRAPH_EVENT, 1)) {
      COM_Deinit();
      return FALSE;
    }
    DShow_Pause(0);
    flags &= ~(DMB_F_NOT_DETECTED | DMB_F_VIDEO_STARTING);
    flags |= DMB_F_GRAPH | DMB_F_DISPLAY_ON;
  } else {
    DShow_Deinit();
    COM_Deinit();
    // Running, visible and display state mean nothing without a graph, so they go with it. The
    // next start then builds all of them anew.
    flags &= ~(DMB_F_GRAPH | DMB_F_DISPLAY_ON | DMB_F_NOT_DETECTED | DMB_F_VIDEO_STARTING | DMB_F_GRAPH_RUN |
               DMB_F_VIDEO_VISIBLE);
  }
  return TRUE;
}

// Needs a graph and acts only on a change, so repeated calls do not reach the graph.
void CApp_newDlg::Video_Run_Ctrl(BOOL run) {
  if (!(flags & DMB_F_GRAPH) || ((flags & DMB_F_GRAPH_RUN) != 0) == (run != 0)) return;
  if (run) {
    DShow_Run(0);
    flags |= DMB_F_GRAPH_RUN;
  } else {
    DShow_Pause(0);
    flags &= ~DMB_F_GRAPH_RUN;
  }
}

// Returns 1 when the graph is not running and nothing could be done, 0 otherwise, also when the
// picture was already as asked. Callers that depend on the picture test DMB_F_VIDEO_VISIBLE
// afterwards.
DWORD CApp_newDlg::Video_Show_Ctrl(BOOL show) {
  if (!(flags & DMB_F_GRAPH_RUN)) return 1;
  if (((flags & DMB_F_VIDEO_VISIBLE) != 0) == (show != 0)) return 0;
  DShow_Set_Visible(show);
  if (show) {
    flags |= DMB_F_VIDEO_VISIBLE;
    // The picture shows through the key colour: the opaque message goes.
    m_message.ShowWindow(SW_HIDE);
  } else {
    flags &= ~DMB_F_VIDEO_VISIBLE;
  }
  // With DAB the text window comes and goes with the picture. This goes by cur_type, so a picture
  // must be hidden before cur_type changes.
  if (cur_type == 1 && m_pDls) {
    m_pDls->ShowWindow(show ? SW_SHOWNOACTIVATE : SW_HIDE);
    if (show) flags |= DMB_F_DLS_SHOWN;
    else flags &= ~DMB_F_DLS_SHOWN;
  }
  if (Mode() == 1 && m_pBar && m_pBar->m_hWnd)
    m_pBar->SetWindowPos(&wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return 0;
}

// Turns the renderer's output on or off without touching DMB_F_VIDEO_VISIBLE or the running graph.
// Main_WinSize_Ctrl lays out windows only while this display flag is set.
void CApp_newDlg::Video_Display_Ctrl(BOOL on) {
  if (!(flags & DMB_F_GRAPH) || ((flags & DMB_F_DISPLAY_ON) != 0) == (on != 0)) return;
  Set_VideoRender_Display(1, on);
  if (on) flags |= DMB_F_DISPLAY_ON;
  else flags &= ~DMB_F_DISPLAY_ON;
}

void CApp_newDlg::Video_Start() {
  // With the camera on, the step counts as done without a graph, so that tuning and sound go on;
  // OnBackviewInfo builds the graph when the camera ends.
  bool ok = (flags & DMB_F_REAR_CAM) || Video_Graph_Ctrl(TRUE);
  if (ok) {
    if (flags & DMB_F_GRAPH) Video_Run_Ctrl(TRUE);
    flags &= ~DMB_F_VIDEO_STARTING;
    video_tries = 0;
    if (!(flags & DMB_F_SCAN_OPEN)) Start_Timer(kT6Select, 3);
    return;
  }
  // The low 16 bits count failures in this cycle, the high 16 the cycles. Three failures are tried
  // again after 50 ms; the fourth reconfigures the video converter and sets 0x10000, cycle 1 with
  // no failures. After three such cycles the fourth failure of the next one asks the user: 16
  // attempts in all.
  DWORD tries = (video_tries & 0xFFFF) + 1, cycles = video_tries >> 16;
  if (tries <= 3) {
    video_tries = (cycles << 16) | tries;
    Start_Timer(kT4Video, 50);
    return;
  }
  if (cycles < 3) {
    g_Dmb_ictrl.VideoDac_ReConfig();
    if (g_Dmb_ictrl.Check_Emergency()) {
      DRV_Emergency_Process();
      return;
    }
    video_tries = (cycles + 1) << 16;
    Start_Timer(kT4Video, 50);
    return;
  }
  DShow_Video_Not_Detect();
}

// Yes restarts the chip, runs the boot check and begins the attempts from zero. Any other answer
// goes on without a picture: the service is still selected, and Tuning_Check tries the graph again
// at each lock.
void CApp_newDlg::DShow_Video_Not_Detect() {
  CString first(TEXT("DMB Video Not Dectected.")), second(TEXT("Detection Retry ?"));
  int answer = ImgMessageBox(m_hWnd, &first, &second, 0xD40);
  if (flags & DMB_F_CLOSING) return;  // the close ended the question
  if (answer == SKINCTL_MB_YES) {
    g_Dmb_ictrl.Restart_Dmb(nullptr, 0);
    int result = 0;
    if (Run_Boot_Check(0, &result)) {
      if (Close_Pending()) return;
      video_tries = 0;
      Start_Timer(kT4Video, 50);
      return;
    }
    RETAILMSG(1, (TEXT("CApp_newDlg::DShow_Video_Not_Detect - bootchk is NULL\r\n")));
  }
  flags &= ~(DMB_F_VIDEO_STARTING | DMB_F_DISPLAY_ON | DMB_F_GRAPH);
  flags |= DMB_F_NOT_DETECTED;
  Show_Message(TEXT(" DMB VIDEO \n NOT DETECTED "));
  video_tries = 0;
  if (!(flags & DMB_F_SCAN_OPEN)) Start_Timer(kT6Select, 3);
}

void CApp_newDlg::Dmb_Type_Change() {
  if (req_type == cur_type) return;
  // Tuning stops before cur_type changes: Video_Show_Ctrl hides the DAB text window only while
  // cur_type is still 1, so the other order would leave it on the screen.
  Stop_Tuning();
  cur_type = req_type;
  if (Load_Service_List(cur_type)) {
    // Buttons for type and service are ignored while this flag is set, until the picture is shown
    // or the signal is found missing.
    flags |= DMB_F_TUNING;
    Start_Timer(kT6Select, 1);
  } else {
    // With an empty list no selection follows that would record the new type, so it is written
    // here with index 0.
    g_Dmb_ictrl.Write_Last_Service(static_cast<DWORD>(cur_type), 0);
    Notify_Watch(kMsgServiceChanged, static_cast<LPARAM>((cur_type << 8) | (service_count << 16)), false);
  }
  Send_Status_Text();
}

void CApp_newDlg::Select_Channel() {
  // While the editor runs the driver's active list is the one it edits: a
  // selection would come from there. The editor's end selects instead.
  if (m_pEditor) return;
  if ((flags & DMB_F_SCAN_OPEN) || (flags & DMB_F_NO_SERVICE)) {
    Show_Type_Message(TEXT(" %s Channel \n None "));
    // The lists another program's scan makes come once it ends.
    if (flags & DMB_F_OUTSIDE_SCAN) Start_Timer(kT7Tune, 50);
    return;
  }
  flags |= DMB_F_TUNING;
  flags &= ~(DMB_F_NO_SIGNAL | DMB_F_SHOWN_ONCE);
  // Only a service that differs from the playing one is selected; for the same one just the tuning
  // check starts again. The sound is muted around the switch, and the counts of the service before
  // are cleared.
  if (sel_index != cur_index) {
    Video_Show_Ctrl(FALSE);
    g_Dmb_ictrl.Mute_Ctrl(1);
    g_Dmb_ictrl.Select_Service(static_cast<DWORD>(cur_type), static_cast<DWORD>(sel_index));
    g_Dmb_ictrl.Mute_Ctrl(0);
    g_Dmb_ictrl.dmb_fail = g_Dmb_ictrl.dmb_ok = g_Dmb_ictrl.tpeg_fail = g_Dmb_ictrl.tpeg_ok = 0;
    cur_index = sel_index;
    if (cur_type == 1 && m_pDls) m_pDls->DLS_Reset();
    // The index is in the low byte, the type from bit 8 and the count from bit 16. Index 2 of 12
    // DAB services gives 0x2 | 0x100 | 0xC0000 = 0xC0102.
    Notify_Watch(kMsgServiceChanged,
                 static_cast<LPARAM>((cur_index & 0xFF) | (cur_type << 8) | (service_count << 16)), false);
  }
  Start_Timer(kT7Tune, 50);
  Show_Type_Message(TEXT(" %s Channel \n Tuning "));
}

// Polls the driver every 50 ms until the service locks, then hands over to Show_Video and Monitor.
// A running or just ended outside scan takes over first.
void CApp_newDlg::Tuning_Check() {
  DWORD verdict = g_Dmb_ictrl.Check_Tuning_State(0, 3, 100);
  if (Follow_Outside_Scan() || Outside_Scan_Wait(verdict)) return;
  switch (verdict) {
    case DMB_TUNE_WAIT:
      Start_Timer(kT7Tune, 50);
      return;
    case DMB_TUNE_EMERGENCY:
      DRV_Emergency_Process();
      return;
    case DMB_TUNE_FAIL:
      // The message and the report to the shell come on the first failure only, while retuning
      // goes on with each one. Clearing the tuning flag lets the user choose another service
      // meanwhile.
      if (!(flags & DMB_F_NO_SIGNAL)) {
        flags &= ~DMB_F_TUNING;
        flags |= DMB_F_NO_SIGNAL;
        Show_Type_Message(TEXT(" %s Channel \n No Signal "));
        if (g_Sys_ictrl.conductor_wnd) ::PostMessage(g_Sys_ictrl.conductor_wnd, WM_DMB_TUNE_STATE, 0, 0);
      }
      g_Dmb_ictrl.Channel_Retuning();
      Start_Timer(kT7Tune, 50);
      return;
    default:
      // A graph that could not be built earlier gets another try at each lock, unless the camera
      // is on.
      if ((flags & DMB_F_NOT_DETECTED) && !(flags & DMB_F_REAR_CAM) && Video_Graph_Ctrl(TRUE))
        Video_Run_Ctrl(TRUE);
      Start_Timer(kT8Show, 400);
      if (!m_pMenu) Start_Timer(kT9Monitor, 1200);
      flags &= ~DMB_F_NO_SIGNAL;
      if (g_Sys_ictrl.conductor_wnd) ::PostMessage(g_Sys_ictrl.conductor_wnd, WM_DMB_TUNE_STATE, 1, 0);
      return;
  }
}

void CApp_newDlg::Show_Video() {
  if (flags & DMB_F_VIDEO_LOCK) {
    Stop_Timer(kT10Quiet);
    Video_Show_Ctrl(FALSE);
    Show_Message(TEXT(" VIDEO SAFETY \n LOCK OUT "));
  } else if (flags & DMB_F_NOT_DETECTED) {
    Show_Message(TEXT(" DMB VIDEO \n NOT DETECTED "));
  } else {
    // The call does nothing when the graph is not running, so the flag is tested before the five
    // seconds to full screen start.
    Video_Show_Ctrl(TRUE);
    if ((flags & DMB_F_VIDEO_VISIBLE) && !m_pMenu) Start_Timer(kT10Quiet, 5000);
  }
  // Sent in all three cases: a locked or missing picture does not hold back the sound.
  if (g_Sys_ictrl.conductor_wnd) ::SendMessage(g_Sys_ictrl.conductor_wnd, WM_AUDIO_INPUT_SET, 5, 0);
  // On_Video_Lock shows the picture at the lock's end only if this step has run once for the
  // service.
  flags = (flags & ~DMB_F_TUNING) | DMB_F_SHOWN_ONCE;
}

// Runs every 1200 ms while a service plays. On a lost signal it goes back to Tuning_Check, which
// retunes; DMB_F_NO_SIGNAL is then set already, so the message is not drawn twice.
void CApp_newDlg::Monitor() {
  m_level.Set_Level(g_Dmb_ictrl.Get_Rx_Level_Bar(0));
  DWORD verdict = g_Dmb_ictrl.Check_Tuning_State_Moniter(0, 2, 3);
  if (Follow_Outside_Scan() || Outside_Scan_Wait(verdict)) return;
  switch (verdict) {
    case DMB_TUNE_FAIL:
      // The full-screen mode is left first, so that the controls are there beside the message.
      if (Mode() == 8) Main_WinSize_Ctrl(1);
      Video_Show_Ctrl(FALSE);
      if (!(flags & DMB_F_NO_SIGNAL)) {
        flags |= DMB_F_NO_SIGNAL;
        Show_Type_Message(TEXT(" %s Channel \n No Signal "));
      }
      Start_Timer(kT7Tune, 50);
      return;
    case DMB_TUNE_EMERGENCY:
      DRV_Emergency_Process();
      return;
    default:
      Start_Timer(kT9Monitor, 1200);
      return;
  }
}

// Notes that a scan not opened here is running, and reloads everything once it has ended. TRUE
// only on the pass that did the reload; the caller must then return, because the timers have been
// set anew.
BOOL CApp_newDlg::Follow_Outside_Scan() {
  if (g_Dmb_ictrl.last_sys_flag & DMB_SF_SCAN) {
    if (!(flags & DMB_F_SCAN_OPEN)) flags |= DMB_F_OUTSIDE_SCAN;
    return FALSE;
  }
  if (!(flags & DMB_F_OUTSIDE_SCAN)) return FALSE;
  flags &= ~DMB_F_OUTSIDE_SCAN;
  // The scan replaced the database and forgot the service that played: the
  // lists are read again and the list's last service selected, as after a
  // scan of this program's own. Its notices went to its own window.
  RETAILMSG(1, (TEXT("CApp_newDlg::Follow_Outside_Scan - scan done, lists reloaded\r\n")));
  Stop_Timer(kT7Tune);
  Stop_Timer(kT9Monitor);
  Stop_Timer(kT10Quiet);
  flags &= ~(DMB_F_NO_SIGNAL | DMB_F_TUNING);
  // The scan's list is the one in use now, with the database's type of last
  // service: a start-up during the scan read the scan's own list, whose
  // type is its first, and a DAB listener would get DMB.
  DWORD type = 0, idx = 0, count = 0;
  g_Dmb_ictrl.Get_Last_Service(&type, &idx, &count);
  req_type = cur_type = type == 1 ? 1 : 0;
  m_boxDmb.Set_State_Ctrl(req_type == 0 ? CImgCheckBox::BOX_ON : CImgCheckBox::BOX_OFF);
  m_boxDab.Set_State_Ctrl(req_type == 1 ? CImgCheckBox::BOX_ON : CImgCheckBox::BOX_OFF);
  if (cur_type == 1 && m_pDls) m_pDls->DLS_Refresh();
  if (Load_Service_List(cur_type)) Start_Timer(kT6Select, 3);
  Notify_Watch(kWatchNewDbFile, 0, false);
  Send_Status_Text();
  // Boot_And_Lists leaves the driver's notices with the scan's window if a scan was running; here
  // they come to this program's text window.
  if (m_pDls) g_Dmb_ictrl.Set_Hwnd(m_pDls->m_hWnd);
  return TRUE;
}

// Another program's scan holds the chip: what its steps lock is not this
// screen's service, and the screen stayed black with the scan's signal bars
// and no word for as long as the scan ran. It says the scan runs and looks
// again a second later.
BOOL CApp_newDlg::Outside_Scan_Wait(DWORD verdict) {
  // An emergency is left to the caller's own switch even during a scan, or the driver would not be
  // restarted.
  if (verdict == DMB_TUNE_EMERGENCY) return FALSE;
  if (!(flags & DMB_F_OUTSIDE_SCAN) || !(g_Dmb_ictrl.last_sys_flag & DMB_SF_SCAN)) return FALSE;
  Video_Show_Ctrl(FALSE);
  m_level.Set_Level(0);
  Set_Channel_Text(CString(TEXT("Scanning")));
  Start_Timer(kT7Tune, 1000);
  return TRUE;
}

void CApp_newDlg::Quiet_Period() {
  // Comes five seconds after the last input. An open list, menu or editor keeps the controls on
  // the screen.
  if (Mode() == 1 && !m_pList && !m_pMenu && !m_pEditor) Auto_WinSize();
}

// Stops the playing service and returns 1. With no services, or with another selection already
// waiting, it does nothing and returns 0. It compares sel_index with cur_index, so it must be
// called before sel_index changes. The sound stays muted until Select_Channel has switched.
DWORD CApp_newDlg::Stop_Tuning() {
  if (!service_count || sel_index != cur_index) return 0;
  Stop_Timer(kT7Tune);
  Stop_Timer(kT9Monitor);
  Stop_Timer(kT10Quiet);
  g_Dmb_ictrl.Mute_Ctrl(1);
  Video_Show_Ctrl(FALSE);
  g_Dmb_ictrl.Disable_Service();
  m_level.Set_Level(0);
  flags &= ~(DMB_F_NO_SIGNAL | DMB_F_SHOWN_ONCE | DMB_F_TUNING);
  return 1;
}

// Brings the screen to a plain state, closes the menu and the editor, releases the driver and
// starts the chain again at the open step. Starting kT2Open also replaces any other start-up step
// still pending in slot 0.
void CApp_newDlg::DRV_Emergency_Process() {
  if (g_Sys_ictrl.conductor_wnd) {
    ::SendMessage(g_Sys_ictrl.conductor_wnd, WM_AUDIO_INPUT_SET, 5, 1);
    ::PostMessage(g_Sys_ictrl.conductor_wnd, WM_DMB_TUNE_STATE, 0, 0);
  }
  if (Mode() == 8) Main_WinSize_Ctrl(1);
  Video_Show_Ctrl(FALSE);
  Show_Message(TEXT(" DMB Emergency \n Process "));
  // Sent, not posted: the partner has dealt with the error before the driver is unloaded below.
  Notify_Watch(kMsgErrorReport, 0, true);
  for (CDialog* child : {m_pMenu, static_cast<CDialog*>(m_pEditor)})
    if (child && child->m_hWnd) child->SendMessage(WM_CLOSE);
  Driver_Release(TRUE);
  flags |= DMB_F_REOPEN | DMB_F_RELOAD;
  Start_Timer(kT2Open, 1);
}

void CApp_newDlg::Driver_Release(BOOL unload) {
  // The driver is told to forget the window first, before it is closed or unloaded.
  g_Dmb_ictrl.Set_Hwnd(nullptr);
  if (!unload) {
    g_Dmb_ictrl.CloseDevice();
    return;
  }
  // A driver this program registered is closed and unloaded in the usual way; one loaded by the
  // system needs Driver_Kill.
  if (g_Dmb_ictrl.IsRegistered()) {
    g_Dmb_ictrl.CloseDevice();
    g_Dmb_ictrl.UnLoadDevice();
  } else {
    g_Dmb_ictrl.Driver_Kill();  // the system loaded it
  }
}

// ---- close and destroy ----

void CApp_newDlg::OnClose() {
  if (flags & DMB_F_GRAPH) Video_Graph_Ctrl(FALSE);
  // A modal child runs its loop inside one of our handlers: it is told to
  // end, without asking anything more, and the handler that ran it closes
  // dmb once it is gone (Close_Pending). A question open now ends as its
  // box's own close answers it: the shell's close (the ignition off) has
  // nobody to wait for.
  flags |= DMB_F_CLOSING;
  if (m_pEditor) m_pEditor->closing = TRUE;
  if (m_pBoot) m_pBoot->closing = TRUE;
  End_Open_Questions();
  bool child_open = false;
  for (CWnd* child : {static_cast<CWnd*>(m_pMenu), static_cast<CWnd*>(m_pEditor), static_cast<CWnd*>(m_pScan),
                      static_cast<CWnd*>(m_pBoot)}) {
    if (child && child->m_hWnd) {
      child->PostMessage(WM_CLOSE);
      child_open = true;
    }
  }
  // The first pass ends here while a modal child is open. The handler that ran the child then
  // calls Close_Pending, whose posted WM_CLOSE brings the second pass, which finds no child and
  // ends the dialog.
  if (child_open) return;
  EndDialog(IDCANCEL);
}

// To be called as soon as a modal child returns; on TRUE the handler must return at once. The
// close is posted, so the handler has unwound before OnClose runs again.
BOOL CApp_newDlg::Close_Pending() {
  if (!(flags & DMB_F_CLOSING)) return FALSE;
  PostMessage(WM_CLOSE);
  return TRUE;
}

// The editor goes before the scan; null when neither is open.
CDialog* CApp_newDlg::Open_Editor_Or_Scan() const {
  return m_pEditor ? static_cast<CDialog*>(m_pEditor) : m_pScan;
}

void CApp_newDlg::OnDestroy() {
  CImgDialog::OnDestroy();
  if (flags & DMB_F_GRAPH) Video_Graph_Ctrl(FALSE);
  // The navigation leaves the half of the screen it gave dmb.
  if (g_Navi_Ctrl.pip_state == 1 || g_Navi_Ctrl.pip_state == 2) g_Navi_Ctrl.Send_Copy_Data(CD_NAV_PIP_OFF, 0, nullptr);
  if (m_pVol) m_pVol->Distroy_VolCtrl();
  if (m_pBar) m_pBar->Distroy_WorkBar();
  if (m_pDls && m_pDls->m_hWnd) m_pDls->DestroyWindow();
  Close_List();
  // Whenever the handle is open it is released, also after a refused boot
  // check, so that the exit can unload the driver.
  if (g_Dmb_ictrl.IsOpen()) Driver_Release(g_Sys_ictrl.partner_wnd ? FALSE : TRUE);
  // No timer may fire into a window that is gone; the slots are cleared as well.
  for (DWORD& t : timers) {
    if (t) KillTimer(t);
    t = 0;
  }
  file_names.RemoveAll();
  service_names.RemoveAll();
  m_fontMessage.DeleteObject();
  if (g_Sys_ictrl.conductor_wnd) ::SendMessage(g_Sys_ictrl.conductor_wnd, WM_SOURCE_STATE, 5, 0);
  if (g_Sys_ictrl.partner_wnd) ::SendMessage(g_Sys_ictrl.partner_wnd, WM_SOURCE_STATE, 0, 0);
}

// ---- list pop-up ----

void CApp_newDlg::Open_List(CList<CString, CString&>* list, DWORD selected, DWORD mode) {
  // Only one list can be open. Closing the old one also clears both list flags, so the mode set
  // below is the only one On_Skinctl finds.
  Close_List();
  m_pList = new CListBoxCtrl(this);
  m_pList->Set_Conductor_Hwnd(g_Sys_ictrl.conductor_wnd);
  m_pList->Set_List_Data(list, selected);
  RECT place = {154, 115, 488, 281};
  if (!m_pList->Create_ListBox(this, &place, m_hWnd)) {
    delete m_pList;
    m_pList = nullptr;
    return;
  }
  flags |= mode;
}

void CApp_newDlg::Close_List() {
  if (!m_pList) return;
  m_pList->Destroy_ListBox();
  delete m_pList;
  m_pList = nullptr;
  flags &= ~(DMB_F_LIST_FILES | DMB_F_LIST_SERVICES);
}

void CApp_newDlg::OnListBtn() {
  g_Sys_ictrl.Request_Key_Beep();
  Open_List(&file_names, list_index >= 0 ? static_cast<DWORD>(list_index) : 0, DMB_F_LIST_FILES);
}

void CApp_newDlg::OnChannelBtn() {
  g_Sys_ictrl.Request_Key_Beep();
  Open_List(&service_names, cur_index >= 0 ? static_cast<DWORD>(cur_index) : 0, DMB_F_LIST_SERVICES);
}

void CApp_newDlg::Select_From_List(int index) {
  if (index == sel_index) return;
  // Stop_Tuning sees a playing service only while sel_index still equals cur_index, hence before
  // the new index is stored.
  Stop_Tuning();
  sel_index = index;
  Start_Timer(kT6Select, 1);
  POSITION p = service_names.FindIndex(index);
  if (p) Set_Channel_Text(service_names.GetAt(p));
}

// Changes the database file. The playing service is stopped first, and what Stop_Tuning returned
// tells the failure branch whether there is something to bring back.
void CApp_newDlg::Change_List(int index) {
  if (index == list_index) return;
  POSITION p = file_names.FindIndex(index);
  if (!p) return;
  DWORD stopped = Stop_Tuning();
  CString name = file_names.GetAt(p);
  // The driver's call takes the list's name and makes its path itself.
  if (!g_Dmb_ictrl.Set_DB_File(name)) {
    if (Load_Service_List(cur_type)) Start_Timer(kT6Select, 3);
    Notify_Watch(kWatchNewDbFile, 0, false);
    list_text = name;
    m_btnList.Set_Button_Text(&name);
    list_index = index;
  } else {
    // The list in use stays (a scan runs, the file went, the name is one
    // the driver refuses): the service it played is selected again.
    if (stopped) {
      // Without this, Select_Channel would find sel_index equal to cur_index and not select the
      // service that Stop_Tuning has disabled.
      cur_index = -1;
      Start_Timer(kT6Select, 3);
    }
    Refuse_List(name);
  }
  Debug_Button_Ctrl(name);
}

void CApp_newDlg::Refuse_List(const CString& name) {
  if (flags & DMB_F_CLOSING) return;
  CString first, second(TEXT("Can not Use !!"));
  first.Format(TEXT("'%s' List"), static_cast<LPCWSTR>(name));
  DWORD type = MSGBOX_OK | MSGBOX_AUTO_CLOSE;
  // The quotes, the space and "List" take 7 characters, so a name of three gives 10 and the text
  // fits one line; a name of four gives 11 and the box gets two lines.
  if (first.GetLength() < 11) {
    first += TEXT(" ") + second;
    ImgMessageBox(m_hWnd, &first, nullptr, type);
  } else {
    ImgMessageBox(m_hWnd, &first, &second, type | MSGBOX_TWO_LINES);
  }
}

// ---- buttons ----

void CApp_newDlg::Go_Home() {
  g_Sys_ictrl.Request_Key_Beep();
  if (Mode() == 1) {
    Stop_Timer(kT10Quiet);
    // With the editor or a scan open the layout stays as it is, since they need the screen of mode
    // 1.
    if (!Open_Editor_Or_Scan()) Auto_WinSize();
  }
  // State and request are set together: where they differ, Pip_Step and OnActivate take a change
  // to be under way and do nothing.
  g_Navi_Ctrl.pip_state = g_Navi_Ctrl.pip_request = 3;
  if (g_Sys_ictrl.conductor_wnd) ::SetForegroundWindow(g_Sys_ictrl.conductor_wnd);
}

void CApp_newDlg::OnMenu() { Go_Home(); }

void CApp_newDlg::OnExit() {
  g_Sys_ictrl.Request_Key_Beep();
  // Posted, so the button's handler has returned before the window closes.
  PostMessage(WM_CLOSE);
}

// Chooses DMB (0) or DAB (1). The change comes a second later through kT5Type, so switching back
// within that time cancels it and the playing service is not disturbed.
void CApp_newDlg::Choose_Type(int type) {
  g_Sys_ictrl.Request_Key_Beep();
  if (flags & DMB_F_TUNING) return;
  Stop_Timer(kT5Type);
  Stop_Timer(kT10Quiet);
  Stop_Timer(kT9Monitor);
  flags &= ~DMB_F_NO_SIGNAL;
  if (req_type == 1 - type) {
    req_type = type;
    m_boxDmb.Set_State_Ctrl(type == 0 ? CImgCheckBox::BOX_ON : CImgCheckBox::BOX_OFF);
    m_boxDab.Set_State_Ctrl(type == 1 ? CImgCheckBox::BOX_ON : CImgCheckBox::BOX_OFF);
  }
  // Back at the type that plays: the two timers stopped above have to run again, or the signal
  // would no longer be watched.
  if (req_type == cur_type) {
    Start_Timer(kT10Quiet, 5000);
    Start_Timer(kT9Monitor, 1200);
  } else {
    Start_Timer(kT5Type, 1000);
    CString text;
    text.Format(TEXT("%s Mode Change"), TypeName(req_type));
    g_Sys_ictrl.Send_Status_Text(1, text);
  }
}

void CApp_newDlg::OnDmbBox() { Choose_Type(0); }
void CApp_newDlg::OnDabBox() { Choose_Type(1); }

void CApp_newDlg::Step_Service(int delta) {
  g_Sys_ictrl.Request_Key_Beep();
  if ((flags & DMB_F_NO_SERVICE) || (flags & DMB_F_TUNING) || service_count == 0) return;
  Stop_Timer(kT6Select);
  Stop_Timer(kT10Quiet);
  Stop_Timer(kT9Monitor);
  flags &= ~DMB_F_NO_SIGNAL;
  int n = static_cast<int>(service_count);
  // The remainder of a negative number is negative in C++, hence the added n. With 5 services, 0 -
  // 1 gives -1, then 4, the last one; 4 + 1 gives 0, the first.
  sel_index = ((sel_index + delta) % n + n) % n;
  POSITION p = service_names.FindIndex(sel_index);
  if (p) Set_Channel_Text(service_names.GetAt(p));
  Send_Status_Text();
  // Stepping round to the playing service just starts its timers again. Any other waits a second,
  // so several steps in a row select only the last; the old service plays until then.
  if (sel_index == cur_index) {
    Start_Timer(kT10Quiet, 5000);
    Start_Timer(kT9Monitor, 1200);
  } else {
    Start_Timer(kT6Select, 1000);
  }
}

void CApp_newDlg::OnPrev() { Step_Service(-1); }
void CApp_newDlg::OnNext() { Step_Service(1); }

// ---- keys and touch ----

void CApp_newDlg::OnKeyDown(UINT, UINT, UINT) { flags |= DMB_F_KEY_DOWN; }

// TRUE asks OnKeyUp to show the controls and restart the quiet time. Most keys are posted as
// button clicks, so key and touch run the same handlers.
BOOL CApp_newDlg::Key_Dispatch(UINT key, bool high) {
  auto command = [this](UINT id) { PostMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(m_hWnd)); };
  const bool display = (flags & DMB_F_DISPLAY_ON) != 0;
  // These keys count only when the code came in the low word; the keys below are taken from either
  // word.
  if (!high) {
    switch (key) {
      case 0xC2:
        if (!m_pList && display) command(IDC_LIST);
        return TRUE;
      case 0xC6:
        if (m_pMenu) return FALSE;
        if (m_pList) {
          Close_List();
          SetForegroundWindow();
        }
        g_Sys_ictrl.Request_Key_Beep();
        Pip_Step();
        // FALSE although the key did its work: Pip_Step settles the layout, and OnKeyUp must not
        // change it.
        return FALSE;
      case 0xC1:
        command(req_type == 1 ? IDC_DMB : IDC_DAB);
        return TRUE;
      case VK_RETURN:
        if (!m_pList && display) command(IDC_CHANNEL);
        return TRUE;
      case VK_ESCAPE:
        if ((Mode() == 1 || Mode() == 8) && !(flags & DMB_F_SCAN_OPEN) && display) command(IDC_SCAN);
        return TRUE;
      default:
        break;
    }
  }
  switch (key) {
    case VK_LEFT: command(IDC_DAB); return TRUE;
    case VK_RIGHT: command(IDC_DMB); return TRUE;
    case VK_UP:
    case 0xB1: command(IDC_PREV); return TRUE;
    case VK_DOWN:
    case 0xB0: command(IDC_NEXT); return TRUE;
    default: return FALSE;
  }
}

void CApp_newDlg::OnKeyUp(UINT ch, UINT, UINT) {
  // A release whose press went to another window, such as one that closed on the press, is
  // ignored.
  if (!(flags & DMB_F_KEY_DOWN)) return;
  flags &= ~DMB_F_KEY_DOWN;
  // The code is in the high word when the low word is 0: 0x00B10000 gives key 0xB1, the previous
  // service, and 0x25 gives VK_LEFT from the low word.
  bool high = (ch & 0xFFFF) == 0;
  UINT key = high ? (ch >> 16) & 0xFFFF : ch & 0xFFFF;
  if (!Key_Dispatch(key, high)) return;
  if (Mode() == 1) {
    Start_Timer(kT10Quiet, 5000);
  } else if (Mode() == 8 && g_Navi_Ctrl.pip_state == 3) {
    Main_WinSize_Ctrl(1);
    Start_Timer(kT10Quiet, 5000);
  }
}

void CApp_newDlg::OnLButtonDown(UINT, CPoint) {
  g_Sys_ictrl.Request_Key_Beep();
  // While the screen is shared, a touch moves on to the next division. With the whole screen, it
  // switches between the picture and the controls.
  if (g_Navi_Ctrl.pip_state != 3) {
    Pip_Step();
    return;
  }
  if (Mode() == 8) {
    Main_WinSize_Ctrl(1);
    Start_Timer(kT10Quiet, 5000);
  } else {
    Stop_Timer(kT10Quiet);
    if (Mode() == 1) Auto_WinSize();
  }
}

// With a picture visible the states go 0, 1, 2, 3 and back to 0; without one, only between 0 and
// 3. It waits while an earlier request is open or no navigation window is known.
void CApp_newDlg::Pip_Step() {
  HWND navi = g_Navi_Ctrl.navi_wnd;
  if (!navi || g_Navi_Ctrl.pip_state != g_Navi_Ctrl.pip_request) return;
  DWORD s = g_Navi_Ctrl.pip_state;
  HWND front = ::GetForegroundWindow();
  // The window really in front counts more than the stored state: with state 0 but dmb in front,
  // the step starts from 3 and goes to 0.
  if (s == 0 && front == m_hWnd) s = 3;
  else if (s == 3 && front == navi) s = 0;
  DWORD next;
  if ((flags & DMB_F_VIDEO_VISIBLE) && !(flags & DMB_F_VIDEO_LOCK)) {
    if (Mode() == 1) Stop_Timer(kT10Quiet);
    next = s == 0 ? 1 : s == 1 ? 2 : s == 2 ? 3 : 0;
    // The editor and the scan have no half-screen layout, so from 0 the step goes straight to 3.
    if (s == 0 && Open_Editor_Or_Scan()) next = 3;
  } else {
    next = s == 0 ? 3 : 0;
  }
  g_Navi_Ctrl.Set_Pip_State(next);
}

void CApp_newDlg::On_Pip_Change(WPARAM w, LPARAM l) {
  if (w == g_Navi_Ctrl.pip_state) return;
  if (l != 0x73F && w == 3) {
    Close_List();
    g_Navi_Ctrl.pip_state = g_Navi_Ctrl.pip_request = 3;
    Auto_WinSize();
    Video_Display_Ctrl(TRUE);
    g_Navi_Ctrl.Set_Pip_State(3);
    return;
  }
  if (l == 0 && w == 0) {
    // The layout comes before the display goes off, because with the display off Main_WinSize_Ctrl
    // would only mark it pending.
    Auto_WinSize();
    Video_Display_Ctrl(FALSE);
    g_Navi_Ctrl.pip_state = g_Navi_Ctrl.pip_request = 0;
    return;
  }
  switch (w) {
    case 0:
      Video_Display_Ctrl(FALSE);
      Auto_WinSize();
      break;
    case 1:
      // The display goes on first, so that the half-screen layout is applied at once instead of
      // being left pending.
      Video_Display_Ctrl(TRUE);
      Main_WinSize_Ctrl(2);
      SetForegroundWindow();
      break;
    case 2:
      Video_Display_Ctrl(TRUE);
      Main_WinSize_Ctrl(4);
      break;
    case 3:
      Video_Display_Ctrl(TRUE);
      if (CDialog* child = Open_Editor_Or_Scan()) child->SetForegroundWindow();
      else Auto_WinSize();
      break;
    default:
      return;
  }
  // Only the state moves here; once it equals the request, the change is complete. An unknown
  // value returns above and leaves it as it was.
  g_Navi_Ctrl.pip_state = static_cast<DWORD>(w);
}

void CApp_newDlg::OnActivate(UINT state, CWnd* other, BOOL minimized) {
  CImgDialog::OnActivate(state, other, minimized);
  // Activations during a change of the screen's division are part of that change and must not
  // switch the display.
  if (g_Navi_Ctrl.pip_state != g_Navi_Ctrl.pip_request) return;
  HWND other_wnd = other ? other->m_hWnd : nullptr;
  if (state != WA_INACTIVE) {
    if (g_Navi_Ctrl.pip_state == 0 && Mode() == 8) g_Navi_Ctrl.pip_state = g_Navi_Ctrl.pip_request = 3;
    if (!(flags & DMB_F_DISPLAY_ON)) {
      BringWindowToTop();
      Video_Display_Ctrl(TRUE);
    }
    if (Mode() == 1 && (flags & DMB_F_VIDEO_VISIBLE) && !m_pList && !m_pEditor) Start_Timer(kT10Quiet, 5000);
    // The focus goes to the topmost of this program's windows: the list, then the editor or scan,
    // then the dialog.
    if (m_pList && m_pList->m_hWnd) m_pList->SetFocus();
    else if (CDialog* child = Open_Editor_Or_Scan()) child->SetFocus();
    else SetFocus();
    return;
  }
  bool child_open = m_pList || m_pMenu || m_pEditor || m_pScan;
  bool own_popup = (m_pVol && other_wnd == m_pVol->m_hWnd) || (m_pDls && other_wnd == m_pDls->m_hWnd);
  // The display goes off when another window takes over, but not for this program's own children
  // or pop-ups. Without a known window it does so only in modes 1 and 8, as modes 2 and 4 share
  // the screen, and not while a message box is up.
  if (other_wnd) {
    if (!child_open && !own_popup) Video_Display_Ctrl(FALSE);
  } else if (!child_open && (Mode() == 1 || Mode() == 8) && !::FindWindow(nullptr, TEXT("CMsgBox Window"))) {
    Video_Display_Ctrl(FALSE);
  }
  if (g_Navi_Ctrl.navi_wnd && ::GetForegroundWindow() == g_Navi_Ctrl.navi_wnd && g_Navi_Ctrl.pip_state == 3)
    g_Navi_Ctrl.pip_state = g_Navi_Ctrl.pip_request = 0;
  Stop_Timer(kT10Quiet);
}

// ---- the shell's messages ----

void CApp_newDlg::On_Volume(WPARAM w) {
  if (!(flags & DMB_F_REPORTED) || !m_pVol) return;
  // The level is in the high word, the mute state in the low one: 0x000A0001 is level 10, muted.
  DWORD mute = w & 0xFFFF, level = (w >> 16) & 0xFFFF;
  if (m_pVol->Get_VolCtrl_Value() == ((level << 16) | mute)) return;
  if (Mode() == 1) {
    Stop_Timer(kT10Quiet);
    m_pVol->Set_Volume_Level(level, mute);
    Start_Timer(kT10Quiet, 5000);
  } else if (Mode() == 8 && g_Navi_Ctrl.pip_state == 3) {
    // In full screen the controls come back so that the new level can be seen. While the screen is
    // shared, the value is only stored.
    Main_WinSize_Ctrl(1);
    m_pVol->Set_Volume_Level(level, mute);
    Start_Timer(kT10Quiet, 5000);
  } else {
    m_pVol->Set_VolCtrl_Value(level, mute);
  }
}

void CApp_newDlg::On_Video_Lock(WPARAM w) {
  bool lock = (w & 0x2) != 0;
  if (lock == ((flags & DMB_F_VIDEO_LOCK) != 0)) return;
  if (lock) flags |= DMB_F_VIDEO_LOCK;
  else flags &= ~DMB_F_VIDEO_LOCK;
  // Before the report to the shell the state is only noted; Show_Video looks at it when the first
  // picture is due.
  if (!(flags & DMB_F_REPORTED)) return;
  if ((flags & DMB_F_VIDEO_VISIBLE) && lock) {
    if (Mode() == 1) Stop_Timer(kT10Quiet);
    if (Mode() == 8) Main_WinSize_Ctrl(1);
    Video_Show_Ctrl(FALSE);
    Show_Message(TEXT(" VIDEO SAFETY \n LOCK OUT "));
  } else if (!(flags & DMB_F_VIDEO_VISIBLE) && !lock &&
             (flags & (DMB_F_GRAPH_RUN | DMB_F_SHOWN_ONCE)) == (DMB_F_GRAPH_RUN | DMB_F_SHOWN_ONCE) &&
             !(flags & DMB_F_NO_SIGNAL)) {
    // Shown only if the graph runs, a service has been shown since it was selected and the signal
    // is there. Otherwise the tuning chain shows the picture when its turn comes.
    Video_Show_Ctrl(TRUE);
    if (Mode() == 1) Start_Timer(kT10Quiet, 5000);
  }
}

void CApp_newDlg::OnBackviewInfo(WPARAM w) {
  bool on = (w & 1) != 0;
  // A repeated state is ignored, except when no video was detected: then each notice gives the
  // graph another try.
  if (!(flags & DMB_F_NOT_DETECTED) && on == ((flags & DMB_F_REAR_CAM) != 0)) return;
  if (on) flags |= DMB_F_REAR_CAM;
  else flags &= ~DMB_F_REAR_CAM;
  if (!(flags & DMB_F_REPORTED)) return;
  if (on) {
    if (flags & DMB_F_VIDEO_STARTING) Stop_Timer(kT4Video);
    // The order is fixed: hiding needs the running graph, and pausing needs the graph itself.
    // Taken down first, the graph would leave the text window up.
    Video_Show_Ctrl(FALSE);
    Video_Run_Ctrl(FALSE);
    Video_Graph_Ctrl(FALSE);
    Show_Message(TEXT("Backview \n On"));
    return;
  }
  if (!Video_Graph_Ctrl(TRUE)) {
    flags |= DMB_F_NOT_DETECTED;
    flags &= ~(DMB_F_DISPLAY_ON | DMB_F_GRAPH);
    Show_Message(TEXT(" DMB VIDEO \n NOT DETECTED "));
    return;
  }
  Video_Run_Ctrl(TRUE);
  if (flags & DMB_F_NO_SIGNAL) {
    Video_Show_Ctrl(FALSE);
    if (Mode() == 8) Main_WinSize_Ctrl(1);
    Show_Type_Message(TEXT(" %s Channel \n No Signal "));
  } else if (flags & DMB_F_VIDEO_LOCK) {
    Video_Show_Ctrl(FALSE);
    if (Mode() == 8) Main_WinSize_Ctrl(1);
    Show_Message(TEXT(" VIDEO SAFETY \n LOCK OUT "));
  } else {
    Video_Show_Ctrl(TRUE);
    if (::FindWindow(nullptr, TEXT("KVO_Setup"))) {
      RETAILMSG(1, (TEXT("CApp_newDlg::OnBackviewInfo - setup detect\r\n")));
      Start_Timer(kT11Setup1, 10);
      RETAILMSG(1, (TEXT("CApp_newDlg::OnBackviewInfo - setup timer1 on\r\n")));
    } else if (Mode() == 1) {
      Start_Timer(kT10Quiet, 5000);
    }
  }
}

void CApp_newDlg::On_Setup_Screen(WPARAM w) {
  if (!(flags & DMB_F_REPORTED)) return;
  Close_List();
  if (Mode() != 8) {
    Stop_Timer(kT10Quiet);
    if (!Open_Editor_Or_Scan()) Auto_WinSize();
    g_Navi_Ctrl.pip_state = g_Navi_Ctrl.pip_request = 3;
  }
  // The display goes on only if bit 0 of the value is set.
  if (w & 1) Video_Display_Ctrl(TRUE);
}

void CApp_newDlg::On_Skinctl(WPARAM code, LPARAM value) {
  g_Sys_ictrl.Request_Key_Beep();
  switch (code) {
    case SKINCTL_LIST_SELECT:
      if (!m_pList) return;
      // The flags are read before Close_List, which clears them. They tell whether the index
      // belongs to the services or to the list files.
      if (flags & DMB_F_LIST_SERVICES) {
        Close_List();
        Select_From_List(static_cast<int>(value));
      } else if (flags & DMB_F_LIST_FILES) {
        Close_List();
        Change_List(static_cast<int>(value));
      }
      return;
    case SKINCTL_LIST_CANCEL:
      Close_List();
      return;
    case SKINCTL_VOL_UP:
    case SKINCTL_VOL_DOWN:
    case SKINCTL_VOL_MUTE: {
      Start_Timer(kT10Quiet, 5000);
      // Indexed by the distance from SKINCTL_VOL_UP, so up, down and mute must stay consecutive
      // and in this order.
      static const DWORD kKeys[] = {0x4000F, 0x4000E, 0x10016};
      if (g_Sys_ictrl.conductor_wnd)
        ::SendMessage(g_Sys_ictrl.conductor_wnd, WM_SHELL_KEY, kKeys[code - SKINCTL_VOL_UP], 0);
      return;
    }
    default:
      return;
  }
}

BOOL CApp_newDlg::OnCopyData(CWnd*, COPYDATASTRUCT* data) {
  // Only a whole status record is taken, from whoever sends it.
  if (!(flags & DMB_F_REPORTED) || !m_pBar || !data || data->dwData != CD_UBAR_DATA) return TRUE;
  // The record is read through a cast below, so a missing pointer or any other size is dropped.
  // TRUE is returned all the same.
  if (data->cbData != sizeof(UBAR_DATA) || !data->lpData) return TRUE;
  m_pBar->Set_WorkBar_Data(static_cast<const UBAR_DATA*>(data->lpData));
  return TRUE;
}

LRESULT CApp_newDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_GRAPH_EVENT:
      graph_event_process();
      return 0;
    case WM_VOLUME_CHANGE:
      On_Volume(wParam);
      return 0;
    case WM_GO_HOME:
      if (flags & DMB_F_REPORTED) {
        Close_List();
        Go_Home();
      }
      return 0;
    case WM_SETUP_SCREEN:
      On_Setup_Screen(wParam);
      return 0;
    case WM_REAR_CAM_INFO:
      OnBackviewInfo(wParam);
      return 0;
    case WM_AV_PORT_INFO:
      On_Video_Lock(wParam);
      return 0;
    case WM_PIP_CHANGE:
      On_Pip_Change(wParam, lParam);
      return 0;
    case WM_TPEG_STATE:
      if (m_pBar && m_pBar->m_hWnd) m_pBar->Set_Tpeg_Status(static_cast<DWORD>(wParam));
      return 0;
    default:
      break;
  }
  if (msg != 0 && msg == skinctl_msg) {
    On_Skinctl(wParam, lParam);
    return 0;
  }
  if (msg != 0 && msg == uxd_msg) {
    // On 1 the navigation window is forgotten and dmb takes the whole screen. Pip_Step then does
    // nothing, since navi_wnd is null.
    if (g_Navi_Ctrl.Navi_Msg_Proc(wParam, lParam) == 1) {
      g_Navi_Ctrl.navi_wnd = nullptr;
      g_Navi_Ctrl.pip_state = g_Navi_Ctrl.pip_request = 3;
      Video_Display_Ctrl(TRUE);
    }
    return 0;
  }
  return CImgDialog::WindowProc(msg, wParam, lParam);
}
