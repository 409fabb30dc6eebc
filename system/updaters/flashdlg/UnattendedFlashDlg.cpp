/*
 * Runs an update without the user having to start it. OnInitDialog lets the derived dialog check
 * the versions and name its board's files, prepares the writer, then sets a short timer that calls
 * RunUpdate unless m_bBlocked is set. CNkFlashDlg writes the OS image; CBootFlashDlg writes the
 * loader, MBOOT and, if enabled, the logo. Each records the new version on the NAND only after its
 * writes succeed.
 */
#include "UnattendedFlashDlg.h"

#include <tchar.h>

#include "board_files.h"
#include "gpio.h"

namespace {

const TCHAR kUnknownVersion[] = TEXT("xx-vxx.xx-xxxxxx");
const int kBoardSelectLine = 34;
const int kMemoryLine = 58;
const int kNandSizeLine = 19;

BOOL Exists(LPCTSTR path) { return GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

BEGIN_MESSAGE_MAP(CUnattendedFlashDlg, CFlashDlg)
ON_WM_TIMER()
END_MESSAGE_MAP()

CUnattendedFlashDlg::CUnattendedFlashDlg(CWnd* pParent) : CFlashDlg(pParent), m_bBlocked(TRUE) {
  m_szCurVersion[0] = 0;
  m_szNewVersion[0] = 0;
}

BOOL CUnattendedFlashDlg::OnInitDialog() {
  CFlashDlg::OnInitDialog();
  m_start.ShowWindow(SW_HIDE);
  m_start.EnableWindow(FALSE);
  m_cancel.EnableWindow(FALSE);
  SetDlgItemText(IDC_STATIC_CAPTION, Caption());
  // Must run before ChooseSources: CheckVersions sets m_bBlocked either way, while the later steps
  // only ever turn it on. Run afterwards, it could clear a block they had found.
  VersionCheck();
  // The board's files: line 34 selects what lines 19 and 58 tell.
  SetGpioOutput(kBoardSelectLine, 1);
  Sleep(100);
  const BoardFiles& files = BoardFilesFor(GetGpioInput(kNandSizeLine), GetGpioInput(kMemoryLine));
  RETAILMSG(1, (TEXT("%s"), files.log));
  ChooseSources(files);
  // Without the NAND's geometry nothing can be written.
  if (!m_writer.ReadNandInfo() || !m_writer.AllocBlockBuffer()) m_bBlocked = TRUE;
  if (m_bBlocked) m_cancel.EnableWindow(TRUE);
  // The timer lets OnInitDialog return and the window appear before RunUpdate occupies the thread.
  SetTimer(1, 200, NULL);
  return TRUE;
}

void CUnattendedFlashDlg::OnTimer(UINT nIDEvent) {
  // Makes both timers one-shot; timer 1 would otherwise keep firing and start the update again.
  KillTimer(nIDEvent);
  if (nIDEvent == 1 && !m_bBlocked) RunUpdate();
  if (nIDEvent == 2) Close();
}

// Blocks the update unless each listed file and the version file are in the card's update folder.
// The current version is read from the NAND in either case, so the text can show it even when
// blocked.
BOOL CUnattendedFlashDlg::CheckVersions(LPCTSTR const* cardFiles, int count, LPCTSTR versionFile, LPCTSTR nandFile,
                                        LPCTSTR what) {
  BOOL all = TRUE;
  for (int i = 0; i < count; i++) {
    TCHAR path[MAX_PATH];
    if (_sntprintf(path, ARRAYSIZE(path), TEXT("%s%s"), CARD_UPDATE_DIR, cardFiles[i]) < 0 || !Exists(path)) all = FALSE;
  }
  TCHAR path[MAX_PATH];
  if (_sntprintf(path, ARRAYSIZE(path), TEXT("%s%s"), CARD_UPDATE_DIR, versionFile) < 0 || !Exists(path)) all = FALSE;
  TCHAR nand[MAX_PATH];
  if (_sntprintf(nand, ARRAYSIZE(nand), TEXT("%s%s"), NAND_DIR, nandFile) < 0) nand[0] = 0;
  ReadVersionLine(nand, m_szCurVersion, TRUE);
  const BOOL hasCurrent = m_szCurVersion[0] != 0;
  TCHAR cur[VERSION_LINE_MAX + 1], upd[VERSION_LINE_MAX + 1];
  VersionText(m_szCurVersion, cur, VERSION_LINE_MAX + 1);
  if (all) {
    m_bBlocked = FALSE;
    // After the loop, path holds the version file. m_szNewVersion is filled only here, and
    // RunUpdate later stores it on the NAND.
    ReadVersionLine(path, m_szNewVersion, FALSE);
    VersionText(m_szNewVersion, upd, VERSION_LINE_MAX + 1);
  } else {
    m_bBlocked = TRUE;
    if (hasCurrent) RETAILMSG(1, (TEXT("-- Current OS version is not found!! \r\n")));
    else RETAILMSG(1, (TEXT("-- %s Update Files are not found!! \r\n"), what));
  }
  TCHAR text[256];
  // upd is set only when all is TRUE, so the placeholder must be chosen on the same condition.
  swprintf(text, ARRAYSIZE(text), TEXT(" Current Version : %s \r\n\r\n Update Version  : %s"), hasCurrent ? cur : kUnknownVersion,
           all ? upd : kUnknownVersion);
  SetText(text);
  return all;
}

// ---- nkflash ----

CNkFlashDlg::CNkFlashDlg(CWnd* pParent) : CUnattendedFlashDlg(pParent) {}

void CNkFlashDlg::VersionCheck() {
  static LPCTSTR const kFiles[] = {TEXT("APOS.bin")};
  CheckVersions(kFiles, 1, TEXT("APOsVer.bin"), TEXT("OSVersion.dat"), TEXT("OS"));
}

// The image comes from the program's own folder under the board's file name, not from the path
// VersionCheck tested.
void CNkFlashDlg::ChooseSources(const BoardFiles& files) { FolderFile(files.os, m_writer.m_szSource[IMAGE_OS]); }

void CNkFlashDlg::RunUpdate() {
  m_writer.WriteImage(IMAGE_OS);
  if (!m_writer.m_bFail) {
    // Reached only after a good write, so a failed one leaves the recorded version as it was. An
    // error here is logged and does not turn the update into a failure.
    if (!WriteVersionLine(NAND_DIR TEXT("OSVersion.dat"), m_szNewVersion))
      RETAILMSG(1, (TEXT("*error-write-OSVersion.dat = 0x%x\r\n"), GetLastError()));
    const TCHAR dmb[] = NAND_DIR TEXT("dv_dmb.bin");
    // DeleteFile refuses a read-only file, so the attributes are cleared first.
    if (!SetFileAttributes(dmb, FILE_ATTRIBUTE_NORMAL)) {
      RETAILMSG(1, (TEXT("*error-SetFileAttributes-dv_dmb.bin = 0x%x\r\n"), GetLastError()));
    } else if (DeleteFile(dmb)) {
      RETAILMSG(1, (TEXT("*SUCCESS-deletefile-dv_dmb.bin \r\n")));
    } else {
      RETAILMSG(1, (TEXT("*error-deletefile-dv_dmb.bin = 0x%x\r\n"), GetLastError()));
    }
    RETAILMSG(1, (TEXT(" ------ OS Update : END\r\n")));
    ShowMessage(TEXT("\r\nUpdate Success! - OS"));
  }
  // A failure's message stays visible for that second too.
  CloseSoon();
}

// ---- bootflash ----

CBootFlashDlg::CBootFlashDlg(CWnd* pParent) : CUnattendedFlashDlg(pParent) { m_bShowOk = FALSE; }

// APLogo.bin is required here even when LogoEnabled is FALSE.
void CBootFlashDlg::VersionCheck() {
  static LPCTSTR const kFiles[] = {TEXT("APNB.bin"), TEXT("APEB.bin"), TEXT("APLogo.bin")};
  CheckVersions(kFiles, 3, TEXT("APBootVer.bin"), TEXT("BootVersion.dat"), TEXT("Boot"));
}

// A missing key, a missing value or a failed read counts as off; any nonzero value counts as on.
BOOL CBootFlashDlg::LogoEnabled() const {
  HKEY key;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, LOGOFLASH_KEY, 0, 0, &key) != ERROR_SUCCESS) return FALSE;
  DWORD value = 0, size = sizeof(value), type = 0;
  LONG r = RegQueryValueEx(key, LOGOFLASH_VALUE, NULL, &type, reinterpret_cast<LPBYTE>(&value), &size);
  RegCloseKey(key);
  return r == ERROR_SUCCESS && value != 0;
}

