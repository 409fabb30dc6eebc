/*
 * Loads the bitmaps of a dialog, places its window and paints the background. An Init call reads
 * the images first and moves the window after that, storing its size in m_rcWindow, which
 * OnEraseBkgnd uses as the area to fill. Bit 8 of the style selects the three-part frame;
 * otherwise one image is drawn by the style value. Status-bar and title images go on top.
 */
#include "img_dialog.h"

#include "skinctl.h"

IMPLEMENT_DYNAMIC(CImgDialog, CDialog)

BEGIN_MESSAGE_MAP(CImgDialog, CDialog)
ON_WM_ERASEBKGND()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CImgDialog::CImgDialog(UINT template_id, CWnd* parent) : CDialog(template_id, parent) {}

CImgDialog::~CImgDialog() = default;

void CImgDialog::DoDataExchange(CDataExchange* dx) { CDialog::DoDataExchange(dx); }

int CImgDialog::Init_Dialog(UINT bitmap_id, RECT* placement) {
  if (Read_Bitmap(&m_pBkBitmap, bitmap_id)) return 1;
  return Set_Window_Pos(placement);
}

int CImgDialog::Init_Dialog(const CWnd* insert_after, UINT bitmap_id, RECT* placement, UINT flags) {
  if (Read_Bitmap(&m_pBkBitmap, bitmap_id)) return 1;
  return Set_Window_Pos(insert_after, placement, flags);
}

int CImgDialog::Init_Dialog_Bkgnd_Img(UINT bitmap_id, RECT* placement) { return Init_Dialog(bitmap_id, placement); }

// The style becomes 8 after the three images have been read, so a failed read leaves the former
// style and position.
int CImgDialog::Init_Round_Dialog(RECT* placement, UINT left_id, UINT middle_id, UINT right_id, COLORREF key) {
  if (Read_Bitmap(&m_pLeftBitmap, left_id)) return 1;
  if (Read_Bitmap(&m_pBkBitmap, middle_id)) return 1;
  if (Read_Bitmap(&m_pRightBitmap, right_id)) return 1;
  m_crTransparent = key;
  m_dwBitmapStyle = 8;
  return Set_Window_Pos(placement);
}

// Uses left and top of position, in client coordinates; the stored ones stay as they were if the
// read fails.
int CImgDialog::SetBitmap_StatusBar(UINT bitmap_id, RECT* position) {
  if (Read_Bitmap(&m_pStatusBarBitmap, bitmap_id)) return 1;
  m_nStatusBarX = position->left;
  m_nStatusBarY = position->top;
  return 0;
}

int CImgDialog::SetBitmap_Title(UINT bitmap_id, RECT* position) {
  if (Read_Bitmap(&m_pTitleBitmap, bitmap_id)) return 1;
  m_nTitleX = position->left;
  m_nTitleY = position->top;
  return 0;
}

BOOL CImgDialog::Set_Window_Pos(RECT* placement) {
  m_rcWindow = {0, 0, placement->right, placement->bottom};
  return SetWindowPos(nullptr, placement->left, placement->top, placement->right, placement->bottom, SWP_NOZORDER);
}

BOOL CImgDialog::Set_Window_Pos(const CWnd* insert_after, RECT* placement, UINT flags) {
  m_rcWindow = {0, 0, placement->right, placement->bottom};
  return SetWindowPos(insert_after, placement->left, placement->top, placement->right, placement->bottom, flags);
}

// The edges count as inside: with a width of 100, x from 0 to 100 passes. The point is in client
// coordinates.
BOOL CImgDialog::Is_Window_In(POINT* p) const {
  return p->x >= m_rcWindow.left && p->x <= m_rcWindow.right && p->y >= m_rcWindow.top && p->y <= m_rcWindow.bottom;
}

BOOL CImgDialog::OnEraseBkgnd(CDC* dc) {
  if (!m_pBkBitmap) return CDialog::OnEraseBkgnd(dc);
  if (m_dwBitmapStyle & 8) {
    Draw_Img_RoundRect(dc, &m_rcWindow, m_pLeftBitmap, m_pBkBitmap, m_pRightBitmap, m_crTransparent);
  } else {
    Draw_Bitmap_BitBlt_Region(dc, m_pBkBitmap, &m_rcWindow, m_dwBitmapStyle);
  }
  if (m_pStatusBarBitmap) Draw_Bitmap_BitBlt(dc, m_pStatusBarBitmap, m_nStatusBarX, m_nStatusBarY);
  if (m_pTitleBitmap) Draw_Bitmap_BitBlt(dc, m_pTitleBitmap, m_nTitleX, m_nTitleY);
  return TRUE;
}

BOOL CImgDialog::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) {
    WPARAM code = msg->wParam;
    // Arrow keys are 0x25 to 0x28. Moving the code to the high word, 0x25 to 0x250000, hides it
    // from the base's dialog navigation, and a key handler must expect the shifted value.
    if ((code >= 0x25 && code <= 0x28) || (code >= 0xB0 && code <= 0xB3)) msg->wParam = code << 16;
  }
  return CDialog::PreTranslateMessage(msg);
}

// Images go with the window, not with the object, so a dialog shown again must load them again.
void CImgDialog::OnDestroy() {
  CDialog::OnDestroy();
  Safe_Free_CBitmap(&m_pLeftBitmap);
  Safe_Free_CBitmap(&m_pBkBitmap);
  Safe_Free_CBitmap(&m_pRightBitmap);
  Safe_Free_CBitmap(&m_pStatusBarBitmap);
  Safe_Free_CBitmap(&m_pTitleBitmap);
}
