/*
 * Runs a modal dialog by messages: OnInitDialog lays out the controls and starts the driver's
 * scan, OnDmbMsg turns the driver's reports into the bar, the counter and two text lines, and
 * OnPaint draws those texts over saved pieces of the background. Done, stop and cancel end through
 * a short timer whose id decides the result; an error report or a close ends as cancelled. The
 * audio input taken at the start is given back in OnDestroy, after a refused start too.
 */
#include "Scan.h"

#include "ChildForward.h"
#include "DmbRes.h"
#include "dmb_globals.h"
#include "kvo_messages.h"
#include "skinctl.h"

namespace {

constexpr WPARAM kDmbSource = 5;
// Areas as left, top, right, bottom, edges included.
constexpr RECT kCounterArea = {376, 50, 443, 75};
constexpr RECT kLine1Area = {45, 130, 345, 160};
constexpr RECT kLine2Area = {45, 161, 345, 191};
// Width and height of kCounterArea, 443 - 376 and 75 - 50; change them together.
constexpr int kCounterW = 67, kCounterH = 25;

void Blit(CDC* dc, CBitmap* bitmap, int x, int y, int w, int h) {
  if (!bitmap || !bitmap->m_hObject) return;
  CDC mem;
  if (!mem.CreateCompatibleDC(dc)) return;
  CBitmap* old = mem.SelectObject(bitmap);
  dc->BitBlt(x, y, w, h, &mem, 0, 0, SRCCOPY);
  // The saved bitmap is taken out again, because a bitmap can be selected into only one DC at a
  // time.
  mem.SelectObject(old);
}

}  // namespace

BEGIN_MESSAGE_MAP(CScan, CImgDialog)
ON_REGISTERED_MESSAGE(g_uDmbDriverMsg, OnDmbMsg)
ON_BN_CLICKED(IDC_SCAN_STOP, OnStop)
ON_BN_CLICKED(IDC_SCAN_CANCEL, OnCancelScan)
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_CLOSE()
ON_WM_KEYDOWN()
ON_WM_KEYUP()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CScan::CScan(CWnd* parent) : CImgDialog(IDD_SCAN, parent) {}

CScan::~CScan() {
  Safe_Free_CBitmap(&m_pCounterBk);
  Safe_Free_CBitmap(&m_pLineBk);
}

void CScan::DoDataExchange(CDataExchange* dx) {
  CImgDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_SCAN_PROGRESS, bar);
  DDX_Control(dx, IDC_SCAN_STOP, m_btnStop);
  DDX_Control(dx, IDC_SCAN_CANCEL, m_btnCancel);
}

