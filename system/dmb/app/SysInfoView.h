// CSysINfo_View: the driver's records as text for the technician: system,
// control and DMA records, the header of the channel database or of the
// direct list, and one ensemble with its services.
#pragma once

#include <afxwin.h>

class CSysINfo_View : public CDialog {
 public:
  explicit CSysINfo_View(CWnd* parent = nullptr);

  int sel = 3;        // 3..8, the record chosen
  int esbIndex = 0;   // the ensemble asked for
  int esbCount = -1;  // ensembles of the current list, once known

  void Check_Box_Ctrl(int n);

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnRead();
  DECLARE_MESSAGE_MAP()

 private:
  void Choose(int n);
  void Read_Ensemble_Lines();
};
