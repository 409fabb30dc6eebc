/*
 * Draws a captioned bitmap, one picture out of a list, and a progress bar. Draw_Static_Message,
 * Select_Image and Set_Pos store what is to be shown and invalidate the window if it exists, and
 * the paint handlers read it back. The bitmaps are tied to the window: each OnDestroy releases
 * them, and a new window needs them loaded again. For the bar, the erase handler draws the
 * background and OnPaint the caps and fill.
 */
#include "img_controls.h"

#include <new>

#include "skinctl.h"

IMPLEMENT_DYNAMIC(CImgStatic, CWnd)
IMPLEMENT_DYNAMIC(CPictureCtrl, CWnd)
IMPLEMENT_DYNAMIC(CImgProgress, CProgressCtrl)

namespace {

CSize SizeOf(const CBitmap& b) { return Skinctl_BitmapSize(&b); }

}  // namespace

// ---- CImgStatic ----

BEGIN_MESSAGE_MAP(CImgStatic, CWnd)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_DESTROY()
ON_WM_SETFOCUS()
END_MESSAGE_MAP()

CImgStatic::~CImgStatic() { Safe_Free_CBitmap(&m_pBkgnd); }

void CImgStatic::Set_Bkgnd_Image(DWORD bitmap_id) { Read_Bitmap(&m_pBkgnd, bitmap_id); }

BOOL CImgStatic::Set_Window_Pos(const CWnd* insert_after, RECT* placement, UINT flags) {
  m_rcWindow = {0, 0, placement->right, placement->bottom};
  return SetWindowPos(insert_after, placement->left, placement->top, placement->right, placement->bottom, flags);
}

void CImgStatic::Draw_Static_Message(CString* text) {
  Set_Static_Message(text);
  if (m_hWnd) Invalidate(FALSE);
}

void CImgStatic::Draw_Static_Message(LPCWSTR text) {
  // Passing text as an argument keeps a percent sign in it literal; null becomes an empty text.
  m_strText.Format(TEXT("%s"), text ? text : TEXT(""));
  if (m_hWnd) Invalidate(FALSE);
}

BOOL CImgStatic::OnEraseBkgnd(CDC* dc) {
  if (m_pBkgnd && m_pBkgnd->m_hObject) return TRUE;
  return CWnd::OnEraseBkgnd(dc);
}

void CImgStatic::OnPaint() {
  if (!m_pBkgnd || !m_pBkgnd->m_hObject) {
    CWnd::OnPaint();
    return;
  }
  CPaintDC dc(this);
  Draw_Bitmap_BitBlt_Region(&dc, m_pBkgnd, &m_rcWindow, 1);
  CFont* old = m_pFont ? dc.SelectObject(m_pFont) : nullptr;
  dc.SetBkMode(static_cast<int>(m_dwBkMode));
  dc.SetTextColor(m_crText);
  RECT r = m_rcWindow;
  // 2321 is DT_NOPREFIX 2048 + DT_NOCLIP 256 + DT_WORDBREAK 16 + DT_CENTER 1: centred lines,
  // wrapped, starting at the top.
  dc.DrawText(m_strText, &r, 2321);
  if (old) dc.SelectObject(old);
}

void CImgStatic::OnDestroy() {
  CWnd::OnDestroy();
  Safe_Free_CBitmap(&m_pBkgnd);
}

void CImgStatic::OnSetFocus(CWnd* old) {
  CWnd::OnSetFocus(old);
  if (HWND parent = ::GetParent(m_hWnd)) ::SetFocus(parent);
}

// ---- CPictureCtrl ----

