// skinshow NAME: opens the pop-up NAME of skinctl (msgbox, list, keyboard, volume, statusbar, controls)
// over a full-screen owner dialog and logs what the pop-up reports.
#include <afxwin.h>

#include "control_set.h"
#include "kvo_messages.h"
#include "list_box.h"
#include "msg_box.h"
#include "skinctl.h"
#include "vkeyboard.h"
#include "vol_ctrl.h"
#include "work_bar.h"

namespace {

// The message map holds this variable's address, not its value, so the number can be registered at
// run time, as long as InitInstance does it before the dialog opens.
UINT g_skinctl_message = 0;

// Holds the state for every kind of pop-up, but OnInitDialog opens just the one that m_what names;
// OnDestroy then closes them all alike.
class CSkinShowDlg : public CDialog {
 public:
  explicit CSkinShowDlg(const CString& what) : CDialog(301), m_what(what) {}

 protected:
  BOOL OnInitDialog() override;
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg LRESULT OnSkinctl(WPARAM code, LPARAM lp);
  afx_msg void OnDestroy();
  afx_msg void OnTimer(UINT id);
  afx_msg void OnMute();
  afx_msg LRESULT OnOpenMsgBox(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

  void FeedStrip();

  void Log(LPCWSTR line) { OutputDebugStringW(line); }

  CString m_what;
  CMsgBox m_box;
  CListBoxCtrl m_list;
  // Set_List_Data gets this list's address; as a member it lives as long as the dialog.
  CList<CString, CString&> m_items;
  CSkinControlSet m_controls;
  DWORD m_dwTick = 0;
};

constexpr UINT kStripTimer = 1;
// The message box is a window of its own, not owned: opened once the owner
// is shown, as a program opens it on a user's action, so that it is in front.
constexpr UINT WM_OPEN_MSGBOX = WM_APP + 1;

BEGIN_MESSAGE_MAP(CSkinShowDlg, CDialog)
ON_WM_ERASEBKGND()
ON_REGISTERED_MESSAGE(g_skinctl_message, OnSkinctl)
ON_WM_DESTROY()
ON_WM_TIMER()
ON_BN_CLICKED(CSkinControlSet::kCheckId, OnMute)
ON_MESSAGE(WM_OPEN_MSGBOX, OnOpenMsgBox)
END_MESSAGE_MAP()

BOOL CSkinShowDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (m_what == TEXT("msgbox")) {
    PostMessage(WM_OPEN_MSGBOX, 0, 0);
  } else if (m_what == TEXT("list")) {
    for (int i = 1; i <= 13; ++i) {
      CString s;
      s.Format(TEXT("KBS %d Radio"), i);
      m_items.AddTail(s);
    }
    m_list.Set_List_Data(&m_items, 0);
    RECT place = {150, 100, 490, 281};
    m_list.Create_ListBox(this, &place, m_hWnd);
  } else if (m_what == TEXT("keyboard")) {
    VKeyBD_Init(m_hWnd, TEXT("Input New List Name "), 20);
  } else if (m_what == TEXT("volume")) {
    // Left, top, width, height: the third value, 99, is smaller than the left edge, 690, so it
    // cannot be a right edge.
    RECT place = {690, 100, 99, 251};
    VolCtrl_Init(m_hWnd, &place);
    VolCtrl_Set_Volume(17, 0);
  } else if (m_what == TEXT("statusbar")) {
    StatusBar_Init(m_hWnd, 0, 448, 0);
    // Fed once at once, as the timer's first tick comes only a second later.
    FeedStrip();
    SetTimer(kStripTimer, 1000);
  } else if (m_what == TEXT("controls")) {
    m_controls.Open(this);
  } else {
    CString line;
    line.Format(TEXT("skinshow: no pop-up named \"%s\" (msgbox, list, keyboard, volume, statusbar, controls)\r\n"), m_what.GetString());
    Log(line);
  }
  return TRUE;
}

BOOL CSkinShowDlg::OnEraseBkgnd(CDC* dc) {
  CRect r;
  GetClientRect(&r);
  dc->FillSolidRect(&r, RGB(20, 24, 32));
  // TRUE tells Windows that the background is painted, so it is not erased again.
  return TRUE;
}

LRESULT CSkinShowDlg::OnOpenMsgBox(WPARAM, LPARAM) {
  CString msg(TEXT("Delete this channel list?"));
  m_box.Create_MessageBox(m_hWnd, &msg, nullptr, MSGBOX_YESNO);
  return 0;
}

LRESULT CSkinShowDlg::OnSkinctl(WPARAM code, LPARAM lp) {
  CString line;
  line.Format(TEXT("skinshow: SKINCTL_MESSAGE %d %d\r\n"), static_cast<int>(code), static_cast<int>(lp));
  Log(line);
  if (m_what == TEXT("keyboard") && (code == SKINCTL_KEY_ENTER || code == SKINCTL_KEY_CANCEL)) {
    // The zeroed 32 characters leave room for a terminator after the 20 asked for, the same limit
    // as given to VKeyBD_Init.
    WCHAR text[32] = {};
    VKeyBD_Get_InKeyData(text, 20);
    line.Format(TEXT("skinshow: text \"%s\"\r\n"), text);
    Log(line);
  }
  // The owner asks the shell; here it answers as the shell would.
  if (code == SKINCTL_VOL_UP || code == SKINCTL_VOL_DOWN || code == SKINCTL_VOL_MUTE) {
    DWORD value = VolCtrl_Get_Volume();
    // The level is in the high word and the mute flag in the low one: 17 unmuted is 0x00110000,
    // and one SKINCTL_VOL_UP sends back 0x00120000.
    DWORD level = HIWORD(value), mute = LOWORD(value);
    if (code == SKINCTL_VOL_UP && level < 40) ++level;
    // The level is unsigned, so without the test a step down from 0 would wrap round to a huge
    // value. At either limit the unchanged level is still sent back.
    if (code == SKINCTL_VOL_DOWN && level > 0) --level;
    if (code == SKINCTL_VOL_MUTE) mute = !mute;
    ::SendMessageW(VolCtrl_Get_HWND(), WM_VOLUME_CHANGE, (level << 16) | mute, 0);
  }
  return 0;
}

// The strip gets a status record each second, as the shell's owner hands
// it on.
void CSkinShowDlg::FeedStrip() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  // Zeroed first, so each field not set below goes out as 0.
  UBAR_DATA d{};
  d.hour = now.wHour;
  d.minute = now.wMinute;
  d.btState = 1;
  // Alternates 0 and 1 from one record to the next, so successive records differ even within the
  // same minute.
  d.discState = m_dwTick % 2;
  d.rearZoneOn = 1;
  d.rearSource = 6;
  for (int s : {0, 1, 5}) d.execute[s] = 1;
  StatusBar_Set_Data(&d);
  ++m_dwTick;
}

