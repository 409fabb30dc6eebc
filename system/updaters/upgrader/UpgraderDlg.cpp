/*
 * Runs a whole-unit update from the card as a dialog driven by one button and a one-second timer.
 * Opening it plans the work into the bits of m_needed; Start copies them to m_pending, asks the
 * running programs to close and starts the timer. Each tick then waits for the current child or
 * starts the next, clearing its bit, until m_pending is empty and the versions are checked again.
 * The result decides what the same button does next: another round, or a restart once m_needed is
 * 0. Formatting takes its own path through Start, without the timer.
 */
#include "UpgraderDlg.h"

#include <devload.h>
#include <tchar.h>

#include <vector>

#include "buyercode.h"
#include "gpio.h"
#include "hu/cut_safe_save.h"
#include "kvo_messages.h"
#include "nand_format.h"

namespace {

struct Child {
  BYTE bit;
  LPCTSTR path;
  LPCTSTR startLog;
  LPCTSTR name;
};

// In the order they run.
const Child kChildren[] = {
    {UPDATE_BOOT, TEXT("\\SDMMC Card\\Update\\bootflash.exe"), TEXT("### Bootloader Update Starting ### \r\n"), TEXT("bootflash")},
    {UPDATE_OS, TEXT("\\SDMMC Card\\Update\\nkflash.exe"), TEXT("### OS Update Starting ### \r\n"), TEXT("nkflash")},
    {UPDATE_APP, TEXT("\\SDMMC Card\\Update\\bundlecopy.exe"), TEXT("### Application Update Starting ### \r\n"),
     TEXT("bundlecopy")},
    {UPDATE_DVBT, TEXT("\\SDMMC Card\\Update\\dvbtflash.exe"), TEXT("### DVB-T Update Starting ### \r\n"), TEXT("dvbtflash")},
    {UPDATE_BT, TEXT("\\SDMMC Card\\Update\\btflash.exe"), TEXT("### Bluetooth Update Starting ### \r\n"), TEXT("btflash")},
    {UPDATE_MICOM, TEXT("\\SDMMC Card\\Update\\mcuflash.exe"), TEXT("### Micom Update Starting ### \r\n"), TEXT("mcuflash")},
};

LPCTSTR const kFirstCloseList[] = {
    TEXT("KVO_DMB"),      TEXT("KVO_Radio"),    TEXT("KVO_TV"),        TEXT("KVO_Ipod"),      TEXT("KVO_Video"),
    TEXT("KVO_Audio"),    TEXT("KVO_BlueTooth"), TEXT("KVO_Photo"),    TEXT("KVO_Internet"),  TEXT("Windows CE"),
    TEXT("KVO_Extern"),   TEXT("KVO_File"),     TEXT("KVO_Loader"),    TEXT("KVO_Backview"),  TEXT("KVO_Satradio"),
    TEXT("KVO_XMRadio"),  TEXT("KVO_SdarsShell"), TEXT("KVO_Mediaplay"), TEXT("KVO_Fenwatch"), TEXT("KVO_DvbT"),
};
LPCTSTR const kSecondCloseList[] = {
    TEXT("KVO_Ghost_Dmb"), TEXT("KVO_Conductor"), TEXT("KVO_Setup"),          TEXT("KVO_Layerctl"),
    TEXT("KVO_RadioShell"), TEXT("KVO_Tellyhub"), TEXT("KVO_Backstage"),      TEXT("KVO_Ghost_Fenwatch"),
    TEXT("KVO_Ghost_CWM_Frame"),
};

// Retries for one whole folder, not for one file. With 5, a first file that cannot be deleted is
// tried 6 times, and a later one that fails is then tried once and skipped.
const int kDeleteBudget = 5;
const int kEditionCopyTries = 6;

// Turns a one-bit flag into its index in m_launchFailures by counting shifts: 0x10 becomes 8, 4,
// 2, 1 and gives 4. A BYTE flag gives at most 7, which fits the array's 8 entries.
int BitNumber(BYTE bit) {
  int n = 0;
  while (bit > 1) {
    bit >>= 1;
    n++;
  }
  return n;
}

DWORD RegDword(LPCTSTR value, DWORD fallback) {
  HKEY key;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, UPGRADER_KEY, 0, 0, &key) != ERROR_SUCCESS) return fallback;
  DWORD v = 0, size = sizeof(v), type = 0;
  LONG r = RegQueryValueEx(key, value, NULL, &type, reinterpret_cast<LPBYTE>(&v), &size);
  RegCloseKey(key);
  return r == ERROR_SUCCESS && type == REG_DWORD ? v : fallback;
}

}  // namespace

