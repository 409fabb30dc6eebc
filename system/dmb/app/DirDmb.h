// CDirDMB: tuning by hand for the technician. The driver leaves the channel
// database for a direct list while the dialog is open: a band III block is
// picked from the table and tuned, a service of the ensemble found is
// chosen and its picture shown, and the tune state, RSSI and SNR are
// watched once a second. One column per chip; with one chip for both (this
// system) the TPEG column is off.
#pragma once

#include <afxwin.h>

class CFreqTableDlg;
class CSysINfo_View;

class CDirDMB : public CDialog {
 public:
  explicit CDirDMB(CWnd* parent = nullptr);
  ~CDirDMB() override;

  enum : DWORD {
    DIR_F_DMB_MON = 1,
    DIR_F_DMB_SELECTED = 2,
    DIR_F_TPEG_MON = 16,
    DIR_F_TPEG_SELECTED = 32,
    DIR_F_GRAPH = 0x100,
    DIR_F_TPEG_MONITOR = 0x200,
    DIR_F_DMB_RESET = 0x1000,
    DIR_F_TPEG_RESET = 0x2000,
  };
  static constexpr UINT kEnterTimer = 1, kVideoTimer = 2, kDmbRfTimer = 3, kTpegRfTimer = 4, kTpegOnTimer = 5;

  int dmbFreq = -1, dmbService = -1, tpegFreq = -1, tpegService = -1;
  DWORD videoTries = 0;
  DWORD flags = 0;
  CFreqTableDlg* table = nullptr;
  CSysINfo_View* view = nullptr;

  DWORD Show_Tpeg_State();

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCmdMsg(UINT id, int code) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg LRESULT OnDmbMsg(WPARAM wParam, LPARAM lParam);
  afx_msg void OnTimer(UINT id);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnClose();
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 public:
  struct Column;

 private:
  const Column& Col(DWORD arch) const;
  int& Freq(DWORD arch) { return arch ? tpegFreq : dmbFreq; }
  int& Service(DWORD arch) { return arch ? tpegService : dmbService; }
  void Text(int id, LPCWSTR text);
  void Start(UINT id, UINT ms);
  void Stop(UINT id);
  void Enter_Direct_Mode();
  void Show_Ensemble(DWORD arch, int freq);
  void Show_Rf_State(DWORD arch);
  void Video_Start();
  void Boot(DWORD arch);
  void Table(DWORD arch);
  void Tune(DWORD arch);
  void Reset(DWORD arch);
  void Monitor(DWORD arch);
  void Select(DWORD arch);
  void Clear_Rf(DWORD arch, LPCWSTR ensemble);
  void Tpeg_Monitor(BOOL on);
  void Tpeg_On_Check();
  void Sys_View();
};
