// CCx25874Dlg: the video encoder's registers for the technician: a dump of
// all 92, one register written by hand, and the encoder's reconfiguration,
// soft reset and timing reset.
#pragma once

#include <afxwin.h>

// The encoder's register addresses by the row the driver keeps them in.
constexpr int kCxRegCount = 92;
extern const BYTE CX25874_REG_ADDR[kCxRegCount];

// One or two hex digits, either case; false for anything else.
bool Parse_Hex_Field(const CString& text, DWORD* value);
// The row of a register address, or -1.
int Cx_Register_Row(DWORD address);

class CCx25874Dlg : public CDialog {
 public:
  explicit CCx25874Dlg(CWnd* parent = nullptr);

  static constexpr int kRowTimingReset = 37;  // register 0x6C
  static constexpr int kRowSoftReset = 76;    // register 0xBA

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnWrite();
  afx_msg void OnUpdateAll();
  afx_msg void OnReConfig();
  afx_msg void OnSoftReset();
  afx_msg void OnTimingReset();
  void OnOK() override;
  DECLARE_MESSAGE_MAP()

 private:
  void Result(LPCWSTR text);
  void Set_Bit7(int row, LPCWSTR what);
};