BEGIN_MESSAGE_MAP(CUpgraderDlg, CUpdateDlg)
ON_BN_CLICKED(IDC_BUTTON_START, OnStart)
ON_BN_CLICKED(IDC_BUTTON_CANCEL, OnCancelButton)
ON_BN_CLICKED(IDC_BUTTON_FORMAT, OnFormat)
ON_BN_CLICKED(IDC_BUTTON_KILL_ALL, OnKillAll)
ON_WM_TIMER()
END_MESSAGE_MAP()

CUpgraderDlg::CUpgraderDlg(CWnd* pParent)
    : CUpdateDlg(IDD_UPGRADER_DIALOG, IDC_EDIT_LOG, 0, pParent),
      m_needed(0),
      m_pending(0),
      m_restartUpdates(2),
      m_recheckRetries(2),
      m_launchWait(0),
      m_restartPending(FALSE),
      m_keyCode(0),
      m_serviceKeyCount(0),
      m_editionIndex(0),
      m_editionCode(0),
      m_dvbtModule(FALSE),
      m_launchFailures(),
      m_programsClosed(FALSE),
      m_formatCode(1482),
      m_killCode(6935),
      m_serviceKey(0x79),
      m_servicePresses(5) {}

BOOL CUpgraderDlg::OnInitDialog() {
  CUpdateDlg::OnInitDialog();
  ShowAsUpdater(TEXT("ZPW_Upgrade_All"));
  // Key presses are kept as their last four digits, so a setting is cut down the same way: 12345
  // from the registry is matched as 2345. The remainder is taken while the value is still
  // unsigned, which keeps it from 0 to 9999.
  m_formatCode = static_cast<int>(RegDword(TEXT("FormatCode"), 1482) % 10000);
  m_killCode = static_cast<int>(RegDword(TEXT("KillCode"), 6935) % 10000);
  m_serviceKey = RegDword(TEXT("ServiceKey"), 0x79);
  m_servicePresses = static_cast<int>(RegDword(TEXT("ServiceKeyPresses"), 5));
  m_restartPending = FALSE;
  m_restartUpdates = 2;
  m_launchWait = 0;
  m_keyCode = 0;
  m_serviceKeyCount = 0;
  // These three must be read before CheckVersions, because Edition() only packs the members into
  // the plan's argument.
  m_editionIndex = GetEditionFromCard(TRUE);
  m_editionCode = GetEditionFromCard(FALSE);
  m_dvbtModule = ReadRegKey(SYSTEM_KEY, DVBT_MODULE_VALUE);
  CString text;
  m_needed = CheckVersions(FALSE, Edition(), &text);
  SetText(text);
  // The format starts at the border this size sets, so a changed size plans one, and OnStart then
  // formats instead of updating.
  if (CheckReservedSize()) m_needed |= UPDATE_FORMAT;
  if (m_needed == 0) {
    m_needed = UPDATE_BOOT | UPDATE_OS | UPDATE_APP | UPDATE_MICOM;
    SetStart(TEXT("Forced Update"), TRUE);
  } else {
    SetStart(TEXT("Start Update"), TRUE);
  }
  ShowButton(IDC_BUTTON_FORMAT, FALSE);
  ShowButton(IDC_BUTTON_KILL_ALL, FALSE);
  return TRUE;
}

