// CVolCtrl: the volume pop-up, a child window of up and down buttons around
// a 15-step level bar with the level number and a mute box. The buttons only
// ask the parent; the level follows the shell's WM_VOLUME_CHANGE.
#pragma once

#include <afxwin.h>

#include "img_btn.h"
#include "img_check_box.h"
#include "skinctl.h"

class AFX_EXT_CLASS CVolCtrl : public CDialog {
  DECLARE_DYNAMIC(CVolCtrl)
 public:
  explicit CVolCtrl(CWnd* parent = nullptr);
  ~CVolCtrl() override;

  BOOL Create_VolCtrl(RECT* placement, CWnd* parent);
  void Distroy_VolCtrl();
  void Set_Start_Position(RECT* placement) { m_rcStart = *placement; }
  void Set_VolCtrl_Value(DWORD level, DWORD mute) {
    m_dwLevel = level;
    m_dwMute = mute;
  }
  void Set_Volume_Level(DWORD level, DWORD mute);
  DWORD Get_VolCtrl_Value() const { return (m_dwLevel << 16) | m_dwMute; }
  BOOL Set_Window_Pos(const CWnd* insert_after, RECT* placement, UINT flags = SWP_NOZORDER);

  // The first lit row of the level bar for a level (110 when none is lit).
  static int LitTop(DWORD level);

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  afx_msg void OnBtnMute();
  afx_msg void OnBtnVoldn();
  afx_msg void OnBtnVolup();
  afx_msg void OnSetFocus(CWnd* old);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

  void Ask(WPARAM code);

  UINT m_nSkinctlMessage = 0;
  RECT m_rcStart = {0, 0, 99, 251};
  DWORD m_dwLevel = 0;
  DWORD m_dwMute = 0;
  CFont m_font;
  CBitmap m_bmUnlit, m_bmLit, m_bmWork;
  CImgBtn m_btnUp, m_btnDown;
  CImgCheckBox m_boxMute;
};

SKINCTL_API int VolCtrl_Init(HWND parent, RECT* placement);
SKINCTL_API DWORD VolCtrl_Get_Volume();
SKINCTL_API void VolCtrl_Set_Volume(DWORD level, DWORD mute);
SKINCTL_API void VolCtrl_Show_Window(int show);
SKINCTL_API HWND VolCtrl_Get_HWND();
SKINCTL_API void VolCtrl_Deinit();
