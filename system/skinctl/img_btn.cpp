/*
 * Paints a push button from bitmaps and turns a press into WM_COMMAND messages to the parent
 * window. Set_Window_Pos and the skin and title setters fill the fields that DrawBitmap reads;
 * OnPaint draws the normal image, and DrawItem swaps images as the selection changes. A press
 * starts a timer, OnTimer sends a command per tick while the mouse is still captured, and the
 * release sends the last one. m_nTimer links those handlers: nonzero means a press that still owes
 * a command. Keys and focus are passed on to the parent.
 */
#include "img_btn.h"

#include "skinctl.h"

IMPLEMENT_DYNAMIC(CImgBtn, CButton)

BEGIN_MESSAGE_MAP(CImgBtn, CButton)
ON_WM_ERASEBKGND()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDOWN()
ON_WM_TIMER()
ON_WM_PAINT()
ON_WM_DESTROY()
ON_WM_KEYUP()
ON_WM_KEYDOWN()
END_MESSAGE_MAP()

CImgBtn::CImgBtn() = default;

CImgBtn::~CImgBtn() {
  delete m_pTitle;
  delete m_pTitleFont;
  Safe_Free_CBitmap(&m_pNormal);
  Safe_Free_CBitmap(&m_pPressed);
  Safe_Free_CBitmap(&m_pDisabled);
}

int CImgBtn::SetButtonSkin(UINT normal_id, UINT pressed_id, UINT disabled_id) {
  Read_Bitmap(&m_pNormal, normal_id);
  Read_Bitmap(&m_pPressed, pressed_id);
  Read_Bitmap(&m_pDisabled, disabled_id);
  return 1;
}

// The font is made once, together with the first title, from the height set at that time, so
// Set_Title_Height has to come first. A null text keeps the present title, or leaves a new one
// empty.
void CImgBtn::Set_Title_Text(CString* text) {
  if (!m_pTitle) {
    m_pTitle = new CString;
    m_pTitleFont = new CFont;
    Skinctl_CreateFont(m_pTitleFont, static_cast<int>(m_dwTitleHeight));
  }
  if (text) *m_pTitle = *text;
}

void CImgBtn::Set_Title_Text(CString* text, DWORD title_style) {
  m_dwTitleStyle = title_style;
  Set_Title_Text(text);
}

// Invalidate needs an existing window; before creation use Set_Title_Text, which does not repaint.
void CImgBtn::Set_Button_Text(CString* text) {
  Set_Title_Text(text);
  Invalidate(FALSE);
}

void CImgBtn::Set_Button_Text(CString* text, DWORD title_style) {
  m_dwTitleStyle = title_style;
  Set_Button_Text(text);
}

void CImgBtn::Get_Title_Text(CString* out) const {
  if (!out) return;
  *out = m_pTitle ? *m_pTitle : CString(TEXT(" "));
}

BOOL CImgBtn::Set_Window_Pos(RECT* placement) {
  m_rcButton = {0, 0, placement->right, placement->bottom};
  // A title rectangle with left and right both 0 counts as unset and becomes the whole button.
  // Placement {10, 20, 80, 30} means 80 wide and 30 high and gives {0, 0, 80, 30}; later moves
  // keep it.
  if (m_rcTitle.left == 0 && m_rcTitle.right == 0) m_rcTitle = m_rcButton;
  return SetWindowPos(nullptr, placement->left, placement->top, placement->right, placement->bottom, SWP_NOZORDER);
}

BOOL CImgBtn::Set_Window_Pos(const CWnd* insert_after, RECT* placement, UINT flags) {
  m_rcButton = {0, 0, placement->right, placement->bottom};
  if (m_rcTitle.left == 0 && m_rcTitle.right == 0) m_rcTitle = m_rcButton;
  return SetWindowPos(insert_after, placement->left, placement->top, placement->right, placement->bottom, flags);
}

void CImgBtn::DrawBitmap(CDC* dc, CBitmap* bitmap) {
  if (m_dwButtonStyle & 16) {
    POINT at = {0, 0};
    Draw_Bitmap_TransparentBlt(dc, bitmap, &at, m_crTransparent);
  } else {
    Draw_Bitmap_BitBlt_Region(dc, bitmap, &m_rcButton, m_dwButtonStyle);
  }
  if (!m_pTitle) return;
  UINT format;
  switch (m_dwTitleStyle) {
    case 1:
      format = kSkinctlTextLeft;
      break;
    case 2:
      format = kSkinctlTextCenter;
      break;
    case 4:
      format = kSkinctlTextRight;
      break;
    default:
      return;
  }
  CFont* old = dc->SelectObject(m_pTitleFont);
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(m_crTitle);
  RECT r = m_rcTitle;
  dc->DrawText(*m_pTitle, &r, format);
  if (old) dc->SelectObject(old);
}