CString CUpgraderDlg::StartLabel() const {
  CString s;
  GetDlgItem(IDC_BUTTON_START)->GetWindowText(s);
  return s;
}

void CUpgraderDlg::AppendText(LPCTSTR text) {
  CString s = Text();
  s += text;
  SetText(s);
}

void CUpgraderDlg::SetStart(LPCTSTR label, BOOL enable) {
  SetDlgItemText(IDC_BUTTON_START, label);
  GetDlgItem(IDC_BUTTON_START)->EnableWindow(enable);
}

void CUpgraderDlg::ShowButton(int id, BOOL show) {
  CWnd* button = GetDlgItem(id);
  button->ShowWindow(show ? SW_SHOW : SW_HIDE);
  button->EnableWindow(show);
}

void CUpgraderDlg::OnStart() {
  ShowButton(IDC_BUTTON_FORMAT, FALSE);
  if (m_needed == 0) {
    if (m_restartPending) RestartSystem();
    Close();
    return;
  }
  GetDlgItem(IDC_BUTTON_CANCEL)->EnableWindow(FALSE);
  if (m_needed & UPDATE_FORMAT) {
    // Nothing may write the file system while it is erased.
    m_pending = 0;
    CloseRunningPrograms();
    CString text;
    if (FormatNANDFlash(&text))
      text = TEXT(" \r\n\r\n\r\n\r\n ### Success system initialize. ### \r\n\r\n Please, continue update after restart system. \r\n\r\n ");
    SetText(text);
    SetStart(TEXT("Restart System"), TRUE);
    // Set even when the format failed, since the programs have been asked to close by then.
    // Clearing m_needed makes the next press take the restart branch; the other updates planned
    // with the format are dropped.
    m_restartPending = TRUE;
    m_needed = 0;
    return;
  }
  // Filled before CloseRunningPrograms, which looks here to decide on the Bluetooth broadcast.
  m_pending = m_needed;
  for (int& f : m_launchFailures) f = 0;
  CloseRunningPrograms();
  m_launchWait = 0;
  SetTimer(UPGRADE_TIMER, 1000, NULL);
  SetStart(TEXT("Updating"), FALSE);
  m_recheckRetries = 2;
}

void CUpgraderDlg::OnCancelButton() {
  // Once the programs are closed (and the micom may wait in its boot
  // loader) only a restart gives the unit back.
  if (m_programsClosed) {
    RETAILMSG(1, (TEXT("## Upgrader::Cancel -> Restart System!! \r\n")));
    RestartSystem();
  }
  Close();
}

void CUpgraderDlg::OnFormat() {
  ShowButton(IDC_BUTTON_FORMAT, FALSE);
  m_needed |= UPDATE_FORMAT;
  OnStart();
}

void CUpgraderDlg::OnKillAll() {
  CloseRunningPrograms();
  ShowButton(IDC_BUTTON_KILL_ALL, FALSE);
}

void CUpgraderDlg::Close() {
  KillTimer(UPGRADE_TIMER);
  CUpdateDlg::Close();
}

// SendMessage returns only after the window has handled WM_CLOSE; the pause then gives the program
// time to go. The flag is set at the start, so Cancel restarts the unit from here on.
void CUpgraderDlg::CloseRunningPrograms() {
  m_programsClosed = TRUE;
  if (m_pending & UPDATE_BT) {
    ::SendMessage(HWND_BROADCAST, WM_BT_UPDATE_PREPARE, 0, 0);
    Pause(1000);
  }
  struct List {
    LPCTSTR const* titles;
    size_t count;
    DWORD wait;
  };
  const List lists[] = {{kFirstCloseList, sizeof(kFirstCloseList) / sizeof(kFirstCloseList[0]), 20},
                        {kSecondCloseList, sizeof(kSecondCloseList) / sizeof(kSecondCloseList[0]), 100}};
  for (const List& list : lists) {
    for (size_t i = 0; i < list.count; i++) {
      HWND wnd = ::FindWindow(NULL, list.titles[i]);
      if (!wnd) continue;
      RETAILMSG(1, (TEXT("#### Kill : %s \r\n"), list.titles[i]));
      ::SendMessage(wnd, WM_CLOSE, 0, 0);
      Pause(list.wait);
    }
  }
  DeactivateDmbDriver();
}

