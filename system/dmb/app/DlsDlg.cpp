/*
 * Shows the queued label texts and lets the user page through them. A driver message updates the
 * count, DLS_Display fetches one text and its counter, and OnPaint draws what is stored. An arrow
 * press sets kBrowsing and a timer; until it runs out, new messages change only the count, and
 * then the newest text returns. m_dwFlags holds the size as one of its low four bits, next to the
 * collapsed and browsing flags. Mouse, keyboard and shell messages are passed on to the parent.
 */
#include "DlsDlg.h"

#include <string.h>

#include "DmbRes.h"
#include "dmb_globals.h"
#include "kvo_messages.h"
#include "skinctl.h"

namespace {

// One layout of the panel. The index into kSizes is also the number of the size bit in m_dwFlags,
// so the order of the entries matters.
struct DlsSize {
  int font;
  RECT window;     // x, y, width, height
  SIZE collapsed;
  RECT toggle, up, down;  // x, y, width, height
  RECT text, counter;     // left, top, right, bottom
};

const DlsSize kSizes[4] = {
    {30, {4, 377, 792, 70}, {100, 70}, {0, 0, 100, 70}, {679, 20, 46, 49}, {725, 20, 46, 49}, {110, 2, 669, 68},
     {679, 0, 771, 19}},
    {25, {400, 380, 400, 100}, {400, 90}, {0, 20, 100, 70}, {304, 45, 46, 49}, {350, 45, 46, 49}, {105, 1, 299, 99},
     {304, 0, 396, 43}},
    {25, {200, 380, 600, 100}, {600, 90}, {0, 20, 100, 70}, {504, 45, 46, 49}, {550, 45, 46, 49}, {105, 1, 499, 99},
     {504, 0, 596, 43}},
    {33, {0, 380, 800, 100}, {100, 90}, {0, 20, 100, 70}, {704, 45, 46, 49}, {750, 45, 46, 49}, {110, 1, 694, 99},
     {704, 0, 796, 43}},
};

constexpr UINT kTextFormat = 0x8810;     // end ellipsis, no prefix, word break
constexpr UINT kCounterFormat = 0x829;   // one line, centred, bottom, no prefix
constexpr int kCounterFont = 18;

// "DLS " and a triangle, in the system code page (949).
CString Caption(bool expanded) {
  const char bytes[] = {'D', 'L', 'S', ' ', '\xA2', expanded ? '\xB8' : '\xBA', 0};
  WCHAR out[16] = {};
  // A length of -1 converts up to and including the closing zero, so out is terminated.
  MultiByteToWideChar(949, 0, bytes, -1, out, 16);
  return CString(out);
}

void MakeFont(CFont& font, int height) {
  // A CFont can hold only one handle, so the old font is released before another size is made.
  font.DeleteObject();
  font.CreateFont(height, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS, TEXT("굴림"));
}

}  // namespace

BEGIN_MESSAGE_MAP(CDlsDlg, CDialog)
ON_BN_CLICKED(IDC_DLS_TOGGLE, OnToggle)
ON_BN_CLICKED(IDC_DLS_UP, OnUp)
ON_BN_CLICKED(IDC_DLS_DOWN, OnDown)
ON_WM_TIMER()
ON_REGISTERED_MESSAGE(g_uDmbDriverMsg, OnDriverMessage)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_KEYDOWN()
ON_WM_KEYUP()
ON_WM_SETFOCUS()
ON_MESSAGE(WM_REAR_CAM_INFO, OnRearCam)
ON_WM_COPYDATA()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDlsDlg::CDlsDlg(CWnd* parent) : CDialog(IDD_DLS, parent) { m_strCount = TEXT("0 / 0"); }

CDlsDlg::~CDlsDlg() = default;

void CDlsDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_DLS_TOGGLE, m_btnDls);
  DDX_Control(dx, IDC_DLS_UP, m_btnUp);
  DDX_Control(dx, IDC_DLS_DOWN, m_btnDown);
}

