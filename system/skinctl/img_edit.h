// CImgEdit: a single-line text field drawn on a bitmap, with a placeholder
// and a fixed maximum; its owner adds and removes the characters. A text
// wider than the field shows its longest tail that fits.
#pragma once

#include <afxwin.h>

class AFX_EXT_CLASS CImgEdit : public CWnd {
  DECLARE_DYNAMIC(CImgEdit)
 public:
  CImgEdit();
  ~CImgEdit() override;

  int Set_Max_TextLen(DWORD maximum);
  int Create_Text_Buff(DWORD maximum);
  void Set_Default_Text_String(CString* text);
  LPCWSTR Get_Input_Text() const;
  int Get_Caret_Pos() const { return m_nCaret; }
  void Set_Text_Color(COLORREF color) { m_crText = color; }
  void Set_Text_Height(DWORD height) { m_dwTextHeight = height; }
  void Set_Bkgnd_Img(UINT bitmap_id);
  BOOL Set_Window_Pos(RECT* placement);
  BOOL Set_Window_Pos(RECT* placement, const CWnd* insert_after, UINT flags);
  void Add_Text_Data(WCHAR ch);
  void Bkspace_Text_Data();
  void Clear_Text_Data();
  void Add_String_Data(LPCWSTR text);
  void Draw_Text(CDC* dc, LPCWSTR text, RECT* rect);
  WCHAR* Calculate_Rgn_Max(CDC* dc, WCHAR* first, RECT* rect);

  BOOL Is_Default_Shown() const { return m_dwDefaultShown != 0; }
  int Get_First_Visible() const { return m_pFirstVisible && m_pBuffer ? static_cast<int>(m_pFirstVisible - m_pBuffer) : 0; }

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

  void Repaint(BOOL erase);

  RECT m_rcWindow = {0, 0, 0, 0};
  CBitmap m_bmBkgnd;
  CFont* m_pFont = nullptr;
  COLORREF m_crText = 0x00FFFFFF;
  DWORD m_dwTextHeight = 30;
  int m_nCaret = -1;
  DWORD m_dwDefaultShown = 1;
  CString m_strDefault;
  DWORD m_dwBufferSize = 0;
  WCHAR* m_pBuffer = nullptr;
  DWORD m_dwMaxLen = 0;
  WCHAR* m_pFirstVisible = nullptr;
};
