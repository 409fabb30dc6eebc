/*
 * Shows one line of text that is fed in by calls instead of typed into an edit control. m_nCaret
 * is the index of the last character, -1 when empty, and m_pFirstVisible points at the first
 * character drawn; both refer to m_pBuffer and must be reset with it. Create_Text_Buff or
 * Set_Max_TextLen has to run before text is accepted. Text changes call Repaint, and OnPaint then
 * moves m_pFirstVisible forward until the end of the text fits. While m_dwDefaultShown is set the
 * default text is drawn instead.
 */
#include "img_edit.h"

#include <algorithm>
#include <new>

#include "img_btn.h"
#include "skinctl.h"

IMPLEMENT_DYNAMIC(CImgEdit, CWnd)

BEGIN_MESSAGE_MAP(CImgEdit, CWnd)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CImgEdit::CImgEdit() : m_strDefault(TEXT("Input Data")) {}

CImgEdit::~CImgEdit() {
  delete[] m_pBuffer;
  delete m_pFont;
}

int CImgEdit::Create_Text_Buff(DWORD maximum) {
  delete[] m_pBuffer;
  // One more than the maximum, zeroed, so a full text still ends in a null.
  m_pBuffer = new (std::nothrow) WCHAR[maximum + 1]();
  if (!m_pBuffer) {
    m_dwMaxLen = 0;
    m_dwBufferSize = 0;
    m_pFirstVisible = nullptr;
    return 0;
  }
  m_dwMaxLen = maximum;
  m_dwBufferSize = maximum + 1;
  m_pFirstVisible = m_pBuffer;
  m_nCaret = -1;
  return 1;
}

int CImgEdit::Set_Max_TextLen(DWORD maximum) {
  // The same maximum keeps the text; a different one discards it.
  if (m_pBuffer && maximum == m_dwMaxLen) return 1;
  return Create_Text_Buff(maximum);
}

void CImgEdit::Set_Default_Text_String(CString* text) {
  if (text) m_strDefault = *text;
  m_dwDefaultShown = 1;
}

LPCWSTR CImgEdit::Get_Input_Text() const {
  if (m_dwDefaultShown || !m_pBuffer) return m_strDefault;
  return m_pBuffer;
}

void CImgEdit::Set_Bkgnd_Img(UINT bitmap_id) {
  m_bmBkgnd.DeleteObject();
  if (!m_bmBkgnd.LoadBitmap(bitmap_id)) return;
  // The bitmap gives the size when no placement has set one.
  if (m_rcWindow.right == 0 || m_rcWindow.bottom == 0) {
    BITMAP bm{};
    m_bmBkgnd.GetBitmap(&bm);
    m_rcWindow = {0, 0, bm.bmWidth, bm.bmHeight};
  }
}

BOOL CImgEdit::Set_Window_Pos(RECT* placement) {
  m_rcWindow = {0, 0, placement->right, placement->bottom};
  return SetWindowPos(nullptr, placement->left, placement->top, placement->right, placement->bottom, SWP_NOZORDER);
}

BOOL CImgEdit::Set_Window_Pos(RECT* placement, const CWnd* insert_after, UINT flags) {
  m_rcWindow = {0, 0, placement->right, placement->bottom};
  return SetWindowPos(insert_after, placement->left, placement->top, placement->right, placement->bottom, flags);
}

void CImgEdit::Repaint(BOOL erase) {
  if (m_hWnd) Invalidate(erase);
}

void CImgEdit::Add_Text_Data(WCHAR ch) {
  // A field without room takes nothing (no index before the start).
  if (!m_pBuffer || m_dwMaxLen == 0) return;
  // A leading space is not stored; it just clears the default text.
  if (m_nCaret == -1 && ch == u' ') {
    if (m_dwDefaultShown) {
      m_dwDefaultShown = 0;
      Repaint(TRUE);
    }
    return;
  }
  bool erase = m_dwDefaultShown != 0;
  // With a maximum of 3 the caret goes 0, 1, 2; a fourth character overwrites index 2, and the
  // null at index 3 stays.
  if (m_nCaret + 1 < static_cast<int>(m_dwMaxLen)) {
    ++m_nCaret;
  } else {
    erase = true;  // full: the new character replaces the last one
  }
  m_pBuffer[m_nCaret] = ch;
  m_dwDefaultShown = 0;
  Repaint(erase);
}

