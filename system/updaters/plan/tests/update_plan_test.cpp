// The plan: every component's comparison and message, the edition's
// effect, the card's edition read as the running system reads its own, and
// the time line.
#include "update_plan.h"

#include <gtest/gtest.h>

#include "plan_fixture.h"
#include "sysapi.h"

namespace {

using plantest::Narrow;
using plantest::UnitFiles;
using plantest::Utf16Le;

const UPDATE_COMPONENT& Component(BYTE bit) {
  for (const UPDATE_COMPONENT& c : UPDATE_COMPONENTS)
    if (c.bBit == bit) return c;
  return UPDATE_COMPONENTS[0];
}

std::string HostOf(LPCWSTR ce) {
  std::string s = Narrow(ce).substr(1);
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

struct UnitHolder {
  hu::test::Unit unit_;
};

class PlanTest : public ::testing::Test, public UnitHolder, public UnitFiles {
 protected:
  PlanTest() : UnitFiles(unit_) {}
  void Versions(BYTE bit, const char* nand, const char* card) {
    const UPDATE_COMPONENT& c = Component(bit);
    if (nand) Put(HostOf(c.pszNandFile), nand);
    else Remove(HostOf(c.pszNandFile));
    if (card) Put(HostOf(c.pszCardFile), card);
    else Remove(HostOf(c.pszCardFile));
  }
  // Every component equal, the same edition on both sides.
  void AllEqual(DWORD edition = 0) {
    for (const UPDATE_COMPONENT& c : UPDATE_COMPONENTS) Versions(c.bBit, "V1.00\r\n", "V1.00\r\n");
    CardEdition(edition);
    NandEdition(edition);
  }
  DWORD Logoflash() {
    HKEY key;
    DWORD v = 99, size = sizeof(v), type = 0;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, SYSTEM_KEY, 0, 0, &key) != ERROR_SUCCESS) return 99;
    RegQueryValueEx(key, LOGOFLASH_VALUE, NULL, &type, reinterpret_cast<LPBYTE>(&v), &size);
    RegCloseKey(key);
    return v;
  }
};

TEST_F(PlanTest, CompareVersionByLinesAndCheck) {
  struct Case {
    BYTE bit;
    const char *nand, *card;
    BOOL recheck;
    BYTE needed;
    const char* text;
  };
  const Case cases[] = {
      {UPDATE_APP, nullptr, "A2\r\n", FALSE, UPDATE_APP, "# Application :: Read Fail! - Current version \r\n\r\n"},
      {UPDATE_BT, nullptr, "B2\r\n", FALSE, 0, "# Bluetooth :: Read Fail! - Current version \r\n\r\n"},
      {UPDATE_DVBT, nullptr, "D2\r\n", FALSE, 0, ""},
      {UPDATE_MICOM, "M1\r\n", nullptr, FALSE, 0, "# Micom :: Read Fail! - Update version \r\n\r\n"},
      {UPDATE_MICOM, nullptr, nullptr, TRUE, 0, "# Micom :: Read Fail! - Update version \r\n\r\n"},
      {UPDATE_APP, "", "A2\r\n", FALSE, UPDATE_APP, "# Application :: Read Fail! - Current version \r\n\r\n"},
      {UPDATE_BOOT, "B1\r\n", "B2\r\n", FALSE, UPDATE_BOOT, "# BootLoader :: Update is required. \r\n\r\n"},
      {UPDATE_BOOT, "B1\r\n", "B2\r\n", TRUE, UPDATE_BOOT, "# BootLoader :: FAIL! \r\n\r\n"},
      {UPDATE_MICOM, "M1\r\n", "M1\r\n", FALSE, 0, ""},
      {UPDATE_MICOM, "M1\r\n", "M1\r\n", TRUE, 0, "# Micom :: This is the latest version. \r\n\r\n"},
      // The line end belongs to the line; what follows the first line does not.
      {UPDATE_APP, "A1\n", "A1\r\n", FALSE, UPDATE_APP, "# Application :: Update is required. \r\n\r\n"},
      {UPDATE_APP, "A1\nold", "A1\nnew", TRUE, 0, "# Application :: This is the latest version. \r\n\r\n"},
      // The OS's fifth character names its boot loader.
      {UPDATE_OS, "OS-v1.00\r\n", "OS-v1.01\r\n", FALSE, UPDATE_OS, "# OS :: Update is required. \r\n\r\n"},
      {UPDATE_OS, "OS-v1.00\r\n", "OS-v2.00\r\n", FALSE, UPDATE_OS | UPDATE_BOOT, "# OS :: Update is required. \r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << Narrow(Component(c.bit).pszLabel) << " " << (c.nand ? c.nand : "-") << "/"
                                    << (c.card ? c.card : "-") << " recheck " << c.recheck);
    Versions(c.bit, c.nand, c.card);
    CString text;
    EXPECT_EQ(c.needed, CompareVersion(c.recheck, Component(c.bit), &text));
    EXPECT_EQ(c.text, Narrow(text));
  }
}

