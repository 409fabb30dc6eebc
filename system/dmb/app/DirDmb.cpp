/*
 * Runs two tuner columns, DMB as arch 0 and TPEG as arch 1, through one set of handlers that look
 * up their controls, timer and flag bits in kColumns. OnInitDialog only arms a timer; OnTimer then
 * enters direct mode, fills the columns and builds the video graph. Buttons reach the driver
 * through OnCmdMsg, and the driver's answers come back to OnDmbMsg, which lists the ensemble found
 * or tunes again after a restart. The flags word records what is running and tells OnClose and
 * OnDestroy what to undo.
 */
#include "DirDmb.h"

#include "DmbRes.h"
#include "FreqTableDlg.h"
#include "SysInfoView.h"
#include "dmb_globals.h"
#include "graphwrap.h"
#include "kvo_messages.h"

// What differs between the two columns. kColumns fills it by position, so a field added or moved
// here must be added or moved in both rows there.
struct CDirDMB::Column {
  int channel, ensemble, tune_state, rssi, snr, list;
  int boot, table, tune, reset, mon;
  UINT rf_timer;
  DWORD mon_flag, selected_flag, reset_flag;
  DWORD tuning_bit, locked_bit;
  LPCWSTR reset_text;
};

namespace {

constexpr DWORD kSingleChip = 0x400000;
constexpr DWORD kMsgTpegDataReady = 0x80012118u;
constexpr DWORD kRestartTpeg = DMB_IOCTL(2);
// Three bits, 0x8000, 0x10000 and 0x20000; one of them set is enough to count the monitor as on.
constexpr DWORD kTpegMonitorBits = 0x38000;
const RECT kVideo = {385, 15, 405, 420};  // left, top, width, height

// The range check keeps the index inside DAB_LABEL_TABLE, since freq may be -1 when no block is
// chosen.
LPCWSTR Label(int freq) {
  return freq >= 0 && freq < kBandBlocks ? DAB_LABEL_TABLE[freq].label : TEXT("");
}

}  // namespace

static const CDirDMB::Column kColumns[2] = {
    {IDC_DIR_DMB_CHANNEL, IDC_DIR_DMB_ENSEMBLE, IDC_DIR_DMB_TUNE_STATE, IDC_DIR_DMB_RSSI, IDC_DIR_DMB_SNR,
     IDC_DIR_DMB_LIST, IDC_DIR_DMB_BOOT, IDC_DIR_DMB_TABLE, IDC_DIR_DMB_TUNE, IDC_DIR_DMB_RESET, IDC_DIR_DMB_MON,
     CDirDMB::kDmbRfTimer, CDirDMB::DIR_F_DMB_MON, CDirDMB::DIR_F_DMB_SELECTED, CDirDMB::DIR_F_DMB_RESET, 0x2, 0x4,
     TEXT("DMB Reset State.")},
    {IDC_DIR_TPEG_CHANNEL, IDC_DIR_TPEG_ENSEMBLE, IDC_DIR_TPEG_TUNE_STATE, IDC_DIR_TPEG_RSSI, IDC_DIR_TPEG_SNR,
     IDC_DIR_TPEG_LIST, IDC_DIR_TPEG_BOOT, IDC_DIR_TPEG_TABLE, IDC_DIR_TPEG_TUNE, IDC_DIR_TPEG_RESET,
     IDC_DIR_TPEG_MON, CDirDMB::kTpegRfTimer, CDirDMB::DIR_F_TPEG_MON, CDirDMB::DIR_F_TPEG_SELECTED,
     CDirDMB::DIR_F_TPEG_RESET, 0x20, 0x40, TEXT("TPEG Reset State.")},
};

BEGIN_MESSAGE_MAP(CDirDMB, CDialog)
ON_REGISTERED_MESSAGE(g_uDmbDriverMsg, OnDmbMsg)
ON_WM_TIMER()
ON_WM_ERASEBKGND()
ON_WM_CLOSE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDirDMB::CDirDMB(CWnd* parent) : CDialog(IDD_DIR_DMB, parent) {}