// Opens the device only to learn its driver handle. That open is closed before DeactivateDevice,
// so the upgrader does not hold the driver it removes. A unit where DMB0: does not open is left
// alone without a log line.
void CUpgraderDlg::DeactivateDmbDriver() {
  HANDLE h = CreateFile(TEXT("DMB0:"), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                        OPEN_EXISTING, 0, NULL);
  if (h == INVALID_HANDLE_VALUE) return;
  DEVMGR_DEVICE_INFORMATION info;
  memset(&info, 0, sizeof(info));
  info.dwSize = sizeof(info);
  const BOOL ok = GetDeviceInformationByFileHandle(h, &info);
  if (!ok) RETAILMSG(1, (TEXT("Err -> GetDeviceInformationByFileHandle fail - %d\r\n"), GetLastError()));
  CloseHandle(h);
  if (ok && !DeactivateDevice(info.hDevice))
    RETAILMSG(1, (TEXT("Err -> DeactivateDevice fail - %d\r\n"), GetLastError()));
}

BOOL CUpgraderDlg::StartChild(LPCTSTR path) {
  PROCESS_INFORMATION pi;
  if (!CreateProcess(path, NULL, NULL, NULL, FALSE, 0, NULL, NULL, NULL, &pi)) return FALSE;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return TRUE;
}

void CUpgraderDlg::OnTimer(UINT nIDEvent) {
  if (nIDEvent == UPGRADE_TIMER) Tick();
}

// One step a second. The grace covers the time before a new child shows its window, when
// FindWindow alone would take it for finished. It also counts down while the window is up: after a
// start at tick 1, ticks 2 to 6 wait and tick 7 is the first that can start another.
void CUpgraderDlg::Tick() {
  if (::FindWindow(NULL, TEXT("ZPW_UPDATE")) || m_launchWait > 0) {
    RETAILMSG(1, (TEXT("-")));
    if (m_launchWait > 0) m_launchWait--;
    return;
  }
  RETAILMSG(1, (TEXT("+")));
  if (m_pending == 0) {
    Conclude();
    return;
  }
  // Runs ahead of the loop so that the edition file is dealt with before bundlecopy can start,
  // even in the same tick.
  if (m_pending & UPDATE_EDITION) EditionStep();
  const BOOL dvbt = EditionTvKind(m_editionIndex) == TV_KIND_DVBT && m_dvbtModule;
  for (const Child& child : kChildren) {
    if (!(m_pending & child.bit)) continue;
    if (child.bit == UPDATE_DVBT && !dvbt) {
      // Without the module there is nothing to update it.
      m_pending &= static_cast<BYTE>(~UPDATE_DVBT);
      continue;
    }
    // Only one child starts per tick. A failed start falls through to the next row in the same
    // tick, and the failed child gets its next try when the loop comes round again; the third
    // failure clears its bit.
    if (StartChild(child.path)) {
      m_pending &= static_cast<BYTE>(~child.bit);
      m_launchWait = UPGRADE_LAUNCH_GRACE;
      RETAILMSG(1, (TEXT("%s"), child.startLog));
      return;
    }
    // A child the card lacks would keep the update waiting for ever.
    if (++m_launchFailures[BitNumber(child.bit)] >= UPGRADE_LAUNCH_TRIES) {
      m_pending &= static_cast<BYTE>(~child.bit);
      CString line;
      line.Format(TEXT("# %s :: cannot be started, skipped. \r\n"), child.name);
      AppendText(line);
      RETAILMSG(1, (TEXT("%s"), static_cast<LPCTSTR>(line)));
    }
  }
}

