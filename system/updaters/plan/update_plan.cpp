/*
 * Works out what a card updates by comparing first lines of version files and edition names on the
 * card and in NAND. CheckVersions drives it: it runs CompareVersion over the component table, adds
 * the result of IsEditionChanged, and returns a bit mask along with the text to show. State that
 * outlives a call sits in the edition change note, written by BeginEditionChange and removed by
 * EndEditionChange, and in the Logoflash registry value.
 */
#include "update_plan.h"

#include <string.h>

#include <vector>

#include "buyercode.h"
#include "hu/cut_safe_save.h"
#include "version_line.h"

// The row order matters: CheckVersions needs BootLoader ahead of OS, because the OS row can add
// the boot loader's bit.
const UPDATE_COMPONENT UPDATE_COMPONENTS[UPDATE_COMPONENT_COUNT] = {
    {UPDATE_BOOT, TEXT("BootLoader"), TEXT("\\SDMMC Card\\update\\APBootVer.bin"), TEXT("\\NAND Flash\\BootVersion.dat"), 20},
    {UPDATE_OS, TEXT("OS"), TEXT("\\SDMMC Card\\update\\APOsVer.bin"), TEXT("\\NAND Flash\\OSVersion.dat"), 300},
    {UPDATE_APP, TEXT("Application"), TEXT("\\SDMMC Card\\update\\AppVer.bin"), TEXT("\\NAND Flash\\AppVersion.dat"), 40},
    {UPDATE_BT, TEXT("Bluetooth"), TEXT("\\SDMMC Card\\update\\BTVer.bin"), TEXT("\\NAND Flash\\BTVer.dat"), 180},
    {UPDATE_DVBT, TEXT("DVB-T"), TEXT("\\SDMMC Card\\update\\DVBTVer.bin"), TEXT("\\NAND Flash\\DVBTVersion.dat"), 140},
    {UPDATE_MICOM, TEXT("Micom"), TEXT("\\SDMMC Card\\update\\MicomVer.bin"), TEXT("\\NAND Flash\\MicomVersion.dat"), 50},
};

DWORD GetEditionFromCard(BOOL wantIndex) {
  WCHAR line[BUYERCODE_LINE_CHARS];
  if (!ReadBuyerCodeLine(CARD_EDITION_FILE, line)) {
    RETAILMSG(1, (TEXT("#### CBundlecopyDlg::BuyerCode(0x%04x), BuyerCodeIndex(%d) \r\n"), 0, 0));
    return 0;
  }
  // BUYERCODE_COUNT stands for no matching row, which becomes EDITION_UNKNOWN for the index and
  // the code alike.
  const DWORD row = FindBuyerCodeRow(line);
  if (row == BUYERCODE_COUNT)
    RETAILMSG(1, (TEXT("#### CBundlecopyDlg::Error in BuyerCode:Current BuyerCode:%s \r\n"), line));
  RETAILMSG(1, (TEXT("#### CBundlecopyDlg::BuyerCode(0x%04x), BuyerCodeIndex(%d) \r\n"), BUYERCODE_CODES[row], row));
  if (row == BUYERCODE_COUNT) return EDITION_UNKNOWN;
  return wantIndex ? row : BUYERCODE_CODES[row];
}

BYTE EditionTvKind(DWORD editionIndex) { return BuyerCodeFeatures(editionIndex).TV_KIND; }

namespace {

// A line counts as read when the file gave at least one byte.
BOOL ReadPlanLine(LPCWSTR path, char line[PLAN_LINE_MAX + 1], BOOL nand) {
  DWORD bytes = 0;
  return ReadFirstLine(path, line, PLAN_LINE_MAX, nand, &bytes) && bytes > 0;
}

// Used by both CheckVersions and UpdateTimeText, so the plan and its time estimate leave DVB-T out
// under the same conditions.
BOOL DvbtPlanned(const PLAN_EDITION& edition) {
  return EditionTvKind(edition.dwEditionIndex) == TV_KIND_DVBT && edition.bDvbtModule;
}

}  // namespace