CDirDMB::~CDirDMB() = default;

// A nonzero arch means the TPEG column, the same rule as in Freq and Service.
const CDirDMB::Column& CDirDMB::Col(DWORD arch) const { return kColumns[arch ? 1 : 0]; }

// The picture shows where the screen holds the renderer's key colour, as
// over the DLS panel and the overlay.
BOOL CDirDMB::OnEraseBkgnd(CDC* dc) {
  BOOL r = CDialog::OnEraseBkgnd(dc);
  CBrush key(g_Sys_ictrl.key_color);
  // kVideo holds a width and a height where RECT has right and bottom, so the corner is added
  // here: 385 + 405 = 790 and 15 + 420 = 435.
  CRect video(kVideo.left, kVideo.top, kVideo.left + kVideo.right, kVideo.top + kVideo.bottom);
  dc->FillRect(&video, &key);
  return r;
}

void CDirDMB::Text(int id, LPCWSTR text) {
  if (CWnd* w = GetDlgItem(id)) w->SetWindowText(text);
}

// Timers 1, 2 and 5 share one slot: starting one ends the other.
void CDirDMB::Start(UINT id, UINT ms) {
  // The RF timers stay out of this group, so the level display goes on while another step is
  // pending.
  if (id == kEnterTimer || id == kVideoTimer || id == kTpegOnTimer) {
    for (UINT other : {kEnterTimer, kVideoTimer, kTpegOnTimer})
      if (other != id) KillTimer(other);
  }
  SetTimer(id, ms);
}

void CDirDMB::Stop(UINT id) { KillTimer(id); }

BOOL CDirDMB::OnInitDialog() {
  CDialog::OnInitDialog();
  // The message map holds the address of g_uDmbDriverMsg, not its value, so the number loaded here
  // is the one that OnDmbMsg is matched against.
  g_uDmbDriverMsg = g_Sys_ictrl.driver_msg;
  SetWindowPos(nullptr, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), SWP_NOZORDER);
  DWORD status[2] = {0, 0};
  g_Dmb_ictrl.Get_Status(status, sizeof(status));
  // With the single chip bit set the TPEG buttons are greyed and its state lines hidden; the
  // handlers themselves do not test for it.
  if (status[0] & kSingleChip) {
    for (int id : {IDC_DIR_TPEG_BOOT, IDC_DIR_TPEG_TABLE, IDC_DIR_TPEG_TUNE, IDC_DIR_TPEG_ON, IDC_DIR_TPEG_RESET,
                   IDC_DIR_TPEG_MON, IDC_DIR_TPEG_OFF})
      if (CWnd* w = GetDlgItem(id)) w->EnableWindow(FALSE);
    for (int id : {IDC_DIR_TPEG_STATE, IDC_DIR_TPEG_DATA})
      if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_HIDE);
  }
  // Direct mode is entered from the timer, so it runs from the message loop after the dialog's
  // setup has returned.
  Start(kEnterTimer, 1);
  return TRUE;
}

void CDirDMB::OnTimer(UINT id) {
  switch (id) {
    case kEnterTimer:
      KillTimer(id);
      Enter_Direct_Mode();
      videoTries = 0;
      Start(kVideoTimer, 1);
      break;
    case kVideoTimer:
      KillTimer(id);
      Video_Start();
      break;
    case kDmbRfTimer:
    case kTpegRfTimer: {
      // Killed first and set again after the reading, so the 1000 ms run from the end of one
      // reading to the start of the next.
      KillTimer(id);
      DWORD arch = id == kDmbRfTimer ? 0 : 1;
      Show_Rf_State(arch);
      SetTimer(id, 1000);
      break;
    }
    case kTpegOnTimer:
      KillTimer(id);
      Tpeg_On_Check();
      break;
    default:
      RETAILMSG(1, (TEXT("CDirDMB::OnTimer - Unknown Timer ID - %d\r\n"), id));
      KillTimer(id);
      break;
  }
}