BOOL CScan::OnInitDialog() {
  CImgDialog::OnInitDialog();
  // WindowProc forwards to this window, so it is set before the controls are laid out.
  m_hParent = m_pParentWnd ? m_pParentWnd->m_hWnd : ::GetParent(m_hWnd);
  ModifyStyle(0, 0x04000000);
  Init_Dialog(IDB_SCAN_BKGND, &window);
  RECT title = {147, 25, 0, 0}, status = {34, 123, 0, 0};
  SetBitmap_Title(IDB_SCAN_TITLE, &title);
  SetBitmap_StatusBar(IDB_SCAN_STATUS, &status);
  m_btnStop.SetButtonSkin(IDB_SCAN_STOP_NORMAL, IDB_SCAN_STOP_PRESSED, 0);
  m_btnCancel.SetButtonSkin(IDB_SCAN_CANCEL_NORMAL, IDB_SCAN_CANCEL_PRESSED, 0);
  RECT stop = {100, 208, 124, 63}, cancel = {280, 208, 124, 63};
  m_btnStop.Set_Window_Pos(&stop);
  m_btnCancel.Set_Window_Pos(&cancel);
  bar.Set_Bitmap_Img(IDB_PROGRESS_BKGND, IDB_PROGRESS_START, IDB_PROGRESS_FILL, IDB_PROGRESS_END);
  RECT place = {31, 75, 429, 39}, area = {16, 13, 398, 12};
  bar.Set_Window_Pos(nullptr, &place, &area);

  // A failed read leaves the band's own start: nothing tuned of 21.
  DWORD status_words[2] = {0, 21};
  g_Dmb_ictrl.Get_Scan_Status(status_words, sizeof(status_words));
  total = status_words[1];
  bar.Set_Max_Range(total);
  counter.Format(TEXT("%d / %d"), status_words[0], total);
  line1.Empty();
  line2 = TEXT("Scan Start...");
  m_fontCounter.CreateFont(21, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS, TEXT("굴림"));
  m_fontStatus.CreateFont(26, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS, TEXT("굴림"));
  // The message map reads g_uDmbDriverMsg when a message arrives, so it needs the driver's number
  // before the scan starts.
  g_uDmbDriverMsg = g_Sys_ictrl.driver_msg;
  if (g_Sys_ictrl.conductor_wnd) ::SendMessage(g_Sys_ictrl.conductor_wnd, WM_AUDIO_INPUT_SET, kDmbSource, 1);
  // A scan the driver did not start sends this dialog nothing: it would
  // wait for good.
  if (g_Dmb_ictrl.Scan_Start(m_hWnd)) {
    RETAILMSG(1, (TEXT("Err -> CScan::OnInitDialog - scan start refused\r\n")));
    refused = TRUE;
    EndDialog(IDCANCEL);
  }
  return TRUE;
}

LRESULT CScan::OnDmbMsg(WPARAM wParam, LPARAM lParam) {
  switch (static_cast<DWORD>(wParam)) {
    case MSG_SCAN_PROGRESS: {
      // The high word counts from 0 and the low word is the total: 0x00040015 gives step 5 and the
      // text "5 / 21".
      DWORD step = (static_cast<DWORD>(lParam) >> 16) + 1;
      bar.Set_Pos(step);
      counter.Format(TEXT("%d / %d"), step, static_cast<DWORD>(lParam) & 0xFFFF);
      InvalidateRect(nullptr, FALSE);
      break;
    }
    case MSG_ENSEMBLE_FOUND: {
      // Once an end timer runs, a late find must not push the closing line up.
      if (end_timer) break;
      WCHAR label[64] = {};
      g_Dmb_ictrl.GetEx_Ensemble_Name(static_cast<DWORD>(lParam), label, 64);
      CString text;
      text.Format(TEXT("%s Found !!"), label);
      Push_Line(text);
      break;
    }
    case MSG_SCAN_DONE:
      Push_Line(CString(TEXT("Scan Done...")));
      Start_End_Timer(kDoneTimer);
      break;
    case MSG_ERROR_REPORT:
      RETAILMSG(1, (TEXT("CScan::OnDmbMsg - MSG_ERROR_REPORT\r\n")));
      // Goes through OnClose, which also cancels the scan at the driver.
      PostMessage(WM_CLOSE);
      break;
    default:
      break;
  }
  return 0;
}

void CScan::Push_Line(const CString& text) {
  line1 = line2;
  line2 = text;
  InvalidateRect(nullptr, FALSE);
}

// At most one end timer is pending, and the last one started decides the result. The 50 ms give
// the closing line time to be painted.
void CScan::Start_End_Timer(UINT id) {
  if (end_timer) KillTimer(end_timer);
  end_timer = id;
  SetTimer(id, kEndMs);
}

void CScan::Freeze_Buttons() {
  m_btnStop.EnableWindow(FALSE);
  m_btnCancel.EnableWindow(FALSE);
}

void CScan::OnStop() {
  Freeze_Buttons();
  g_Sys_ictrl.Request_Key_Beep();
  g_Dmb_ictrl.Scan_Stop();
  Push_Line(CString(TEXT("Scan Stop...")));
  Start_End_Timer(kStopTimer);
}

