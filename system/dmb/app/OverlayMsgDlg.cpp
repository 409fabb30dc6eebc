/*
 * Keeps its state in one flags word: one bit for the size, which picks the row of kSizes, and one
 * for shown. Setting a text shows the window and starts a timer whose tick hides it again. After a
 * size change the text must be set anew to be seen. Mouse buttons, keys and focus go on to the
 * main dialog instead of being handled here.
 */
#include "OverlayMsgDlg.h"

#include "ChildForward.h"
#include "DmbRes.h"
#include "dmb_globals.h"
#include "kvo_messages.h"
#include "skinctl.h"

namespace {

struct OverlaySize {
  int font;
  RECT window;  // x, y, width, height
  RECT text;    // left, top, right, bottom
};

// The window's right and bottom are a width and a height, as SetWindowPos takes them; text is a
// true rectangle in client coordinates. Row 1 is 400 wide with text ending at 390, so 10 pixels
// stay free.
const OverlaySize kSizes[4] = {
    {30, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {25, {400, 223, 400, 35}, {0, 0, 390, 34}},
    {25, {200, 223, 600, 35}, {0, 0, 590, 34}},
    {33, {0, 219, 800, 43}, {0, 0, 790, 42}},
};

}  // namespace

BEGIN_MESSAGE_MAP(COverlayMsgDlg, CDialog)
ON_WM_TIMER()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_DESTROY()
END_MESSAGE_MAP()

COverlayMsgDlg::COverlayMsgDlg(CWnd* parent) : CDialog(IDD_OVERLAY, parent) {}

COverlayMsgDlg::~COverlayMsgDlg() = default;

void COverlayMsgDlg::DoDataExchange(CDataExchange* dx) { CDialog::DoDataExchange(dx); }

BOOL COverlayMsgDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_brKey.CreateSolidBrush(g_Sys_ictrl.key_color);
  // flags starts with the bit of size 0, so asking for size 1 passes the same-size check and
  // creates the first font.
  Overlay_WinSize_Ctrl(1);
  return TRUE;
}

DWORD COverlayMsgDlg::Size() const {
  for (DWORD i = 0; i < 4; i++)
    if ((flags & OVERLAY_SIZE_MASK) == (1u << i)) return i;
  return 0;
}

void COverlayMsgDlg::Overlay_WinSize_Ctrl(DWORD size) {
  if (size > 3 || (flags & OVERLAY_SIZE_MASK) == (1u << size)) return;
  // Shown at size 1, flags is 0x12; size 2 makes it 0x04, with the shown bit cleared to match
  // SWP_HIDEWINDOW below.
  flags = (flags & ~(OVERLAY_SIZE_MASK | OVERLAY_SHOWN)) | (1u << size);
  const OverlaySize& s = kSizes[size];
  m_font.DeleteObject();
  m_font.CreateFont(s.font, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS, TEXT("굴림"));
  SetWindowPos(nullptr, s.window.left, s.window.top, s.window.right, s.window.bottom, SWP_NOZORDER | SWP_HIDEWINDOW);
}

void COverlayMsgDlg::Set_Overlay_Text(LPCWSTR text) {
  if (m_nTimer) KillTimer(kHideTimer);
  if (!(flags & OVERLAY_SHOWN)) {
    ShowWindow(SW_SHOWNOACTIVATE);
    flags |= OVERLAY_SHOWN;
  }
  m_nTimer = SetTimer(kHideTimer, kHideMs);
  // Null counts as empty. The same text again only restarts the time, without a repaint.
  CString t(text ? text : TEXT(""));
  if (t == m_strText) return;
  m_strText = t;
  Invalidate();
}

void COverlayMsgDlg::Hide_Overlay() {
  if (!(flags & OVERLAY_SHOWN)) return;
  if (m_nTimer) KillTimer(kHideTimer);
  m_nTimer = 0;
  ShowWindow(SW_HIDE);
  flags &= ~OVERLAY_SHOWN;
}

void COverlayMsgDlg::OnTimer(UINT id) {
  if (id == kHideTimer) {
    KillTimer(kHideTimer);
    m_nTimer = 0;
    if (flags & OVERLAY_SHOWN) {
      ShowWindow(SW_HIDE);
      flags &= ~OVERLAY_SHOWN;
    }
  }
  CDialog::OnTimer(id);
}

BOOL COverlayMsgDlg::OnEraseBkgnd(CDC* dc) {
  RECT rc;
  GetClientRect(&rc);
  // The text is drawn transparently, so this fill is what removes the old line.
  dc->FillRect(&rc, &m_brKey);
  return TRUE;
}

void COverlayMsgDlg::OnPaint() {
  CPaintDC dc(this);
  dc.SetBkMode(TRANSPARENT);
  CFont* old = dc.SelectObject(&m_font);
  RECT area = kSizes[Size()].text;
  Draw_Overlay_Message(&dc, &area, m_strText, 0x826);
  dc.SelectObject(old);
  paints++;
}

// The pop-up lies over the main dialog: what reaches it is the main
// dialog's.
LRESULT COverlayMsgDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND main = m_pParentWnd ? m_pParentWnd->m_hWnd : ::GetParent(m_hWnd);
  LRESULT result = 0;
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: {
      // The point is turned into screen coordinates because the main dialog has another origin;
      // the short casts keep negative values negative.
      POINT p = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      ::ClientToScreen(m_hWnd, &p);
      if (main) ::PostMessage(main, message, 0, MAKELPARAM(p.x, p.y));
      return 0;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_PIP_CHANGE:
      if (main) ::PostMessage(main, message, wParam, lParam);
      return 0;
    case WM_SETFOCUS:
      if (main) ::SetFocus(main);
      return 0;
    default:
      if (Forward_To_Main(main, message, wParam, lParam, &result)) return result;
      return CDialog::WindowProc(message, wParam, lParam);
  }
}

void COverlayMsgDlg::OnDestroy() {
  CDialog::OnDestroy();
  if (m_nTimer) KillTimer(kHideTimer);
  m_nTimer = 0;
  m_font.DeleteObject();
  m_brKey.DeleteObject();
}
