// bundlecopy: the groups of each edition, the whole update with the old set
// kept until the new one is complete, the blocking reasons, the phone
// system's editions, a card pulled mid-copy and the flush wait.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>

#include "BundlecopyDlg.h"
#include "board_unit.h"
#include "hu/testing_power_cut.h"
#include "hu/testing_windows.h"
#include "plan_fixture.h"
#include "update_plan.h"

namespace {

using plantest::Narrow;
using plantest::UnitFiles;

std::vector<int> Groups(DWORD index, DWORD code, BOOL copy) {
  APP_GROUP_STEP steps[APP_GROUP_STEPS_MAX];
  int count = 0;
  EXPECT_TRUE(SelectAppGroups(index, code, copy, steps, &count));
  std::vector<int> out;
  for (int i = 0; i < count; i++) out.push_back(steps[i].nGroup);
  return out;
}

TEST(AppGroupsTest, EditionChoosesItsGroups) {
  struct Case {
    DWORD index;
    BOOL copy;
    std::vector<int> groups;
  };
  const Case cases[] = {
      {0, FALSE, {APP_FILES_BASE, APP_FILES_SATRADIO}},
      {1, FALSE, {APP_FILES_BASE, APP_FILES_SATRADIO, APP_FILES_FENWATCH}},
      {2, FALSE, {APP_FILES_BASE}},  // phone system: its group only when copying
      {2, TRUE, {APP_FILES_BASE, APP_FILES_VOXA}},
      {4, TRUE, {APP_FILES_BASE, APP_FILES_DMB}},                  // 0x100
      {7, TRUE, {APP_FILES_BASE, APP_FILES_DMB, APP_FILES_TPEG}},  // 0x110
      {9, TRUE, {APP_FILES_BASE, APP_FILES_DMB, APP_FILES_TPEG}},  // 0x112
      {10, TRUE, {APP_FILES_BASE, APP_FILES_DMB, APP_FILES_VOXA}},  // 0x120: the phone bit
      {15, TRUE, {APP_FILES_BASE, APP_FILES_TV, APP_FILES_INTERNET}},
      {19, TRUE, {APP_FILES_BASE, APP_FILES_DVBT}},
      {22, TRUE, {APP_FILES_BASE, APP_FILES_VOXA}},  // 0x722
      {EDITION_UNKNOWN, TRUE, {APP_FILES_BASE, APP_FILES_VOXA}},
  };
  for (const Case& c : cases) {
    const DWORD code = c.index == EDITION_UNKNOWN ? EDITION_UNKNOWN : BUYERCODE_CODES[c.index];
    EXPECT_EQ(c.groups, Groups(c.index, code, c.copy)) << c.index << " copy " << c.copy;
  }
}

// The dialog with stand-ins for the card and the NAND-busy line.
class TestBundlecopy : public CBundlecopyDlg {
 public:
  int pull_card_after = -1;  // files copied before the card goes
  int bad_reads = 0;         // copies that arrive with a byte other than the card's
  std::function<BOOL()> busy = [] { return FALSE; };
  std::filesystem::path card;

 protected:
  BOOL CopyToStaging(LPCTSTR source, LPCTSTR staged) override {
    if (pull_card_after == 0) std::filesystem::remove_all(card);
    if (pull_card_after > 0) pull_card_after--;
    if (!CBundlecopyDlg::CopyToStaging(source, staged)) return FALSE;
    if (bad_reads > 0) {
      bad_reads--;
      HANDLE h = CreateFile(staged, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
      BYTE b = 0;
      DWORD n = 0;
      ReadFile(h, &b, 1, &n, NULL);
      b ^= 0x20;
      SetFilePointer(h, 0, NULL, FILE_BEGIN);
      WriteFile(h, &b, 1, &n, NULL);
      CloseHandle(h);
    }
    return TRUE;
  }
  BOOL NandBusy() override { return busy(); }
};

// The unit's folder: the test unit's own, or with `memory` one on a
// memory-backed file system where the host has one (removed at the end): a
// power-cut sweep updates hundreds of times, and a flush there costs
// nothing, while what a cut leaves is the harness's model either way.
struct UnitRoot {
  explicit UnitRoot(bool memory) {
    char name[] = "/dev/shm/hu-bundlecopy-XXXXXX";
    if (memory && mkdtemp(name)) root_ = name;
  }
  ~UnitRoot() {
    if (!root_.empty()) std::filesystem::remove_all(root_);
  }
  std::string root_;
};

struct BoardHolder : UnitRoot {
  explicit BoardHolder(bool memory)
      : UnitRoot(memory), board_({.manual_clock = true, .sleep_advances_clock = true, .root = root_}) {}
  hu::test::BoardUnit board_;
};

class BundlecopyTest : public ::testing::Test, public BoardHolder, public UnitFiles {
 protected:
  explicit BundlecopyTest(bool memory = false) : BoardHolder(memory), UnitFiles(board_.unit()) {}

