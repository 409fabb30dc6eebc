// CWorkBar: the 800 x 32 status strip of the dialog programs, drawn from the
// main shell's UBAR_DATA; only the groups that changed are redrawn, 1 ms
// after the record arrives. StatusBar_* drive one library-wide strip.
#pragma once

#include <afxwin.h>

#include "kvo_records.h"
#include "skinctl.h"

enum : DWORD {
  WORKBAR_FRONT = 1,
  WORKBAR_REAR = 2,
  WORKBAR_BT = 4,
  WORKBAR_DISC = 8,
  WORKBAR_VOICE = 16,
  WORKBAR_CLOCK = 32,
  WORKBAR_TPEG = 64,
  WORKBAR_TPEG_LAYOUT = 0x100,
};

class AFX_EXT_CLASS CWorkBar : public CDialog {
  DECLARE_DYNAMIC(CWorkBar)
 public:
  explicit CWorkBar(CWnd* parent = nullptr);
  ~CWorkBar() override;

  BOOL Create_WorkBar(DWORD x, DWORD y, CWnd* parent, DWORD layout);
  void Set_WorkBar_Mode(DWORD layout);
  void Distroy_WorkBar();
  void Set_WorkBar_Data(const UBAR_DATA* record);
  void Set_Tpeg_Status(DWORD state);
  BOOL Set_Window_Pos(const CWnd* insert_after, RECT* placement, UINT flags = SWP_NOZORDER);
  DWORD Get_Dirty() const { return m_dwDirty; }

  // "hh : mm AM" as the clock shows it.
  static CString Clock_Text(DWORD hour, DWORD minute);
  // The label images of the front slots for a record's running flags.
  static int Front_Labels(const DWORD execute[13], UINT out[4]);

  static constexpr UINT kRedrawTimer = 1;

 protected:
  BOOL OnInitDialog() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  afx_msg void OnDestroy();
  afx_msg void OnSetFocus(CWnd* old);
  afx_msg void OnTimer(UINT id);
  DECLARE_MESSAGE_MAP()

  void Draw_Parts(CDC* dc, DWORD parts);
  void Background(CDC* dc, int left, int right);
  void Image(CDC* dc, UINT id, int x);

  DWORD m_dwDirty = 63;
  DWORD m_dwTpeg = 0;
  RECT m_rcPlace = {0, 0, 800, 32};
  UINT_PTR m_nTimer = 0;
  CFont m_font;
  int m_nFontHeight = 26;
  CBitmap m_bmBack;
};

SKINCTL_API int StatusBar_Init(HWND parent, DWORD x, DWORD y, DWORD layout);
SKINCTL_API void StatusBar_Set_Data(void* record);
SKINCTL_API HWND StatusBar_Get_HWND();
SKINCTL_API void StatusBar_Deinit();