BYTE CompareVersion(BOOL recheck, const UPDATE_COMPONENT& component, CString* text, BOOL* cardRead) {
  char nand[PLAN_LINE_MAX + 1], card[PLAN_LINE_MAX + 1];
  const BOOL haveNand = ReadPlanLine(component.pszNandFile, nand, TRUE);
  const BOOL haveCard = ReadPlanLine(component.pszCardFile, card, FALSE);
  if (cardRead) *cardRead = haveCard;
  // The card is tested first, so when both files are missing only the update version is reported
  // and no bit is returned.
  if (!haveCard) {
    text->AppendFormat(TEXT("# %s :: Read Fail! - Update version \r\n\r\n"), component.pszLabel);
    return 0;
  }
  if (!haveNand) {
    // Bluetooth and DVB-T version files come from their modules, not from
    // an update: without one there is nothing to compare.
    if (component.bBit == UPDATE_DVBT) return 0;
    text->AppendFormat(TEXT("# %s :: Read Fail! - Current version \r\n\r\n"), component.pszLabel);
    // An unreadable current version counts as outdated, so the component is updated; Bluetooth
    // only gets the message.
    return component.bBit == UPDATE_BT ? 0 : component.bBit;
  }
  if (strcmp(nand, card) == 0) {
    if (recheck) text->AppendFormat(TEXT("# %s :: This is the latest version. \r\n\r\n"), component.pszLabel);
    return 0;
  }
  text->AppendFormat(recheck ? TEXT("# %s :: FAIL! \r\n\r\n") : TEXT("# %s :: Update is required. \r\n\r\n"),
                     component.pszLabel);
  // For example, OS-v1.00 against OS-v2.00 differs at index 4 and gives 0x02 | 0x01 = 0x03, while
  // OS-v1.00 against OS-v1.01 gives 0x02 alone. A line too short to have a fifth character also
  // brings in the boot loader.
  BYTE bits = component.bBit;
  // A new OS at its fifth character needs its own boot loader.
  if (component.bBit == UPDATE_OS && (strlen(nand) <= 4 || strlen(card) <= 4 || nand[4] != card[4]))
    bits |= UPDATE_BOOT;
  return bits;
}

namespace {

// The edition of an unfinished change, as BeginEditionChange kept it; FALSE
// when no change is under way.
BOOL ReadEditionChange(WCHAR line[BUYERCODE_LINE_CHARS]) {
  line[0] = 0;
  std::vector<BYTE> data;
  if (!hu::LoadFileCutSafe(NAND_EDITION_CHANGE_FILE, &data)) return FALSE;
  size_t n = 0;
  // Two bytes make one character, low byte first. An odd last byte is dropped, and a long note is
  // cut so that the closing zero still fits.
  for (size_t i = 0; i + 1 < data.size() && n + 1 < BUYERCODE_LINE_CHARS; i += 2)
    line[n++] = static_cast<WCHAR>(data[i] | data[i + 1] << 8);
  line[n] = 0;
  return TRUE;
}

}  // namespace

// Compares the two edition lines first and looks at the change note only when they are equal.
BOOL IsEditionChanged(BOOL* cardRead) {
  WCHAR nand[BUYERCODE_LINE_CHARS], card[BUYERCODE_LINE_CHARS], change[BUYERCODE_LINE_CHARS];
  ReadBuyerCodeLine(NAND_EDITION_FILE, nand);
  const BOOL haveCard = ReadBuyerCodeLine(CARD_EDITION_FILE, card);
  if (cardRead) *cardRead = haveCard;
  RETAILMSG(1, (TEXT(" #### BuyerIndex : NAND(%s), SDMMC(%s) \r\n"), nand, card));
  if (wcscmp(nand, card) != 0) return TRUE;
  // The unit's edition file may be the card's already while the rest of
  // the change (its settings gone, its programs) was cut short.
  if (haveCard && ReadEditionChange(change) && wcscmp(change, card) == 0) {
    RETAILMSG(1, (TEXT(" #### BuyerIndex : change to %s not finished \r\n"), change));
    return TRUE;
  }
  return FALSE;
}

BOOL BeginEditionChange() {
  WCHAR card[BUYERCODE_LINE_CHARS];
  if (!ReadBuyerCodeLine(CARD_EDITION_FILE, card)) return FALSE;
  std::vector<BYTE> data;
  for (const WCHAR* p = card; *p; p++) {
    data.push_back(static_cast<BYTE>(*p & 0xFF));
    data.push_back(static_cast<BYTE>(*p >> 8));
  }
  return hu::SaveFileCutSafe(NAND_EDITION_CHANGE_FILE, data.data(), static_cast<DWORD>(data.size()));
}

void EndEditionChange() {
  WCHAR change[BUYERCODE_LINE_CHARS], card[BUYERCODE_LINE_CHARS];
  // The note goes only while the card is readable and names the same edition, so with the card
  // pulled the change stays unfinished and is planned again later.
  if (!ReadEditionChange(change) || !ReadBuyerCodeLine(CARD_EDITION_FILE, card) || wcscmp(change, card) != 0) return;
  DeleteFile(NAND_EDITION_CHANGE_FILE);
  hu::FlushFolderOf(NAND_EDITION_CHANGE_FILE);
  RETAILMSG(1, (TEXT(" #### BuyerIndex : change to %s finished \r\n"), change));
}

