/*
 * Converts a phone's contact and call lists, the table of paired phones and the module's version
 * text between files and lines of UTF-16 text. A loaded list goes from raw bytes through line
 * splitting to a record count, and a saved one goes back through one byte writer, so both
 * directions must agree on line ends and byte order. Records are flat runs of tag and value lines
 * found by position, which ties the search and fill functions to one fixed line order. No state is
 * kept between calls: the caller owns the lines and passes them in.
 */
#include "PhoneFiles.h"

#include <string.h>

#include "ModuleText.h"
#include "hu/cut_safe_save.h"

namespace {

// Tags stand at even indexes, each with its placeholder value right after it. FillHeadRecord uses
// these indexes and FindCaller counts back by the same order, so reordering the lines breaks both.
// The separator is not part of the 12 lines.
const char16_t* const kEmptyRecord[BT_RECORD_LINES] = {
    u"[PBN]",    u"PBN-NONE",    u"[NAME]",   u"NAME-NONE",   u"[MOBILE]",  u"MOBILE-NONE",
    u"[HOME]",   u"HOME-NONE",   u"[OFFICE]", u"OFFICE-NONE", u"[UNKNOWN]", u"UNKNOWN-NONE",
};
const char16_t kSeparator[] = u" ";
const size_t kMaxLine = 260;

std::u16string Wide(LPCWSTR s) { return std::u16string(s); }

// Widens char by char without a code page, which is right for ASCII only; its caller passes hex
// digits and colons.
std::u16string Narrow(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Splits text at line feeds. Every line the unit writes ends with one: a
// last line without it was cut short and is dropped (unless `open_end`).
template <class Char>
LINE_LIST SplitLines(const std::basic_string<Char>& text, bool open_end = false) {
  LINE_LIST lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t lf = text.find(Char('\n'), at);
    if (lf == std::basic_string<Char>::npos && !open_end) {
      RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:A cut last line is dropped \r\n")));
      break;
    }
    size_t end = lf == std::basic_string<Char>::npos ? text.size() : lf;
    // Empty lines are kept, as positions matter to the callers. "a\r\nb" gives "a" alone, or "a"
    // and "b" with `open_end`.
    std::u16string line(text.begin() + at, text.begin() + end);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    if (line.size() > kMaxLine) line.resize(kMaxLine);
    lines.push_back(line);
    // For an open last line, end is the text's size, so this steps past it and ends the loop.
    at = end + 1;
  }
  return lines;
}

// Low byte first and no byte order mark, as ParseListBytes and ParsePairInfo read it. The last
// line gets its line feed too, or SplitLines would drop it at the next load.
std::vector<BYTE> Utf16Bytes(const LINE_LIST& lines) {
  std::vector<BYTE> out;
  for (const std::u16string& l : lines) {
    for (char16_t c : l) {
      out.push_back(static_cast<BYTE>(c & 0xFF));
      out.push_back(static_cast<BYTE>(c >> 8));
    }
    out.push_back('\n');
    out.push_back(0);
  }
  return out;
}

int HexDigit(BYTE c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Contains(const BYTE* b, int n, const char* what) {
  int m = static_cast<int>(strlen(what));
  for (int i = 0; i + m <= n; i++)
    if (memcmp(b + i, what, m) == 0) return true;
  return false;
}

// A text that needs more than kMaxLine units fails to convert and comes back empty, not cut. Both
// callers stay below that by limiting their bytes first.
std::u16string ToText(const std::string& bytes, UINT codepage) {
  if (bytes.empty()) return u"";
  WCHAR out[kMaxLine + 1] = {};
  int n = MultiByteToWideChar(codepage, 0, bytes.data(), static_cast<int>(bytes.size()), out, kMaxLine);
  return n > 0 ? std::u16string(out, out + n) : u"";
}

}  // namespace

// Without an address the path is the fixed list's; with one, the six bytes become a file name
// prefix. Address 00 11 22 AA BB CC and which = 1 give "001122AABBCC_RcvList.lst" in the folder.
// An index outside 0 to 3 falls back to list 0.
std::u16string ListPath(int which, const BYTE* address) {
  static const char16_t* const kOwn[] = {u"PBList.lst", u"RcvList.lst", u"DiaList.lst", u"MisList.lst"};
  static const char16_t* const kFixed[] = {
      u"\\NAND Flash\\App\\appls\\PhoneBookList.lst", u"\\NAND Flash\\App\\appls\\PhoneBookListRcv.lst",
      u"\\NAND Flash\\App\\appls\\PhoneBookListDial.lst", u"\\NAND Flash\\App\\appls\\PhoneBookListMiss.lst"};
  if (which < 0 || which > 3) which = 0;
  if (!address) return kFixed[which];
  WCHAR prefix[MAX_PATH];
  _snwprintf(prefix, ARRAYSIZE(prefix), TEXT("%s%02X%02X%02X%02X%02X%02X_"), BT_USERPB_FOLDER, address[0], address[1], address[2],
           address[3], address[4], address[5]);
  return Wide(prefix) + kOwn[which];
}

int CountRecords(const LINE_LIST& lines) {
  // A record's tag opens the list or follows a separator; the same text
  // inside a record is a contact's name or number.
  int n = 0;
  for (size_t i = 0; i < lines.size(); i++) n += lines[i] == u"[PBN]" && (i == 0 || lines[i - 1] == kSeparator);
  return n;
}

int ParseListBytes(std::vector<BYTE> bytes, UINT codepage, LINE_LIST* lines, BOOL* converted) {
  lines->clear();
  if (converted) *converted = FALSE;
  // Copied before an odd last byte is dropped: in the code page reading below that byte is a real
  // character.
  std::string narrow(bytes.begin(), bytes.end());
  if (bytes.size() % 2) {
    RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:List: odd last byte dropped \r\n")));
    bytes.pop_back();
  }
  std::u16string text(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); i++) text[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  *lines = SplitLines(text);
  int records = CountRecords(*lines);
  if (records == 0 && !bytes.empty()) {
    // A list written by an older unit: text in the system's code page.
    LINE_LIST cp;
    for (const std::u16string& l : SplitLines(narrow, true)) {
      if (l.empty()) continue;
      // Each unit here is just a widened byte, so narrowing it gives the original byte back for
      // the real conversion.
      std::string raw(l.begin(), l.end());
      cp.push_back(ToText(raw, codepage));
    }
    *lines = cp;
    records = CountRecords(*lines);
    if (records == 0) lines->clear();
    // Set even if the second reading finds no record either; the lines are then empty and the
    // count is 0.
    if (converted) *converted = TRUE;
  }
  // Whole records only: a separator and 12 lines each.
  size_t whole = lines->size() - lines->size() % (BT_RECORD_LINES + 1);
  if (!lines->empty() && (*lines)[0] == kSeparator && whole != lines->size()) {
    RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:List: %d lines of a cut record dropped \r\n"),
                  static_cast<int>(lines->size() - whole)));
    lines->resize(whole);
    records = CountRecords(*lines);
  }
  return records;
}

