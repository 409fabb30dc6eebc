// CApp_newDlg: dmb's main dialog. It opens DMB0:, waits for the chip,
// starts the picture (graphwrap, port 1) under the key colour or plays DAB
// with the DLS panel, and runs everything it does on its own as a chain of
// one-shot timers; the user's keys, touches and the shell's messages start
// and stop links of that chain.
#pragma once

#include <afxtempl.h>
#include <afxwin.h>

#include "img_btn.h"
#include "img_check_box.h"
#include "img_controls.h"
#include "img_dialog.h"

class CVolCtrl;
class CWorkBar;
class CDlsDlg;
class CListBoxCtrl;
class CBootCheck;
class CListEditDlg;

// The level bars: a frame with a strip of the bars ORed over it.
class CSignalLevelCtrl : public CWnd {
 public:
  ~CSignalLevelCtrl() override;
  void Init(UINT frame_id, UINT bars_id);
  // Invalidates only on a change.
  void Set_Level(DWORD value);
  DWORD level = 0;
  int width = 0, height = 0;

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()
  CBitmap* frame = nullptr;
  CBitmap* bars = nullptr;
};

// flags
enum : DWORD {
  DMB_F_MODE_MASK = 0xF,
  DMB_F_NO_SERVICE = 0x10,
  DMB_F_NO_SIGNAL = 0x20,
  DMB_F_SHOWN_ONCE = 0x40,
  DMB_F_GRAPH = 0x80,
  DMB_F_GRAPH_RUN = 0x100,
  DMB_F_VIDEO_VISIBLE = 0x200,
  DMB_F_KEY_DOWN = 0x400,
  DMB_F_VIDEO_LOCK = 0x800,
  DMB_F_REAR_CAM = 0x1000,
  DMB_F_DISPLAY_ON = 0x2000,
  DMB_F_DLS_SHOWN = 0x4000,
  DMB_F_DEBUG_SHOWN = 0x8000,
  DMB_F_REOPEN = 0x10000,
  DMB_F_LIST_FILES = 0x20000,
  DMB_F_LIST_SERVICES = 0x40000,
  DMB_F_TUNING = 0x80000,
  DMB_F_NOT_DETECTED = 0x100000,
  DMB_F_REPORTED = 0x200000,
  DMB_F_MODE_PENDING = 0x400000,
  DMB_F_VIDEO_STARTING = 0x800000,
  DMB_F_SCAN_OPEN = 0x1000000,
  DMB_F_RELOAD = 0x2000000,
  // dmb is closing: the modal children were told to end, and nothing new
  // starts meanwhile.
  DMB_F_CLOSING = 0x4000000,
  // A scan this program did not start runs in the driver; its end replaces
  // the lists the screen shows.
  DMB_F_OUTSIDE_SCAN = 0x8000000,
};

class CApp_newDlg : public CImgDialog {
 public:
  explicit CApp_newDlg(CWnd* parent = nullptr);
  ~CApp_newDlg() override;

  // Screen modes 1 normal, 2 half, 4 three-quarter, 8 full video.
  void Main_WinSize_Ctrl(DWORD mode);
  void Auto_WinSize();
  DWORD Load_Service_List(int type);
  void Search_DB_List();
  void Debug_Button_Ctrl(LPCWSTR list_name);
  void Send_Status_Text();

  // The timer chain's steps (public for the program's tests).
  void Create_Popups();
  void Report_And_Open();
  void Boot_And_Lists();
  void Video_Start();
  void Dmb_Type_Change();
  void Select_Channel();
  void Tuning_Check();
  void Show_Video();
  void Monitor();
  void Quiet_Period();
  void DRV_Emergency_Process();
  DWORD Stop_Tuning();
  // Reads the lists again once a scan another program ran has ended; true
  // when it did.
  BOOL Follow_Outside_Scan();
  // While another program's scan runs: the screen says so and looks again.
  BOOL Outside_Scan_Wait(DWORD verdict);

  BOOL Video_Graph_Ctrl(BOOL start);
  void Video_Run_Ctrl(BOOL run);
  DWORD Video_Show_Ctrl(BOOL show);
  void Video_Display_Ctrl(BOOL on);

  void Start_Timer(UINT id, UINT ms);
  void Stop_Timer(UINT id);
  UINT Timer_Slot(UINT id) const;