void CBootFlashDlg::ChooseSources(const BoardFiles& files) {
  FolderFile(files.loader, m_writer.m_szSource[IMAGE_BOOTLOADER]);
  FolderFile(files.mboot, m_writer.m_szSource[IMAGE_MBOOT]);
  FolderFile(TEXT("APLogo.bin"), m_writer.m_szSource[IMAGE_LOGO]);
  // Already blocked: the text from CheckVersions stays as it is.
  if (m_bBlocked) return;
  // The files this board will use, all of them before the first write: a
  // new loader beside an old MBOOT does not boot.
  const int kinds[] = {IMAGE_BOOTLOADER, IMAGE_MBOOT, IMAGE_LOGO};
  for (int kind : kinds) {
    if (kind == IMAGE_LOGO && !LogoEnabled()) continue;
    // A path too long for FolderFile arrives here empty and so counts as not found.
    if (Exists(m_writer.m_szSource[kind])) continue;
    RETAILMSG(1, (TEXT("-- Boot Update Files are not found!! (%s)\r\n"), m_writer.m_szSource[kind]));
    // Appends to the version lines instead of replacing them.
    CString text = Text();
    text += TEXT("\r\n\r\n Not found : ");
    text += m_writer.m_szSource[kind];
    SetText(text);
    m_bBlocked = TRUE;
    return;
  }
}

