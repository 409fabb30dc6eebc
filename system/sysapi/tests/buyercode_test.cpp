// The edition: every row from its name in the edition file to its code,
// region and features, and the files that give no edition.
#include <gtest/gtest.h>

#include <set>

#include "edition_file.h"
#include "sysapi.h"

namespace {

using sysapitest::Utf16Le;
using sysapitest::WriteEditionBytes;

// The editions as the unit's documentation lists them: code, TV kind,
// partner program.
struct Row {
  // Region number in the high byte and variant in the low one: 0x142 is region 1, variant 0x42,
  // which has the x4 dimmer bit 0x40 set.
  DWORD code;
  BYTE tv, partner;
};
// Rows stand in edition-index order, not code order: 0x142 at index 6 comes before 0x110 at index
// 7. The tests below also use bare indexes, such as 9 for 0x112 and 27 for 0x1000, so a row
// inserted in the middle shifts them.
const Row kRows[33] = {
    {0x000, 1, 0},  {0x001, 1, 2},  {0x022, 0, 0},  {0x023, 1, 0},  {0x100, 2, 0},  {0x101, 2, 0},
    {0x142, 2, 0},  {0x110, 2, 0},  {0x111, 2, 0},  {0x112, 2, 0},  {0x120, 2, 0},  {0x140, 2, 0},
    {0x141, 2, 0},  {0x200, 0, 0},  {0x201, 3, 0},  {0x300, 3, 1},  {0x301, 3, 0},  {0x400, 3, 0},
    {0x500, 0, 0},  {0x600, 4, 0},  {0x700, 0, 0},  {0x701, 3, 0},  {0x722, 0, 0},  {0x800, 0, 0},
    {0x801, 0, 0},  {0x900, 0, 0},  {0x901, 0, 0},  {0x1000, 4, 0}, {0x1100, 3, 0}, {0x1200, 0, 0},
    {0x1300, 3, 0}, {0x1400, 0, 0}, {0x1500, 0, 0},
};

// Region rows: code page, radio region and flags, TV region, rear format.
struct RegionRow {
  DWORD codepage, radio, radio_flags, tv, cvbs;
};
// Indexed by region number in decimal, so code 0x1000 uses row 16. No edition code has a region
// from 10 to 15; those rows keep the index equal to the region number.
const RegionRow kRegions[22] = {
    {1252, 3, 0x20, 8, 0}, {949, 4, 0, 8, 0},     {874, 0, 0, 0, 5},     {1251, 0, 0x10, 5, 5},
    {1252, 0, 0, 0, 5},    {936, 0, 0, 0, 5},     {1254, 0, 0x10, 0, 5}, {1256, 7, 0, 0, 5},
    {1255, 0, 0x10, 0, 5}, {1252, 0, 0x10, 1, 5}, {1252, 0, 0, 0, 5},    {1252, 0, 0, 0, 5},
    {1252, 0, 0, 0, 5},    {1252, 0, 0, 0, 5},    {1252, 0, 0, 0, 5},    {1252, 0, 0, 0, 5},
    {1252, 0, 0x10, 0, 5}, {1252, 0, 0x10, 0, 5}, {936, 0, 0, 0, 5},     {1250, 0, 0x10, 0, 5},
    {1252, 0, 0x10, 0, 5}, {1252, 3, 0x10, 0, 5},
};

// Cuts each UTF-16 unit down to one char, which keeps ASCII text only. A null pointer would crash
// in wcslen, so table entries that may be null are asserted first.
std::string Narrow(LPCWSTR s) { return std::string(s, s + wcslen(s)); }

class EditionTest : public ::testing::Test {
 protected:
  // Returns the matching lines of the whole log so far, not just the new ones; a caller that wants
  // one step's lines compares the count before and after it.
  std::vector<std::string> ErrorLines() {
    std::vector<std::string> lines;
    for (const std::string& l : unit_.LogLines())
      if (l.find("#### SYSAPI::") == 0) lines.push_back(l);
    return lines;
  }
  hu::test::Unit unit_;
};

TEST_F(EditionTest, EveryEditionFromItsNameToItsFeatures) {
  std::set<std::u16string> names;
  for (DWORD i = 0; i < BUYERCODE_COUNT; i++) {
    std::string name = Narrow(BUYERCODE_NAMES[i]);
    SCOPED_TRACE(name);
    names.insert(BUYERCODE_NAMES[i]);
    // The bare name in UTF-16LE, with no byte-order mark and no line end.
    WriteEditionBytes(unit_, Utf16Le(BUYERCODE_NAMES[i]));
    EXPECT_EQ(i, GetBuyerCode(1));
    EXPECT_EQ(kRows[i].code, GetBuyerCode(0));
    DWORD region = GetLCIDNumber();
    EXPECT_EQ(kRows[i].code >> 8, region);
    // An assertion that stops the test, because the region indexes kRegions and the LCID tables
    // below.
    ASSERT_LT(region, static_cast<DWORD>(LCID_COUNT));

    // BUYERCODE_NN_COUNTRY_CUSTOMER[_VARIANT], NN the region read as hex.
    ASSERT_EQ(0u, name.find("BUYERCODE_"));
    // The prefix takes characters 0-9, so the number is at 10-11 and its underscore at 12.
    // BUYERCODE_10_AUSTRALIA_KVO_DVBT gives 0x10 = 16, the same as 0x1000 >> 8.
    EXPECT_EQ(region, std::stoul(name.substr(10, 2), nullptr, 16));
    EXPECT_EQ('_', name[12]);
    EXPECT_NE(std::string::npos, name.find('_', 13));

    EXPECT_EQ(kRows[i].code, BUYERCODE_CODES[i]);
    EXPECT_EQ(kRows[i].tv, BUYERCODE_FEATURES[i].TV_KIND);
    EXPECT_EQ(kRows[i].partner, BUYERCODE_FEATURES[i].PARTNER_APP);
    EXPECT_EQ(kRegions[region].codepage, LCID_CODEPAGES[region]);
    EXPECT_EQ(kRegions[region].radio, LCID_RADIO[region].RADIO_REGION);
    EXPECT_EQ(kRegions[region].radio_flags, LCID_RADIO[region].RADIO_FLAGS);
    EXPECT_EQ(kRegions[region].tv, LCID_TV_REGION[region]);
    EXPECT_EQ(kRegions[region].cvbs, LCID_CVBS_FORMAT[region]);

    ASSERT_NE(nullptr, BUYERCODE_TIMEZONES[i]);
    EXPECT_NE(std::string::npos, Narrow(BUYERCODE_TIMEZONES[i]).find("Standard Time"));
    ASSERT_NE(nullptr, BUYERCODE_MODELS[i]);
    EXPECT_LE(strlen(BUYERCODE_MODELS[i]), 16u);  // the Bluetooth local name field
    ASSERT_NE(nullptr, BUYERCODE_ACCESSORY[i].pszProduct);
    ASSERT_NE(nullptr, BUYERCODE_ACCESSORY[i].pszMaker);
    ASSERT_NE(nullptr, BUYERCODE_ACCESSORY[i].pszModel);
    const BUYERCODE_NAVAPP& nav = BUYERCODE_NAVAPPS[i];
    std::string folder = Narrow(nav.pszCardFolder);
    EXPECT_EQ(0u, folder.find("\\SDMMC Card\\"));
    EXPECT_EQ('\\', folder.back());
    EXPECT_NE(std::string::npos, Narrow(nav.pszExeName).find(".exe"));
    bool listed = false;
    // Compared by content, since the two tables need not share one string literal.
    for (LPCWSTR t : NAVI_WINDOW_TITLES) listed = listed || wcscmp(t, nav.pszWindowTitle) == 0;
    EXPECT_TRUE(listed) << "the edition's navigation is not among the titles FindNAVIWindow tries";
  }
  // The set drops duplicates, so 33 entries mean that no two editions share a name; a shared name
  // could select only one of them.
  EXPECT_EQ(33u, names.size());
  EXPECT_TRUE(ErrorLines().empty());

  // The terminating rows.
  EXPECT_EQ(0u, BUYERCODE_CODES[33]);
  // Index 33 is one past the last edition: number tables end in zeros there and pointer tables in
  // null, so a walk can stop without knowing the count.
  EXPECT_EQ(0, BUYERCODE_FEATURES[33].TV_KIND);
  EXPECT_EQ(0, BUYERCODE_FEATURES[33].PARTNER_APP);
  EXPECT_EQ(nullptr, BUYERCODE_MODELS[33]);
  EXPECT_EQ(nullptr, BUYERCODE_TIMEZONES[33]);
  EXPECT_EQ(nullptr, BUYERCODE_ACCESSORY[33].pszProduct);
  // An index that names no edition (0xFFFF from an updater) has no features.
  EXPECT_EQ(&BUYERCODE_FEATURES[33], &BuyerCodeFeatures(0xFFFF));
  // Addresses are compared, so BuyerCodeFeatures must return a reference into the table; a copy
  // with equal contents would fail.
  EXPECT_EQ(&BUYERCODE_FEATURES[19], &BuyerCodeFeatures(19));
}

// The conductor names the edition's clock zone to the platform by its key
// name: every zone an edition names is known, none falls back to UTC.
TEST_F(EditionTest, EveryEditionsClockZoneIsKnown) {
  HKEY key = NULL;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_LOCAL_MACHINE, TEXT("Time Zones"), 0, NULL, 0, 0, NULL, &key, NULL));
  for (DWORD i = 0; i < BUYERCODE_COUNT; i++) {
    LPCWSTR zone = BUYERCODE_TIMEZONES[i];
    SCOPED_TRACE(Narrow(BUYERCODE_NAMES[i]) + ": " + Narrow(zone));
    // The registry counts bytes, including the terminating null: a zone name of 21 characters
    // needs (21 + 1) * 2 = 44.
    const DWORD size = static_cast<DWORD>((wcslen(zone) + 1) * sizeof(WCHAR));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueEx(key, TEXT("Default"), 0, REG_SZ, reinterpret_cast<const BYTE*>(zone), size));
    TIME_ZONE_INFORMATION tz = {};
    // The platform resolves the Default value just written. A zone it doesn't know comes back
    // under another standard name, and the trace above tells which edition asked for it.
    GetTimeZoneInformation(&tz);
    EXPECT_EQ(Narrow(zone), Narrow(tz.StandardName));
  }
  RegCloseKey(key);
}

