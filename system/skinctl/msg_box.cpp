/*
 * Builds a message box around its text, runs it and turns a button, a timeout or a close into one
 * answer code. Opening loads the bitmaps, measures the text, sizes the box and then places the
 * buttons, each step using the results of the one before. The type bits steer layout, painting and
 * answers alike, so they must be set before the window is made. Every answer passes through
 * Answer, which ends a modal box or posts to the top window for a modeless one.
 */
#include "msg_box.h"

#include <algorithm>
#include <new>

#include "skinctl.h"

IMPLEMENT_DYNAMIC(CMsgBox, CDialog)

BEGIN_MESSAGE_MAP(CMsgBox, CDialog)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_BN_CLICKED(1006, OnMsgBtn1)
ON_BN_CLICKED(1007, OnMsgBtn2)
ON_BN_CLICKED(1008, OnMsgBtn3)
ON_WM_DESTROY()
ON_WM_CLOSE()
ON_WM_TIMER()
END_MESSAGE_MAP()

namespace {

constexpr UINT kFrameLeft = 215, kFrameMiddle = 214, kFrameRight = 216;
constexpr UINT kIcon = 219;
constexpr UINT kButtonNormal = 218, kButtonPressed = 217;
constexpr COLORREF kFrameKey = RGB(255, 0, 255);
constexpr COLORREF kIconKey = RGB(9, 9, 9);

CSize SizeOf(CBitmap* b) {
  BITMAP bm{};
  if (!b || !b->m_hObject || !b->GetBitmap(&bm)) return CSize();
  return CSize(bm.bmWidth, bm.bmHeight);
}

// An id of 0 keeps the bitmap already loaded. The old one is deleted first because LoadBitmap
// needs an object without a handle.
void LoadInto(CBitmap& b, UINT id) {
  if (!id) return;
  b.DeleteObject();
  b.LoadBitmap(id);
}

}  // namespace

CMsgBox::CMsgBox(CWnd* parent) : CDialog(103, parent) {}

// Covers a box that was given an icon but never opened; otherwise OnDestroy has already freed it.
CMsgBox::~CMsgBox() { Safe_Free_CBitmap(&m_pIcon); }

void CMsgBox::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, 1008, m_btn3);
  DDX_Control(dx, 1007, m_btn2);
  DDX_Control(dx, 1006, m_btn1);
}

// A null string keeps the earlier text, and the second line is taken only when the type asks for
// two lines.
void CMsgBox::Set_Msg_String(CString* message, CString* second, DWORD type) {
  m_dwType = type;
  if (message) m_strMessage = *message;
  if ((type & MSGBOX_TWO_LINES) && second) m_strSecond = *second;
}

void CMsgBox::Set_Bkgnd_Img(UINT left_id, UINT middle_id, UINT right_id) {
  LoadInto(m_bmLeft, left_id);
  LoadInto(m_bmMiddle, middle_id);
  LoadInto(m_bmRight, right_id);
  // The middle piece sets the height of the whole box, so SizeBox and PlaceButtons must run after
  // this.
  m_dwBoxHeight = static_cast<DWORD>(SizeOf(&m_bmMiddle).cy);
}

void CMsgBox::Set_Icon_Img(int x, int y, UINT bitmap_id) {
  m_nIconX = x;
  m_nIconY = y;
  Read_Bitmap(&m_pIcon, bitmap_id);
  // The flag set below keeps OnInitDialog from replacing this icon with the stock one.
  m_bIconSet = true;
}

BOOL CMsgBox::Create_MessageBox(HWND top, CString* message, CString* second, DWORD type) {
  Set_Top_Hwnd(top);
  Set_Msg_String(message, second, type);
  m_pParentWnd = nullptr;
  if (!Create(103, nullptr)) return FALSE;
  // Set once Create has succeeded; from then on Answer posts and leaves the window open until
  // Destroy_MessageBox.
  m_dwModeless = 1;
  return TRUE;
}

void CMsgBox::Destroy_MessageBox() {
  if (m_hWnd) DestroyWindow();
}

BOOL CMsgBox::OnInitDialog() {
  CDialog::OnInitDialog();
  ModifyStyle(0, WS_CLIPSIBLINGS);
  SetWindowText(TEXT("CMsgBox Window"));
  {
    SkinctlResourceScope scope;
    Set_Bkgnd_Img(kFrameLeft, kFrameMiddle, kFrameRight);
    if (!m_bIconSet && !(m_dwType & MSGBOX_NO_ICON)) Set_Icon_Img(0, 0, kIcon);
  }
  // The font must exist before SizeBox measures with it, and CenterWindow must wait for the final
  // size.
  Skinctl_CreateFont(&m_font, static_cast<int>(m_dwTextHeight));
  SizeBox();
  PlaceButtons();
  m_nSkinctlMessage = RegisterWindowMessageW(SKINCTL_MESSAGE_NAME);
  CenterWindow();
  if (m_dwType & MSGBOX_AUTO_CLOSE) m_nTimer = SetTimer(kAutoCloseTimer, kAutoCloseMs);
  return TRUE;
}