void CBootFlashDlg::RunUpdate() {
  // Every image is checked before the first is written; then each is
  // written whatever became of the one before, and any failure is kept.
  const BOOL logo = LogoEnabled();
  const int kinds[] = {IMAGE_BOOTLOADER, IMAGE_MBOOT, IMAGE_LOGO};
  // A count of 2 drops the last entry, so the logo must stay last in kinds.
  if (!m_writer.CheckImages(kinds, logo ? 3 : 2)) {
    OfferOk();
    return;
  }
  BOOL failed = FALSE;
  m_writer.WriteImage(IMAGE_BOOTLOADER);
  // Collected after each write so that a later success cannot hide an earlier failure: if the
  // loader fails and MBOOT succeeds, failed is still TRUE.
  failed |= m_writer.m_bFail;
  m_writer.WriteImage(IMAGE_MBOOT);
  failed |= m_writer.m_bFail;
  if (logo) {
    RETAILMSG(1, (TEXT("## Bootflash::Enabled Logo Update!! \r\n")));
    m_writer.WriteImage(IMAGE_LOGO);
    failed |= m_writer.m_bFail;
  } else {
    RETAILMSG(1, (TEXT("## Bootflash::Disabled Logo Update!! \r\n")));
  }
  m_writer.m_bFail = failed;
  if (failed) {
    // ShowMessage offers no OK in this dialog, so it is done here. No closing timer is set, and
    // the window waits for the user.
    OfferOk();
    return;
  }
  if (!WriteVersionLine(NAND_DIR TEXT("BootVersion.dat"), m_szNewVersion))
    RETAILMSG(1, (TEXT("*error-write-BootVersion.dat = 0x%x\r\n"), GetLastError()));
  ShowMessage(TEXT("\r\nUpdate Success! - Boot Loader"));
  CloseSoon();
}