void CSkinShowDlg::OnTimer(UINT id) {
  if (id == kStripTimer) FeedStrip();
}

void CSkinShowDlg::OnMute() {
  CString line(TEXT("skinshow: check box tapped\r\n"));
  Log(line);
  // The new state is worked out from the control's own Get_State; the dialog keeps no copy that
  // could drift from it.
  m_controls.check.Set_State_Ctrl(m_controls.check.Get_State() ? CImgCheckBox::BOX_OFF : CImgCheckBox::BOX_ON);
}

void CSkinShowDlg::OnDestroy() {
  // Every pop-up is closed here, whichever was opened; the list alone is tested for a window
  // first. The owner's child windows still exist during WM_DESTROY, so the controls can be taken
  // down in their own order before the base class runs.
  StatusBar_Deinit();
  VolCtrl_Deinit();
  VKeyBD_Deinit();
  m_box.Destroy_MessageBox();
  if (m_list.m_hWnd) m_list.Destroy_ListBox();
  m_controls.Close();
  CDialog::OnDestroy();
}

class CSkinShowApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    // Must come before DoModal: until then the variable is 0 and the dialog's map entry would not
    // match the library's message.
    g_skinctl_message = RegisterWindowMessageW(SKINCTL_MESSAGE_NAME);
    CString what(m_lpCmdLine);
    what.TrimLeft();
    what.TrimRight();
    if (what.IsEmpty()) what = TEXT("msgbox");
    CSkinShowDlg dlg(what);
    // The dialog is a local, so the pointer is set back to null before it goes out of scope.
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;  // a dialog program ends with its dialog
  }
};

// MFC needs this one global application object: its constructor registers it before WinMain, which
// then calls InitInstance.
CSkinShowApp theApp;

}  // namespace
