// CFciRegDlg: the register panel of a separate tuner chip. The chip is not
// on this system's board: the panel shows its controls and only Quit acts.
#pragma once

#include <afxwin.h>

class CFciRegDlg : public CDialog {
 public:
  explicit CFciRegDlg(CWnd* parent = nullptr);

 protected:
  void OnOK() override;
};
