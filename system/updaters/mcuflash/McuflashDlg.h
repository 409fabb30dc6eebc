// mcuflash: reprograms the micom from the update card, unattended, 200 ms
// after it is shown. The conductor lends it COM2; three threads read the
// port, write it, and run the steps; the dialog moves what was read to the
// steps and shows their progress.
#pragma once

#include <atomic>

#include "McuRes.h"
#include "mcu_programmer.h"
#include "update_dialog.h"
#include "version_line.h"

#define MICOM_IMAGE_FILE TEXT("\\SDMMC Card\\Update\\Micom.bin")
#define MICOM_CARD_VERSION TEXT("\\SDMMC Card\\update\\MicomVer.bin")
#define MICOM_NAND_VERSION TEXT("\\NAND Flash\\MicomVersion.dat")
#define MCU_RX_MAX 1000

class CMcuflashDlg : public CUpdateDlg, public CMcuProgrammer {
 public:
  explicit CMcuflashDlg(CWnd* pParent = NULL);
  ~CMcuflashDlg() override;

  BOOL m_bBlocked;
  char m_szCurVersion[VERSION_LINE_MAX + 1];
  char m_szNewVersion[VERSION_LINE_MAX + 1];

  CProgressCtrl m_progress;
  CButton m_start;
  CButton m_cancel;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  afx_msg void OnCancelButton() { Close(); }
  afx_msg void OnTimer(UINT nIDEvent);
  afx_msg void OnDestroy();
  afx_msg LRESULT OnRxData(WPARAM, LPARAM);
  afx_msg LRESULT OnProgress(WPARAM code, LPARAM);

  void VersionCheck();
  void StartUpdate();
  // The port and the threads; FALSE when the port cannot be had.
  virtual BOOL OpenMicomLink();
  void CloseMicomLink();
  void SendPortRelease(WPARAM release);

  // CMcuProgrammer: the line through the write thread.
  void Send(const BYTE* bytes, int count) override;
  BOOL SetBaud(DWORD baud) override;
  void PostProgress(WPARAM code) override;

  static DWORD WINAPI ThreadWatchComm(LPVOID self);
  static DWORD WINAPI ThreadMcuWrite(LPVOID self);
  static DWORD WINAPI ThreadMcuProcess(LPVOID self);

  HANDLE m_hPort;
  // Read by the three threads while the dialog opens and closes the link.
  std::atomic<BOOL> m_bLinkOpen;
  HANDLE m_hTxRequest;
  HANDLE m_hStart;
  HANDLE m_hThreads[3];
  CRITICAL_SECTION m_rxLock;
  BYTE m_rx[MCU_RX_MAX];
  int m_rxCount;
  // The frame the write thread sends; its length goes back to 0 once it is
  // on the line, which hands m_tx back to the steps' thread.
  BYTE m_tx[MCU_FRAME_MAX];
  std::atomic<int> m_txLength;

  DECLARE_MESSAGE_MAP()
};