TEST_F(EditionTest, ApplicationFileGroups) {
  // One count per group, in group-index order. A group added without a count here would be
  // expected to hold 0 files.
  const DWORD counts[APP_FILE_GROUP_COUNT] = {27, 2, 5, 6, 1, 1, 3, 1, 1};
  for (int g = 0; g < APP_FILE_GROUP_COUNT; g++) {
    EXPECT_EQ(counts[g], APP_FILE_LIST[g].dwCount) << g;
    for (DWORD f = 0; f < APP_FILE_LIST[g].dwCount; f++) EXPECT_NE(nullptr, APP_FILE_LIST[g].ppszFiles[f]);
  }
  // Positions inside a group are fixed as well: a file inserted ahead of sysapi.dll in the base
  // group moves it from index 19.
  EXPECT_EQ(std::u16string(u"sysapi.dll"), APP_FILE_LIST[APP_FILES_BASE].ppszFiles[19]);
  EXPECT_EQ(std::u16string(u"dv_tpeg.bin"), APP_FILE_LIST[APP_FILES_TPEG].ppszFiles[0]);
  EXPECT_EQ(std::u16string(u"vidframe.exe"), APP_FILE_LIST[APP_FILES_VOXA].ppszFiles[0]);
}

TEST_F(EditionTest, FilesThatNameNoEdition) {
  const std::string name = Utf16Le(BUYERCODE_NAMES[27]);  // code 0x1000
  struct Case {
    const char* what;
    std::string bytes;
    // Index 0 and code 0 also belong to the first edition, so these two values alone can't tell a
    // failed lookup from edition 0; the logged line can.
    DWORD index, code;
    // Line ends appear here as the reader sees them: CR LF in the file has become a single \n,
    // which stays on the name and keeps it from matching.
    const char* logged;  // the name as logged, or nullptr for no line
  } cases[] = {
      {"the name", name, 27, 0x1000, nullptr},
      // The text mode takes the byte-order mark for what it is.
      {"byte-order mark", "\xFF\xFE" + name, 27, 0x1000, nullptr},
      {"line end", name + Utf16Le(u"\r\n"), 0, 0, "BUYERCODE_10_AUSTRALIA_KVO_DVBT\n"},
      {"mark and line end", "\xFF\xFE" + name + Utf16Le(u"\r\n"), 0, 0, "BUYERCODE_10_AUSTRALIA_KVO_DVBT\n"},
      {"trailing blank", name + Utf16Le(u" "), 0, 0, "BUYERCODE_10_AUSTRALIA_KVO_DVBT "},
      {"letter case", Utf16Le(u"BUYERCODE_10_Australia_KVO_DVBT"), 0, 0, "BUYERCODE_10_Australia_KVO_DVBT"},
      {"unknown name", Utf16Le(u"BUYERCODE_99_NOWHERE_KVO"), 0, 0, "BUYERCODE_99_NOWHERE_KVO"},
      {"empty", "", 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteEditionBytes(unit_, c.bytes);
    // The log grows from case to case, so only the difference counts.
    size_t before = ErrorLines().size();
    EXPECT_EQ(c.index, GetBuyerCode(1));
    EXPECT_EQ(c.code, GetBuyerCode(0));
    auto lines = ErrorLines();
    if (!c.logged) {
      EXPECT_EQ(before, lines.size());
    } else {
      // Two lines, one from each GetBuyerCode call, because each call reads the file and reports
      // its failure anew.
      ASSERT_EQ(before + 2, lines.size());
      EXPECT_EQ(std::string("#### SYSAPI::Error in BuyerCode:Current BuyerCode:") + c.logged + " \r\n", lines.back());
    }
  }
}

TEST_F(EditionTest, AMissingOrUnreadableFileGivesTheFirstEditionSilently) {
  // No edition file has been written at this point; a missing file gives 0 and no log line, unlike
  // an unknown name.
  EXPECT_EQ(0u, GetBuyerCode(1));
  EXPECT_EQ(0u, GetBuyerCode(0));
  EXPECT_EQ(0u, GetLCIDNumber());

  sysapitest::WriteEdition(unit_, 32);
  EXPECT_EQ(21u, GetLCIDNumber());  // code 0x1500
  // Share mode 0 refuses every other open while the handle is held, so the reader finds the file
  // but can't open it. After CloseHandle the same file gives index 32 again, so nothing of the
  // failure is kept.
  HANDLE h = CreateFile(BUYERCODE_FILE, GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  EXPECT_EQ(0u, GetBuyerCode(1));
  EXPECT_EQ(0u, GetLCIDNumber());
  CloseHandle(h);
  EXPECT_EQ(32u, GetBuyerCode(1));

  std::filesystem::remove(sysapitest::EditionPath(unit_));
  std::filesystem::create_directory(sysapitest::EditionPath(unit_));  // a folder in its place
  EXPECT_EQ(0u, GetBuyerCode(1));
  EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(EditionTest, EveryCallReadsTheFileAgain) {
  // Index 9 is code 0x112 and index 23 is 0x800, region 8. A value cached from the first read
  // would show up in the second pair of checks.
  sysapitest::WriteEdition(unit_, 9);
  EXPECT_EQ(0x112u, GetBuyerCode(0));
  sysapitest::WriteEdition(unit_, 23);
  EXPECT_EQ(0x800u, GetBuyerCode(0));
  EXPECT_EQ(8u, GetLCIDNumber());
}

TEST_F(EditionTest, ALongLineIsReadUpTo259Characters) {
  std::u16string name(BUYERCODE_NAMES[4]);
  // 300 characters that start with a valid name: neither a prefix match nor the cut at 259 may
  // turn the line into edition 4.
  std::u16string longer = name + std::u16string(300 - name.size(), u'X');
  WriteEditionBytes(unit_, Utf16Le(longer));
  EXPECT_EQ(0u, GetBuyerCode(1));
  auto lines = ErrorLines();
  ASSERT_EQ(1u, lines.size());
  // The 260-character line buffer keeps one place for the terminator, which leaves 259 characters
  // to be logged.
  std::string logged = std::string(longer.begin(), longer.begin() + 259);
  EXPECT_EQ("#### SYSAPI::Error in BuyerCode:Current BuyerCode:" + logged + " \r\n", lines[0]);
}

}  // namespace