  void RunFor(uint64_t ms) { hu::test::RunFor(board_.unit(), ms); }

  // Every file of the edition's groups on the card, each reading "<name> v".
  void Card(DWORD edition, const std::string& v) {
    CardEdition(edition);
    Put("SDMMC Card/Update/AppVer.bin", "APP " + v + "\r\n");
    for (int g : Groups(edition, BUYERCODE_CODES[edition], TRUE)) {
      for (DWORD f = 0; f < APP_FILE_LIST[g].dwCount; f++) {
        const std::string name = Narrow(APP_FILE_LIST[g].ppszFiles[f]);
        if (name != "BuyerCode.kvo") PutApp("SDMMC Card/Update/APP/" + name, name + " " + v);
      }
    }
  }
  // The unit's installation of the same shape, plus files of an older set.
  void Installed(DWORD edition, const std::string& v) {
    NandEdition(edition);
    Put("NAND Flash/AppVersion.dat", "APP " + v + "\r\n");
    for (int g : Groups(edition, BUYERCODE_CODES[edition], TRUE)) {
      for (DWORD f = 0; f < APP_FILE_LIST[g].dwCount; f++) {
        const std::string name = Narrow(APP_FILE_LIST[g].ppszFiles[f]);
        if (name != "BuyerCode.kvo") PutApp("NAND Flash/APP/" + name, name + " " + v);
      }
    }
    PutApp("NAND Flash/APP/retired.exe", "retired");
    Put("NAND Flash/APP/Appls/Setup.dat", "settings");
    Put("NAND Flash/APP/hidden.dat", "kept");
    chmod(Host("NAND Flash/APP/hidden.dat").c_str(), 0644 | S_ISVTX);
  }
  // NAND\APP\ as names and contents.
  std::map<std::string, std::string> AppFolder() {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(Host("NAND Flash/APP")))
      if (e.is_regular_file())
        files[std::filesystem::relative(e.path(), Host("NAND Flash/APP")).string()] = ReadApp(
            std::filesystem::relative(e.path(), fs_).string());
    return files;
  }
  CString CancelLabel(TestBundlecopy& dlg) {
    CString s;
    dlg.m_cancel.GetWindowText(s);
    return s;
  }
};

TEST_F(BundlecopyTest, ReplacesTheEditionsFilesThenTheVersion) {
  Installed(7, "1");
  Card(7, "2");
  Put("NAND Flash/APP/Appls/dv_dmb.bin", "old driver data");
  TestBundlecopy dlg;
  ASSERT_TRUE(dlg.Create(IDD_BUNDLECOPY_DIALOG));
  EXPECT_EQ(" Current Version : APP 1\r\n \r\n\r\n Update Version  : APP 2\r\n", Narrow(dlg.Text()));
  EXPECT_FALSE(dlg.m_bBlocked);
  EXPECT_FALSE(Exists("NAND Flash/APP/Appls/dv_dmb.bin"));
  EXPECT_TRUE(Logged("###### Check : POS_1_6_DMB \r\n"));
  RunFor(200);
  EXPECT_TRUE(Logged("###### COPY :  POS_1_6_DMB \r\n"));
  EXPECT_TRUE(Logged("@ COPY : \\NAND Flash\\APP\\dv_tpeg.bin - Success \r\n"));
  EXPECT_TRUE(Logged("@ DELETE : \\NAND Flash\\APP\\retired.exe - Success \r\n"));
  EXPECT_TRUE(Logged("#### Writing finish!! \r\n"));
  EXPECT_EQ("\r\nUpdate Success! - Applications", Narrow(dlg.Text()));
  EXPECT_EQ("APP 2\r\n", Read("NAND Flash/AppVersion.dat"));
  std::map<std::string, std::string> app = AppFolder();
  EXPECT_EQ(0u, app.count("retired.exe"));
  EXPECT_EQ("kept", app["hidden.dat"]);
  EXPECT_EQ("settings", app["Appls/Setup.dat"]);
  EXPECT_EQ("conductor.exe 2", app["conductor.exe"]);
  EXPECT_EQ("dv_tpeg.bin 2", app["dv_tpeg.bin"]);
  EXPECT_EQ(Read("SDMMC Card/Update/APP/BuyerCode.kvo"), app["BuyerCode.kvo"]);
  EXPECT_FALSE(Exists("NAND Flash/APP/~update"));
  EXPECT_EQ(27u + 6 + 1 + 2, app.size());
  EXPECT_FALSE(dlg.m_bClosed);
  RunFor(1000);
  EXPECT_TRUE(dlg.m_bClosed);
  dlg.DestroyWindow();
}

TEST_F(BundlecopyTest, BlocksWithTheFirstReasonAndTouchesNothing) {
  struct Case {
    const char* what;
    std::function<void(BundlecopyTest*)> spoil;
    const char* text;
    const char* log;
  };
  const Case cases[] = {
      {"unknown edition", [](BundlecopyTest* t) { t->Put("SDMMC Card/Update/APP/BuyerCode.kvo", plantest::Utf16Le("X")); },
       "\r\n ERROR::Not enough data!! - LCID info.", "--  ERROR::Not enough data!! - LCID info. \r\n"},
      {"edition with a line end", [](BundlecopyTest* t) {
         t->Put("SDMMC Card/Update/APP/BuyerCode.kvo", plantest::Utf16Le(Narrow(BUYERCODE_NAMES[7]) + "\r\n"));
       }, "\r\n ERROR::Not enough data!! - LCID info.", "--  ERROR::Not enough data!! - LCID info. \r\n"},
      {"missing program", [](BundlecopyTest* t) { t->Remove("SDMMC Card/Update/APP/Setup.exe"); },
       "\r\n Not enough application files!! \r\n", "::Bundlecopy::Not enough Data!! \\SDMMC Card\\Update\\APP\\Setup.exe\r\n"},
      {"missing TPEG", [](BundlecopyTest* t) { t->Remove("SDMMC Card/Update/APP/dv_tpeg.bin"); },
       "\r\n Not enough application files!! \r\n", "-- Not enough application files!! \r\n"},
      {"missing version", [](BundlecopyTest* t) { t->Remove("SDMMC Card/Update/AppVer.bin"); },
       " Current Version : APP 1\r\n \r\n\r\n Update Version  : xx-vxx.xx-xxxxxx",
       "-- Current Application version is not found!! \r\n"},
      {"missing both versions", [](BundlecopyTest* t) {
         t->Remove("SDMMC Card/Update/AppVer.bin");
         t->Remove("NAND Flash/AppVersion.dat");
       }, " Current Version : xx-vxx.xx-xxxxxx \r\n\r\n Update Version  : xx-vxx.xx-xxxxxx",
       "-- Application Update Files are not found!! \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(Host("NAND Flash/APP"));
    Installed(7, "1");
    Card(7, "2");
    Put("NAND Flash/APP/Appls/dv_dmb.bin", "old driver data");
    c.spoil(this);
    const auto before = AppFolder();
    TestBundlecopy dlg;
    ASSERT_TRUE(dlg.Create(IDD_BUNDLECOPY_DIALOG));
    EXPECT_TRUE(dlg.m_bBlocked);
    EXPECT_EQ(c.text, Narrow(dlg.Text()));
    EXPECT_TRUE(Logged(c.log));
    EXPECT_TRUE(dlg.m_cancel.IsWindowEnabled());
    RunFor(5000);
    EXPECT_FALSE(dlg.m_bClosed);
    EXPECT_EQ(before, AppFolder());
    dlg.DestroyWindow();
  }
}

// A program or library on the card that the unit's loader would refuse, or
// a copy that does not read back as the card's, ends the update before the
// installed set is touched: the old programs and the old version stay, so
// the unit starts as before and the upgrader offers the update again.
TEST_F(BundlecopyTest, ADamagedProgramOrABadCopyKeepsTheOldSet) {
  struct Case {
    const char* what;
    std::function<void(BundlecopyTest*)> spoil;
    int bad_reads;
    const char* text;  // the start of the text; "" for success
    const char* log;
  };
  const Case cases[] = {
      {"an empty program", [](BundlecopyTest* t) { t->Put("SDMMC Card/Update/APP/conductor.exe", ""); }, 0,
       "\r\nUpdate Fail! - Applications(CHECK:\\SDMMC Card\\Update\\APP\\conductor.exe:193)",
       "@ CHECK : \\SDMMC Card\\Update\\APP\\conductor.exe - ### Not a program : 193 ### \r\n"},
      {"a program cut short",
       [](BundlecopyTest* t) { t->Put("SDMMC Card/Update/APP/Setup.exe", plantest::ProgramImage("Setup.exe 2").substr(0, 130)); },
       0, "\r\nUpdate Fail! - Applications(CHECK:\\SDMMC Card\\Update\\APP\\Setup.exe:193)", "Not a program : 193"},
      {"a library of text", [](BundlecopyTest* t) { t->Put("SDMMC Card/Update/APP/dmbdriver.dll", "dmbdriver.dll 2"); }, 0,
       "\r\nUpdate Fail! - Applications(CHECK:\\SDMMC Card\\Update\\APP\\dmbdriver.dll:193)", "Not a program : 193"},
      {"a card that never reads the same", [](BundlecopyTest*) {}, 99,
       "\r\nUpdate Fail! - Applications(COPY:\\SDMMC Card\\Update\\APP\\tuneplay.exe:23)",
       "@ COPY : \\SDMMC Card\\Update\\APP\\tuneplay.exe - ### Fail ### -> Retry!! \r\n"},
      {"a card read once wrong", [](BundlecopyTest*) {}, 1, "",
       "@ COPY : \\SDMMC Card\\Update\\APP\\tuneplay.exe - ### Fail ### -> Retry!! \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(Host("NAND Flash/APP"));
    Installed(7, "1");
    Card(7, "2");
    c.spoil(this);
    const auto before = AppFolder();
    TestBundlecopy dlg;
    dlg.bad_reads = c.bad_reads;
    ASSERT_TRUE(dlg.Create(IDD_BUNDLECOPY_DIALOG));
    EXPECT_FALSE(dlg.m_bBlocked);
    RunFor(200);
    EXPECT_TRUE(Logged(c.log));
    EXPECT_FALSE(Exists("NAND Flash/APP/~update"));
    if (!*c.text) {
      EXPECT_EQ("\r\nUpdate Success! - Applications", Narrow(dlg.Text()));
      EXPECT_EQ("tuneplay.exe 2", ReadApp("NAND Flash/APP/tuneplay.exe"));
      dlg.DestroyWindow();
      continue;
    }
    EXPECT_EQ(0u, Narrow(dlg.Text()).find(c.text)) << Narrow(dlg.Text());
    EXPECT_EQ(before, AppFolder());
    EXPECT_EQ("APP 1\r\n", Read("NAND Flash/AppVersion.dat"));
    EXPECT_EQ("OK", Narrow(CancelLabel(dlg)));
    EXPECT_TRUE(dlg.m_cancel.IsWindowEnabled());
    dlg.DestroyWindow();
  }
}

TEST_F(BundlecopyTest, PhoneEditionPassesOverAbsentFilesButNotUnreadableOnes) {
  Installed(2, "1");
  Card(2, "2");
  Remove("SDMMC Card/Update/APP/Ipod.exe");
  {
    TestBundlecopy dlg;
    ASSERT_TRUE(dlg.Create(IDD_BUNDLECOPY_DIALOG));
    EXPECT_FALSE(dlg.m_bBlocked);
    RunFor(200);
    EXPECT_EQ("\r\nUpdate Success! - Applications", Narrow(dlg.Text()));
    EXPECT_TRUE(Logged("###### COPY :  Voxa. \r\n"));
    EXPECT_EQ("vidframe.exe 2", ReadApp("NAND Flash/APP/vidframe.exe"));
    EXPECT_FALSE(Exists("NAND Flash/APP/Ipod.exe"));  // as the card has it
    dlg.DestroyWindow();
  }
  // A file the card has but cannot give fails the update; the set stays.
  Card(2, "3");
  std::filesystem::remove(Host("SDMMC Card/Update/APP/Setup.exe"));
  std::filesystem::create_directory(Host("SDMMC Card/Update/APP/Setup.exe"));
  const auto before = AppFolder();
  TestBundlecopy dlg;
  ASSERT_TRUE(dlg.Create(IDD_BUNDLECOPY_DIALOG));
  RunFor(200);
  EXPECT_EQ(0, Narrow(dlg.Text()).find("\r\nUpdate Fail! - Applications(COPY:\\SDMMC Card\\Update\\APP\\Setup.exe:"));
  EXPECT_TRUE(Logged("@ COPY : \\SDMMC Card\\Update\\APP\\Setup.exe - ### Fail ### -> Retry!! \r\n"));
  EXPECT_EQ(before, AppFolder());
  EXPECT_EQ("APP 2\r\n", Read("NAND Flash/AppVersion.dat"));
  EXPECT_EQ("OK", Narrow(CancelLabel(dlg)));
  EXPECT_TRUE(dlg.m_cancel.IsWindowEnabled());
  dlg.DestroyWindow();
}

TEST_F(BundlecopyTest, CardPulledMidCopyLeavesTheOldSet) {
  Installed(4, "1");
  Card(4, "2");
  const auto before = AppFolder();
  TestBundlecopy dlg;
  dlg.card = Host("SDMMC Card");
  dlg.pull_card_after = 10;
  ASSERT_TRUE(dlg.Create(IDD_BUNDLECOPY_DIALOG));
  RunFor(200);
  EXPECT_EQ(0, Narrow(dlg.Text()).find("\r\nUpdate Fail! - Applications(COPY:\\SDMMC Card\\Update\\APP\\"));
  EXPECT_EQ(before, AppFolder());
  EXPECT_EQ("APP 1\r\n", Read("NAND Flash/AppVersion.dat"));
  EXPECT_FALSE(Exists("NAND Flash/APP/~update"));
  dlg.DestroyWindow();
}

TEST_F(BundlecopyTest, LeftoverStagingIsClearedFirst) {
  Installed(0, "1");
  Card(0, "2");
  PutApp("NAND Flash/APP/~update/conductor.exe", "half");
  PutApp("NAND Flash/APP/~update/stray.exe", "stray");
  TestBundlecopy dlg;
  ASSERT_TRUE(dlg.Create(IDD_BUNDLECOPY_DIALOG));
  RunFor(200);
  EXPECT_EQ("\r\nUpdate Success! - Applications", Narrow(dlg.Text()));
  EXPECT_EQ("conductor.exe 2", ReadApp("NAND Flash/APP/conductor.exe"));
  EXPECT_FALSE(Exists("NAND Flash/APP/stray.exe"));
  EXPECT_FALSE(Exists("NAND Flash/APP/~update"));
  dlg.DestroyWindow();
}

// The flush wait: a quiet line ends it after its 1000 readings; a line that
// goes high every 800 ms keeps it going to its 60 s limit.
TEST_F(BundlecopyTest, FlushWaitFollowsTheBusyLine) {
  struct Case {
    uint32_t period_ms;  // 0: never busy
    uint64_t min_ms, max_ms;
    const char* log;
  };
  const Case cases[] = {
      {0, 2400, 2700, "#### Writing finish!! \r\n"},
      {800, 61000, 62500, "########## Break!! - Time out \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.period_ms);
    std::filesystem::remove_all(Host("NAND Flash/APP"));
    Installed(0, "1");
    Card(0, "2");
    TestBundlecopy dlg;
    const uint32_t period = c.period_ms;
    dlg.busy = [period] { return period != 0 && GetTickCount() % period == 0; };
    ASSERT_TRUE(dlg.Create(IDD_BUNDLECOPY_DIALOG));
    const DWORD start = GetTickCount();
    RunFor(200);
    const DWORD took = GetTickCount() - start - 200;
    EXPECT_GE(took, c.min_ms);
    EXPECT_LE(took, c.max_ms);
    EXPECT_TRUE(Logged(c.log));
    EXPECT_EQ("\r\nUpdate Success! - Applications", Narrow(dlg.Text()));
    dlg.DestroyWindow();
  }
}

class BundlecopyCutTest : public BundlecopyTest {
 protected:
  BundlecopyCutTest() : BundlecopyTest(true) {}
};

// A cut at every file step of a whole edition's installation (once): each
// installed file is the old one or the new one, whole, and all are new once
// the update is done.
TEST_F(BundlecopyCutTest, EveryInstalledFileOldOrNewAfterACut) {
  const DWORD edition = 13;  // the base group alone
  Installed(edition, "0");
  // The flush wait is not what is cut here.
  struct NoFlushWait : TestBundlecopy {
    void WaitFatFlush() override {}
  };
  auto save = [&](int v) {
    Card(edition, std::to_string(v));
    NoFlushWait dlg;
    ASSERT_TRUE(dlg.Create(IDD_BUNDLECOPY_DIALOG));
    RunFor(200);
    EXPECT_EQ("\r\nUpdate Success! - Applications", Narrow(dlg.Text()));
    dlg.DestroyWindow();
  };
  auto load = [&]() -> int {
    int version = -1;
    const APP_FILE_GROUP& base = APP_FILE_LIST[APP_FILES_BASE];
    for (DWORD f = 0; f < base.dwCount; f++) {
      const std::string name = Narrow(base.ppszFiles[f]);
      if (name == "BuyerCode.kvo") continue;
      const std::string text = ReadApp("NAND Flash/APP/" + name);
      if (text.rfind(name + " ", 0) != 0) return -2;  // torn or gone
      const int v = std::stoi(text.substr(name.size() + 1));
      version = version < 0 ? v : std::min(version, v);
    }
    return version;
  };
  hu::test::PowerCutResult r = hu::test::CheckPowerCuts(Host("NAND Flash/APP"), save, load, 1);
  EXPECT_GT(r.steps, 26 * 3);
}

// A cut at every file step of the installation, then again at every step
// of the next update from each state the cut left (two cuts in a row):
// every installed file, the edition file among them, is the old one or the
// new one, whole, and all are new once an update is done; a file that only
// every other card has comes and goes whole. A card of a few files (the
// phone system's edition passes over the rest) keeps the sweep short; every
// file takes the same steps.
TEST_F(BundlecopyCutTest, EveryInstalledFileOldOrNewAfterTwoCutsInARow) {
  const DWORD edition = 2;
  const std::vector<std::string> files = {"conductor.exe", "Setup.exe", "audiomgr.dll"};
  const std::string now_and_then = "vidframe.exe";  // on the cards of even versions
  const std::string edition_file = plantest::Utf16Le(Narrow(BUYERCODE_NAMES[edition]));
  // The flush wait is not what is cut here.
  struct NoFlushWait : TestBundlecopy {
    void WaitFatFlush() override {}
  };
  auto save = [&](int v) {
    std::filesystem::remove_all(Host("SDMMC Card/Update/APP"));
    CardEdition(edition);
    Put("SDMMC Card/Update/AppVer.bin", "APP " + std::to_string(v) + "\r\n");
    for (const std::string& f : files) PutApp("SDMMC Card/Update/APP/" + f, f + " " + std::to_string(v));
    if (v % 2 == 0) PutApp("SDMMC Card/Update/APP/" + now_and_then, now_and_then + " " + std::to_string(v));
    NoFlushWait dlg;
    ASSERT_TRUE(dlg.Create(IDD_BUNDLECOPY_DIALOG));
    RunFor(200);
    EXPECT_EQ("\r\nUpdate Success! - Applications", Narrow(dlg.Text()));
    dlg.DestroyWindow();
  };
  auto whole = [&](const std::string& f) { return ReadApp("NAND Flash/APP/" + f).rfind(f + " ", 0) == 0; };
  auto load = [&]() -> int {
    if (Read("NAND Flash/APP/BuyerCode.kvo") != edition_file) return -2;
    if (Exists("NAND Flash/APP/" + now_and_then) && !whole(now_and_then)) return -2;
    int version = -1;
    for (const std::string& f : files) {
      if (!whole(f)) return -2;  // torn or gone
      const int v = std::stoi(ReadApp("NAND Flash/APP/" + f).substr(f.size() + 1));
      version = version < 0 ? v : std::min(version, v);
    }
    return version;
  };
  hu::test::PowerCutResult r = hu::test::CheckPowerCuts(Host("NAND Flash/APP"), save, load, 2);
  RecordProperty("steps", r.steps);
  RecordProperty("cuts", r.cuts);
  EXPECT_GE(r.steps, 5 * 5);  // each file: create, write, flush, rename, folder flush
}

}  // namespace
