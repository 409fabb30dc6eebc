/*
 * Checks the card when the dialog opens, then runs the update from a one-shot timer and shows the
 * outcome. VersionCheck decides through m_bBlocked whether anything may run, and stores the
 * edition that later selects the file groups. RunUpdate fills m_steps, which staging and
 * installing both walk, so they handle the same names in the same order. Installing fills
 * m_installed, and the deletion pass spares just those names, so it must not run before a complete
 * installation. A step that fails sets the text itself and returns FALSE; OnTimer then clears the
 * staging folder and enables the button.
 */
#include "BundlecopyDlg.h"

#include <string.h>
#include <tchar.h>

#include <vector>

#include "gpio.h"
#include "hu/cut_safe_save.h"
#include "hu/program_image.h"
#include "update_plan.h"

namespace {

const TCHAR kUnknownVersion[] = TEXT("xx-vxx.xx-xxxxxx");
// Retries, not attempts: the counter is tested before it is lowered, so failures one to five are
// retried and the sixth ends the update. Staging starts a fresh budget for each group, deletion
// has one for its whole pass.
const int kRetryBudget = 5;
const DWORD kFlushLimitMs = 60000;
const int kQuietReadings = 1000;

BOOL Exists(LPCTSTR path) { return GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES; }

// A program or a library: what the loader will be asked to take.
BOOL IsImageName(LPCTSTR name) {
  const size_t n = _tcslen(name);
  // The length test keeps name + n - 4 inside the string and turns away a bare ".exe". For
  // "Ipod.exe" n is 8 and the comparison starts at index 4, ignoring case.
  return n > 4 && (_tcsicmp(name + n - 4, TEXT(".exe")) == 0 || _tcsicmp(name + n - 4, TEXT(".dll")) == 0);
}

// The two files hold the same bytes.
BOOL SameContents(LPCTSTR a, LPCTSTR b) {
  HANDLE fa = CreateFile(a, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  HANDLE fb = CreateFile(b, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  // A file that cannot be opened counts as different, so the caller treats it as a failed copy.
  BOOL same = fa != INVALID_HANDLE_VALUE && fb != INVALID_HANDLE_VALUE;
  while (same) {
    BYTE ba[4096], bb[4096];
    DWORD na = 0, nb = 0;
    // Both files are read in step, so differing lengths show up as differing counts: with 5000 and
    // 4096 bytes the second round reads 904 and 0. Two equal counts of 0 mean both ended together,
    // and same stays TRUE.
    if (!ReadFile(fa, ba, sizeof(ba), &na, NULL) || !ReadFile(fb, bb, sizeof(bb), &nb, NULL) || na != nb ||
        memcmp(ba, bb, na) != 0)
      same = FALSE;
    else if (na == 0)
      break;
  }
  if (fa != INVALID_HANDLE_VALUE) CloseHandle(fa);
  if (fb != INVALID_HANDLE_VALUE) CloseHandle(fb);
  return same;
}

// out holds MAX_PATH; FALSE (and out empty) when the path does not fit.
BOOL Join(LPCTSTR folder, LPCTSTR name, LPTSTR out) {
  if (_sntprintf(out, MAX_PATH, TEXT("%s%s"), folder, name) >= 0) return TRUE;
  out[0] = 0;
  return FALSE;
}

}  // namespace

BEGIN_MESSAGE_MAP(CBundlecopyDlg, CUpdateDlg)
ON_BN_CLICKED(IDC_BUTTON_CANCEL, OnCancelButton)
ON_WM_TIMER()
END_MESSAGE_MAP()

CBundlecopyDlg::CBundlecopyDlg(CWnd* pParent)
    : CUpdateDlg(IDD_BUNDLECOPY_DIALOG, IDC_EDIT_TEXT, IDC_STATIC_STATUS, pParent),
      m_bBlocked(TRUE),
      m_editionIndex(0),
      m_editionCode(0),
      m_stepCount(0) {
  // An empty line stands for a version that was not read; VersionCheck tests the first character
  // for it.
  m_szCurVersion[0] = 0;
  m_szNewVersion[0] = 0;
}

void CBundlecopyDlg::DoDataExchange(CDataExchange* pDX) {
  CUpdateDlg::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_PROGRESS, m_progress);
  DDX_Control(pDX, IDC_BUTTON_START, m_start);
  DDX_Control(pDX, IDC_BUTTON_CANCEL, m_cancel);
}

BOOL CBundlecopyDlg::OnInitDialog() {
  // The base class goes first because the controls used below have to be attached through
  // DoDataExchange by then.
  CUpdateDlg::OnInitDialog();
  ShowAsUpdater(TEXT("ZPW_UPDATE"));
  m_start.ShowWindow(SW_HIDE);
  m_start.EnableWindow(FALSE);
  // Cancel stays disabled while an update can run, so the user cannot close the dialog with it
  // halfway through. It comes back when VersionCheck blocks, or in OnTimer after a failure.
  m_cancel.EnableWindow(FALSE);
  VersionCheck();
  if (m_bBlocked) m_cancel.EnableWindow(TRUE);
  SetTimer(1, 200, NULL);
  return TRUE;
}

void CBundlecopyDlg::VersionCheck() {
  ReadVersionLine(NAND_DIR_APP_VERSION, m_szCurVersion, TRUE);
  const BOOL haveCard = ReadVersionLine(CARD_APP_VERSION, m_szNewVersion, FALSE);
  m_editionIndex = GetEditionFromCard(TRUE);
  m_editionCode = GetEditionFromCard(FALSE);
  // An unknown edition installs nothing: its groups are not even looked for.
  const BOOL known = m_editionIndex != EDITION_UNKNOWN;
  const BOOL files = known && CheckAppFiles();
  TCHAR cur[VERSION_LINE_MAX + 1], upd[VERSION_LINE_MAX + 1];
  VersionText(m_szCurVersion, cur, VERSION_LINE_MAX + 1);
  VersionText(m_szNewVersion, upd, VERSION_LINE_MAX + 1);
  const BOOL hasCurrent = m_szCurVersion[0] != 0;
  CString text;
  // All three conditions must hold, but the text names one reason only, in the order edition,
  // files, version. With an unknown edition files is FALSE as well, so the edition has to be
  // tested first.
  m_bBlocked = !(haveCard && known && files);
  if (!known) {
    RETAILMSG(1, (TEXT("--  ERROR::Not enough data!! - LCID info. \r\n")));
    text = TEXT("\r\n ERROR::Not enough data!! - LCID info.");
  } else if (!files) {
    RETAILMSG(1, (TEXT("-- Not enough application files!! \r\n")));
    text = TEXT("\r\n Not enough application files!! \r\n");
  } else if (!haveCard) {
    if (hasCurrent) RETAILMSG(1, (TEXT("-- Current Application version is not found!! \r\n")));
    else RETAILMSG(1, (TEXT("-- Application Update Files are not found!! \r\n")));
    text.Format(TEXT(" Current Version : %s \r\n\r\n Update Version  : %s"), hasCurrent ? cur : kUnknownVersion,
                kUnknownVersion);
  } else {
    text.Format(TEXT(" Current Version : %s \r\n\r\n Update Version  : %s"), hasCurrent ? cur : kUnknownVersion, upd);
  }
  SetText(text);
  if (m_bBlocked) return;
  // Only an update that will run touches the unit's folder.
  if (!Exists(TEXT("\\NAND Flash\\APP"))) {
    CreateDirectory(TEXT("\\NAND Flash\\APP"), NULL);
    CreateDirectory(TEXT("\\NAND Flash\\APP\\Appls"), NULL);
    RETAILMSG(1, (TEXT("::Bundlecopy::Creat Directory in NAND Flash \r\n")));
  }
  DeleteFile(TEXT("\\NAND Flash\\APP\\Appls\\dv_dmb.bin"));
}

BOOL CBundlecopyDlg::CheckAppFiles() {
  APP_GROUP_STEP steps[APP_GROUP_STEPS_MAX];
  int count = 0;
  // FALSE asks for the groups to check, which can be fewer than those copied: edition 2 gives the
  // base group here, and the base and phone system groups when RunUpdate passes TRUE.
  if (!SelectAppGroups(m_editionIndex, m_editionCode, FALSE, steps, &count)) return FALSE;
  const BOOL passOver = (m_editionCode & BUYERCODE_BIT_VOXA) != 0;
  for (int s = 0; s < count; s++) {
    if (steps[s].pszCheckLog) RETAILMSG(1, (TEXT("%s"), steps[s].pszCheckLog));
    const APP_FILE_GROUP& group = APP_FILE_LIST[steps[s].nGroup];
    for (DWORD f = 0; f < group.dwCount; f++) {
      TCHAR path[MAX_PATH];
      // With the phone bit set no absent file blocks the update. Without it the first missing
      // file, or a path too long for Join, does.
      if ((Join(APP_CARD_DIR, group.ppszFiles[f], path) && Exists(path)) || passOver) continue;
      RETAILMSG(1, (TEXT("::Bundlecopy::Not enough Data!! %s\r\n"), path));
      return FALSE;
    }
  }
  return TRUE;
}

void CBundlecopyDlg::OnTimer(UINT nIDEvent) {
  // A timer repeats until it is killed, so this makes each one fire once and keeps the update from
  // being started a second time.
  KillTimer(nIDEvent);
  if (nIDEvent == 2) {
    Close();
    return;
  }
  if (nIDEvent != 1 || m_bBlocked) return;
  if (!RunUpdate()) {
    ClearStaging();
    m_cancel.SetWindowText(TEXT("OK"));
    m_cancel.EnableWindow(TRUE);
    return;
  }
  SetText(TEXT("\r\nUpdate Success! - Applications"));
  SetTimer(2, 1000, NULL);
}

BOOL CBundlecopyDlg::RunUpdate() {
  // m_steps is filled once here and must stay unchanged until InstallStagedFiles is done, since
  // both passes find their files through it.
  if (!SelectAppGroups(m_editionIndex, m_editionCode, TRUE, m_steps, &m_stepCount)) {
    SetText(TEXT("\r\nUpdate Fail! - Applications"));
    return FALSE;
  }
  // A failure in staging leaves the installed files untouched. One in installing can leave some
  // files new and others old, but nothing has been deleted and the old version line still stands.
  if (!StageAppFiles() || !InstallStagedFiles()) return FALSE;
  ClearStaging();
  if (!DeleteOldFiles()) return FALSE;
  // The version last: until it is written the upgrader sees the old one and
  // offers the update again.
  if (!WriteVersionLine(NAND_DIR_APP_VERSION, m_szNewVersion))
    RETAILMSG(1, (TEXT("*error-write-AppVersion.dat = 0x%x\r\n"), GetLastError()));
  // The edition's programs are all in place: a change to the card's edition
  // is whole now.
  EndEditionChange();
  // The wait comes before the return because OnTimer reports success and closes the dialog a
  // second later.
  WaitFatFlush();
  return TRUE;
}

void CBundlecopyDlg::ClearStaging() {
  WIN32_FIND_DATA fd;
  HANDLE find = FindFirstFile(APP_STAGING_DIR TEXT("*.*"), &fd);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      TCHAR path[MAX_PATH];
      if (!Join(APP_STAGING_DIR, fd.cFileName, path)) continue;
      // DeleteFile refuses read-only files, and CopyFile carries that attribute over from the
      // card.
      SetFileAttributes(path, FILE_ATTRIBUTE_NORMAL);
      DeleteFile(path);
    } while (FindNextFile(find, &fd));
    FindClose(find);
  }
  // Only an empty folder can be removed, so the files go first. The path is spelled out because
  // APP_STAGING_DIR ends in a backslash.
  RemoveDirectory(TEXT("\\NAND Flash\\APP\\~update"));
}