// Takes over what the driver last played as the starting state of both columns. With no ensemble
// stored, direct mode is still enabled, but frequencies and services keep their -1.
void CDirDMB::Enter_Direct_Mode() {
  DWORD ensembles = 0;
  g_Dmb_ictrl.Get_Ensemble_Number(&ensembles);
  if (!ensembles) {
    Text(IDC_DIR_DMB_CHANNEL, TEXT("Channel : None"));
    Text(IDC_DIR_TPEG_CHANNEL, TEXT("Channel : None"));
    g_Dmb_ictrl.DirDMB_Enable(m_hWnd);
    return;
  }
  DWORD type = 0, svc = 0, esb = 0;
  // A zero return counts as success here; otherwise the service index stays -1.
  if (!g_Dmb_ictrl.GetEx_Last_Service(&type, &svc, &esb)) dmbService = static_cast<int>(svc);
  DWORD t2 = 0, s2 = 0, e2 = 0;
  if (!g_Dmb_ictrl.GetEx_Last_Service2(&t2, &s2, &e2)) tpegService = static_cast<int>(s2);
  g_Dmb_ictrl.DirDMB_Enable(m_hWnd);
  // Preset to all ones, which becomes -1 as an int, so an index the driver leaves alone falls into
  // the "None" branch below.
  DWORD f0 = static_cast<DWORD>(-1), f1 = static_cast<DWORD>(-1);
  g_Dmb_ictrl.Get_CurFreq_Index(&f0, &f1);
  dmbFreq = static_cast<int>(f0);
  tpegFreq = static_cast<int>(f1);
  for (DWORD arch = 0; arch < 2; arch++) {
    int freq = Freq(arch);
    if (freq >= 0 && freq < kBandBlocks) {
      CString line;
      line.Format(TEXT("Channel : %s"), Label(freq));
      Text(Col(arch).channel, line);
      Show_Ensemble(arch, freq);
    } else {
      Freq(arch) = -1;
      Text(Col(arch).channel, TEXT("Channel : None"));
    }
  }
  // Done after Show_Ensemble has filled the lists, as a row must exist before it can be selected.
  // An index of -1 leaves the list with no selection.
  for (DWORD arch = 0; arch < 2; arch++)
    ::SendMessage(::GetDlgItem(m_hWnd, Col(arch).list), LB_SETCURSEL, static_cast<WPARAM>(Service(arch)), 0);
  Show_Tpeg_State();
}

void CDirDMB::Show_Ensemble(DWORD arch, int freq) {
  const Column& c = Col(arch);
  WCHAR label[64] = {};
  g_Dmb_ictrl.GetEx_Ensemble_Name(arch, label, 64);
  CString line;
  line.Format(TEXT("Ensemble : %s (%s)"), label, Label(freq));
  Text(c.ensemble, line);
  HWND list = ::GetDlgItem(m_hWnd, c.list);
  DWORD count = 0;
  g_Dmb_ictrl.GetEx_Service_Number(arch, &count);
  // Services are listed in index order, so the row number doubles as the service index that Select
  // sends. This holds only if the list is empty on entry; Tune and Clear_Rf empty it beforehand.
  // The 0xFFFF cap bounds the loop whatever count comes back.
  for (DWORD i = 0; i < count && i < 0xFFFF; i++) {
    WCHAR name[64] = {};
    g_Dmb_ictrl.GetEx_Service_Name(arch, i, name, 64);
    g_Sys_ictrl.Printf_ListBox(list, TEXT("%s"), name);
  }
  DWORD rx[3] = {0, 0, 0};
  g_Dmb_ictrl.Get_Rx_Level(arch, rx, sizeof(rx));
  line.Format(TEXT("Tune State : 0x%x"), rx[2]);
  Text(c.tune_state, line);
}

