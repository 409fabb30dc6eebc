// CRegViewDlg: the baseband chip's host-interface registers by name,
// address and the value of the driver's dump.
#pragma once

#include <afxwin.h>

struct NxRegister {
  DWORD address;
  LPCWSTR name;
};
// Two-chip boards and the single-chip board of this system, in the rows of
// the driver's dump.
constexpr int kNxRegCount = 69;
constexpr int kNx3kRegCount = 76;
extern const NxRegister NX_REG_TABLE[kNxRegCount];
extern const NxRegister NX3K_REG_TABLE[kNx3kRegCount];

class CRegViewDlg : public CDialog {
 public:
  explicit CRegViewDlg(CWnd* parent = nullptr);

  DWORD chip = 0;        // 0 the DMB chip, 1 the TPEG chip
  DWORD singleChip = 0;  // the driver reports one chip for both

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  afx_msg void OnDmbSelect();
  afx_msg void OnTpegSelect();
  afx_msg void OnRead();
  DECLARE_MESSAGE_MAP()

 private:
  void Check_Chip();
};
