// CTpeg_Mon: the reception of TPEG data on a separate TPEG chip, for the
// technician: per-type buffer state, received blocks by type, packet rate,
// the chip's state and its RSSI and SNR. Only two-chip boards have it.
#pragma once

#include <afxwin.h>

class CRegViewDlg;

constexpr int kTpegTypes = 9;
extern const LPCWSTR TPEG_TYPE_NAMES[kTpegTypes];

class CTpeg_Mon : public CDialog {
 public:
  explicit CTpeg_Mon(CWnd* parent = nullptr);

  static constexpr DWORD kMsgDataReady = 0x80012118u;
  static constexpr DWORD kMsgRxData = 0x8001211Cu;
  static constexpr DWORD kMsgPktRate = 0x80012128u;
  static constexpr UINT kBootTimer = 1, kServiceTimer = 2, kStateTimer = 3, kRfTimer = 4;

  DWORD typeCount[kTpegTypes] = {};
  DWORD rxLines = 0;
  int rxType = -1;
  DWORD rxCount = 0;
  DWORD shownFlag = 0, shownBoot = 0;
  int tpegService = -1;
  CRegViewDlg* view = nullptr;
  int stateWrites = 0;  // state lines written, for the tests

  DWORD Show_State();

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCmdMsg(UINT id, int code) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg LRESULT OnDmbMsg(WPARAM wParam, LPARAM lParam);
  afx_msg void OnTimer(UINT id);
  afx_msg void OnClose();
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  void Start(UINT id, UINT ms);
  void Text(int id, LPCWSTR text);
  void Show_Type(int type);
  void Show_Queue();
  void Show_Services();
  void Show_Rf();
  void Rx_Data(DWORD type, DWORD count);
};