void CImgEdit::Bkspace_Text_Data() {
  if (!m_pBuffer || m_dwMaxLen == 0 || m_nCaret < 0) return;
  m_pBuffer[m_nCaret] = 0;
  --m_nCaret;
  // Brings one hidden character back per deletion; OnPaint drops it again if it does not fit.
  if (m_pFirstVisible > m_pBuffer) --m_pFirstVisible;
  Repaint(TRUE);
}

void CImgEdit::Clear_Text_Data() {
  if (!m_pBuffer || m_dwMaxLen == 0 || m_dwDefaultShown) return;
  std::fill(m_pBuffer, m_pBuffer + m_dwBufferSize, WCHAR(0));
  m_pFirstVisible = m_pBuffer;
  m_nCaret = -1;
  m_dwDefaultShown = 1;
  Repaint(TRUE);
}

void CImgEdit::Add_String_Data(LPCWSTR text) {
  if (!m_pBuffer || m_dwMaxLen == 0 || !text) return;
  size_t len = 0;
  while (text[len] && len < m_dwMaxLen) ++len;
  // text must not point into m_pBuffer, as the result of Get_Input_Text can, because the buffer is
  // cleared before the copy.
  std::fill(m_pBuffer, m_pBuffer + m_dwBufferSize, WCHAR(0));
  std::copy(text, text + len, m_pBuffer);
  m_pFirstVisible = m_pBuffer;
  m_nCaret = static_cast<int>(len) - 1;
  m_dwDefaultShown = 0;
  Repaint(TRUE);
}

void CImgEdit::Draw_Text(CDC* dc, LPCWSTR text, RECT* rect) {
  RECT r = {rect->left + 5, rect->top + 5, rect->right - 5, rect->bottom - 5};
  dc->DrawText(text, -1, &r, kSkinctlTextLeft);
}

WCHAR* CImgEdit::Calculate_Rgn_Max(CDC* dc, WCHAR* first, RECT* rect) {
  if (!first) return first;
  bool moved = false;
  while (*first) {
    RECT r = *rect;
    dc->DrawText(first, -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    // Drops characters from the front until the rest fits: twelve of 10 pixels in a width of 100
    // lose two. This loop does not go back; deleting or resetting the text does that.
    if (r.right <= rect->right) break;
    if (!moved) {
      // The shifted text goes on a clean field.
      Draw_Bitmap_BitBlt(dc, &m_bmBkgnd, 0, 0);
      moved = true;
    }
    ++first;
  }
  return first;
}

BOOL CImgEdit::OnEraseBkgnd(CDC* dc) {
  if (!m_bmBkgnd.m_hObject) return CWnd::OnEraseBkgnd(dc);
  if (!m_pFont) {
    m_pFont = new CFont;
    Skinctl_CreateFont(m_pFont, static_cast<int>(m_dwTextHeight));
  }
  Draw_Bitmap_BitBlt(dc, &m_bmBkgnd, 0, 0);
  return TRUE;
}

void CImgEdit::OnPaint() {
  if (!m_bmBkgnd.m_hObject) {
    CWnd::OnPaint();
    return;
  }
  // Made before m_pFont is read, because BeginPaint can send the erase message that creates the
  // font.
  CPaintDC dc(this);
  RECT text = {m_rcWindow.left + 5, m_rcWindow.top + 5, m_rcWindow.right - 5, m_rcWindow.bottom - 5};
  CFont* old = m_pFont ? dc.SelectObject(m_pFont) : nullptr;
  if (m_dwDefaultShown || !m_pBuffer) {
    dc.SetBkMode(OPAQUE);
    dc.SetBkColor(RGB(255, 255, 255));
    dc.SetTextColor(RGB(0, 0, 0));
    dc.DrawText(m_strDefault, &text, kSkinctlTextLeft);
  } else {
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(m_crText);
    m_pFirstVisible = Calculate_Rgn_Max(&dc, m_pFirstVisible, &text);
    dc.DrawText(m_pFirstVisible, -1, &text, kSkinctlTextLeft);
  }
  if (old) dc.SelectObject(old);
}

void CImgEdit::OnDestroy() {
  CWnd::OnDestroy();
  // The text buffer stays until the destructor, so Get_Input_Text works after the window is gone.
  delete m_pFont;
  m_pFont = nullptr;
  m_bmBkgnd.DeleteObject();
}
