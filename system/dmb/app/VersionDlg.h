// CVersionDlg: the versions of dmb, its driver and the chip's libraries, as
// the installer left them in the registry.
#pragma once

#include <afxwin.h>

class CVersionDlg : public CDialog {
 public:
  explicit CVersionDlg(CWnd* parent = nullptr);

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
};