void CDirDMB::Show_Rf_State(DWORD arch) {
  const Column& c = Col(arch);
  DWORD rf[4] = {0, 0, 0, 0};  // tuning state, level, SNR, sys_flag
  g_Dmb_ictrl.GetEx_Rf_Level(arch, rf, sizeof(rf));
  CString line;
  line.Format(TEXT("Tune State : 0x%x"), rf[0]);
  Text(c.tune_state, line);
  // Tuning is tested before lock. For the DMB column (bits 0x2 and 0x4), 0x6 shows "Tuning", 0x4
  // shows the figures and 0 shows "Tune Fail".
  if (rf[3] & c.tuning_bit) {
    Text(c.rssi, TEXT("RSSI : Tuning"));
    Text(c.snr, TEXT("SNR : Tuning"));
  } else if (!(rf[3] & c.locked_bit)) {
    Text(c.rssi, TEXT("RSSI : Tune Fail"));
    Text(c.snr, TEXT("SNR : Tune Fail"));
  } else {
    // The top bit is masked off before printing, so 0x80000030 shows as 48 and not as a negative
    // number.
    line.Format(TEXT("RSSI : %d"), rf[1] & 0x7FFFFFFF);
    Text(c.rssi, line);
    line.Format(TEXT("SNR : %d"), rf[2]);
    Text(c.snr, line);
  }
}

// Puts the state in words and returns the sys_flag it was drawn from, so Tpeg_On_Check decides on
// the same reading that is on screen.
DWORD CDirDMB::Show_Tpeg_State() {
  DWORD status[2] = {0, 0};
  g_Dmb_ictrl.Get_Status(status, sizeof(status));
  DWORD sys_flag = status[0], boot_err = status[1];
  CString line;
  // Bit 0x10 decides which word is explained: sys_flag when set, boot_err when clear. The order of
  // the tests is a priority, so 0x90 gives "Selected Service", 0x10 "Boot OK" and 0x30 "RF
  // Tuning".
  if (sys_flag & 0x10) {
    if (sys_flag & kTpegMonitorBits) line = TEXT("TPEG State : On");
    else if (sys_flag & 0x80) line = TEXT("TPEG State : Selected Service");
    else if (!(sys_flag & 0x20)) line = TEXT("TPEG State : Boot OK");
    else line = TEXT("TPEG State : RF Tuning");
  } else if (boot_err & 0x20000) {
    line = TEXT("TPEG State : Not Detected");
  } else if (boot_err & (1u << 25)) {
    line = TEXT("TPEG State : Download Done");
  } else if (!(boot_err & (1u << 26))) {
    line.Format(TEXT("TPEG State : Boot Fail - 0x%x"), boot_err);
  } else {
    line = TEXT("TPEG State : Boot Later");
  }
  Text(IDC_DIR_TPEG_STATE, line);
  return sys_flag;
}

// Compares the driver's monitor bits with what Tpeg_Monitor asked for and looks again every 500 ms
// until they agree. The data line is cleared only once the monitor is seen to be off.
void CDirDMB::Tpeg_On_Check() {
  bool on = (Show_Tpeg_State() & kTpegMonitorBits) != 0;
  bool asked = (flags & DIR_F_TPEG_MONITOR) != 0;
  if (on != asked) Start(kTpegOnTimer, 500);
  else if (!asked) Text(IDC_DIR_TPEG_DATA, TEXT("TPEG Data : "));
}

// Makes up to three attempts, 10 ms apart, before asking the user. Each Retry starts the count
// again at zero; Cancel leaves the dialog working without a picture.
void CDirDMB::Video_Start() {
  if (COM_Init() && DShow_Init(m_hWnd, &kVideo, WM_GRAPH_EVENT, 1)) {
    // OnClose takes the graph down only when this flag is set.
    flags |= DIR_F_GRAPH;
    DShow_Run(1);
    return;
  }
  if (++videoTries < 3) {
    Start(kVideoTimer, 10);
    return;
  }
  videoTries = 0;
  if (::MessageBox(m_hWnd, TEXT("DShow Init Fail. Retry ?"), TEXT("DMB Test"), MB_RETRYCANCEL) == IDRETRY)
    Start(kVideoTimer, 10);
}

