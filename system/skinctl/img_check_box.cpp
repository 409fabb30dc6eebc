/*
 * Paints one of two bitmaps by the stored state and reports a tap to the parent as WM_COMMAND.
 * OnLButtonDown sets m_dwPressed and OnLButtonUp uses it up, but neither changes m_dwState. The
 * picture changes when the parent answers with Set_State_Ctrl, which stores and repaints.
 */
#include "img_check_box.h"

#include "skinctl.h"

IMPLEMENT_DYNAMIC(CImgCheckBox, CButton)

BEGIN_MESSAGE_MAP(CImgCheckBox, CButton)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDOWN()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CImgCheckBox::CImgCheckBox() = default;

CImgCheckBox::~CImgCheckBox() {
  Safe_Free_CBitmap(&m_pOn);
  Safe_Free_CBitmap(&m_pOff);
}

int CImgCheckBox::SetRadioBtnSkin(UINT off_id, UINT on_id) {
  Read_Bitmap(&m_pOff, off_id);
  Read_Bitmap(&m_pOn, on_id);
  return 1;
}

// May be called before the window exists: the state is kept and the first paint shows it.
void CImgCheckBox::Set_State_Ctrl(BOX_STATE state) {
  m_dwState = state;
  if (m_hWnd) Invalidate(FALSE);
}

BOOL CImgCheckBox::Set_Window_Pos(RECT* placement) {
  return SetWindowPos(nullptr, placement->left, placement->top, placement->right, placement->bottom, SWP_NOZORDER);
}

BOOL CImgCheckBox::Set_Window_Pos(RECT* placement, const CWnd* insert_after, UINT flags) {
  return SetWindowPos(insert_after, placement->left, placement->top, placement->right, placement->bottom, flags);
}

void CImgCheckBox::OnPaint() {
  if (!m_pOn || !m_pOff || !m_pOn->m_hObject || !m_pOff->m_hObject) {
    CButton::OnPaint();
    return;
  }
  CPaintDC dc(this);
  CRect r;
  GetClientRect(&r);
  // Last pixel, not size: a 40 by 20 client area gives {0, 0, 39, 19}.
  RECT inclusive = {0, 0, r.right - 1, r.bottom - 1};
  Draw_Bitmap_BitBlt_Region(&dc, m_dwState ? m_pOn : m_pOff, &inclusive, m_dwButtonStyle);
}

BOOL CImgCheckBox::OnEraseBkgnd(CDC* dc) {
  if (m_pOff && m_pOff->m_hObject) return TRUE;
  return CButton::OnEraseBkgnd(dc);
}

void CImgCheckBox::OnLButtonDown(UINT flags, CPoint point) {
  m_dwPressed = 1;
  CButton::OnLButtonDown(flags, point);
}

void CImgCheckBox::OnLButtonUp(UINT flags, CPoint point) {
  if (m_dwPressed) {
    m_dwPressed = 0;
    // Unpushed before the base handler runs, so that it adds no second click.
    SetState(FALSE);
    ::SendMessageW(::GetParent(m_hWnd), WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID()),
                   reinterpret_cast<LPARAM>(m_hWnd));
  }
  CButton::OnLButtonUp(flags, point);
  if (HWND parent = ::GetParent(m_hWnd)) ::SetFocus(parent);
}

void CImgCheckBox::OnDestroy() {
  CButton::OnDestroy();
  Safe_Free_CBitmap(&m_pOn);
  Safe_Free_CBitmap(&m_pOff);
}