// Bits without a table row, such as UPDATE_EDITION, add no time. For 0x17 the sum is 20 + 300 + 40
// + 50 = 410 seconds, shown as 6Min 50Sec.
CString UpdateTimeText(BYTE needed, const PLAN_EDITION& edition) {
  DWORD seconds = 0;
  for (const UPDATE_COMPONENT& c : UPDATE_COMPONENTS) {
    if (!(needed & c.bBit)) continue;
    if (c.bBit == UPDATE_DVBT && !DvbtPlanned(edition)) continue;
    seconds += c.dwSeconds;
  }
  CString line;
  line.Format(TEXT("==== Total update time : %dMin %dSec ===="), seconds / 60, seconds % 60);
  return line;
}

BYTE CheckVersions(BOOL recheck, const PLAN_EDITION& edition, CString* text, BYTE planned) {
  *text = TEXT("\r\n");
  // Without its card every line below reads "Read Fail!": say why first.
  if (GetFileAttributes(CARD_UPDATE_FOLDER) == INVALID_FILE_ATTRIBUTES)
    *text += TEXT("# Update Card :: Not found! - Please insert the update card. \r\n\r\n");
  // Only a recheck has an update behind it, so a first check ignores whatever the caller passed.
  if (!recheck) planned = 0;
  BYTE needed = 0;
  for (const UPDATE_COMPONENT& c : UPDATE_COMPONENTS) {
    if (c.bBit == UPDATE_BT && (edition.dwEditionCode & BUYERCODE_BIT_VOXA)) continue;
    if (c.bBit == UPDATE_DVBT && !DvbtPlanned(edition)) continue;
    BOOL cardRead = TRUE;
    BYTE bits = CompareVersion(recheck, c, text, &cardRead);
    if (!cardRead) bits |= planned & c.bBit;
    // Replaces this component's own bit and keeps the others. With equal boot loaders and OS-v1.00
    // against OS-v2.00, the boot row leaves 0 and the OS row makes it 0x03; a boot row coming
    // later would clear 0x01 again.
    needed = static_cast<BYTE>((needed & ~c.bBit) | bits);
  }
  BOOL cardEdition = TRUE;
  const BOOL editionChanged = IsEditionChanged(&cardEdition);
  if (recheck && !cardEdition) {
    // The card is missing, not another edition: the edition step of the
    // plan, if it had one, is still to be done (it compares again when it
    // runs); none is added.
    needed |= planned & UPDATE_EDITION;
    WriteRegKey(SYSTEM_KEY, LOGOFLASH_VALUE, (needed & UPDATE_EDITION) ? 1 : 0);
  } else if (editionChanged) {
    if (!(needed & UPDATE_BOOT)) {
      needed |= UPDATE_BOOT;
      *text += TEXT("# BootLoader :: Update is required.\r\n\r\n");
    }
    // An application update already brings the edition file, so UPDATE_EDITION is set only when
    // the application was not needed otherwise. With all versions equal the mask becomes 0x45;
    // with the application already due it becomes 0x05.
    if (!(needed & UPDATE_APP)) {
      needed |= UPDATE_APP | UPDATE_EDITION;
      *text += TEXT("# Buyer Code Info & Application :: Update is required.\r\n\r\n");
    }
    WriteRegKey(SYSTEM_KEY, LOGOFLASH_VALUE, 1);
  } else {
    WriteRegKey(SYSTEM_KEY, LOGOFLASH_VALUE, 0);
  }
  if (needed == 0) *text += TEXT("\r\n\r\n\r\n\r\n Update is not required.");
  else *text += UpdateTimeText(needed, edition);
  return needed;
}

BOOL ReadRegKey(LPCWSTR key, LPCWSTR value) {
  HKEY h;
  // RegCreateKeyEx opens the key or creates it, so even a read leaves the key behind; a missing
  // value then fails in the query and gives FALSE.
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, key, 0, NULL, 0, 0, NULL, &h, NULL) != ERROR_SUCCESS) {
    RETAILMSG(1, (TEXT("::UPGRADER:ReadRegKey:## FAIL ## \r\n")));
    return FALSE;
  }
  DWORD data = 0, size = sizeof(data), type = 0;
  LONG r = RegQueryValueEx(h, value, NULL, &type, reinterpret_cast<LPBYTE>(&data), &size);
  RegCloseKey(h);
  return r == ERROR_SUCCESS && data != 0;
}

BOOL WriteRegKey(LPCWSTR key, LPCWSTR value, DWORD data) {
  HKEY h;
  // The result of either registry call ends up in r, so one message covers both failures, and the
  // handle is closed only if the key was opened.
  LONG r = RegCreateKeyEx(HKEY_LOCAL_MACHINE, key, 0, NULL, 0, 0, NULL, &h, NULL);
  if (r == ERROR_SUCCESS) {
    r = RegSetValueEx(h, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data));
    RegCloseKey(h);
  }
  if (r != ERROR_SUCCESS) RETAILMSG(1, (TEXT("::UPGRADER:WriteRegKey:## FAIL ##:%s-%s-0x%x \r\n"), key, value, data));
  return r == ERROR_SUCCESS;
}