// Returns -1 when the file cannot be loaded, which keeps that apart from 0, a file without
// records.
int LoadListFile(LPCWSTR path, UINT codepage, LINE_LIST* lines, BOOL* converted) {
  lines->clear();
  if (converted) *converted = FALSE;
  std::vector<BYTE> bytes;
  if (!hu::LoadFileCutSafe(path, &bytes)) return -1;
  return ParseListBytes(std::move(bytes), codepage, lines, converted);
}

BOOL SaveListFile(LPCWSTR path, const LINE_LIST& lines) {
  RETAILMSG(1, (TEXT("### ::BACKSTAGE:GHOSTBLUETOOTH:Save PhoneBook:%s \r\n"), path));
  std::vector<BYTE> bytes = Utf16Bytes(lines);
  return hu::SaveFileCutSafe(path, bytes.data(), static_cast<DWORD>(bytes.size()));
}

// A line feed inside a name would become two lines at the next load and shift every tag and value
// after it, so control characters turn into spaces. The length limit is the one SplitLines
// applies, so a saved line loads back uncut.
std::u16string ListLineText(const std::u16string& text) {
  std::u16string line = text.substr(0, kMaxLine);
  for (char16_t& c : line)
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) c = u' ';
  return line;
}

void AddEmptyRecord(LINE_LIST* lines) {
  lines->insert(lines->begin(), kEmptyRecord, kEmptyRecord + BT_RECORD_LINES);
}

