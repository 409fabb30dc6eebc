// CFreqTableDlg: band III's 21 frequency blocks as buttons; OK returns the
// block pressed last.
#pragma once

#include <afxwin.h>

constexpr int kBandBlocks = 21;
struct BandBlock {
  LPCWSTR label;   // "12-1"
  int button;      // its button in the table
  LPCWSTR text;    // "12-1 : 205.280MHz"
};
// By the driver's frequency index.
extern const BandBlock DAB_LABEL_TABLE[kBandBlocks];

class CFreqTableDlg : public CDialog {
 public:
  explicit CFreqTableDlg(CWnd* parent = nullptr);
  int selection = -1;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL OnCmdMsg(UINT id, int code) override;
};