// Forgets the service and the readings but leaves Freq and the channel line, because the retune
// after a restart needs the chosen block.
void CDirDMB::Clear_Rf(DWORD arch, LPCWSTR ensemble) {
  const Column& c = Col(arch);
  Service(arch) = -1;
  ::SendMessage(::GetDlgItem(m_hWnd, c.list), LB_RESETCONTENT, 0, 0);
  Text(c.ensemble, ensemble);
  Text(c.tune_state, TEXT("Tune State : "));
  Text(c.rssi, TEXT("RSSI : "));
  Text(c.snr, TEXT("SNR : "));
  if (arch) {
    Text(IDC_DIR_TPEG_STATE, TEXT("TPEG State : "));
    Text(IDC_DIR_TPEG_DATA, TEXT("TPEG Data: "));
  }
}

// Starts a chip again, also out of reset. The monitor flag is left set on purpose: when the driver
// reports the restart, OnDmbMsg tunes to Freq and uses that flag to resume the RF timer.
void CDirDMB::Boot(DWORD arch) {
  const Column& c = Col(arch);
  if (flags & c.mon_flag) {
    Stop(c.rf_timer);
    g_Dmb_ictrl.Mute_Ctrl(arch, 0);
  }
  if (arch) g_Dmb_ictrl.Restart_Tpeg(nullptr, 0);
  else g_Dmb_ictrl.Restart_Dmb(nullptr, 0);
  Clear_Rf(arch, TEXT("Ensemble : ReBooting"));
  flags &= ~c.reset_flag;
}

void CDirDMB::Table(DWORD arch) {
  // The pointer is a member so that OnClose can find and close the table while DoModal runs. The
  // choice has to be read before the delete.
  table = new CFreqTableDlg(this);
  INT_PTR r = table->DoModal();
  int chosen = table->selection;
  delete table;
  table = nullptr;
  if (r != IDOK || chosen < 0 || chosen >= kBandBlocks) return;
  // Only stores the block; the chip moves when Tune is pressed or after a restart.
  Freq(arch) = chosen;
  CString line;
  line.Format(TEXT("Channel : %s"), Label(chosen));
  Text(Col(arch).channel, line);
}

void CDirDMB::Tune(DWORD arch) {
  const Column& c = Col(arch);
  // A chip held in reset is not tuned; Boot clears the flag.
  if (flags & c.reset_flag) {
    ::MessageBox(m_hWnd, c.reset_text, TEXT("DMB Test"), MB_OKCANCEL);
    return;
  }
  int freq = Freq(arch);
  if (freq < 0 || freq >= kBandBlocks) return;
  if (flags & c.selected_flag) g_Dmb_ictrl.DirDMB_Disable_Service(arch);
  g_Dmb_ictrl.DirDMB_Tune(arch, static_cast<DWORD>(freq));
  // The outcome arrives later in OnDmbMsg. Until then the old rows and service index are dropped,
  // as they belong to the ensemble being left.
  Text(c.ensemble, TEXT("Ensemble : Tuning"));
  ::SendMessage(::GetDlgItem(m_hWnd, c.list), LB_RESETCONTENT, 0, 0);
  Service(arch) = -1;
}

void CDirDMB::Reset(DWORD arch) {
  const Column& c = Col(arch);
  if (flags & c.mon_flag) {
    Stop(c.rf_timer);
    g_Dmb_ictrl.Mute_Ctrl(arch, 0);
  }
  g_Dmb_ictrl.Reset_Ctrl(arch);
  Clear_Rf(arch, TEXT("Ensemble : Reset"));
  // The chip stays in reset until Boot, or until OnClose restarts it, so the flag must outlive
  // this call.
  flags |= c.reset_flag;
}