  // State, for the tests and the status.
  DWORD flags = 1;
  DWORD service_count = 0;
  int list_index = -1;
  int cur_type = -1;
  int req_type = -1;
  int cur_index = -1;
  int sel_index = -1;
  DWORD timers[8] = {};
  DWORD video_tries = 0;  // tries (low 16 bits), cycles (high 16 bits)
  DWORD tpeg_mode = 0;
  CString message;  // the centre message last shown
  CString channel_text;
  CString list_text;
  CList<CString, CString&> file_names;
  CList<CString, CString&> service_names;
  CDlsDlg* dls() const { return m_pDls; }
  CVolCtrl* vol() const { return m_pVol; }
  CWorkBar* bar() const { return m_pBar; }
  CSignalLevelCtrl& level_ctrl() { return m_level; }
  CImgCheckBox& dmb_box() { return m_boxDmb; }
  CImgCheckBox& dab_box() { return m_boxDab; }

  static constexpr UINT kWmSkinctl = 0;  // registered at start
  UINT skinctl_msg = 0;
  UINT uxd_msg = 0;

  // The result once the dialog has ended, else -1.
  int Result() const { return m_bModalEnded ? m_nModalResult : -1; }

  void Show_Message(LPCWSTR text);
  void Show_Type_Message(LPCWSTR format);  // "%s Channel \n ..." with DMB or DAB

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnPaint();
  afx_msg void OnTimer(UINT id);
  afx_msg void OnClose();
  afx_msg void OnDestroy();
  afx_msg void OnKeyDown(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnKeyUp(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
  afx_msg BOOL OnCopyData(CWnd* from, COPYDATASTRUCT* data);
  afx_msg void OnMenu();
  afx_msg void OnExit();
  afx_msg void OnPrev();
  afx_msg void OnNext();
  afx_msg void OnListBtn();
  afx_msg void OnChannelBtn();
  afx_msg void OnDmbBox();
  afx_msg void OnDabBox();
  afx_msg void OnScan();
  afx_msg void OnEdit();
  afx_msg void OnDebug();
  DECLARE_MESSAGE_MAP()

 private:
  BOOL Driver_Open();
  void Driver_Release(BOOL unload);
  BOOL Run_Boot_Check(BOOL emergency, int* result);
  void DShow_Video_Not_Detect();
  void Choose_Type(int type);
  void Step_Service(int delta);
  void Select_From_List(int index);
  void Change_List(int index);
  void Open_List(CList<CString, CString&>* list, DWORD selected, DWORD mode);
  void Close_List();
  void Go_Home();
  BOOL Key_Dispatch(UINT key, bool high);
  void Pip_Step();
  void On_Pip_Change(WPARAM w, LPARAM l);
  void On_Volume(WPARAM w);
  void On_Video_Lock(WPARAM w);
  void OnBackviewInfo(WPARAM w);
  void On_Setup_Screen(WPARAM w);
  void On_Skinctl(WPARAM code, LPARAM value);
  void Set_Channel_Text(const CString& text);
  void Notify_Watch(DWORD code, LPARAM value, bool send);
  // A close that waited for a modal child comes again once the child is
  // gone; true when dmb is closing.
  BOOL Close_Pending();
  // Says that the driver refused to put list `name` in use.
  void Refuse_List(const CString& name);
  DWORD Mode() const { return flags & DMB_F_MODE_MASK; }
  RECT Video_Rect() const;

  CFont m_fontMessage;
  CPictureCtrl m_logo;
  CImgStatic m_message;
  CImgBtn m_btnMenu, m_btnExit, m_btnEdit, m_btnPrev, m_btnNext, m_btnScan, m_btnList, m_btnChannel;
  CImgCheckBox m_boxDmb, m_boxDab;
  CSignalLevelCtrl m_level;
  CVolCtrl* m_pVol = nullptr;
  CWorkBar* m_pBar = nullptr;
  CDlsDlg* m_pDls = nullptr;
  CListBoxCtrl* m_pList = nullptr;
  CBootCheck* m_pBoot = nullptr;
  // The modal children while they run.
  CDialog* m_pScan = nullptr;
  CListEditDlg* m_pEditor = nullptr;
  CDialog* m_pMenu = nullptr;
  // The list editor or the scan dialog, when one runs over the main dialog.
  CDialog* Open_Editor_Or_Scan() const;
};
