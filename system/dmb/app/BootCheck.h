// CBootCheck: the modal pop-up that waits for the DMB chip to boot. It
// polls the driver's status every 100 ms with a cycling bar, ends with
// IDOK once the chip is up, and asks Retry / Quit on a boot error (IDCANCEL
// on Quit). Messages of the shell that arrive meanwhile go to the parent.
#pragma once

#include <afxwin.h>

#include "img_controls.h"
#include "img_dialog.h"

class CBootCheck : public CImgDialog {
 public:
  explicit CBootCheck(CWnd* parent = nullptr);
  ~CBootCheck() override;

  // One poll: the bar position to show.
  DWORD Check_Boot_State();

  DWORD emergency = 0;
  // Set by the main dialog when dmb closes: a boot-error question ended by
  // the close quits without closing dmbwatch, which the user did not ask.
  BOOL closing = FALSE;
  DWORD Progress() const { return progress; }
  const CString& Text() const { return text; }

  static constexpr UINT kPollTimer = 1;
  static constexpr UINT kPollMs = 100;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnPaint();
  afx_msg void OnTimer(UINT id);
  afx_msg BOOL OnCopyData(CWnd* from, COPYDATASTRUCT* data);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  void Ask_Boot_Error(DWORD sys_flag, DWORD boot_err);

  HWND m_hParent = nullptr;  // the main dialog
  CImgProgress bar;
  UINT_PTR timer_id = 0;
  DWORD progress = 0;
  CFont font;
  CString text;
};