TEST_F(PlanTest, CheckVersionsTextAndEdition) {
  const PLAN_EDITION edition0 = {0, 0, FALSE};
  CString text;
  // All equal: nothing to do, and the upgrader offers a forced update.
  AllEqual();
  EXPECT_EQ(0, CheckVersions(FALSE, edition0, &text));
  EXPECT_EQ("\r\n\r\n\r\n\r\n\r\n Update is not required.", Narrow(text));
  EXPECT_EQ(0u, Logoflash());

  // Another edition on the card: boot loader, application and the settings.
  CardEdition(4);
  EXPECT_EQ(UPDATE_BOOT | UPDATE_APP | UPDATE_EDITION, CheckVersions(FALSE, edition0, &text));
  EXPECT_EQ(
      "\r\n# BootLoader :: Update is required.\r\n\r\n# Buyer Code Info & Application :: Update is required.\r\n\r\n"
      "==== Total update time : 1Min 0Sec ====",
      Narrow(text));
  EXPECT_EQ(1u, Logoflash());

  // The application changes anyway: its update brings the edition file.
  Versions(UPDATE_APP, "A1\r\n", "A2\r\n");
  EXPECT_EQ(UPDATE_BOOT | UPDATE_APP, CheckVersions(FALSE, edition0, &text));

  // Missing on the card reads as an empty line: a change.
  Versions(UPDATE_APP, "A1\r\n", "A1\r\n");
  Remove("SDMMC Card/Update/APP/BuyerCode.kvo");
  EXPECT_EQ(UPDATE_BOOT | UPDATE_APP | UPDATE_EDITION, CheckVersions(FALSE, edition0, &text));
}