BOOL FillHeadRecord(LINE_LIST* lines, const char16_t* none, const std::u16string& value) {
  // Each placeholder has its own line: a name or number that reads like
  // another's placeholder is not taken for it.
  for (size_t i = 0; i < BT_RECORD_LINES && i < lines->size(); i++) {
    if (std::u16string(kEmptyRecord[i]) != none) continue;
    if ((*lines)[i] != none) return FALSE;
    (*lines)[i] = ListLineText(value);
    return TRUE;
  }
  return FALSE;
}

// Undoes AddEmptyRecord: 12 lines go, and a separator that follows them stays to open the next
// record. A shorter list is left as it is.
void DropHeadRecord(LINE_LIST* lines) {
  if (lines->size() >= BT_RECORD_LINES) lines->erase(lines->begin(), lines->begin() + BT_RECORD_LINES);
}

// Numbers must be equal as text, and the first match in list order wins. Kind 0 with an empty name
// means not found.
CALLER_MATCH FindCaller(const LINE_LIST& lines, const std::u16string& number) {
  // Only the number lines of a record can match: each follows its kind.
  struct Kind {
    const char16_t* tag;
    BYTE kind;
  };
  static const Kind kKinds[] = {{u"[MOBILE]", 1}, {u"[HOME]", 2}, {u"[OFFICE]", 3}, {u"[UNKNOWN]", 4}};
  for (size_t i = 1; i < lines.size(); i++) {
    if (lines[i] != number) continue;
    for (const Kind& k : kKinds) {
      if (lines[i - 1] != k.tag) continue;
      size_t back = 2 * k.kind + 1;  // to the record's "[NAME]"
      if (i < back || lines[i - back] != u"[NAME]" || i - back + 1 >= lines.size()) break;
      return {k.kind, lines[i - back + 1].substr(0, 19)};
    }
  }
  return {0, u""};
}

// A name with vCard marks is reduced to its value after the colon, and is UTF-8 only if it says
// so. Any other name is taken as UTF-8 until a "=XX" escape shows up, which switches the whole
// name to the given code page.
std::u16string DecodeBtName(const BYTE* b, int n, UINT codepage) {
  if (n > 260) n = 260;
  bool vcard = Contains(b, n, "CHARSET=") || Contains(b, n, "ENCODING=") || Contains(b, n, "FN;") || Contains(b, n, "N;");
  bool utf8 = true;
  int start = 0, end = n;
  if (vcard) {
    utf8 = Contains(b, n, "UTF-8");
    if (utf8) RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:BT_PB_NAME_IND:UTF-8 CharSet! \r\n")));
    while (start < n && b[start] != ':') start++;
    if (start < n) start++;
    // Semicolons separate the parts of a vCard name, and empty parts leave them bare at the ends:
    // "N;CHARSET=UTF-8:;Ann;;;" gives "Ann". Those between two filled parts stay.
    for (int k = 0; k < 5 && start < n && b[start] == ';'; k++) start++;
    for (int k = 0; k < 4 && end > start && b[end - 1] == ';'; k++) end--;
  }
  std::string out;
  for (int i = start; i < end && out.size() < 255; i++) {
    // Both digits must lie before `end` and be hex; otherwise the "=" is copied as an ordinary
    // character.
    if (b[i] == '=' && i + 2 < end && HexDigit(b[i + 1]) >= 0 && HexDigit(b[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexDigit(b[i + 1]) << 4 | HexDigit(b[i + 2])));
      if (!vcard) utf8 = false;
      i += 2;
    } else {
      out.push_back(static_cast<char>(b[i]));
    }
  }
  // The 255 bytes may end inside a character.
  if (utf8) out.resize(Utf8WholeLength(reinterpret_cast<const BYTE*>(out.data()), static_cast<DWORD>(out.size())));
  return ToText(out, utf8 ? CP_UTF8 : codepage);
}

void DefaultPairInfo(LINE_LIST* lines) {
  lines->assign({u"<Pair Info>", u""});
  for (int i = 0; i < 6; i++) {
    lines->push_back(u"xxxx:xx:xxxxxx");
    lines->push_back(u"NO_DEV_NAME");
  }
}

// The lines are usable whatever the result: FALSE means the defaults were filled in. An odd byte
// count cannot be UTF-16 and leads there as well, and surplus lines are cut off.
BOOL ParsePairInfo(const std::vector<BYTE>& bytes, LINE_LIST* lines) {
  lines->clear();
  if (bytes.size() % 2 == 0) {
    std::u16string text(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); i++) text[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    *lines = SplitLines(text);
  }
  if (lines->size() < BT_PAIR_LINES || (*lines)[0] != u"<Pair Info>") {
    if (!bytes.empty()) RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:PairInfo file is foreign, defaults used \r\n")));
    DefaultPairInfo(lines);
    return FALSE;
  }
  lines->resize(BT_PAIR_LINES);
  return TRUE;
}