BOOL CBundlecopyDlg::CopyToStaging(LPCTSTR source, LPCTSTR staged) { return CopyFile(source, staged, FALSE); }

BOOL CBundlecopyDlg::StageAppFiles() {
  SetStatus(TEXT("Write..."));
  // CreateDirectory fails on a folder that already exists, so a leftover has to be gone before the
  // next step.
  ClearStaging();
  if (!CreateDirectory(TEXT("\\NAND Flash\\APP\\~update"), NULL)) {
    CString text;
    text.Format(TEXT("\r\nUpdate Fail! - Applications(COPY:%s:%d)"), APP_STAGING_DIR, GetLastError());
    SetText(text);
    return FALSE;
  }
  const BOOL passOver = (m_editionCode & BUYERCODE_BIT_VOXA) != 0;
  for (int s = 0; s < m_stepCount; s++) {
    if (m_steps[s].pszCopyLog) RETAILMSG(1, (TEXT("%s"), m_steps[s].pszCopyLog));
    const APP_FILE_GROUP& group = APP_FILE_LIST[m_steps[s].nGroup];
    m_progress.SetRange32(0, static_cast<int>(group.dwCount));
    int budget = kRetryBudget;
    for (DWORD f = 0; f < group.dwCount; f++) {
      TCHAR source[MAX_PATH], staged[MAX_PATH], dest[MAX_PATH];
      Join(APP_CARD_DIR, group.ppszFiles[f], source);
      Join(APP_STAGING_DIR, group.ppszFiles[f], staged);
      Join(APP_DIR, group.ppszFiles[f], dest);
      // Editions with the phone system may leave files out; one on the card
      // that cannot be copied still fails the update.
      if (passOver && !Exists(source)) {
        // The file is not staged, so InstallStagedFiles skips it and never lists it in
        // m_installed. DeleteOldFiles then removes an older installed copy, and the unit ends up
        // with what the card has.
        RETAILMSG(1, (TEXT("@ COPY : %s - Not on the card, passed over \r\n"), source));
        m_progress.SetPos(static_cast<int>(f + 1));
        continue;
      }
      // A copy counts once it reads back as the card's: a card that gives
      // other bytes than it holds is read again.
      for (;;) {
        BOOL copied = CopyToStaging(source, staged);
        // Taken at once, since the file calls in SameContents can overwrite the last error.
        DWORD error = GetLastError();
        if (copied && !SameContents(source, staged)) {
          copied = FALSE;
          // The copy itself reported success and left no error of its own, so a mismatch is shown
          // as 23, a data error.
          error = ERROR_CRC;
        }
        if (copied) break;
        if (budget-- == 0) {
          CString text;
          text.Format(TEXT("\r\nUpdate Fail! - Applications(COPY:%s:%d)"), source, error);
          SetText(text);
          return FALSE;
        }
        RETAILMSG(1, (TEXT("@ COPY : %s - ### Fail ### -> Retry!! \r\n"), source));
      }
      // A program or library the loader would refuse is never installed: the
      // unit could not start it, and with its shell gone nothing in the unit
      // could run the update again. The old set stays whole.
      if (IsImageName(group.ppszFiles[f])) {
        // The staged copy is checked because that is what gets installed. A refusal is not
        // retried: the copy already matches the card, so reading it again would give the same
        // bytes.
        const DWORD problem = hu::CheckImageFile(staged);
        if (problem != ERROR_SUCCESS) {
          RETAILMSG(1, (TEXT("@ CHECK : %s - ### Not a program : %d ### \r\n"), source, problem));
          CString text;
          text.Format(TEXT("\r\nUpdate Fail! - Applications(CHECK:%s:%d)"), source, problem);
          SetText(text);
          return FALSE;
        }
      }
      // The log names the final path, but nothing is written there until InstallStagedFiles runs.
      RETAILMSG(1, (TEXT("@ COPY : %s - Success \r\n"), dest));
      m_progress.SetPos(static_cast<int>(f + 1));
    }
  }
  return TRUE;
}