// A toggle: Mute_Ctrl and the RF timer go on and off together, and the button names the next
// action, not the present state.
void CDirDMB::Monitor(DWORD arch) {
  const Column& c = Col(arch);
  if (!(flags & c.mon_flag)) {
    g_Dmb_ictrl.Mute_Ctrl(arch, 1);
    SetTimer(c.rf_timer, 1000);
    Text(c.mon, TEXT("MonStop"));
    flags |= c.mon_flag;
  } else {
    Stop(c.rf_timer);
    g_Dmb_ictrl.Mute_Ctrl(arch, 0);
    Text(c.rssi, TEXT("RSSI : "));
    Text(c.snr, TEXT("SNR : "));
    Text(c.mon, TEXT("MonStart"));
    flags &= ~c.mon_flag;
  }
}

void CDirDMB::Select(DWORD arch) {
  const Column& c = Col(arch);
  LRESULT row = ::SendMessage(::GetDlgItem(m_hWnd, c.list), LB_GETCURSEL, 0, 0);
  // LB_GETCURSEL gives -1 with no selection. Choosing the current row again sends nothing to the
  // driver; after Clear_Rf or Tune the index is -1, so any row counts as new.
  if (row < 0 || row == Service(arch)) return;
  Service(arch) = static_cast<int>(row);
  g_Dmb_ictrl.DirDMB_Select_Service(arch, static_cast<DWORD>(row));
  flags |= c.selected_flag;
}

void CDirDMB::Tpeg_Monitor(BOOL on) {
  // A request for the state already asked for is dropped, so the driver sees only changes.
  if (((flags & DIR_F_TPEG_MONITOR) != 0) == (on != FALSE)) return;
  KillTimer(kEnterTimer);
  KillTimer(kVideoTimer);
  KillTimer(kTpegOnTimer);
  g_Dmb_ictrl.Tpeg_Moniter_Ctrl(on ? 1 : 0, on ? m_hWnd : nullptr);
  if (on) flags |= DIR_F_TPEG_MONITOR;
  else flags &= ~DIR_F_TPEG_MONITOR;
  Start(kTpegOnTimer, 500);
}

void CDirDMB::Sys_View() {
  view = new CSysINfo_View(this);
  view->DoModal();
  delete view;
  view = nullptr;
}

BOOL CDirDMB::OnCmdMsg(UINT id, int code) {
  for (DWORD arch = 0; arch < 2; arch++) {
    const Column& c = Col(arch);
    // Every notification from a list ends here, but only a changed selection has an effect.
    if (static_cast<int>(id) == c.list) {
      if (code == LBN_SELCHANGE) {
        g_Sys_ictrl.Request_Key_Beep();
        Select(arch);
      }
      return TRUE;
    }
    if (code != BN_CLICKED) continue;
    // The id picks a member function and the loop's arch its argument, so one branch per action
    // serves both columns.
    void (CDirDMB::*act)(DWORD) = nullptr;
    if (static_cast<int>(id) == c.boot) act = &CDirDMB::Boot;
    else if (static_cast<int>(id) == c.table) act = &CDirDMB::Table;
    else if (static_cast<int>(id) == c.tune) act = &CDirDMB::Tune;
    else if (static_cast<int>(id) == c.reset) act = &CDirDMB::Reset;
    else if (static_cast<int>(id) == c.mon) act = &CDirDMB::Monitor;
    if (act) {
      g_Sys_ictrl.Request_Key_Beep();
      (this->*act)(arch);
      return TRUE;
    }
  }
  if (code == BN_CLICKED && (id == IDC_DIR_TPEG_ON || id == IDC_DIR_TPEG_OFF || id == IDC_DIR_SYSVIEW)) {
    g_Sys_ictrl.Request_Key_Beep();
    if (id == IDC_DIR_SYSVIEW) Sys_View();
    else Tpeg_Monitor(id == IDC_DIR_TPEG_ON);
    return TRUE;
  }
  return CDialog::OnCmdMsg(id, code);
}