BOOL CDlsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Must match the starting value of m_dwFlags, 1, which SizeIndex reads as size 0.
  const DlsSize& s = kSizes[0];
  SetWindowPos(nullptr, s.window.left, s.window.top, s.window.right, s.window.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
  m_btnDls.SetButtonSkin(IDB_DLS_NORMAL, IDB_DLS_PRESSED, 0);
  m_btnUp.SetButtonSkin(IDB_DLS_UP_NORMAL, IDB_DLS_UP_PRESSED, 0);
  m_btnDown.SetButtonSkin(IDB_DLS_DOWN_NORMAL, IDB_DLS_DOWN_PRESSED, 0);
  PlaceButtons(0);
  m_strCaption = Caption(true);
  m_btnDls.Set_Title_Height(20);
  m_btnDls.Set_Title_Text(&m_strCaption, 2);
  m_brKey.CreateSolidBrush(g_Sys_ictrl.key_color);
  MakeFont(m_fontText, s.font);
  MakeFont(m_fontCount, kCounterFont);
  m_strCount.Format(TEXT("%d / %d"), m_dwPos, m_dwCount);
  g_uDmbDriverMsg = g_Sys_ictrl.driver_msg;
  return TRUE;
}

// Gives the lowest size bit set and ignores the others: 0x24, browsing in size 2, gives 2. Without
// a size bit it falls back to 0.
DWORD CDlsDlg::SizeIndex() const {
  for (DWORD i = 0; i < 4; i++)
    if (m_dwFlags & (1u << i)) return i;
  return 0;
}

void CDlsDlg::PlaceButtons(DWORD size) {
  const DlsSize& s = kSizes[size];
  RECT t = s.toggle, u = s.up, d = s.down;
  m_btnDls.Set_Window_Pos(&t);
  m_btnUp.Set_Window_Pos(&u);
  m_btnDown.Set_Window_Pos(&d);
}

