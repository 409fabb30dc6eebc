// CImgDialog: the library's dialog base, its background drawn from bitmaps
// (one image centred, tiled or stretched, or a three-part frame with
// transparent caps) with an optional status-bar image and title image.
#pragma once

#include <afxwin.h>

class AFX_EXT_CLASS CImgDialog : public CDialog {
  DECLARE_DYNAMIC(CImgDialog)
 public:
  CImgDialog(UINT template_id, CWnd* parent = nullptr);
  ~CImgDialog() override;

  // Placements are {x, y, width, height} in a RECT's fields.
  int Init_Dialog(UINT bitmap_id, RECT* placement);
  int Init_Dialog(const CWnd* insert_after, UINT bitmap_id, RECT* placement, UINT flags);
  int Init_Dialog_Bkgnd_Img(UINT bitmap_id, RECT* placement);
  int Init_Round_Dialog(RECT* placement, UINT left_id, UINT middle_id, UINT right_id, COLORREF key);
  int SetBitmap_StatusBar(UINT bitmap_id, RECT* position);
  int SetBitmap_Title(UINT bitmap_id, RECT* position);
  void Set_Bitmap_Style(DWORD style) { m_dwBitmapStyle = style; }
  DWORD Get_Bitmap_Style() const { return m_dwBitmapStyle; }
  void Set_Transparent_Color(DWORD color) { m_crTransparent = color; }
  DWORD Get_Transparent_Color() const { return m_crTransparent; }
  BOOL Set_Window_Pos(RECT* placement);
  BOOL Set_Window_Pos(const CWnd* insert_after, RECT* placement, UINT flags);
  void Get_Window_Size(RECT* out) const { *out = m_rcWindow; }
  BOOL Is_Window_In(POINT* p) const;

  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

  CBitmap* m_pLeftBitmap = nullptr;
  CBitmap* m_pBkBitmap = nullptr;
  CBitmap* m_pRightBitmap = nullptr;
  int m_nStatusBarX = 0;
  int m_nStatusBarY = 0;
  CBitmap* m_pStatusBarBitmap = nullptr;
  int m_nTitleX = 0;
  int m_nTitleY = 0;
  CBitmap* m_pTitleBitmap = nullptr;
  DWORD m_dwBitmapStyle = 1;
  RECT m_rcWindow = {0, 0, 0, 0};
  COLORREF m_crTransparent = 0;
};