LRESULT CDirDMB::OnDmbMsg(WPARAM wParam, LPARAM lParam) {
  DWORD code = static_cast<DWORD>(wParam);
  DWORD value = static_cast<DWORD>(lParam);
  if (code == IOCTL_DMB_DIRDMB_TUNE) {
    // The value carries both column and result: 0 and 1 are DMB done and failed, 2 and 3 the same
    // for TPEG.
    DWORD arch = value < 2 ? 0 : 1;
    if (value & 1) {
      Text(Col(arch).ensemble, TEXT("Ensemble : Tune Fail"));
    } else if (Freq(arch) >= 0) {
      Show_Ensemble(arch, Freq(arch));
      ::SendMessage(::GetDlgItem(m_hWnd, Col(arch).list), LB_SETCURSEL, static_cast<WPARAM>(Service(arch)), 0);
    }
  } else if (code == IOCTL_DMB_RESTART_DMB || code == kRestartTpeg) {
    DWORD arch = code == IOCTL_DMB_RESTART_DMB ? 0 : 1;
    const Column& c = Col(arch);
    // Without a chosen block there is nothing to tune to, and monitoring is not resumed either.
    if (Freq(arch) != -1) {
      g_Dmb_ictrl.DirDMB_Tune(arch, static_cast<DWORD>(Freq(arch)));
      if (flags & c.mon_flag) {
        g_Dmb_ictrl.Mute_Ctrl(arch, 1);
        SetTimer(c.rf_timer, 1000);
      }
      if (arch) Show_Tpeg_State();
    }
  } else if (code == kMsgTpegDataReady) {
    WCHAR path[TPEG_PATH_CHARS + 1] = {};
    if (g_Navi_Ctrl.Get_Tpeg_File_Path(value, path)) {
      CString line;
      line.Format(TEXT("Tpeg Data : %s"), path);
      Text(IDC_DIR_TPEG_DATA, line);
    }
  }
  return 0;
}

// Goes through WM_CLOSE because the base OnOK would end the dialog without the clean-up in
// OnClose.
void CDirDMB::OnOK() { PostMessage(WM_CLOSE); }

void CDirDMB::OnClose() {
  if (flags & DIR_F_GRAPH) {
    DShow_Deinit();
    COM_Deinit();
    flags &= ~DIR_F_GRAPH;
  }
  // A chip must not be left in reset after the dialog. The flags are cleared below, so a second
  // pass through OnClose does not restart it again.
  if (flags & DIR_F_DMB_RESET) g_Dmb_ictrl.Restart_Dmb(nullptr, 0);
  if (flags & DIR_F_TPEG_RESET) g_Dmb_ictrl.Restart_Tpeg(nullptr, 0);
  flags &= ~(DIR_F_DMB_RESET | DIR_F_TPEG_RESET);
  // A child ends by its own close; this dialog on the close that follows.
  CDialog* child = table ? static_cast<CDialog*>(table) : static_cast<CDialog*>(view);
  if (child) {
    child->PostMessage(WM_CLOSE);
    PostMessage(WM_CLOSE);
    return;
  }
  EndDialog(IDOK);
}

void CDirDMB::OnDestroy() {
  CDialog::OnDestroy();
  // Leaves direct mode however the window came to be destroyed, then undoes muting and the TPEG
  // monitor where still flagged.
  g_Dmb_ictrl.DirDMB_Disable();
  if (flags & DIR_F_DMB_MON) g_Dmb_ictrl.Mute_Ctrl(0, 0);
  if (flags & DIR_F_TPEG_MON) g_Dmb_ictrl.Mute_Ctrl(1, 0);
  if (flags & DIR_F_TPEG_MONITOR) g_Dmb_ictrl.Tpeg_Moniter_Ctrl(0, nullptr);
  for (UINT id : {kEnterTimer, kVideoTimer, kDmbRfTimer, kTpegRfTimer, kTpegOnTimer}) KillTimer(id);
}

LRESULT CDirDMB::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The message number given to DShow_Init, so this is where the graph's events are taken up.
  if (message == WM_GRAPH_EVENT) {
    graph_event_process();
    return 0;
  }
  if (message == WM_GO_HOME || message == WM_VOLUME_CHANGE) {
    if (CWnd* parent = GetParent()) parent->PostMessage(message, wParam, lParam);
    return 0;
  }
  return CDialog::WindowProc(message, wParam, lParam);
}