BOOL CBundlecopyDlg::InstallStagedFiles() {
  m_installed.clear();
  for (int s = 0; s < m_stepCount; s++) {
    const APP_FILE_GROUP& group = APP_FILE_LIST[m_steps[s].nGroup];
    for (DWORD f = 0; f < group.dwCount; f++) {
      TCHAR staged[MAX_PATH], dest[MAX_PATH];
      Join(APP_STAGING_DIR, group.ppszFiles[f], staged);
      Join(APP_DIR, group.ppszFiles[f], dest);
      std::vector<BYTE> data;
      if (!hu::LoadFileCutSafe(staged, &data)) continue;  // passed over
      SetFileAttributes(dest, FILE_ATTRIBUTE_NORMAL);
      if (!hu::SaveFileCutSafe(dest, data.data(), static_cast<DWORD>(data.size()))) {
        CString text;
        text.Format(TEXT("\r\nUpdate Fail! - Applications(COPY:%s:%d)"), dest, GetLastError());
        SetText(text);
        return FALSE;
      }
      // Listed only after the save succeeded, because this list is what protects a file from
      // DeleteOldFiles.
      m_installed.push_back(CString(group.ppszFiles[f]));
    }
  }
  return TRUE;
}

BOOL CBundlecopyDlg::InNewSet(LPCTSTR name) const {
  // Case is ignored as the file system does: a file found as "setup.exe" is the installed
  // "Setup.exe" and must not be deleted.
  for (const CString& installed : m_installed)
    if (_tcsicmp(name, installed) == 0) return TRUE;
  return FALSE;
}

