// Small self-painting controls: a text on a tiled bitmap (CImgStatic), one
// image of a list chosen by index (CPictureCtrl) and a bar of start cap,
// stretched fill and end cap over a background (CImgProgress).
#pragma once

#include <afxcmn.h>
#include <afxwin.h>

// Declares three window classes that keep what they show in fields and paint it in OnPaint. For
// each, load the images and set the position, then feed text, index or progress through the
// setters. Each owns its bitmaps, while the text font belongs to the caller. The progress class
// also needs a maximum, because with the default of 0 it draws no fill.
class AFX_EXT_CLASS CImgStatic : public CWnd {
  DECLARE_DYNAMIC(CImgStatic)
 public:
  ~CImgStatic() override;
  // Takes effect at the next paint. The font must stay alive as long as the control may paint with
  // it.
  void Set_Format(DWORD bk_mode, COLORREF color, CFont* font) {
    m_dwBkMode = bk_mode;
    m_crText = color;
    m_pFont = font;
  }
  void Set_Bkgnd_Image(DWORD bitmap_id);
  BOOL Set_Window_Pos(const CWnd* insert_after, RECT* placement, UINT flags);
  // Stores without a repaint; Draw_Static_Message does both.
  void Set_Static_Message(CString* text) {
    if (text) m_strText = *text;
  }
  void Draw_Static_Message(CString* text);
  void Draw_Static_Message(LPCWSTR text);

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  afx_msg void OnDestroy();
  afx_msg void OnSetFocus(CWnd* old);
  DECLARE_MESSAGE_MAP()

  RECT m_rcWindow = {0, 0, 0, 0};
  CBitmap* m_pBkgnd = nullptr;
  DWORD m_dwBkMode = TRANSPARENT;
  COLORREF m_crText = 0x00FFFFFF;
  CFont* m_pFont = nullptr;  // the caller's
  CString m_strText;
};

// Owns the picture array; m_dwIndex stays below m_dwCount while the array exists.
class AFX_EXT_CLASS CPictureCtrl : public CWnd {
  DECLARE_DYNAMIC(CPictureCtrl)
 public:
  ~CPictureCtrl() override;
  void Insert_Bitmap_Image(UINT* ids, DWORD count);
  void Select_Image(DWORD index);
  void FreeResource();
  BOOL Set_Window_Pos(const CWnd* insert_after, RECT* placement);
  DWORD Get_Index() const { return m_dwIndex; }
  DWORD Get_Count() const { return m_dwCount; }

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

  DWORD m_dwIndex = 0;
  DWORD m_dwCount = 0;
  CBitmap* m_pImages = nullptr;
};

class AFX_EXT_CLASS CImgProgress : public CProgressCtrl {
  DECLARE_DYNAMIC(CImgProgress)
 public:
  ~CImgProgress() override;
  BOOL Set_Window_Pos(const CWnd* insert_after, RECT* placement, RECT* bar);
  void Set_Bar_Rect(RECT* bar) { m_rcBar = *bar; }
  void Set_Bitmap_Img(UINT background_id, UINT start_id, UINT fill_id, UINT end_id);
  void Set_Max_Range(DWORD maximum) { m_dwMax = maximum; }
  DWORD Get_Max_Range() const { return m_dwMax; }
  void Set_Pos(DWORD position);
  void Set_Transparent_BitBlt(COLORREF key) {
    m_dwFlags |= 2;
    m_crKey = key;
  }
  // The fill length for the current position (0 when it is not drawn).
  int Fill_Length() const;

 protected:
  void PreSubclassWindow() override;
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

  RECT m_rcPlace = {0, 0, 0, 0};
  // left and top place the start cap; right and bottom are the length along each axis, not far
  // edges.
  RECT m_rcBar = {0, 0, 0, 0};
  CBitmap m_bmBack, m_bmStart, m_bmFill, m_bmEnd;
  DWORD m_dwMax = 0;
  DWORD m_dwPos = 0;
  // Bit 1: horizontal bar. Bit 2: background drawn with m_crKey as the transparent colour.
  DWORD m_dwFlags = 0;
  COLORREF m_crKey = 0;
};
