// CImgCheckBox: a two-image toggle; a tap only reports, the owner sets the
// state it shows.
#pragma once

#include <afxwin.h>

// Keeps the state, style and two owned bitmaps of an image check box. The mouse handlers report to
// the parent without touching the state, so the parent must set it, with Set_State_Ctrl when the
// change should show at once.
class AFX_EXT_CLASS CImgCheckBox : public CButton {
  DECLARE_DYNAMIC(CImgCheckBox)
 public:
  enum BOX_STATE : DWORD { BOX_OFF = 0, BOX_ON = 1 };
  CImgCheckBox();
  ~CImgCheckBox() override;

  int SetRadioBtnSkin(UINT off_id, UINT on_id);
  // Stores without a repaint; a nonzero value shows the on image.
  void Set_State(DWORD state) { m_dwState = state; }
  void Set_State_Ctrl(BOX_STATE state);
  DWORD Get_State() const { return m_dwState; }
  void SetButtonStyle(DWORD style) { m_dwButtonStyle = style; }
  DWORD GetButtonStyle() const { return m_dwButtonStyle; }
  BOOL Set_Window_Pos(RECT* placement);
  BOOL Set_Window_Pos(RECT* placement, const CWnd* insert_after, UINT flags);

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

  DWORD m_dwButtonStyle = 2;
  DWORD m_dwState = BOX_OFF;
  DWORD m_dwPressed = 0;
  CBitmap* m_pOn = nullptr;
  CBitmap* m_pOff = nullptr;
};