BOOL CBundlecopyDlg::DeleteOldFiles() {
  SetStatus(TEXT("Erase..."));
  // The number of old files is not known beforehand, so the base group's size merely gives the bar
  // a scale.
  m_progress.SetRange32(0, static_cast<int>(APP_FILE_LIST[APP_FILES_BASE].dwCount));
  WIN32_FIND_DATA fd;
  HANDLE find = FindFirstFile(APP_DIR TEXT("*.*"), &fd);
  if (find == INVALID_HANDLE_VALUE) return TRUE;
  int budget = kRetryBudget;
  int done = 0;
  BOOL ok = TRUE;
  do {
    // Folders such as Appls, which holds settings, and hidden files are never deleted. In a
    // do-while loop continue still evaluates the condition, so the search moves on to the next
    // entry.
    if (fd.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN)) continue;
    if (InNewSet(fd.cFileName)) continue;
    TCHAR path[MAX_PATH];
    if (!Join(APP_DIR, fd.cFileName, path)) continue;
    for (;;) {
      // A file that is already gone counts as deleted and uses up no retry.
      if (DeleteFile(path) || GetLastError() == ERROR_FILE_NOT_FOUND) {
        RETAILMSG(1, (TEXT("@ DELETE : %s - Success \r\n"), path));
        break;
      }
      const DWORD error = GetLastError();
      if (budget-- == 0) {
        CString text;
        text.Format(TEXT("\r\nUpdate Fail! - Applications(DELETE:%s:%d)"), path, error);
        SetText(text);
        ok = FALSE;
        break;
      }
      RETAILMSG(1, (TEXT("@ DELETE : %s - ### Fail : %d ### -> Retry!!  \r\n"), path, error));
    }
    m_progress.SetPos(++done);
  } while (ok && FindNextFile(find, &fd));
  FindClose(find);
  return ok;
}

