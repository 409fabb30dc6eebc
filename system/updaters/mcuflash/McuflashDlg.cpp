/*
 * Runs the micom update behind a dialog: VersionCheck decides whether the card's files permit it,
 * then a timer opens the link and releases the steps. Received bytes go from ThreadWatchComm into
 * m_rx, and a posted message has OnRxData pass them to the programmer. Frames go the other way,
 * from Run on ThreadMcuProcess through Send into m_tx, which ThreadMcuWrite empties. The answers
 * therefore need the dialog's message loop to keep running, and nothing on its thread may wait for
 * one.
 */
#include "McuflashDlg.h"

#include <string.h>

#include "kvo_messages.h"

namespace {

const TCHAR kUnknownVersion[] = TEXT("xx-vxx.xx-xxxxxx");
const DWORD kQueueSize = 91820;

BOOL Exists(LPCTSTR path) { return GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

BEGIN_MESSAGE_MAP(CMcuflashDlg, CUpdateDlg)
ON_BN_CLICKED(IDC_BUTTON_CANCEL, OnCancelButton)
ON_WM_TIMER()
ON_WM_DESTROY()
ON_MESSAGE(WM_MCU_RX_DATA, OnRxData)
ON_MESSAGE(WM_MCU_PROGRESS, OnProgress)
END_MESSAGE_MAP()

CMcuflashDlg::CMcuflashDlg(CWnd* pParent)
    : CUpdateDlg(IDD_MCUFLASH_DIALOG, IDC_EDIT_TEXT, IDC_STATIC_STATUS, pParent),
      m_bBlocked(TRUE),
      m_hPort(INVALID_HANDLE_VALUE),
      m_bLinkOpen(FALSE),
      m_rxCount(0),
      m_txLength(0) {
  m_szCurVersion[0] = 0;
  m_szNewVersion[0] = 0;
  m_hTxRequest = CreateEvent(NULL, FALSE, FALSE, NULL);
  m_hStart = CreateEvent(NULL, FALSE, FALSE, NULL);
  m_hThreads[0] = m_hThreads[1] = m_hThreads[2] = NULL;
  InitializeCriticalSection(&m_rxLock);
}

CMcuflashDlg::~CMcuflashDlg() {
  // Does nothing when OnDestroy has already closed the link.
  CloseMicomLink();
  CloseHandle(m_hTxRequest);
  CloseHandle(m_hStart);
  DeleteCriticalSection(&m_rxLock);
}

void CMcuflashDlg::DoDataExchange(CDataExchange* pDX) {
  CUpdateDlg::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_PROGRESS, m_progress);
  DDX_Control(pDX, IDC_BUTTON_START, m_start);
  DDX_Control(pDX, IDC_BUTTON_CANCEL, m_cancel);
}

BOOL CMcuflashDlg::OnInitDialog() {
  CUpdateDlg::OnInitDialog();
  ShowAsUpdater(TEXT("ZPW_UPDATE"));
  m_start.ShowWindow(SW_HIDE);
  m_start.EnableWindow(FALSE);
  m_cancel.EnableWindow(FALSE);
  VersionCheck();
  // The button is usable only when no update will start, so it cannot break off a running one.
  if (m_bBlocked) m_cancel.EnableWindow(TRUE);
  SetTimer(1, 200, NULL);
  return TRUE;
}

void CMcuflashDlg::VersionCheck() {
  ReadVersionLine(MICOM_NAND_VERSION, m_szCurVersion, TRUE);
  const BOOL hasCurrent = m_szCurVersion[0] != 0;
  m_bBlocked = !(Exists(MICOM_CARD_VERSION) && Exists(MICOM_IMAGE_FILE));
  if (!m_bBlocked) ReadVersionLine(MICOM_CARD_VERSION, m_szNewVersion, FALSE);
  TCHAR cur[VERSION_LINE_MAX + 1], upd[VERSION_LINE_MAX + 1];
  VersionText(m_szCurVersion, cur, VERSION_LINE_MAX + 1);
  VersionText(m_szNewVersion, upd, VERSION_LINE_MAX + 1);
  CString text;
  text.Format(TEXT(" Current Version : %s \r\n\r\n Update Version  : %s"), hasCurrent ? cur : kUnknownVersion,
              m_bBlocked ? kUnknownVersion : upd);
  // Refused before the micom leaves its firmware: once in its boot loader
  // only a restart of the unit brings it back.
  DWORD size = 0;
  LPCTSTR problem = m_bBlocked ? NULL : MicomImageProblem(MICOM_IMAGE_FILE, &size);
  if (problem) {
    m_bBlocked = TRUE;
    RETAILMSG(1, (TEXT("-- Micom.bin (%u bytes) %s!! \r\n"), size, problem));
    CString refused;
    refused.Format(TEXT("\r\n\r\n Micom.bin (%u bytes) %s."), size, problem);
    text += refused;
  }
  SetText(text);
}

void CMcuflashDlg::OnTimer(UINT nIDEvent) {
  // Killing the timer at its first tick makes both timers one-shot: 1 starts the update, 2 closes
  // the dialog after the result.
  KillTimer(nIDEvent);
  if (nIDEvent == 2) {
    Close();
    return;
  }
  if (nIDEvent == 1 && !m_bBlocked) StartUpdate();
}

void CMcuflashDlg::SendPortRelease(WPARAM release) {
  HWND conductor = ::FindWindow(TEXT("KVO_Conductor"), NULL);
  // SendMessage waits until the conductor's window has handled the request; with no such window
  // nothing is sent and the update goes on.
  if (conductor) ::SendMessage(conductor, WM_MICOM_PORT_RELEASE, release, 0);
}

void CMcuflashDlg::StartUpdate() {
  RETAILMSG(1, (TEXT("= MCUFLASH : Start Update! \r\n")));
  SendPortRelease(1);
  Sleep(500);
  if (OpenMicomLink()) {
    SetEvent(m_hStart);
    return;
  }
  RETAILMSG(1, (TEXT("= MCUFLASH : FAILED CONNECT \r\n")));
  // Nothing was sent: the conductor gets its port back and the upgrader's
  // recheck sees the old version.
  SendPortRelease(0);
  OnProgress(0x4001, 0);
}

BOOL CMcuflashDlg::OpenMicomLink() {
  // Share mode 0 makes the open fail while another program holds the port, hence the release
  // request before it.
  m_hPort = CreateFile(TEXT("COM2:"), GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
  if (m_hPort == INVALID_HANDLE_VALUE) {
    RETAILMSG(1, (TEXT("= MCUFLASH : Connection FAILED!! - INVALID_HANDLE_VALUE \r\n")));
    return FALSE;
  }
  SetCommMask(m_hPort, EV_RXCHAR | EV_TXEMPTY);
  SetupComm(m_hPort, kQueueSize, kQueueSize);
  PurgeComm(m_hPort, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
  DCB dcb;
  memset(&dcb, 0, sizeof(dcb));
  dcb.DCBlength = sizeof(dcb);
  // The driver's own settings are read first, so the fields not set below keep their values.
  BOOL ok = GetCommState(m_hPort, &dcb);
  dcb.BaudRate = 9600;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
  if (!ok || !SetCommState(m_hPort, &dcb)) {
    CloseHandle(m_hPort);
    m_hPort = INVALID_HANDLE_VALUE;
    RETAILMSG(1, (TEXT("= MCUFLASH : Connection FAILED!! \r\n")));
    return FALSE;
  }
  // Set before the threads exist: ThreadWatchComm would otherwise find it FALSE and end at once.
  m_bLinkOpen = TRUE;
  m_hThreads[0] = CreateThread(NULL, 0, ThreadWatchComm, this, 0, NULL);
  m_hThreads[1] = CreateThread(NULL, 0, ThreadMcuWrite, this, 0, NULL);
  m_hThreads[2] = CreateThread(NULL, 0, ThreadMcuProcess, this, 0, NULL);
  if (!m_hThreads[0]) {
    CloseMicomLink();
    return FALSE;
  }
  RETAILMSG(1, (TEXT("= MCUFLASH : Connection Complete!! \r\n")));
  return TRUE;
}

void CMcuflashDlg::CloseMicomLink() {
  if (m_hPort == INVALID_HANDLE_VALUE) return;
  // The flag falls before the mask is cleared. Clearing the mask makes a pending WaitCommEvent
  // return, and the receive thread must then find the link closed, or it would go back to waiting
  // on a port that is about to go.
  m_bLinkOpen = FALSE;
  SetCommMask(m_hPort, 0);
  EscapeCommFunction(m_hPort, CLRDTR);
  PurgeComm(m_hPort, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
  // The receive thread ends with the link; the others end with the process.
  if (m_hThreads[0]) WaitForSingleObject(m_hThreads[0], 1000);
  CloseHandle(m_hPort);
  m_hPort = INVALID_HANDLE_VALUE;
  RETAILMSG(1, (TEXT("= MCUFLASH : Disconnected!! \r\n")));
  for (HANDLE& t : m_hThreads) {
    if (t) CloseHandle(t);
    t = NULL;
  }
}

DWORD WINAPI CMcuflashDlg::ThreadWatchComm(LPVOID self) {
  CMcuflashDlg* dlg = static_cast<CMcuflashDlg*>(self);
  while (dlg->m_bLinkOpen) {
    DWORD events = 0;
    if (!WaitCommEvent(dlg->m_hPort, &events, NULL)) break;
    if (!(events & EV_RXCHAR)) continue;
    BOOL got = FALSE;
    // One event can stand for many bytes, so the queue is read until it is empty or m_rx is full.
    for (;;) {
      COMSTAT stat;
      DWORD errors = 0;
      if (!ClearCommError(dlg->m_hPort, &errors, &stat) || stat.cbInQue == 0) break;
      EnterCriticalSection(&dlg->m_rxLock);
      // Bytes beyond the buffer wait in the driver for the dialog.
      const DWORD room = static_cast<DWORD>(MCU_RX_MAX - dlg->m_rxCount);
      DWORD n = 0;
      if (room > 0) ReadFile(dlg->m_hPort, dlg->m_rx + dlg->m_rxCount, stat.cbInQue < room ? stat.cbInQue : room, &n, NULL);
      dlg->m_rxCount += static_cast<int>(n);
      LeaveCriticalSection(&dlg->m_rxLock);
      if (n == 0) break;
      got = TRUE;
    }
    if (got) ::PostMessage(dlg->m_hWnd, WM_MCU_RX_DATA, 0, 0);
  }
  RETAILMSG(1, (TEXT("= MCUFLASH : ThreadWatchComm End.. \r\n")));
  return 0;
}

DWORD WINAPI CMcuflashDlg::ThreadMcuWrite(LPVOID self) {
  CMcuflashDlg* dlg = static_cast<CMcuflashDlg*>(self);
  for (;;) {
    WaitForSingleObject(dlg->m_hTxRequest, INFINITE);
    if (!dlg->m_bLinkOpen) return 0;
    DWORD done = 0;
    // WriteFile may take only part of the frame: `done` moves past what went out until the whole
    // length is sent.
    while (done < static_cast<DWORD>(dlg->m_txLength)) {
      DWORD n = 0;
      if (!WriteFile(dlg->m_hPort, dlg->m_tx + done, static_cast<DWORD>(dlg->m_txLength) - done, &n, NULL) || n == 0) {
        RETAILMSG(1, (TEXT("= MCUFLASH : Send Fail!! (Wr)0x%x (Rd)0x%x \n"), dlg->m_txLength.load(), done));
        break;
      }
      done += n;
    }
    if (dlg->Progress() != 0) ::PostMessage(dlg->m_hWnd, WM_MCU_PROGRESS, dlg->Progress(), 0);
    // Also reached after a failed write, so Send does not hang; the step notices the failure by
    // the missing answer.
    dlg->m_txLength = 0;
  }
}

DWORD WINAPI CMcuflashDlg::ThreadMcuProcess(LPVOID self) {
  CMcuflashDlg* dlg = static_cast<CMcuflashDlg*>(self);
  WaitForSingleObject(dlg->m_hStart, INFINITE);
  if (dlg->m_bLinkOpen) dlg->Run(MICOM_IMAGE_FILE);
  return 0;
}

// Blocks the caller until the write thread is done with the frame or the link closes. The bytes
// are copied before m_txLength is set, and the event comes last, so that the write thread finds a
// complete frame. `count` must not exceed MCU_FRAME_MAX, the size of m_tx.
void CMcuflashDlg::Send(const BYTE* bytes, int count) {
  while (m_txLength != 0 && m_bLinkOpen) Sleep(10);
  memcpy(m_tx, bytes, static_cast<size_t>(count));
  m_txLength = count;
  SetEvent(m_hTxRequest);
  while (m_txLength != 0 && m_bLinkOpen) Sleep(1);
}

BOOL CMcuflashDlg::SetBaud(DWORD baud) {
  DCB dcb;
  memset(&dcb, 0, sizeof(dcb));
  dcb.DCBlength = sizeof(dcb);
  if (!GetCommState(m_hPort, &dcb)) return FALSE;
  dcb.BaudRate = baud;
  return SetCommState(m_hPort, &dcb);
}

void CMcuflashDlg::PostProgress(WPARAM code) { ::PostMessage(m_hWnd, WM_MCU_PROGRESS, code, 0); }

// The bytes are copied out under the lock and handed on after it is released, so the receive
// thread is not held up by the parser. A second message may find n = 0, which TakeReceived
// ignores.
LRESULT CMcuflashDlg::OnRxData(WPARAM, LPARAM) {
  EnterCriticalSection(&m_rxLock);
  BYTE bytes[MCU_RX_MAX];
  const int n = m_rxCount;
  memcpy(bytes, m_rx, static_cast<size_t>(n));
  m_rxCount = 0;
  LeaveCriticalSection(&m_rxLock);
  TakeReceived(bytes, n);
  return 0;
}

// The code's high bits choose its meaning: 0x8000 plus a step number sets the status line, 0x4000
// and 0x4001 are success and failure, and a code with neither bit is a bar position. For example
// 0x8002 shows "Write...", 0x8004 is past the table and shows "Done...", and 0x0080 moves the bar
// to 128.
LRESULT CMcuflashDlg::OnProgress(WPARAM code, LPARAM) {
  if (code & 0x8000) {
    static LPCTSTR const kSteps[] = {TEXT("Initialize..."), TEXT("Erase..."), TEXT("Write..."), TEXT("Verify...")};
    const WPARAM step = code & 0x7FFF;
    if (step == 0) m_progress.SetRange32(0, MCU_PROGRESS_DONE);
    SetStatus(step < 4 ? kSteps[step] : TEXT("Done..."));
  } else if (code & 0x4000) {
    if (code == 0x4000) {
      // The stored version changes only on success, so a failed run leaves the old one in place.
      if (!WriteVersionLine(MICOM_NAND_VERSION, m_szNewVersion))
        RETAILMSG(1, (TEXT("*error-write-MicomVersion.dat = 0x%x\r\n"), GetLastError()));
      SetText(TEXT("\r\nUpdate Success! - coprocessor"));
    } else if (code == 0x4001) {
      SetText(TEXT("\r\nUpdate Fail! - coprocessor"));
    }
    // The result stays a second on the screen.
    SetTimer(2, 1000, NULL);
  } else {
    m_progress.SetPos(static_cast<int>(code & 0xFFF));
  }
  return 0;
}

void CMcuflashDlg::OnDestroy() {
  // The threads post to m_hWnd, so the link is closed while the window is still there.
  CloseMicomLink();
  CUpdateDlg::OnDestroy();
}
