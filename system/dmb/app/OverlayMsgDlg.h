// COverlayMsgDlg: one right-aligned line over the video for two seconds,
// on the video's key colour so the picture shows around the text. It
// follows the main dialog's screen sizes; every size change hides it.
#pragma once

#include <afxwin.h>

class COverlayMsgDlg : public CDialog {
 public:
  explicit COverlayMsgDlg(CWnd* parent = nullptr);
  ~COverlayMsgDlg() override;

  enum : DWORD { OVERLAY_SIZE_MASK = 0xF, OVERLAY_SHOWN = 16 };
  static constexpr UINT kHideTimer = 1;
  static constexpr UINT kHideMs = 2000;

  // Sizes 0..3; others are ignored.
  void Overlay_WinSize_Ctrl(DWORD size);
  void Set_Overlay_Text(LPCWSTR text);
  void Hide_Overlay();

  DWORD flags = 1;
  const CString& Text() const { return m_strText; }
  int paints = 0;  // texts drawn, for the tests

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnTimer(UINT id);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  DWORD Size() const;
  CString m_strText;
  CFont m_font;
  CBrush m_brKey;
  UINT_PTR m_nTimer = 0;
};