BOOL LoadPairInfo(LINE_LIST* lines) {
  std::vector<BYTE> bytes;
  // The result is not tested, since bytes that stay empty end in the defaults.
  hu::LoadFileCutSafe(BT_PAIRINFO_FILE, &bytes);
  return ParsePairInfo(bytes, lines);
}

BOOL SavePairInfo(const LINE_LIST& lines) {
  RETAILMSG(1, (TEXT("### ::BACKSTAGE:GHOSTBLUETOOTH:Save PairInfo:")));
  std::vector<BYTE> bytes = Utf16Bytes(lines);
  BOOL ok = hu::SaveFileCutSafe(BT_PAIRINFO_FILE, bytes.data(), static_cast<DWORD>(bytes.size()));
  if (ok) RETAILMSG(1, (TEXT(":OK! \r\n")));
  return ok;
}

// An empty slot gives the same text as DefaultPairInfo, so it compares equal to an unused entry. A
// filled one reads like "0011:22:AABBCC".
std::u16string PairAddressText(const BYTE* a) {
  static const BYTE kZero[6] = {};
  if (memcmp(a, kZero, 6) == 0) return u"xxxx:xx:xxxxxx";
  char b[16];
  snprintf(b, sizeof(b), "%02X%02X:%02X:%02X%02X%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
  return Narrow(b);
}

// The lines must already hold the full table, as LoadPairInfo or DefaultPairInfo leaves it.
// Returns TRUE when an address changed; an unchanged table is not written again.
BOOL UpdatePairAddresses(LINE_LIST* lines, const BYTE slots[6][7]) {
  LINE_LIST fresh = {u"<Pair Info>", u""};
  bool differs = false;
  for (int i = 0; i < 6; i++) {
    std::u16string addr = PairAddressText(slots[i]);
    const std::u16string& old = (*lines)[2 + 2 * i];
    if (addr != old) {
      differs = true;
      RETAILMSG(1, (TEXT("### %s : %s \r\n"), addr.c_str(), old.c_str()));
    }
    std::u16string name = u"NO_DEV_NAME";
    // Names follow the address, not the slot: when two phones swap slots, each finds its name at
    // the other's old place. This is why the old lines stay untouched until all six are done. An
    // address not listed before gets NO_DEV_NAME.
    for (int j = 0; j < 6 && addr != u"xxxx:xx:xxxxxx"; j++)
      if ((*lines)[2 + 2 * j] == addr && (*lines)[3 + 2 * j] != u"NO_DEV_NAME") name = (*lines)[3 + 2 * j];
    fresh.push_back(addr);
    fresh.push_back(name);
  }
  if (!differs) return FALSE;
  *lines = fresh;
  SavePairInfo(*lines);
  return TRUE;
}

// Returns TRUE if the version differs from the first line of the stored file or no file could be
// loaded, and then stores the new one.
BOOL CheckVersionFile(const std::u16string& version) {
  char narrow[64] = {};
  int n = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(version.c_str()), static_cast<int>(version.size()),
                              narrow, sizeof(narrow) - 1, NULL, NULL);
  std::string text(narrow, n > 0 ? n : 0);
  std::vector<BYTE> old;
  if (hu::LoadFileCutSafe(BT_VERSION_FILE, &old)) {
    std::string first(old.begin(), old.end());
    // The file is saved without a line feed; find then gives npos and the whole text is compared.
    first = first.substr(0, first.find('\n'));
    if (first == text) return FALSE;
  }
  RETAILMSG(1, (TEXT("### ::BACKSTAGE:GHOSTBLUETOOTH:Save Version Info: \r\n")));
  if (hu::SaveFileCutSafe(BT_VERSION_FILE, text.data(), static_cast<DWORD>(text.size())))
    RETAILMSG(1, (TEXT(":OK! \r\n")));
  RETAILMSG(1, (TEXT("::BACKSTAGE:GHOSTBLUETOOTH:Change Version Info:(%s) \r\n"), version.c_str()));
  return TRUE;
}