BOOL CBundlecopyDlg::NandBusy() { return GetGpioInput(APP_BUSY_LINE) != 0; }

void CBundlecopyDlg::WaitFatFlush() {
  Sleep(1000);
  m_progress.SetRange32(0, 40);
  CString status;
  status.Format(TEXT("Checking FAT... %d sec"), 60);
  SetStatus(status);
  const DWORD start = GetTickCount();
  for (int pos = 0;; pos = (pos + 1) % 40) {
    m_progress.SetPos(pos);
    // Unsigned subtraction gives the right elapsed time even if the tick counter wraps. The limit
    // is tested only between rounds, so the wait can run somewhat past 60 s.
    if (GetTickCount() - start > kFlushLimitMs) {
      RETAILMSG(1, (TEXT("########## Break!! - Time out \r\n")));
      return;
    }
    Sleep(500);
    const DWORD elapsed = GetTickCount() - start;
    // The sleep can carry elapsed past the limit, where the unsigned difference would wrap to a
    // huge number; 0 is shown instead. At 500 ms the text reads 59 sec.
    status.Format(TEXT("Checking FAT... %d sec"), elapsed >= kFlushLimitMs ? 0 : (kFlushLimitMs - elapsed) / 1000);
    SetStatus(status);
    // The quiet readings must be consecutive: one busy reading leaves this loop, and the count
    // starts again from 0 after the next half second. A line that stays quiet ends the whole wait
    // after about 2.5 s: 1000 + 500 + 999 ms of sleep.
    for (int lows = 0; !NandBusy();) {
      if (++lows >= kQuietReadings) {
        RETAILMSG(1, (TEXT("#### Writing finish!! \r\n")));
        return;
      }
      if (lows > 500) {
        // Counts down over the second half of the readings, from 498 at lows 501 to 0 at lows 999.
        status.Format(TEXT("Checking FAT... %d msec"), 999 - lows);
        SetStatus(status);
      }
      Sleep(1);
    }
  }
}
