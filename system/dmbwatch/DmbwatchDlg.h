// CDmbwatchDlg: the hidden dialog "KVO_Ghost_Dmb" of the DMB background
// service. It keeps DMB0: open and a service running while no DMB screen is
// up, follows dmb's choices, takes the rear-zone keys, sets the clock once
// from the broadcast and reports the broadcast time to the conductor. All
// its work runs as chains of one-shot window timers on the window thread.
#pragma once

#include <afxwin.h>

#include "Dmb_ictrl.h"
#include "DmbwatchDef.h"
#include "Navi_Ctrl.h"
#include "Sys_ictrl.h"

class CMsgBox;

// The broadcast date and time as the driver gives it.
#pragma pack(push, 1)
struct DMB_DATE_TIME {
  WORD year;
  BYTE month, day, weekday, hour, minute, second;
};
#pragma pack(pop)
static_assert(sizeof(DMB_DATE_TIME) == 8, "the driver's date and time record is 8 bytes");

// False for a record that names no real moment since the conductor's
// starting clock (a zeroed block, a field out of range).
BOOL Is_Broadcast_Time_Valid(const DMB_DATE_TIME& t);

class CDmbwatchDlg : public CDialog {
 public:
  explicit CDmbwatchDlg(CWnd* parent = nullptr);
  ~CDmbwatchDlg() override;

  INT_PTR DoModal() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  // The controls, visible to the tests.
  DWORD State() const { return m_dwState; }
  int CurType() const { return m_nCurType; }
  int ReqType() const { return m_nReqType; }
  int CurIndex() const { return m_nCurIndex; }
  int ReqIndex() const { return m_nReqIndex; }
  DWORD ServiceCount() const { return m_dwServiceCount; }
  DWORD TpegIndex() const { return m_dwTpegIndex; }
  DWORD TpegCount() const { return m_dwTpegCount; }
  UINT TimerIn(int slot) const { return m_nTimer[slot]; }
  CDmb_ictrl& Dmb() { return m_Dmb; }
  CSys_ictrl& Sys() { return m_Sys; }
  CNavi_Ctrl& Navi() { return m_Navi; }
  CMsgBox* Prompt() const { return m_pMsgBox; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}

  afx_msg LRESULT OnDmbMsg(WPARAM code, LPARAM lp);
  afx_msg LRESULT OnNaviMsg(WPARAM code, LPARAM lp);
  afx_msg LRESULT OnSkinctlMsg(WPARAM code, LPARAM lp);
  afx_msg LRESULT OnSourceState(WPARAM on, LPARAM wnd);
  afx_msg void OnTimer(UINT id);
  afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
  afx_msg void OnKeyUp(UINT key, UINT repeat, UINT flags);
  afx_msg void OnPaint();
  afx_msg void OnClose();
  afx_msg void OnDestroy();
  afx_msg void OnExploreRun();
  afx_msg void OnQuit();
  afx_msg void OnHide();
  afx_msg void OnDmbKill();
  afx_msg void OnDrvKill();
  afx_msg void OnBootView();
  afx_msg void OnTestStart();
  afx_msg void OnTestStop();
  DECLARE_MESSAGE_MAP()

  // Timers and their slots.
  void Start_Timer(UINT id, UINT ms);
  void Stop_Timer(UINT id);
  void Stop_Slot(int slot);
  void Stop_All_Timers();

  // The DMB chain.
  void DMB_Driver_Open();
  void DMB_Boot_Check();
  void DMB_SelSvc_Check();
  void DMB_Time_Read();
  void DMB_Select_Service();
  void DMB_Type_Change();
  void DRV_Emergency_Process();
  void Driver_Release();
  void Find_Peers();
  void Show_Window(BOOL show);
  void Refresh_State_Text();
  void Test_Sequence();
  void Close_Dialog();

  // The TPEG service.
  void TPEG_Boot_Check();
  void TPEG_SelSvc_Check();
  void TPEG_Monitor();
  void TPEG_Rotate();
  void TPEG_Object_Store_Resize();
  void TPEG_Enable_Ctrl(DWORD on);
  void TPEG_Fail_Prompt();
  void No_Tpeg_Service();
  void Request_TpegMsg_Display();
  void Post_Tpeg_State(DWORD state);
  void Refresh_Tpeg_Text();
  void Display_Message_Box(const CString& text, const CString& second, DWORD type);
  void Destroy_Message_Box();
  void OnDmbMsg_New_DB();
  void OnDmbMsg_Tpeg_Rate(DWORD rate);
  void OnDmbMsg_Tpeg_Ctrl(LPARAM on);
  void OnDmbMsg_Tpeg_Select(LPARAM result);
  void OnDmbMsg_Scan_Cancel();

  CDmb_ictrl m_Dmb;
  CSys_ictrl m_Sys;
  CNavi_Ctrl m_Navi;

  UINT m_nTimer[SLOT_COUNT] = {};
  DWORD m_dwState = 0;
  int m_nCurType = -1;
  int m_nReqType = -1;
  int m_nCurIndex = -1;
  int m_nReqIndex = -1;
  DWORD m_dwServiceCount = 0;
  DWORD m_dwTpegCount = 0;
  DWORD m_dwTpegIndex = 0;
  DWORD m_dwTpegRate = 0;
  DWORD m_dwTestCount = 0;
  DWORD m_dwTpegFailCount = 0;
  DMB_DATE_TIME m_LastTime = {};
  CMsgBox* m_pMsgBox = nullptr;
  HWND m_hPrevFront = nullptr;
  CFont m_Font;  // the engineering view's captions and texts

  // Polls of the boot and service waits.
  DWORD m_dwBootCount = 0;
  DWORD m_dwTpegBootCount = 0;
  DWORD m_dwSelSvcCount = 0;
  DWORD m_dwOpenFail = 0;
  bool m_bModal = false;
};

// The registered messages the dialog takes.
extern UINT g_DmbDriverMsg;
extern UINT g_NaviBroadcastMsg;
extern UINT g_SkinctlMsg;
