// CDlsDlg: the DAB dynamic-label panel. A child of the main dialog over the
// lower video area, the driver's notification window: shows one queued
// text at a time (0 = the newest) with "position / count", pages with two
// arrows (back to the newest 10 s after the last press) and collapses to
// its "DLS" button. Painted on the key colour so the video shows through.
#pragma once

#include <afxwin.h>

#include "img_btn.h"

class CDlsDlg : public CDialog {
 public:
  explicit CDlsDlg(CWnd* parent = nullptr);
  ~CDlsDlg() override;

  void DLS_WinSize_Ctrl(DWORD size);
  void DLS_Reset();
  void DLS_Refresh();
  void DLS_Display(DWORD pos);
  void DLS_Show_Ctrl(BOOL show);

  // What is shown, for the main dialog and the tests.
  LPCWSTR Text() const { return m_szText; }
  const CString& Counter() const { return m_strCount; }
  DWORD Position() const { return m_dwPos; }
  DWORD Count() const { return m_dwCount; }
  DWORD Flags() const { return m_dwFlags; }

  static constexpr UINT kReturnTimer = 1;
  static constexpr UINT kReturnMs = 10000;
  static constexpr DWORD kCollapsed = 0x10;
  static constexpr DWORD kBrowsing = 0x20;
  static constexpr int kTextChars = 128;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnToggle();
  afx_msg void OnUp();
  afx_msg void OnDown();
  afx_msg void OnTimer(UINT id);
  afx_msg LRESULT OnDriverMessage(WPARAM code, LPARAM index);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnKeyDown(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnKeyUp(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnSetFocus(CWnd* old);
  afx_msg LRESULT OnRearCam(WPARAM wParam, LPARAM lParam);
  afx_msg BOOL OnCopyData(CWnd* from, COPYDATASTRUCT* data);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  DWORD SizeIndex() const;
  void PlaceButtons(DWORD size);
  void CreateTextFont(DWORD size);
  void StartReturnTimer();
  void SetCounter();
  void PostToParent(UINT message, WPARAM wParam, LPARAM lParam);

  CImgBtn m_btnDls, m_btnUp, m_btnDown;
  WCHAR m_szText[kTextChars + 1] = {};
  DWORD m_dwPos = 0;
  DWORD m_dwCount = 0;
  DWORD m_dwFlags = 1;
  CString m_strCount;
  CString m_strCaption;
  CBrush m_brKey;
  CFont m_fontText;
  CFont m_fontCount;
  UINT_PTR m_nTimer = 0;
};