void CScan::OnCancelScan() {
  Freeze_Buttons();
  g_Sys_ictrl.Request_Key_Beep();
  g_Dmb_ictrl.Scan_Cancel();
  Push_Line(CString(TEXT("Scan Cancel...")));
  Start_End_Timer(kCancelTimer);
}

// Enter and Escape arrive at this handler and the next, which take the way of the buttons instead
// of closing at once. The high word of the posted command is 0, which is BN_CLICKED, so the map's
// button entries pick it up.
void CScan::OnOK() { PostMessage(WM_COMMAND, IDC_SCAN_STOP, reinterpret_cast<LPARAM>(m_hWnd)); }
void CScan::OnCancel() { PostMessage(WM_COMMAND, IDC_SCAN_CANCEL, reinterpret_cast<LPARAM>(m_hWnd)); }

void CScan::OnTimer(UINT id) {
  KillTimer(id);
  if (id == end_timer) end_timer = 0;
  EndDialog(id == kDoneTimer || id == kStopTimer ? IDOK : IDCANCEL);
}

void CScan::OnClose() {
  g_Dmb_ictrl.Scan_Cancel();
  EndDialog(IDCANCEL);
}

void CScan::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
  // A release counts only if a press was seen here first, not one left over from the window
  // before.
  key_down = true;
  CImgDialog::OnKeyDown(ch, repeat, flags);
}

void CScan::OnKeyUp(UINT ch, UINT repeat, UINT flags) {
  if (key_down) {
    key_down = false;
    Navi_Key_Up(ch);
  }
  CImgDialog::OnKeyUp(ch, repeat, flags);
}

void CScan::OnPaint() {
  CPaintDC dc(this);
  // The texts' backgrounds are what the dialog drew there first.
  if (!m_pCounterBk && !m_pLineBk) {
    // Copied once, before any text is drawn; a later copy would hold the old text.
    CDC* screen = GetDC();
    m_pCounterBk = new CBitmap;
    m_pLineBk = new CBitmap;
    RECT c = kCounterArea, l = kLine1Area;
    Get_Bitmap_Region(screen, m_pCounterBk, &c);
    Get_Bitmap_Region(screen, m_pLineBk, &l);
    ReleaseDC(screen);
  }
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(255, 255, 255));
  Blit(&dc, m_pCounterBk, kCounterArea.left, kCounterArea.top, kCounterW, kCounterH);
  CFont* old = dc.SelectObject(&m_fontCounter);
  RECT c = kCounterArea;
  dc.DrawText(counter, &c, 0x826);
  dc.SelectObject(&m_fontStatus);
  const RECT areas[2] = {kLine1Area, kLine2Area};
  const CString* lines[2] = {&line1, &line2};
  for (int i = 0; i < 2; i++) {
    RECT r = areas[i];
    Blit(&dc, m_pLineBk, r.left, r.top, r.right - r.left, r.bottom - r.top);
    dc.DrawText(*lines[i], &r, 0x824);
  }
  dc.SelectObject(old);
}

LRESULT CScan::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // What Forward_To_Main takes does not reach the message map.
  if (Forward_To_Main(m_hParent, message, wParam, lParam, &result)) return result;
  return CImgDialog::WindowProc(message, wParam, lParam);
}

void CScan::OnDestroy() {
  CImgDialog::OnDestroy();
  if (end_timer) KillTimer(end_timer);
  end_timer = 0;
  if (g_Sys_ictrl.conductor_wnd) ::SendMessage(g_Sys_ictrl.conductor_wnd, WM_AUDIO_INPUT_SET, kDmbSource, 0);
  m_fontCounter.DeleteObject();
  m_fontStatus.DeleteObject();
  Safe_Free_CBitmap(&m_pCounterBk);
  Safe_Free_CBitmap(&m_pLineBk);
}