// A recheck with the card pulled: what the update planned and the card can
// no longer show stays needed, and the card's missing edition file is no
// edition change; a card that is there is compared as on any check.
TEST_F(PlanTest, ARecheckWithoutTheCardKeepsWhatWasPlanned) {
  const PLAN_EDITION edition0 = {0, 0, FALSE};
  const BYTE plan = UPDATE_BOOT | UPDATE_OS | UPDATE_APP | UPDATE_BT | UPDATE_MICOM;
  struct Case {
    const char* what;
    bool card;  // the card's files are there
    BYTE planned;
    BYTE needed;
  };
  const Case cases[] = {
      {"pulled", false, plan, plan},
      {"pulled, an edition change planned", false, UPDATE_BOOT | UPDATE_APP | UPDATE_EDITION,
       UPDATE_BOOT | UPDATE_APP | UPDATE_EDITION},
      {"pulled, nothing planned", false, 0, 0},
      {"there, all done", true, plan, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AllEqual();
    if (!c.card) {
      for (const UPDATE_COMPONENT& comp : UPDATE_COMPONENTS) Remove(HostOf(comp.pszCardFile));
      Remove("SDMMC Card/Update/APP/BuyerCode.kvo");
    }
    CString text;
    EXPECT_EQ(c.needed, CheckVersions(TRUE, edition0, &text, c.planned)) << Narrow(text);
    EXPECT_EQ((c.needed & UPDATE_EDITION) ? 1u : 0u, Logoflash());
  }
}

// A recheck with the card out of the unit says so before the components'
// "Read Fail!" lines; a card that is there gets no such line.
TEST_F(PlanTest, ACheckWithoutTheCardSaysItIsMissing) {
  const PLAN_EDITION edition0 = {0, 0, FALSE};
  const std::string line = "# Update Card :: Not found! - Please insert the update card. \r\n\r\n";
  for (bool there : {true, false}) {
    SCOPED_TRACE(there);
    AllEqual();
    if (!there) std::filesystem::remove_all(Host("SDMMC Card"));
    CString text;
    CheckVersions(TRUE, edition0, &text, UPDATE_APP);
    EXPECT_EQ(there ? std::string::npos : 2u, Narrow(text).find(line)) << Narrow(text);
    if (!there) {
      EXPECT_NE(std::string::npos, Narrow(text).find("# Application :: Read Fail! - Update version"));
    }
  }
}

// A change of edition is noted at its start and ends when its programs are
// in place: while it is noted, a card of the edition it goes to plans it
// again (settings, boot loader, programs), even with the unit's edition
// file already the card's; a note of another edition changes nothing.
TEST_F(PlanTest, AnUnfinishedEditionChangeIsPlannedAgain) {
  const PLAN_EDITION edition0 = {0, 0, FALSE};
  const BYTE change = UPDATE_BOOT | UPDATE_APP | UPDATE_EDITION;
  struct Case {
    const char* what;
    int note;          // the edition noted, -1: none
    bool note_unrenamed;  // the note as a cut before its rename leaves it
    bool end;          // EndEditionChange with the card in
    BYTE needed;
    bool noted_after;
  };
  const Case cases[] = {
      {"none", -1, false, false, 0, false},
      {"the card's", 4, false, false, change, true},
      {"the card's, cut before its rename", 4, true, false, change, true},
      {"another's", 7, false, false, 0, true},
      {"the card's, ended", 4, false, true, 0, false},
      {"another's, not ended by this card", 7, false, true, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AllEqual(4);
    Remove("NAND Flash/EditionChange.dat");
    Remove("NAND Flash/EditionChange.dat.new");
    if (c.note >= 0) {
      CardEdition(static_cast<DWORD>(c.note));
      ASSERT_TRUE(BeginEditionChange());
      CardEdition(4);
      if (c.note_unrenamed)
        std::filesystem::rename(Host("NAND Flash/EditionChange.dat"), Host("NAND Flash/EditionChange.dat.new"));
    }
    if (c.end) EndEditionChange();
    CString text;
    EXPECT_EQ(c.needed, CheckVersions(FALSE, edition0, &text)) << Narrow(text);
    EXPECT_EQ(c.needed != 0, IsEditionChanged());
    EXPECT_EQ(c.noted_after, Exists("NAND Flash/EditionChange.dat") || Exists("NAND Flash/EditionChange.dat.new"));
  }
  // Without a card there is no edition to note.
  Remove("SDMMC Card/Update/APP/BuyerCode.kvo");
  Remove("NAND Flash/EditionChange.dat");
  EXPECT_FALSE(BeginEditionChange());
  EXPECT_FALSE(Exists("NAND Flash/EditionChange.dat"));
}

TEST_F(PlanTest, EditionDecidesBluetoothAndDvbt) {
  AllEqual();
  Versions(UPDATE_BT, "B1\r\n", "B2\r\n");
  Versions(UPDATE_DVBT, "D1\r\n", "D2\r\n");
  CString text;
  struct Case {
    PLAN_EDITION edition;
    BYTE needed;
  };
  const DWORD dvbt = 19;      // TV kind 4
  const DWORD voxa = 2;       // code 0x022
  const Case cases[] = {
      {{0, 0, FALSE}, UPDATE_BT},
      {{voxa, BUYERCODE_CODES[voxa], FALSE}, 0},
      {{dvbt, BUYERCODE_CODES[dvbt], FALSE}, UPDATE_BT},
      {{dvbt, BUYERCODE_CODES[dvbt], TRUE}, UPDATE_BT | UPDATE_DVBT},
      // An unknown edition has no TV and the code's 0x20 bit.
      {{EDITION_UNKNOWN, EDITION_UNKNOWN, TRUE}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edition.dwEditionIndex);
    EXPECT_EQ(c.needed, CheckVersions(FALSE, c.edition, &text));
  }
}

TEST(UpdateTimeTest, SumsTheSetComponents) {
  struct Case {
    BYTE needed;
    PLAN_EDITION edition;
    const char* line;
  };
  const Case cases[] = {
      {0x17, {0, 0, FALSE}, "==== Total update time : 6Min 50Sec ===="},
      {UPDATE_BT | UPDATE_MICOM, {0, 0, FALSE}, "==== Total update time : 3Min 50Sec ===="},
      {UPDATE_DVBT, {0, 0, TRUE}, "==== Total update time : 0Min 0Sec ===="},
      {UPDATE_DVBT, {19, 0x600, TRUE}, "==== Total update time : 2Min 20Sec ===="},
      {0xFF, {19, 0x600, TRUE}, "==== Total update time : 12Min 10Sec ===="},
  };
  for (const Case& c : cases) EXPECT_EQ(c.line, Narrow(UpdateTimeText(c.needed, c.edition))) << int(c.needed);
}

// The card's edition and the unit's own agree for the same bytes: with and
// without the byte-order mark, and no name followed by a line end.
TEST_F(PlanTest, CardEditionReadAsTheUnitReadsItsOwn) {
  struct Case {
    std::string bytes;
    DWORD index;  // GetEditionFromCard
  };
  const std::string name = Narrow(BUYERCODE_NAMES[7]);
  const Case cases[] = {
      {Utf16Le(name), 7},
      {Utf16Le(name, true), 7},
      {Utf16Le(name + "\r\n"), EDITION_UNKNOWN},
      {Utf16Le(name + "\n", true), EDITION_UNKNOWN},
      {Utf16Le(name + " "), EDITION_UNKNOWN},
      {Utf16Le("BUYERCODE_NOWHERE"), EDITION_UNKNOWN},
      {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    Put("SDMMC Card/Update/APP/BuyerCode.kvo", c.bytes);
    Put("NAND Flash/APP/BuyerCode.kvo", c.bytes);
    EXPECT_EQ(c.index, GetEditionFromCard(TRUE));
    const DWORD code = GetEditionFromCard(FALSE);
    if (c.index == EDITION_UNKNOWN) {
      EXPECT_EQ(EDITION_UNKNOWN, code);
      EXPECT_EQ(0u, GetBuyerCode(1));  // the running system falls back to edition 0
    } else {
      EXPECT_EQ(BUYERCODE_CODES[c.index], code);
      EXPECT_EQ(c.index, GetBuyerCode(1));
    }
    EXPECT_FALSE(IsEditionChanged());
  }
  NandEdition(7);
  Remove("SDMMC Card/Update/APP/BuyerCode.kvo");
  EXPECT_EQ(0u, GetEditionFromCard(TRUE));
  EXPECT_TRUE(IsEditionChanged());
  EXPECT_TRUE(Logged("#### CBundlecopyDlg::BuyerCode(0x0000), BuyerCodeIndex(0) \r\n"));
}

}  // namespace