void CDlsDlg::DLS_WinSize_Ctrl(DWORD size) {
  if (size >= 4) {
    // The shift in the log line is defined only for sizes below 32; larger ones are refused
    // silently.
    if (size < 32)
      RETAILMSG(1, (TEXT("Err -> CDlsDlg::DLS_WinSize_Ctrl - invalid size : 0x%x\r\n"), 1u << size));
    return;
  }
  if (size == SizeIndex()) return;
  const DlsSize& s = kSizes[size];
  MakeFont(m_fontText, s.font);
  SetWindowPos(nullptr, s.window.left, s.window.top, s.window.right, s.window.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
  PlaceButtons(size);
  // Replaces the size bit and keeps the rest: 0x21 with size 2 becomes 0x24.
  m_dwFlags = (m_dwFlags & ~0xFu) | (1u << size);
  Invalidate();
}

// The position counts from 0 and is shown from 1, so position 0 of 5 reads "1 / 5".
void CDlsDlg::SetCounter() {
  if (m_dwCount == 0) m_strCount = TEXT("0 / 0");
  else m_strCount.Format(TEXT("%d / %d"), m_dwPos + 1, m_dwCount);
}

// Empties the panel and ends browsing as well; otherwise the next driver message would not be
// displayed.
void CDlsDlg::DLS_Reset() {
  m_dwPos = 0;
  m_dwCount = 0;
  memset(m_szText, 0, sizeof(m_szText));
  m_strCount = TEXT("0 / 0");
  if (!(m_dwFlags & kCollapsed)) Invalidate();
  if (m_nTimer) KillTimer(kReturnTimer);
  m_nTimer = 0;
  m_dwFlags &= ~kBrowsing;
}

// Asks the driver for the count instead of waiting for a message, then loads the newest text.
// Nothing is invalidated, so it appears with the next paint.
void CDlsDlg::DLS_Refresh() {
  g_Dmb_ictrl.Get_Dls_Length(&m_dwCount);
  memset(m_szText, 0, sizeof(m_szText));
  // Must return here, as count - 1 would wrap round to 0xFFFFFFFF.
  if (m_dwCount == 0) {
    m_strCount = TEXT("0 / 0");
    return;
  }
  g_Dmb_ictrl.Read_Dls_Text(m_dwCount - 1, reinterpret_cast<BYTE*>(m_szText), kTextChars * sizeof(WCHAR));
  SetCounter();
}

// Loads the text at a position without changing m_dwPos; callers set that themselves.
void CDlsDlg::DLS_Display(DWORD pos) {
  memset(m_szText, 0, sizeof(m_szText));
  if (m_dwCount == 0) {
    m_strCount = TEXT("0 / 0");
  } else {
    // A position past the queue shows the oldest text rather than reading
    // outside it.
    if (pos >= m_dwCount) pos = m_dwCount - 1;
    // The driver counts from the oldest text, the panel from the newest. With 5 texts, position 1
    // reads entry 3 and shows "2 / 5". At most kTextChars characters are asked for, so the last
    // element of the cleared buffer stays zero.
    g_Dmb_ictrl.Read_Dls_Text(m_dwCount - 1 - pos, reinterpret_cast<BYTE*>(m_szText), kTextChars * sizeof(WCHAR));
    m_strCount.Format(TEXT("%d / %d"), pos + 1, m_dwCount);
  }
  if (!(m_dwFlags & kCollapsed)) Invalidate();
}

void CDlsDlg::DLS_Show_Ctrl(BOOL show) {
  bool collapsed = (m_dwFlags & kCollapsed) != 0;
  // Already in the wanted state, so nothing is resized.
  if (show ? !collapsed : collapsed) return;
  const DlsSize& s = kSizes[SizeIndex()];
  if (!show) {
    m_strCaption = Caption(false);
    m_btnDls.Set_Button_Text(&m_strCaption);
    m_btnUp.ShowWindow(SW_HIDE);
    m_btnDown.ShowWindow(SW_HIDE);
    // Collapsing keeps the top left corner; expanding sets position and size again from the table.
    SetWindowPos(nullptr, 0, 0, s.collapsed.cx, s.collapsed.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_dwFlags |= kCollapsed;
  } else {
    m_strCaption = Caption(true);
    m_btnDls.Set_Title_Text(&m_strCaption);
    m_btnUp.ShowWindow(SW_SHOWNOACTIVATE);
    m_btnDown.ShowWindow(SW_SHOWNOACTIVATE);
    SetWindowPos(nullptr, s.window.left, s.window.top, s.window.right, s.window.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
    m_dwFlags &= ~kCollapsed;
  }
}

void CDlsDlg::OnToggle() {
  g_Sys_ictrl.Request_Key_Beep();
  if (m_dwFlags & kCollapsed) {
    DLS_Show_Ctrl(TRUE);
  } else {
    // Goes back to the newest text before collapsing, so an old page is not what appears on
    // expanding. Texts arriving while collapsed are still loaded, only not painted.
    if (m_dwFlags & kBrowsing) {
      KillTimer(kReturnTimer);
      m_nTimer = 0;
      m_dwFlags &= ~kBrowsing;
      m_dwPos = 0;
      DLS_Display(0);
    }
    DLS_Show_Ctrl(FALSE);
  }
  Invalidate();
}

// Each press starts the full 10 s again. kBrowsing is what stops OnDriverMessage from replacing
// the text being read.
void CDlsDlg::StartReturnTimer() {
  if (m_nTimer) KillTimer(kReturnTimer);
  m_nTimer = SetTimer(kReturnTimer, kReturnMs);
  m_dwFlags |= kBrowsing;
}

void CDlsDlg::OnUp() {
  g_Sys_ictrl.Request_Key_Beep();
  // Done even when the position cannot move, so a press at either end also holds the text.
  StartReturnTimer();
  if (m_dwPos > 0) {
    m_dwPos--;
    DLS_Display(m_dwPos);
  }
}

void CDlsDlg::OnDown() {
  g_Sys_ictrl.Request_Key_Beep();
  StartReturnTimer();
  // Written so that an empty queue cannot page to a huge index.
  if (m_dwPos + 1 < m_dwCount) {
    m_dwPos++;
    DLS_Display(m_dwPos);
  }
}

// m_dwCount was kept up to date while browsing, so this shows the latest text to have arrived.
void CDlsDlg::OnTimer(UINT id) {
  if (id != kReturnTimer) return;
  KillTimer(kReturnTimer);
  m_nTimer = 0;
  m_dwFlags &= ~kBrowsing;
  m_dwPos = 0;
  DLS_Display(0);
}

LRESULT CDlsDlg::OnDriverMessage(WPARAM code, LPARAM index) {
  if (static_cast<DWORD>(code) != MSG_DLS_READY) return 0;
  // The message carries the index of the newest entry, so index 4 means 5 texts.
  m_dwCount = static_cast<DWORD>(index) + 1;
  if (!(m_dwFlags & kBrowsing)) {
    m_dwPos = 0;
    DLS_Display(0);
  }
  return 0;
}

BOOL CDlsDlg::OnEraseBkgnd(CDC* dc) {
  CRect rc;
  GetClientRect(&rc);
  dc->FillRect(&rc, &m_brKey);
  return TRUE;
}

void CDlsDlg::OnPaint() {
  // Built before the collapsed test because CPaintDC validates the window; without it WM_PAINT
  // would keep coming back.
  CPaintDC dc(this);
  if (m_dwFlags & kCollapsed) return;
  const DlsSize& s = kSizes[SizeIndex()];
  dc.SetBkMode(TRANSPARENT);
  CFont* old = dc.SelectObject(&m_fontText);
  RECT text = s.text;
  Draw_Overlay_Message(&dc, &text, m_szText, kTextFormat);
  dc.SelectObject(&m_fontCount);
  RECT counter = s.counter;
  Draw_Overlay_Message(&dc, &counter, m_strCount, kCounterFormat);
  // Puts the old font back, so the panel's fonts are not selected in a DC when MakeFont deletes
  // them.
  dc.SelectObject(old);
}

void CDlsDlg::PostToParent(UINT message, WPARAM wParam, LPARAM lParam) {
  if (CWnd* parent = GetParent()) parent->PostMessage(message, wParam, lParam);
}

void CDlsDlg::OnLButtonDown(UINT, CPoint point) {
  // The panel's client coordinates mean nothing to the parent, so it is given screen coordinates.
  ClientToScreen(&point);
  PostToParent(WM_LBUTTONDOWN, 0, MAKELPARAM(point.x, point.y));
}

void CDlsDlg::OnLButtonUp(UINT, CPoint point) {
  ClientToScreen(&point);
  PostToParent(WM_LBUTTONUP, 0, MAKELPARAM(point.x, point.y));
}

void CDlsDlg::OnKeyDown(UINT ch, UINT repeat, UINT flags) { PostToParent(WM_KEYDOWN, ch, MAKELPARAM(repeat, flags)); }

void CDlsDlg::OnKeyUp(UINT ch, UINT repeat, UINT flags) { PostToParent(WM_KEYUP, ch, MAKELPARAM(repeat, flags)); }

// Hands the focus straight on, so keys go to the main dialog.
void CDlsDlg::OnSetFocus(CWnd* old) {
  CDialog::OnSetFocus(old);
  if (CWnd* parent = GetParent()) parent->SetFocus();
}

// The shell's messages that reach the panel while it is the active window
// belong to the main dialog.
LRESULT CDlsDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_GO_HOME:
    case WM_SETUP_SCREEN:
    case WM_VOLUME_CHANGE:
    case WM_AV_PORT_INFO:
    case WM_PIP_CHANGE:
      PostToParent(message, wParam, lParam);
      return 0;
    default:
      return CDialog::WindowProc(message, wParam, lParam);
  }
}

LRESULT CDlsDlg::OnRearCam(WPARAM wParam, LPARAM lParam) {
  if (CWnd* parent = GetParent()) parent->SendMessage(WM_REAR_CAM_INFO, wParam, lParam);
  return 0;
}

BOOL CDlsDlg::OnCopyData(CWnd* from, COPYDATASTRUCT* data) {
  // Sent, not posted: the data of WM_COPYDATA is valid only while the sender's call lasts.
  if (CWnd* parent = GetParent())
    parent->SendMessage(WM_COPYDATA, reinterpret_cast<WPARAM>(from ? from->m_hWnd : nullptr),
                        reinterpret_cast<LPARAM>(data));
  return TRUE;
}

void CDlsDlg::OnDestroy() {
  CDialog::OnDestroy();
  m_fontText.DeleteObject();
  m_fontCount.DeleteObject();
  m_brKey.DeleteObject();
  if (m_nTimer) KillTimer(kReturnTimer);
  m_nTimer = 0;
}