void CMsgBox::SizeBox() {
  int icon_w = (m_dwType & MSGBOX_NO_ICON) ? 0 : SizeOf(m_pIcon).cx;
  CClientDC dc(this);
  CFont* old = dc.SelectObject(&m_font);
  auto measure = [&](const CString& s) {
    CRect r(0, 0, 0, 0);
    dc.DrawText(s, &r, DT_CALCRECT | DT_NOPREFIX);
    return r.Width();
  };
  int text_w = measure(m_strMessage);
  if (m_dwType & MSGBOX_TWO_LINES) text_w = std::max(text_w, measure(m_strSecond));
  if (old) dc.SelectObject(old);
  // The 60 is three margins of 20: before the icon, between icon and text, and after the text. An
  // icon of 80 and a text of 300 give 440; a text of 200 would give 340 and is raised to 410,
  // which leaves room for two buttons.
  m_dwBoxWidth = static_cast<DWORD>(std::max(icon_w + text_w + 60, 410));
  SetWindowPos(&wndTop, 0, 0, static_cast<int>(m_dwBoxWidth), static_cast<int>(m_dwBoxHeight), SWP_NOMOVE);
  if (!(m_dwType & MSGBOX_NO_ICON)) {
    int icon_h = SizeOf(m_pIcon).cy;
    m_nIconX = 20;
    // With a height of 260 and an icon 60 high, one line puts the icon at 200 / 2 - 30 = 70 and
    // two lines put it at 200 / 4 = 50.
    if (m_dwType & MSGBOX_TWO_LINES)
      m_nIconY = (static_cast<int>(m_dwBoxHeight) - 60) / 4;
    else
      m_nIconY = (static_cast<int>(m_dwBoxHeight) - 60) / 2 - icon_h / 2;
  }
}