// Returning with the timer still running and m_pending at 0 brings Tick back here later, so
// m_recheckRetries of 2 gives up to three checks before a difference counts.
void CUpgraderDlg::Conclude() {
  CString text;
  m_needed = CheckVersions(TRUE, Edition(), &text, m_needed);
  SetText(text);
  if (m_needed != 0 && m_recheckRetries > 0) {
    m_recheckRetries--;
    RETAILMSG(1, (TEXT("::UPDATEALL:Version Info check retry!! %d : 0x%x \r\n"), m_recheckRetries, m_needed));
    return;
  }
  KillTimer(UPGRADE_TIMER);
  // Bluetooth alone does not earn another round. For other differences m_restartUpdates of 2
  // allows the first run and two more; a third run that still differs ends in the failure text.
  if (m_needed != 0 && m_needed != UPDATE_BT && m_restartUpdates > 0) {
    m_restartUpdates--;
    SetStart(TEXT("Restart Update"), TRUE);
    // A card that fails again must not keep the user here.
    GetDlgItem(IDC_BUTTON_CANCEL)->EnableWindow(TRUE);
    return;
  }
  if (m_needed != 0) {
    m_needed = 0;
    SetText(TEXT("\r\n\r\n\r\n\r\n ********** Update fail! **********\r\n\r\n- Please update software again after restart system. -"));
  }
  SetStart(TEXT("Restart System"), TRUE);
  m_restartPending = TRUE;
}

// The bit goes first, so each exit below counts as done for this round and Tick cannot repeat the
// step. The order is note, edition file, settings: an exit before the deletes leaves the settings
// in place.
void CUpgraderDlg::EditionStep() {
  m_pending &= static_cast<BYTE>(~UPDATE_EDITION);
  // Decided again now, from the card as it is: it may have been pulled, or
  // pulled and put back, since the check that planned this step. A card
  // that cannot be read is missing, not another edition.
  BOOL cardRead = FALSE;
  const BOOL changed = IsEditionChanged(&cardRead);
  if (!cardRead) {
    RETAILMSG(1, (TEXT("@ Buyer Code Update - card missing -> skip!! \r\n")));
    AppendText(TEXT("# Buyer Code Info :: The card is missing; settings are kept. \r\n\r\n"));
    return;
  }
  if (!changed) {
    RETAILMSG(1, (TEXT("@ Buyer Code Update - same edition -> skip!! \r\n")));
    AppendText(TEXT("# Buyer Code Info :: The unit has the card's edition; settings are kept. \r\n\r\n"));
    return;
  }
  // The settings belong to the unit's edition until the new edition file
  // is in place: an unknown one changes nothing.
  if (GetEditionFromCard(TRUE) == EDITION_UNKNOWN) {
    RETAILMSG(1, (TEXT("@ Buyer Code Update - no known edition on the card -> skip!! \r\n")));
    AppendText(TEXT("# Buyer Code Info :: The card's edition is not known; settings are kept. \r\n\r\n"));
    return;
  }
  // Noted first: whatever write a power cut stops the change at, the next
  // check plans it again until bundlecopy has put the edition's programs in
  // place.
  if (!BeginEditionChange())
    RETAILMSG(1, (TEXT("@ Buyer Code Update - ### the change cannot be noted (%d) ### \r\n"), GetLastError()));
  BOOL copied = FALSE;
  for (int i = 0; i < kEditionCopyTries && !copied; i++) {
    std::vector<BYTE> data;
    copied = hu::LoadFileCutSafe(CARD_EDITION_FILE, &data) &&
             hu::SaveFileCutSafe(NAND_EDITION_FILE, data.data(), static_cast<DWORD>(data.size()));
    if (!copied) RETAILMSG(1, (TEXT("@ Buyer Code Update - ### Fail(%d) ### -> Retry!! \r\n"), GetLastError()));
  }
  if (!copied) {
    RETAILMSG(1, (TEXT("@ Buyer Code Update - ### Fail ### -> over!! \r\n")));
    return;
  }
  RETAILMSG(1, (TEXT("@ Buyer Code Update - Success \r\n")));
  RETAILMSG(1, (TEXT("## Delete config files!! \r\n")));
  // Two calls, because directories are skipped: the files in UserPB would survive the second call
  // alone. Each call has its own retry budget.
  DeleteFolderFiles(TEXT("\\NAND Flash\\APP\\Appls\\UserPB\\"));
  DeleteFolderFiles(TEXT("\\NAND Flash\\APP\\Appls\\"));
}

