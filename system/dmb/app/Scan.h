// CScan: the modal pop-up of a band scan. The driver tunes the band's
// frequencies one after another and posts its progress and each ensemble it
// finds to this window; Stop keeps what was found, Cancel discards it. The
// DMB audio input is held busy at the conductor while the pop-up is open.
#pragma once

#include <afxwin.h>

#include "img_btn.h"
#include "img_controls.h"
#include "img_dialog.h"

class CScan : public CImgDialog {
 public:
  explicit CScan(CWnd* parent = nullptr);
  ~CScan() override;

  // {x, y, width, height}, set before the dialog runs.
  RECT window = {0, 0, 0, 0};

  // End timers: 2 done, 3 cancelled, 4 stopped.
  static constexpr UINT kDoneTimer = 2;
  static constexpr UINT kCancelTimer = 3;
  static constexpr UINT kStopTimer = 4;
  static constexpr UINT kEndMs = 50;

  const CString& Counter() const { return counter; }
  const CString& Line1() const { return line1; }
  const CString& Line2() const { return line2; }
  UINT End_Timer() const { return end_timer; }
  CImgProgress& Bar() { return bar; }
  // The result once the dialog has ended, else -1.
  int Result() const { return m_bModalEnded ? m_nModalResult : -1; }
  // The driver did not start the scan (another one runs): the dialog ended
  // at once, cancelled.
  BOOL Refused() const { return refused; }

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg LRESULT OnDmbMsg(WPARAM wParam, LPARAM lParam);
  afx_msg void OnStop();
  afx_msg void OnCancelScan();
  afx_msg void OnPaint();
  afx_msg void OnTimer(UINT id);
  afx_msg void OnClose();
  afx_msg void OnKeyDown(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnKeyUp(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  void Push_Line(const CString& text);
  void Start_End_Timer(UINT id);
  void Freeze_Buttons();

  HWND m_hParent = nullptr;
  CImgBtn m_btnStop, m_btnCancel;
  CImgProgress bar;
  CFont m_fontCounter, m_fontStatus;
  CBitmap* m_pCounterBk = nullptr;
  CBitmap* m_pLineBk = nullptr;
  CString counter, line1, line2;
  DWORD total = 21;
  UINT end_timer = 0;
  bool key_down = false;
  BOOL refused = FALSE;
};
