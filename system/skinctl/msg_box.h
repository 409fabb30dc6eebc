// CMsgBox: the skinned message box, modal (ImgMessageBox) or modeless with
// its answer posted to a top window as SKINCTL_MESSAGE.
#pragma once

#include <afxwin.h>

#include "img_btn.h"

// Type bits that choose the buttons, the layout and the unattended behaviour of a message box. One
// button bit is combined with any of the options: MSGBOX_YESNO, MSGBOX_AUTO_CLOSE and
// MSGBOX_AUTO_POSITIVE together make 0xC40, a box that answers yes by itself after ten seconds.
// MSGBOX_AUTO_POSITIVE sets no timer; it only picks which answer a timeout or a close gives.
enum : DWORD {
  MSGBOX_OK = 0x10,
  MSGBOX_OKCANCEL = 0x20,
  MSGBOX_YESNO = 0x40,
  MSGBOX_TWO_LINES = 0x100,
  MSGBOX_NO_ICON = 0x200,
  MSGBOX_AUTO_CLOSE = 0x400,
  MSGBOX_AUTO_POSITIVE = 0x800,
};

// Answer of ImgMessageBox when the box cannot be made.
constexpr int kMsgBoxNoMemory = 0x1000;

// One object serves either mode; m_dwModeless decides how the answer leaves. The setters only
// store values for the opening and the painting to read.
class AFX_EXT_CLASS CMsgBox : public CDialog {
  DECLARE_DYNAMIC(CMsgBox)
 public:
  explicit CMsgBox(CWnd* parent = nullptr);
  ~CMsgBox() override;

  // Takes effect only before opening, since OnInitDialog makes the font; the colour is read at
  // each paint.
  void Set_Font_Height(DWORD height) { m_dwTextHeight = height; }
  void Set_Font_Color(COLORREF color) { m_crText = color; }
  void Set_Box_Type(DWORD type) { m_dwType = type; }
  void Set_Top_Hwnd(HWND top) { m_hTopWnd = top; }
  void Set_Msg_String(CString* message, CString* second, DWORD type);
  void Set_Bkgnd_Img(UINT left_id, UINT middle_id, UINT right_id);
  void Set_Icon_Img(int x, int y, UINT bitmap_id);
  BOOL Create_MessageBox(HWND top, CString* message, CString* second, DWORD type);
  void Destroy_MessageBox();

  DWORD Get_Box_Width() const { return m_dwBoxWidth; }
  DWORD Get_Box_Height() const { return m_dwBoxHeight; }

  static constexpr UINT kAutoCloseTimer = 1;
  static constexpr UINT kAutoCloseMs = 10000;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  afx_msg void OnMsgBtn1();
  afx_msg void OnMsgBtn2();
  afx_msg void OnMsgBtn3();
  afx_msg void OnDestroy();
  afx_msg void OnClose();
  afx_msg void OnTimer(UINT id);
  DECLARE_MESSAGE_MAP()

  void SizeBox();
  void PlaceButtons();
  void StopTimer();
  void Answer(int answer);
  int AutomaticAnswer() const;
  int ButtonAnswer(int button) const;

  CImgBtn m_btn1, m_btn2, m_btn3;
  CBitmap m_bmLeft, m_bmMiddle, m_bmRight;
  // Also the start of the text, which begins 20 pixels right of the icon, or of this x when no
  // icon is drawn.
  int m_nIconX = 0;
  int m_nIconY = 0;
  CBitmap* m_pIcon = nullptr;
  DWORD m_dwTextHeight = 30;
  COLORREF m_crText = 0x00FFFFFF;
  CFont m_font;
  CString m_strMessage;
  CString m_strSecond;
  DWORD m_dwType = 0;
  DWORD m_dwBoxWidth = 0;
  // Taken from the middle frame bitmap, not from the text.
  DWORD m_dwBoxHeight = 0;
  UINT m_nSkinctlMessage = 0;
  HWND m_hTopWnd = nullptr;
  // Stays 0 for DoModal, so that Answer calls EndDialog.
  DWORD m_dwModeless = 0;
  UINT_PTR m_nTimer = 0;
  bool m_bIconSet = false;
};

// Runs a modal message box; its answer (1, 2, 4 or 8), or 0x1000 when the
// box cannot be made.
extern "C" HU_EXPORT int ImgMessageBox(HWND owner, CString* message, CString* second, DWORD type);