void CUpgraderDlg::DeleteFolderFiles(LPCTSTR folder) {
  TCHAR pattern[MAX_PATH];
  if (_sntprintf(pattern, ARRAYSIZE(pattern), TEXT("%s*.*"), folder) < 0) return;
  WIN32_FIND_DATA fd;
  HANDLE find = FindFirstFile(pattern, &fd);
  if (find == INVALID_HANDLE_VALUE) return;
  int budget = kDeleteBudget;
  TCHAR deleted[MAX_PATH] = {};
  do {
    // In a do-while, continue goes to the FindNextFile condition, so a skipped entry still moves
    // the search on.
    if (fd.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN)) continue;
    TCHAR path[MAX_PATH];
    // A name that does not fit a path cannot be reached by one either.
    if (_sntprintf(path, ARRAYSIZE(path), TEXT("%s%s"), folder, fd.cFileName) < 0) continue;
    for (;;) {
      if (DeleteFile(path) || GetLastError() == ERROR_FILE_NOT_FOUND) {
        RETAILMSG(1, (TEXT("@ DELETE : %s - Success \r\n"), path));
        _tcscpy(deleted, path);
        break;
      }
      const DWORD error = GetLastError();
      if (budget == 0) {
        RETAILMSG(1, (TEXT("Delete Fail! - file(DELETE:%s:%d) - skip"), path, error));
        break;
      }
      budget--;
      RETAILMSG(1, (TEXT("@ DELETE : %s - ### Fail : %d ### -> Retry!!  \r\n"), path, error));
    }
  } while (FindNextFile(find, &fd));
  FindClose(find);
  // Until the folder is flushed a power cut may bring the deleted files back.
  if (deleted[0]) hu::FlushFolderOf(deleted);
}

void CUpgraderDlg::RestartSystem() {
  SetGpioOutput(89, 1);
  SetGpioOutput(88, 0);
  Pause(2);
  SetGpioOutput(89, 0);
  SetGpioOutput(87, 0);
}

BOOL CUpgraderDlg::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message == WM_KEYDOWN) {
    const UINT key = static_cast<UINT>(pMsg->wParam);
    if (key >= 0x60 && key <= 0x69) {
      // Keeps the last four digits, so a code is found at the end of a longer entry: 1234 followed
      // by 5 gives 12345 % 10000 = 2345. Keys that are not digits leave them as they are.
      m_keyCode = (m_keyCode * 10 + static_cast<int>(key - 0x60)) % 10000;
      m_serviceKeyCount = 0;
      if (m_keyCode == m_formatCode) {
        m_keyCode = 0;
        ShowButton(IDC_BUTTON_FORMAT, TRUE);
        RETAILMSG(1, (TEXT("## Upgrader::Enabled format button!! \r\n")));
      } else if (m_keyCode == m_killCode) {
        ShowButton(IDC_BUTTON_KILL_ALL, TRUE);
        RETAILMSG(1, (TEXT("## Upgrader::Kill Process button!! \r\n")));
      }
    } else if (key == m_serviceKey) {
      // The presses must follow each other: a digit or another key sets the count back to 0.
      if (++m_serviceKeyCount >= m_servicePresses) {
        ShowButton(IDC_BUTTON_FORMAT, TRUE);
        RETAILMSG(1, (TEXT("## Upgrader::Enabled format button!! \r\n")));
      }
    } else {
      m_serviceKeyCount = 0;
    }
  }
  return CUpdateDlg::PreTranslateMessage(pMsg);
}