namespace {

void TraceDrawItem(const DRAWITEMSTRUCT* dis) {
  OutputDebugStringW(TEXT("+ImgCButton::dbg_drawitemstruct_disp begin\r\n"));
  struct Flag {
    UINT bit;
    bool action;
    LPCWSTR line;
  } flags[] = {
      {ODS_CHECKED, false, TEXT(" ImgCButton::dbg_drawitemstruct_disp - ODS_CHECKED\r\n")},
      {ODS_DISABLED, false, TEXT(" ImgCButton::dbg_drawitemstruct_disp - ODS_DISABLED\r\n")},
      {ODS_FOCUS, false, TEXT(" ImgCButton::dbg_drawitemstruct_disp - ODS_FOCUS\r\n")},
      {ODS_GRAYED, false, TEXT(" ImgCButton::dbg_drawitemstruct_disp - ODS_GRAYED\r\n")},
      {ODS_SELECTED, false, TEXT(" ImgCButton::dbg_drawitemstruct_disp - ODS_SELECTED\r\n")},
      {ODA_DRAWENTIRE, true, TEXT(" ImgCButton::dbg_drawitemstruct_disp - ODA_DRAWENTIRE\r\n")},
      {ODA_FOCUS, true, TEXT(" ImgCButton::dbg_drawitemstruct_disp - ODA_FOCUS\r\n")},
      {ODA_SELECT, true, TEXT(" ImgCButton::dbg_drawitemstruct_disp - ODA_SELECT\r\n")},
  };
  for (const Flag& f : flags) {
    // State and action bits share values: ODS_SELECTED and ODA_DRAWENTIRE are both 1, so each
    // entry says which word to test.
    UINT word = f.action ? dis->itemAction : dis->itemState;
    if (word & f.bit) OutputDebugStringW(f.line);
  }
  OutputDebugStringW(TEXT("-ImgCButton::dbg_drawitemstruct_disp end\r\n\n"));
}

}  // namespace

void CImgBtn::DrawItem(LPDRAWITEMSTRUCT dis) {
  if (!m_pNormal || !m_pPressed || dis->CtlType != ODT_BUTTON) {
    CButton::DrawItem(dis);
    return;
  }
  CDC* dc = CDC::FromHandle(dis->hDC);
  if (dis->itemAction & ODA_DRAWENTIRE) {
    DrawBitmap(dc, m_pNormal);
  } else if (dis->itemAction & ODA_SELECT) {
    if (dis->itemState & ODS_SELECTED) {
      DrawBitmap(dc, m_pPressed);
    } else if (dis->itemState & ODS_FOCUS) {
      DrawBitmap(dc, m_pNormal);
    } else {
      TraceDrawItem(dis);
    }
  } else if (!(dis->itemAction & ODA_FOCUS)) {
    TraceDrawItem(dis);
  }
}

void CImgBtn::OnPaint() {
  if (!m_pNormal) {
    CButton::OnPaint();
    return;
  }
  CPaintDC dc(this);
  DrawBitmap(&dc, m_pNormal);
}

BOOL CImgBtn::OnEraseBkgnd(CDC* dc) {
  if (m_pNormal) return TRUE;
  return CButton::OnEraseBkgnd(dc);
}

// The high word of wParam is 0, which is BN_CLICKED, so the parent sees an ordinary click.
// SendMessage returns after the parent has handled it.
void CImgBtn::SendCommand() {
  ::SendMessageW(::GetParent(m_hWnd), WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(m_hWnd));
}

void CImgBtn::OnLButtonDown(UINT flags, CPoint point) {
  m_nTimer = SetTimer(kRepeatTimer, kFirstRepeatMs);
  CButton::OnLButtonDown(flags, point);
}

void CImgBtn::OnTimer(UINT id) {
  if (id != kRepeatTimer) {
    CButton::OnTimer(id);
    return;
  }
  // Stopped before the command so that a handler which pumps messages gets no further tick; the
  // next wait is then 150 ms instead of the first 500. With quick handlers a hold of one second
  // sends at about 500, 650, 800 and 950 ms, then once more on release.
  KillTimer(kRepeatTimer);
  if (::GetCapture() == m_hWnd) {
    SendCommand();
    m_nTimer = SetTimer(kRepeatTimer, kRepeatMs);
  } else {
    // The press was taken away: the release sends nothing.
    m_nTimer = 0;
  }
}

void CImgBtn::OnLButtonUp(UINT flags, CPoint point) {
  // A tap shorter than 500 ms arrives here with the timer still set and sends its single command.
  if (m_nTimer) {
    KillTimer(kRepeatTimer);
    m_nTimer = 0;
    // Clearing the pushed state first keeps the base handler from sending a second click.
    SetState(FALSE);
    SendCommand();
  }
  CButton::OnLButtonUp(flags, point);
  if (HWND parent = ::GetParent(m_hWnd)) ::SetFocus(parent);
}

// Rebuilds lParam from its two halves: repeat 1 and flags 0x014D give 0x014D0001. The base is not
// called, so the space bar does not press the button.
void CImgBtn::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
  HWND parent = ::GetParent(m_hWnd);
  ::PostMessageW(parent, WM_KEYDOWN, ch, static_cast<LPARAM>((flags << 16) | repeat));
  ::SetFocus(parent);
}

void CImgBtn::OnKeyUp(UINT ch, UINT repeat, UINT flags) {
  HWND parent = ::GetParent(m_hWnd);
  ::PostMessageW(parent, WM_KEYUP, ch, static_cast<LPARAM>((flags << 16) | repeat));
  ::SetFocus(parent);
}

void CImgBtn::OnDestroy() {
  CButton::OnDestroy();
  delete m_pTitle;
  m_pTitle = nullptr;
  delete m_pTitleFont;
  m_pTitleFont = nullptr;
  Safe_Free_CBitmap(&m_pNormal);
  Safe_Free_CBitmap(&m_pPressed);
  Safe_Free_CBitmap(&m_pDisabled);
  if (m_nTimer) {
    KillTimer(kRepeatTimer);
    m_nTimer = 0;
  }
}