void CMsgBox::PlaceButtons() {
  SkinctlResourceScope scope;
  const int w = static_cast<int>(m_dwBoxWidth);
  // Buttons are 60 high, which leaves 10 pixels below them.
  const int y = static_cast<int>(m_dwBoxHeight) - 70;
  auto show = [&](CImgBtn& b, LPCWSTR caption, int x) {
    b.SetButtonSkin(kButtonNormal, kButtonPressed, 0);
    b.Set_Title_Height(20);
    CString text(caption);
    b.Set_Title_Text(&text, 2);
    RECT place = {x, y, 153, 60};
    b.Set_Window_Pos(&wndTop, &place, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  };
  // The first matching bit wins, in the order OK, OKCANCEL, YESNO. At the least width of 410 a
  // pair starts at x 33 and 224, with 38 pixels between the two.
  if (m_dwType & MSGBOX_OK) {
    show(m_btn1, TEXT("OK"), w / 2 - 76);
  } else if (m_dwType & MSGBOX_OKCANCEL) {
    show(m_btn1, TEXT("OK"), w / 2 - 172);
    show(m_btn2, TEXT("CANCEL"), w / 2 + 19);
  } else if (m_dwType & MSGBOX_YESNO) {
    show(m_btn1, TEXT("YES"), w / 2 - 172);
    show(m_btn2, TEXT("NO"), w / 2 + 19);
  }
}

BOOL CMsgBox::OnEraseBkgnd(CDC* dc) {
  // Reports the background as erased, since OnPaint draws the frame over it; erasing first would
  // flicker.
  if (m_bmMiddle.m_hObject) return TRUE;
  return CDialog::OnEraseBkgnd(dc);
}

void CMsgBox::OnPaint() {
  CPaintDC dc(this);
  RECT box = {0, 0, static_cast<LONG>(m_dwBoxWidth), static_cast<LONG>(m_dwBoxHeight)};
  Draw_Img_RoundRect(&dc, &box, &m_bmLeft, &m_bmMiddle, &m_bmRight, kFrameKey);
  int icon_w = 0;
  if (m_pIcon && m_pIcon->m_hObject && !(m_dwType & MSGBOX_NO_ICON)) {
    POINT at = {m_nIconX, m_nIconY};
    Draw_Bitmap_TransparentBlt(&dc, m_pIcon, &at, kIconKey);
    icon_w = SizeOf(m_pIcon).cx;
  }
  CFont* old = dc.SelectObject(&m_font);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(m_crText);
  const int h = static_cast<int>(m_dwBoxHeight);
  CRect text(m_nIconX + icon_w + 20, 10, static_cast<int>(m_dwBoxWidth) - 20, h - 80);
  if (m_dwType & MSGBOX_TWO_LINES) {
    CRect first = text;
    // The two lines meet around the middle of the space above the buttons, 10 pixels apart: at a
    // height of 260 the first ends at 90 and the second starts at 100.
    first.bottom = (h - 70) / 2 - 5;
    dc.DrawText(m_strMessage, &first, 2088);
    CRect second = text;
    second.top = (h - 70) / 2 + 5;
    dc.DrawText(m_strSecond, &second, 2080);
  } else {
    dc.DrawText(m_strMessage, &text, 2084);
  }
  if (old) dc.SelectObject(old);
}

// Runs before a button's answer, or the timer could add an automatic one while a modeless box
// stays open. A second call does nothing.
void CMsgBox::StopTimer() {
  if (m_nTimer) {
    KillTimer(kAutoCloseTimer);
    m_nTimer = 0;
  }
}

// Follows the order of PlaceButtons, so the code matches the caption: with both OKCANCEL and YESNO
// set, button 1 shows OK and answers SKINCTL_MB_OK.
int CMsgBox::ButtonAnswer(int button) const {
  switch (button) {
    case 1:
      return (m_dwType & (MSGBOX_OK | MSGBOX_OKCANCEL)) || !(m_dwType & MSGBOX_YESNO) ? SKINCTL_MB_OK
                                                                                     : SKINCTL_MB_YES;
    case 2:
      if (m_dwType & MSGBOX_OKCANCEL) return SKINCTL_MB_CANCEL;
      if (m_dwType & MSGBOX_YESNO) return SKINCTL_MB_NO;
      return SKINCTL_MB_YES;
    default:
      return SKINCTL_MB_OK;
  }
}

// The answer when nobody presses a button, used by the timeout and by closing. A pair gives its
// negative answer unless MSGBOX_AUTO_POSITIVE is set.
int CMsgBox::AutomaticAnswer() const {
  const bool positive = (m_dwType & MSGBOX_AUTO_POSITIVE) != 0;
  if (m_dwType & MSGBOX_OK) return SKINCTL_MB_OK;
  if (m_dwType & MSGBOX_OKCANCEL) return positive ? SKINCTL_MB_OK : SKINCTL_MB_CANCEL;
  if (m_dwType & MSGBOX_YESNO) return positive ? SKINCTL_MB_YES : SKINCTL_MB_NO;
  return SKINCTL_MB_YES;
}

void CMsgBox::Answer(int answer) {
  if (m_dwModeless) {
    ::PostMessageW(m_hTopWnd, m_nSkinctlMessage, static_cast<WPARAM>(answer), 0);
  } else {
    EndDialog(answer);
  }
}

void CMsgBox::OnMsgBtn1() {
  StopTimer();
  ::SendMessageW(m_hTopWnd, m_nSkinctlMessage, SKINCTL_ACTIVITY, 0);
  Answer(ButtonAnswer(1));
}

void CMsgBox::OnMsgBtn2() {
  StopTimer();
  ::SendMessageW(m_hTopWnd, m_nSkinctlMessage, SKINCTL_ACTIVITY, 0);
  Answer(ButtonAnswer(2));
}

void CMsgBox::OnMsgBtn3() {
  StopTimer();
  ::SendMessageW(m_hTopWnd, m_nSkinctlMessage, SKINCTL_ACTIVITY, 0);
  Answer(ButtonAnswer(3));
}

void CMsgBox::OnTimer(UINT id) {
  if (id != kAutoCloseTimer) return;
  // Stopped first because the timer repeats. No activity is reported here, as the user did
  // nothing.
  StopTimer();
  Answer(AutomaticAnswer());
}

void CMsgBox::OnClose() { Answer(AutomaticAnswer()); }

void CMsgBox::OnDestroy() {
  CDialog::OnDestroy();
  StopTimer();
  m_bmLeft.DeleteObject();
  m_bmMiddle.DeleteObject();
  m_bmRight.DeleteObject();
  m_font.DeleteObject();
  Safe_Free_CBitmap(&m_pIcon);
  // Lets the same object be opened again with the stock icon, now that its own is freed.
  m_bIconSet = false;
}

// Returns only once the box is closed. The strings are copied into the box, so the caller keeps
// its own.
int ImgMessageBox(HWND owner, CString* message, CString* second, DWORD type) {
  CMsgBox* box = new (std::nothrow) CMsgBox(CWnd::FromHandle(owner));
  if (!box) return kMsgBoxNoMemory;
  box->Set_Top_Hwnd(owner);
  box->Set_Msg_String(message, second, type);
  int answer = static_cast<int>(box->DoModal());
  delete box;
  return answer;
}
