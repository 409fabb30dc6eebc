// CImgBtn: an owner-drawn push button painted from a normal and a pressed
// bitmap with an optional title; held, it repeats its command.
#pragma once

#include <afxwin.h>

// Holds the look and press state of an image button that reports clicks to its parent. Skin,
// styles, title and placement are set first; the paint handlers then read them, and the mouse and
// timer handlers share m_nTimer. Plain setters store without repainting, while Set_Button_Text
// also invalidates the window. The object owns its bitmaps, title and font.
class AFX_EXT_CLASS CImgBtn : public CButton {
  DECLARE_DYNAMIC(CImgBtn)
 public:
  CImgBtn();
  ~CImgBtn() override;

  int SetButtonSkin(UINT normal_id, UINT pressed_id, UINT disabled_id);
  // Bit 16 of the style selects drawing with key as the transparent colour; without it key is
  // unused.
  void SetButtonStyle(DWORD style, COLORREF key) {
    m_dwButtonStyle = style;
    m_crTransparent = key;
  }
  DWORD GetButtonStyle() const { return m_dwButtonStyle; }
  // 1 is left, 2 centred and 4 right; another value draws no title.
  void SetTitleStyle(DWORD style) { m_dwTitleStyle = style; }
  DWORD GetTitleStyle() const { return m_dwTitleStyle; }
  void Set_Title_Color(COLORREF color) { m_crTitle = color; }
  COLORREF Get_Title_Color() const { return m_crTitle; }
  void Set_Title_Height(DWORD height) { m_dwTitleHeight = height; }
  DWORD Get_Title_Height() const { return m_dwTitleHeight; }
  void Set_Title_Text(CString* text);
  void Set_Title_Text(CString* text, DWORD title_style);
  void Set_Button_Text(CString* text);
  void Set_Button_Text(CString* text, DWORD title_style);
  void Get_Title_Text(CString* out) const;
  void SetTitlePos(RECT* rect) { m_rcTitle = *rect; }
  BOOL Set_Window_Pos(RECT* placement);
  BOOL Set_Window_Pos(const CWnd* insert_after, RECT* placement, UINT flags);

  void DrawItem(LPDRAWITEMSTRUCT dis) override;

  // The repeat timer's id.
  static constexpr UINT kRepeatTimer = 1;
  static constexpr UINT kFirstRepeatMs = 500;
  static constexpr UINT kRepeatMs = 150;

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnTimer(UINT id);
  afx_msg void OnPaint();
  afx_msg void OnDestroy();
  afx_msg void OnKeyUp(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnKeyDown(UINT ch, UINT repeat, UINT flags);
  DECLARE_MESSAGE_MAP()

  void DrawBitmap(CDC* dc, CBitmap* bitmap);
  void SendCommand();

  COLORREF m_crTransparent = 0;
  DWORD m_dwButtonStyle = 2;
  DWORD m_dwTitleStyle = 1;
  CString* m_pTitle = nullptr;
  CFont* m_pTitleFont = nullptr;
  COLORREF m_crTitle = 0x00FFFFFF;
  DWORD m_dwTitleHeight = 26;
  RECT m_rcButton = {0, 0, 0, 0};
  RECT m_rcTitle = {0, 0, 0, 0};
  // Nonzero while a press is live; the release, a tick without capture or the window's end sets it
  // to 0.
  UINT_PTR m_nTimer = 0;
  CBitmap* m_pNormal = nullptr;
  CBitmap* m_pPressed = nullptr;
  CBitmap* m_pDisabled = nullptr;
};

// DrawText formats of the library: single line, vertically centred, no
// prefix; left, centred, right.
constexpr UINT kSkinctlTextLeft = 2084;
// 2084 is DT_NOPREFIX 2048 + DT_SINGLELINE 32 + DT_VCENTER 4; DT_CENTER adds 1 and DT_RIGHT adds
// 2.
constexpr UINT kSkinctlTextCenter = 2085;
constexpr UINT kSkinctlTextRight = 2086;