BEGIN_MESSAGE_MAP(CPictureCtrl, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CPictureCtrl::~CPictureCtrl() { FreeResource(); }

void CPictureCtrl::Insert_Bitmap_Image(UINT* ids, DWORD count) {
  if (count == 0 || !ids) return;
  FreeResource();
  m_pImages = new (std::nothrow) CBitmap[count];
  // FreeResource has already set the count to 0, so a failed allocation leaves an empty list:
  // Select_Image refuses each index and OnPaint goes to the base.
  if (!m_pImages) return;
  m_dwCount = count;
  for (DWORD i = 0; i < count; ++i) m_pImages[i].LoadBitmap(ids[i]);
  // A new list starts at its first image, so the index stays inside it.
  m_dwIndex = 0;
}

void CPictureCtrl::Select_Image(DWORD index) {
  if (index == m_dwIndex || index >= m_dwCount) return;
  m_dwIndex = index;
  if (m_hWnd) Invalidate(FALSE);
}

void CPictureCtrl::FreeResource() {
  delete[] m_pImages;
  m_pImages = nullptr;
  m_dwCount = 0;
}

BOOL CPictureCtrl::Set_Window_Pos(const CWnd* insert_after, RECT* placement) {
  return SetWindowPos(insert_after, placement->left, placement->top, placement->right, placement->bottom, SWP_NOZORDER);
}

void CPictureCtrl::OnPaint() {
  if (!m_pImages) {
    CWnd::OnPaint();
    return;
  }
  CPaintDC dc(this);
  CRect r;
  GetClientRect(&r);
  RECT inclusive = {0, 0, r.right - 1, r.bottom - 1};
  // The index is inside the list: Insert_Bitmap_Image resets it and Select_Image refuses one at or
  // past the count.
  Draw_Bitmap_BitBlt_Region(&dc, &m_pImages[m_dwIndex], &inclusive, 2);
}

BOOL CPictureCtrl::OnEraseBkgnd(CDC* dc) {
  if (m_pImages) return TRUE;
  return CWnd::OnEraseBkgnd(dc);
}

void CPictureCtrl::OnDestroy() {
  CWnd::OnDestroy();
  FreeResource();
}

// ---- CImgProgress ----

BEGIN_MESSAGE_MAP(CImgProgress, CProgressCtrl)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CImgProgress::~CImgProgress() = default;

void CImgProgress::PreSubclassWindow() {
  // Bit 1 means horizontal. A vertical bar loses the other bits as well, so there
  // Set_Transparent_BitBlt has to come after the window is created or subclassed.
  if (GetStyle() & PBS_VERTICAL)
    m_dwFlags = 0;
  else
    m_dwFlags |= 1;
  CProgressCtrl::PreSubclassWindow();
}

BOOL CImgProgress::Set_Window_Pos(const CWnd* insert_after, RECT* placement, RECT* bar) {
  m_rcPlace = *placement;
  m_rcBar = *bar;
  return SetWindowPos(insert_after, placement->left, placement->top, placement->right, placement->bottom, SWP_NOZORDER);
}

void CImgProgress::Set_Bitmap_Img(UINT background_id, UINT start_id, UINT fill_id, UINT end_id) {
  // LoadBitmap needs an object with no handle attached, hence each delete first. A zero start_id
  // or end_id keeps the present cap.
  m_bmBack.DeleteObject();
  m_bmBack.LoadBitmap(background_id);
  m_bmFill.DeleteObject();
  m_bmFill.LoadBitmap(fill_id);
  if (start_id) m_bmStart.DeleteObject(), m_bmStart.LoadBitmap(start_id);
  if (end_id) m_bmEnd.DeleteObject(), m_bmEnd.LoadBitmap(end_id);
}

void CImgProgress::Set_Pos(DWORD position) {
  // Lower: the old bar is erased first; higher: drawn over.
  BOOL erase = position <= m_dwPos;
  m_dwPos = position;
  if (m_hWnd) Invalidate(erase);
}

int CImgProgress::Fill_Length() const {
  // Also guards the division: with a maximum of 0 a position is either 0 or above it.
  if (m_dwPos == 0 || m_dwPos > m_dwMax) return 0;
  CSize s = SizeOf(m_bmStart), e = SizeOf(m_bmEnd);
  // The bar's right (or bottom, when vertical) holds its length, caps included. With 200 and caps
  // of 10 the span is 180, and position 33 of 100 gives 59.4, cut to 59.
  double span = (m_dwFlags & 1) ? m_rcBar.right - s.cx - e.cx : m_rcBar.bottom - s.cy - e.cy;
  return static_cast<int>(span * m_dwPos / m_dwMax);
}

BOOL CImgProgress::OnEraseBkgnd(CDC* dc) {
  if (!m_bmBack.m_hObject) return CProgressCtrl::OnEraseBkgnd(dc);
  CSize b = SizeOf(m_bmBack);
  // Centres a smaller background: 180 in a width of 200 starts at 10. A larger one starts at 0.
  POINT at = {b.cx < m_rcPlace.right ? (m_rcPlace.right - b.cx) / 2 : 0,
              b.cy < m_rcPlace.bottom ? (m_rcPlace.bottom - b.cy) / 2 : 0};
  if (m_dwFlags & 2)
    Draw_Bitmap_TransparentBlt(dc, &m_bmBack, &at, m_crKey);
  else
    Draw_Bitmap_BitBlt(dc, &m_bmBack, at.x, at.y);
  return TRUE;
}

void CImgProgress::OnPaint() {
  // Made before the early return, since BeginPaint validates the window; otherwise WM_PAINT would
  // keep coming.
  CPaintDC dc(this);
  if (!m_bmBack.m_hObject || m_dwPos == 0 || m_dwPos > m_dwMax) return;
  CSize s = SizeOf(m_bmStart), f = SizeOf(m_bmFill);
  int fill = Fill_Length();
  int x = m_rcBar.left, y = m_rcBar.top;
  Draw_Bitmap_BitBlt(&dc, &m_bmStart, x, y);
  CDC mem;
  mem.CreateCompatibleDC(&dc);
  CBitmap* old = mem.SelectObject(&m_bmFill);
  if (m_dwFlags & 1) {
    x += s.cx;
    // A fill no longer than its image is left out and the end cap follows the start cap directly;
    // with an 8-pixel image, 9 is the first length drawn.
    if (fill > f.cx) {
      dc.StretchBlt(x, y, fill, f.cy, &mem, 0, 0, f.cx, f.cy, SRCCOPY);
      x += fill;
    }
  } else {
    y += s.cy;
    if (fill > f.cy) {
      dc.StretchBlt(x, y, f.cx, fill, &mem, 0, 0, f.cx, f.cy, SRCCOPY);
      y += fill;
    }
  }
  if (old) mem.SelectObject(old);
  Draw_Bitmap_BitBlt(&dc, &m_bmEnd, x, y);
}

void CImgProgress::OnDestroy() {
  CProgressCtrl::OnDestroy();
  m_bmBack.DeleteObject();
  m_bmStart.DeleteObject();
  m_bmFill.DeleteObject();
  m_bmEnd.DeleteObject();
}
