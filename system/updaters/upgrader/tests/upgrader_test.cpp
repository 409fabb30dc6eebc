// The upgrader with stand-in children (each shows a ZPW_UPDATE window for a
// few seconds and may bring its component to the card's version), fake
// program windows and the simulated NAND, on the manual clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "hu/testing_power_cut.h"
#include "UpgraderDlg.h"
#include "card_children.h"
#include "sim/micom/micom_boot_loader.h"
#include "fmd.h"
#include "hu/testing_windows.h"
#include "kvo_messages.h"
#include "nand_fixture.h"
#include "plan_fixture.h"
#include "board_unit.h"
#include "buyercode.h"
#include <functional>
#include <memory>
#include <set>
#include "reserved_area.h"

namespace {

std::string Narrow(const CString& s) {
  std::string out;
  for (LPCTSTR p = s; p && *p; p++) out += static_cast<char>(*p);
  return out;
}

std::vector<std::string> g_closed;  // titles of the fake programs closed, in order
int g_bt_prepare = 0;

LRESULT CALLBACK ProgramProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CLOSE) {
    TCHAR title[64];
    GetWindowText(hwnd, title, 64);
    g_closed.push_back(Narrow(title));
    DestroyWindow(hwnd);
    return 0;
  }
  if (msg == WM_BT_UPDATE_PREPARE) g_bt_prepare++;
  return DefWindowProc(hwnd, msg, wp, lp);
}

// Which version file each child brings to the card's version.
const std::map<std::string, std::pair<std::string, std::string>> kChildFiles = {
    {"bootflash.exe", {"update/APBootVer.bin", "BootVersion.dat"}},
    {"nkflash.exe", {"update/APOsVer.bin", "OSVersion.dat"}},
    {"bundlecopy.exe", {"update/AppVer.bin", "AppVersion.dat"}},
    {"btflash.exe", {"update/BTVer.bin", "BTVer.dat"}},
    {"dvbtflash.exe", {"update/DVBTVer.bin", "DVBTVersion.dat"}},
    {"mcuflash.exe", {"update/MicomVer.bin", "MicomVersion.dat"}},
};

class TestUpgrader : public CUpgraderDlg {
 public:
  std::string fs;
  std::vector<std::string> started;
  std::set<std::string> missing;  // children the card lacks
  std::set<std::string> failing;  // children that leave their component as it was
  HWND child_window = NULL;
  uint64_t child_until = 0;
  std::vector<DWORD> pauses;  // the waits, in order, without letting the time pass

  ~TestUpgrader() override {
    if (child_window) ::DestroyWindow(child_window);
  }
  void Press(int id) { SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
  void Key(UINT vk) {
    MSG m = {};
    m.hwnd = m_hWnd;
    m.message = WM_KEYDOWN;
    m.wParam = vk;
    PreTranslateMessage(&m);
  }
  // The stand-in child's window goes once its time is up.
  void Poll() {
    if (child_window && GetTickCount() >= child_until) {
      ::DestroyWindow(child_window);
      child_window = NULL;
    }
  }

 protected:
  BOOL StartChild(LPCTSTR path) override {
    std::string p = Narrow(path);
    std::string name = p.substr(p.rfind('\\') + 1);
    if (missing.count(name)) return FALSE;
    started.push_back(name);
    child_window = CreateWindow(TEXT("STATIC"), TEXT("ZPW_UPDATE"), 0, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    child_until = GetTickCount() + 3000;
    auto files = kChildFiles.at(name);
    if (!failing.count(name)) {
      std::filesystem::copy_file(fs + "/SDMMC Card/" + files.first, fs + "/NAND Flash/" + files.second,
                                 std::filesystem::copy_options::overwrite_existing);
    }
    return TRUE;
  }
  void Pause(DWORD ms) override { pauses.push_back(ms); }
};

class UpgraderTest : public ::testing::Test {
 protected:
  UpgraderTest() : board_({.manual_clock = true, .sleep_advances_clock = true}), nand_(true) {
    std::filesystem::create_directories(Host("SDMMC Card/Update/APP"));
    std::filesystem::create_directories(Host("SDMMC Card/update"));
    std::filesystem::create_directories(Host("NAND Flash/APP/Appls/UserPB"));
    WNDCLASS wc = {};
    wc.lpfnWndProc = ProgramProc;
    wc.lpszClassName = TEXT("FakeProgram");
    RegisterClass(&wc);
    g_closed.clear();
    g_bt_prepare = 0;
  }
  void SetUp() override { FactoryBlock0(28); }
  std::string Host(const std::string& rel) { return board_.unit().fs() + "/" + rel; }
  void Put(const std::string& rel, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(Host(rel)).parent_path());
    std::ofstream(Host(rel), std::ios::binary | std::ios::trunc) << bytes;
  }
  std::string Read(const std::string& rel) {
    std::ifstream f(Host(rel), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  // A program or library of the card and the unit: an image carrying `tag`.
  void PutImage(const std::string& rel, const std::string& tag) { Put(rel, plantest::ProgramImage(tag)); }
  // The tag of an image PutImage wrote, "" for anything else.
  std::string ImageTag(const std::string& rel) {
    const std::string bytes = Read(rel);
    if (bytes.size() < plantest::kImageHead || bytes.compare(0, SELFMAG, ELFMAG) != 0) return "";
    return bytes.substr(plantest::kImageHead);
  }
  static std::string Utf16(const std::string& s) {
    std::string b;
    for (char c : s) b += std::string{c, '\0'};
    return b;
  }
  void Edition(const std::string& where, DWORD index) {
    std::string name;
    for (LPCWSTR p = BUYERCODE_NAMES[index]; *p; p++) name += static_cast<char>(*p);
    Put(where, Utf16(name));
  }
  // Unit at version 1, card at `card` for every component, one edition.
  void Versions(const std::string& card) {
    for (const auto& [child, files] : kChildFiles) {
      Put("SDMMC Card/" + files.first, card + " " + child + "\r\n");
      Put("NAND Flash/" + files.second, "1 " + child + "\r\n");
    }
    Edition("SDMMC Card/Update/APP/BuyerCode.kvo", 0);
    Edition("NAND Flash/APP/BuyerCode.kvo", 0);
  }
  void FactoryBlock0(uint32_t reserved_mb) {
    ASSERT_NE(nullptr, FMD_Init(NULL, NULL, NULL));
    const uint32_t ppb = nand_.g().pages_per_block;
    std::vector<uint8_t> b(nand_.g().page_size * ppb, 0x5A);
    PutLeDword(b.data() + BOOTCFG_RESERVED_MB, reserved_mb);
    ASSERT_TRUE(FMD_EraseBlock(0));
    ASSERT_TRUE(FMD_WriteSector(0, b.data(), NULL, ppb));
    ASSERT_TRUE(FMD_SetBlockStatus(0, BLOCK_STATUS_RESERVED));
  }
  DWORD Reserved() {
    std::vector<uint8_t> b(nand_.g().page_size * nand_.g().pages_per_block);
    EXPECT_TRUE(FMD_ReadSector(0, b.data(), NULL, nand_.g().pages_per_block));
    return LeDword(b.data() + BOOTCFG_RESERVED_MB);
  }
  // Ticks of the timer with the children's windows coming and going.
  void Ticks(TestUpgrader& dlg, int seconds) {
    for (int i = 0; i < seconds * 10; i++) {
      dlg.Poll();
      hu::test::RunFor(board_.unit(), 100);
    }
  }
  bool Logged(const std::string& text) {
    for (const std::string& l : board_.unit().LogLines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  void Open(TestUpgrader& dlg) {
    dlg.fs = board_.unit().fs();
    ASSERT_TRUE(dlg.Create(IDD_UPGRADER_DIALOG));
  }

  hu::test::BoardUnit board_;
  nandtest::Nand nand_;
};

TEST_F(UpgraderTest, EqualCardOffersAForcedUpdate) {
  Versions("1");
  const int steps = nand_.chip().steps();
  TestUpgrader dlg;
  Open(dlg);
  EXPECT_EQ("Forced Update", Narrow(dlg.StartLabel()));
  EXPECT_EQ(UPDATE_BOOT | UPDATE_OS | UPDATE_APP | UPDATE_MICOM, dlg.m_needed);
  EXPECT_EQ(steps, nand_.chip().steps());  // block 0 read, never written
  EXPECT_TRUE(Logged("pBootCfg->ReservedSizeUnitMB = 28\r\n"));
  EXPECT_FALSE(dlg.GetDlgItem(IDC_BUTTON_FORMAT)->IsWindowVisible());
  dlg.DestroyWindow();
}

TEST_F(UpgraderTest, ChildrenOneByOneThenRestart) {
  Versions("2");
  HWND radio = CreateWindow(TEXT("FakeProgram"), TEXT("KVO_Radio"), 0, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
  HWND conductor = CreateWindow(TEXT("FakeProgram"), TEXT("KVO_Conductor"), 0, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
  ASSERT_TRUE(radio && conductor);
  TestUpgrader dlg;
  Open(dlg);
  EXPECT_EQ("Start Update", Narrow(dlg.StartLabel()));
  EXPECT_EQ(UPDATE_BOOT | UPDATE_OS | UPDATE_APP | UPDATE_BT | UPDATE_MICOM, dlg.m_needed);
  dlg.Press(IDC_BUTTON_START);
  EXPECT_EQ("Updating", Narrow(dlg.StartLabel()));
  EXPECT_FALSE(dlg.GetDlgItem(IDC_BUTTON_CANCEL)->IsWindowEnabled());
  EXPECT_EQ((std::vector<std::string>{"KVO_Radio", "KVO_Conductor"}), g_closed);
  EXPECT_EQ(2, g_bt_prepare);  // broadcast: each program window gets it
  // A second for the Bluetooth module to let go, then each closed program's
  // wait: 20 ms in the first list, 100 ms in the second.
  EXPECT_EQ((std::vector<DWORD>{1000, 20, 100}), dlg.pauses);
  Ticks(dlg, 1);
  EXPECT_EQ((std::vector<std::string>{"bootflash.exe"}), dlg.started);
  // Its window and the grace keep the next one waiting.
  Ticks(dlg, 5);
  EXPECT_EQ(1u, dlg.started.size());
  Ticks(dlg, 30);
  EXPECT_EQ((std::vector<std::string>{"bootflash.exe", "nkflash.exe", "bundlecopy.exe", "btflash.exe", "mcuflash.exe"}),
            dlg.started);
  EXPECT_EQ("Restart System", Narrow(dlg.StartLabel()));
  EXPECT_TRUE(Logged("### Micom Update Starting ### \r\n"));
  EXPECT_NE(std::string::npos, Narrow(dlg.Text()).find("# Micom :: This is the latest version. \r\n\r\n"));
  board_.TakeRecord();
  dlg.Press(IDC_BUTTON_START);
  std::vector<std::string> lines;
  for (const std::string& t : board_.TakeRecord())
    if (t.find("gpio write") == 0) lines.push_back(t.substr(0, t.find(" ->")));
  EXPECT_EQ((std::vector<std::string>{"gpio write line=89 value=1", "gpio write line=88 value=0",
                                      "gpio write line=89 value=0", "gpio write line=87 value=0"}),
            lines);
  EXPECT_EQ(2u, dlg.pauses.back());  // between the restart sequence's lines
  EXPECT_TRUE(dlg.m_bClosed);
  dlg.DestroyWindow();
}

// The DMB chip's driver goes before the children run, so none of them
// finds the chip in use; a unit without it is no error.
TEST_F(UpgraderTest, TheDmbDriverIsRemovedBeforeTheChildren) {
  for (bool loaded : {true, false}) {
    SCOPED_TRACE(loaded);
    Versions("2");
    if (loaded) {
      ASSERT_TRUE(board_.LoadDriver(u"DMB", 0, "system/updaters/upgrader/libfake_dmb_driver.so"));
    }
    auto present = [] {
      HANDLE h = CreateFile(TEXT("DMB0:"), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
      if (h == INVALID_HANDLE_VALUE) return false;
      CloseHandle(h);
      return true;
    };
    EXPECT_EQ(loaded, present());
    TestUpgrader dlg;
    Open(dlg);
    dlg.Press(IDC_BUTTON_START);
    EXPECT_TRUE(dlg.started.empty());  // the children come with the timer
    EXPECT_FALSE(present());
    EXPECT_FALSE(Logged("Err -> "));
    dlg.DestroyWindow();
  }
}

// The DVB-T module's updater runs only in a DVB-T edition with the module
// connected, after the application and before Bluetooth.
TEST_F(UpgraderTest, DvbtModuleUpdatedOnlyWhereThereIsOne) {
  for (bool module : {false, true}) {
    SCOPED_TRACE(module);
    Versions("2");
    Edition("SDMMC Card/Update/APP/BuyerCode.kvo", 19);
    Edition("NAND Flash/APP/BuyerCode.kvo", 19);
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_LOCAL_MACHINE, SYSTEM_KEY, 0, NULL, 0, 0, NULL, &key, NULL));
    const DWORD on = module ? 1 : 0;
    RegSetValueEx(key, DVBT_MODULE_VALUE, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof(on));
    RegCloseKey(key);
    TestUpgrader dlg;
    Open(dlg);
    dlg.Press(IDC_BUTTON_START);
    Ticks(dlg, 45);
    std::vector<std::string> order = {"bootflash.exe", "nkflash.exe", "bundlecopy.exe", "btflash.exe", "mcuflash.exe"};
    if (module) order.insert(order.begin() + 3, "dvbtflash.exe");
    EXPECT_EQ(order, dlg.started);
    EXPECT_EQ("Restart System", Narrow(dlg.StartLabel()));
    EXPECT_EQ(std::string::npos, Narrow(dlg.Text()).find("Update fail!"));
    dlg.DestroyWindow();
  }
}

TEST_F(UpgraderTest, MissingChildIsSkippedAndTheRetriesRunOut) {
  Versions("2");
  TestUpgrader dlg;
  dlg.missing = {"nkflash.exe"};
  Open(dlg);
  dlg.Press(IDC_BUTTON_START);
  Ticks(dlg, 1);
  // The next one starts in the same tick.
  EXPECT_EQ((std::vector<std::string>{"bootflash.exe"}), dlg.started);
  Ticks(dlg, 40);
  EXPECT_EQ(5u - 1, dlg.started.size());
  EXPECT_TRUE(Logged("# nkflash :: cannot be started, skipped. \r\n"));
  EXPECT_TRUE(Logged("::UPDATEALL:Version Info check retry!! 0 : 0x2 \r\n"));
  EXPECT_EQ("Restart Update", Narrow(dlg.StartLabel()));
  for (int round = 0; round < 2; round++) {
    dlg.Press(IDC_BUTTON_START);
    Ticks(dlg, 20);
  }
  EXPECT_EQ("Restart System", Narrow(dlg.StartLabel()));
  EXPECT_NE(std::string::npos, Narrow(dlg.Text()).find("********** Update fail! **********"));
  dlg.DestroyWindow();
}

// A micom update the card cannot give: "Restart Update" comes with a
// Cancel that restarts the unit (the micom may wait in its boot loader and
// the programs are closed).
TEST_F(UpgraderTest, RetryOfferedLeavesCancelThatRestarts) {
  Versions("2");
  TestUpgrader dlg;
  dlg.failing = {"mcuflash.exe"};
  Open(dlg);
  EXPECT_TRUE(dlg.GetDlgItem(IDC_BUTTON_CANCEL)->IsWindowEnabled());
  dlg.Press(IDC_BUTTON_START);
  EXPECT_FALSE(dlg.GetDlgItem(IDC_BUTTON_CANCEL)->IsWindowEnabled());
  Ticks(dlg, 40);
  ASSERT_EQ("Restart Update", Narrow(dlg.StartLabel()));
  EXPECT_TRUE(dlg.GetDlgItem(IDC_BUTTON_CANCEL)->IsWindowEnabled());
  dlg.Press(IDC_BUTTON_START);  // again: Cancel waits until the next result
  EXPECT_FALSE(dlg.GetDlgItem(IDC_BUTTON_CANCEL)->IsWindowEnabled());
  Ticks(dlg, 20);
  ASSERT_EQ("Restart Update", Narrow(dlg.StartLabel()));
  board_.TakeRecord();
  dlg.Press(IDC_BUTTON_CANCEL);
  std::vector<std::string> lines;
  for (const std::string& t : board_.TakeRecord())
    if (t.find("gpio write") == 0) lines.push_back(t.substr(0, t.find(" ->")));
  EXPECT_EQ((std::vector<std::string>{"gpio write line=89 value=1", "gpio write line=88 value=0",
                                      "gpio write line=89 value=0", "gpio write line=87 value=0"}),
            lines);
  EXPECT_TRUE(dlg.m_bClosed);
  dlg.DestroyWindow();
}

// Cancel before anything was closed only ends the upgrader.
TEST_F(UpgraderTest, CancelAtTheStartOnlyEnds) {
  Versions("2");
  TestUpgrader dlg;
  Open(dlg);
  board_.TakeRecord();
  dlg.Press(IDC_BUTTON_CANCEL);
  for (const std::string& t : board_.TakeRecord()) EXPECT_EQ(std::string::npos, t.find("gpio write")) << t;
  EXPECT_TRUE(dlg.m_bClosed);
  dlg.DestroyWindow();
}

TEST_F(UpgraderTest, BluetoothOnlyDifferenceFailsWithoutRestartUpdate) {
  Versions("2");
  TestUpgrader dlg;
  dlg.failing = {"btflash.exe"};
  Open(dlg);
  dlg.Press(IDC_BUTTON_START);
  Ticks(dlg, 40);
  EXPECT_EQ("Restart System", Narrow(dlg.StartLabel()));
  EXPECT_NE(std::string::npos, Narrow(dlg.Text()).find("********** Update fail! **********"));
  dlg.DestroyWindow();
}

// The edition step decides from the card as it is when the step runs: a
// known other edition is copied first and then the settings go; an unknown
// one, a card pulled since the check, or one put back with the unit's own
// edition deletes nothing.
TEST_F(UpgraderTest, EditionChangeCopiesFirstThenClearsSettings) {
  struct Case {
    const char* what;
    bool known;    // the card's edition at the check is a known one
    int then;      // before the step: -1 the card as it was, -2 its edition file gone, else that edition
    bool cleared;  // the settings deleted and the card's edition copied
    const char* text;
  };
  const Case cases[] = {
      {"known", true, -1, true, nullptr},
      {"unknown", false, -1, false, "The card's edition is not known; settings are kept."},
      {"pulled", true, -2, false, "# Buyer Code Info :: The card is missing; settings are kept."},
      {"own edition", true, 0, false, "# Buyer Code Info :: The unit has the card's edition; settings are kept."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Versions("1");
    if (c.known) Edition("SDMMC Card/Update/APP/BuyerCode.kvo", 4);
    else Put("SDMMC Card/Update/APP/BuyerCode.kvo", Utf16("BUYERCODE_NOWHERE"));
    Put("NAND Flash/APP/Appls/Setup.dat", "s");
    Put("NAND Flash/APP/Appls/UserPB/book.dat", "b");
    const std::string before = Read("NAND Flash/APP/BuyerCode.kvo");
    TestUpgrader dlg;
    Open(dlg);
    EXPECT_EQ(UPDATE_BOOT | UPDATE_APP | UPDATE_EDITION, dlg.m_needed);
    if (c.then == -2) std::filesystem::remove(Host("SDMMC Card/Update/APP/BuyerCode.kvo"));
    else if (c.then >= 0) Edition("SDMMC Card/Update/APP/BuyerCode.kvo", static_cast<DWORD>(c.then));
    dlg.Press(IDC_BUTTON_START);
    Ticks(dlg, 1);
    EXPECT_EQ(c.cleared, !std::filesystem::exists(Host("NAND Flash/APP/Appls/Setup.dat")));
    EXPECT_EQ(c.cleared, !std::filesystem::exists(Host("NAND Flash/APP/Appls/UserPB/book.dat")));
    EXPECT_EQ(c.cleared ? Read("SDMMC Card/Update/APP/BuyerCode.kvo") : before, Read("NAND Flash/APP/BuyerCode.kvo"));
    if (c.text) {
      EXPECT_NE(std::string::npos, Narrow(dlg.Text()).find(c.text)) << Narrow(dlg.Text());
    }
    dlg.DestroyWindow();
  }
}

// The card pulled while the OS is written and put back before "Restart
// Update": the card of the unit's own edition changes no edition, so the
// settings and the phone book stay; what the card could not show done runs
// again, all of it in the one retry.
TEST_F(UpgraderTest, ACardPulledDuringTheUpdateAndPutBackKeepsTheSettings) {
  Versions("2");
  Put("NAND Flash/APP/Appls/MainSetting.cfg", "m");
  Put("NAND Flash/APP/Appls/UserPB/book.dat", "b");
  const std::string edition = Read("NAND Flash/APP/BuyerCode.kvo");
  TestUpgrader dlg;
  Open(dlg);
  const BYTE plan = dlg.m_needed;
  EXPECT_EQ(UPDATE_BOOT | UPDATE_OS | UPDATE_APP | UPDATE_BT | UPDATE_MICOM, plan);
  dlg.Press(IDC_BUTTON_START);
  for (int i = 0; i < 20 && dlg.started.size() < 2; i++) Ticks(dlg, 1);
  ASSERT_EQ((std::vector<std::string>{"bootflash.exe", "nkflash.exe"}), dlg.started);
  std::filesystem::rename(Host("SDMMC Card"), Host("SDMMC Card.out"));
  for (const auto& [child, files] : kChildFiles) dlg.missing.insert(child);
  Ticks(dlg, 60);
  ASSERT_EQ("Restart Update", Narrow(dlg.StartLabel()));
  EXPECT_EQ(plan, dlg.m_needed) << "nothing the card could not show is taken as done";

  std::filesystem::rename(Host("SDMMC Card.out"), Host("SDMMC Card"));
  dlg.missing.clear();
  dlg.started.clear();
  dlg.Press(IDC_BUTTON_START);
  Ticks(dlg, 60);
  EXPECT_TRUE(std::filesystem::exists(Host("NAND Flash/APP/Appls/MainSetting.cfg")));
  EXPECT_TRUE(std::filesystem::exists(Host("NAND Flash/APP/Appls/UserPB/book.dat")));
  EXPECT_EQ(edition, Read("NAND Flash/APP/BuyerCode.kvo"));
  EXPECT_EQ((std::vector<std::string>{"bootflash.exe", "nkflash.exe", "bundlecopy.exe", "btflash.exe", "mcuflash.exe"}),
            dlg.started);
  EXPECT_EQ("Restart System", Narrow(dlg.StartLabel()));
  EXPECT_EQ(std::string::npos, Narrow(dlg.Text()).find("Update fail!")) << Narrow(dlg.Text());
  dlg.DestroyWindow();
}

// A cut at any step of the edition step leaves the unit's edition file the
// old one or the card's, whole.
TEST_F(UpgraderTest, APowerCutInTheEditionStepLeavesTheOldOrTheNewEdition) {
  Versions("1");
  auto save = [&](int version) {
    Edition("SDMMC Card/Update/APP/BuyerCode.kvo", static_cast<DWORD>(version));
    TestUpgrader dlg;
    Open(dlg);
    dlg.Press(IDC_BUTTON_START);
    Ticks(dlg, 1);
    dlg.DestroyWindow();
  };
  auto load = [&]() {
    const std::string file = Read("NAND Flash/APP/BuyerCode.kvo");
    for (DWORD i = 0; i < 10; i++) {
      std::string name;
      for (LPCWSTR p = BUYERCODE_NAMES[i]; *p; p++) name += static_cast<char>(*p);
      if (file == Utf16(name)) return static_cast<int>(i);
    }
    return -1;
  };
  hu::test::PowerCutResult r = hu::test::CheckPowerCuts(Host("NAND Flash/APP"), save, load);
  EXPECT_GT(r.steps, 0);
}

TEST_F(UpgraderTest, ReservedSizeCorrectedThenFormat) {
  struct Case {
    uint32_t reserved;
    bool format_bit;
    uint32_t after;
    const char* text;
  };
  const Case cases[] = {
      {27, true, 28, " \r\n\r\n\r\n\r\n ### Success system initialize. ### \r\n\r\n Please, continue update after restart system. \r\n\r\n "},
  };
  for (const Case& c : cases) {
    FactoryBlock0(c.reserved);
    Versions("1");
    // A block of the file-system area, written, and one marked bad.
    const uint32_t ppb = nand_.g().pages_per_block;
    const uint32_t fs_block = 28 * 1024 * 1024 / (nand_.g().page_size * ppb) + 3;
    std::vector<uint8_t> page(nand_.g().page_size, 0x11);
    ASSERT_TRUE(FMD_WriteSector(fs_block * ppb, page.data(), NULL, 1));
    ASSERT_TRUE(FMD_SetBlockStatus(fs_block + 1, BLOCK_STATUS_BAD));
    TestUpgrader dlg;
    Open(dlg);
    EXPECT_EQ(c.format_bit, (dlg.m_needed & UPDATE_FORMAT) != 0);
    EXPECT_EQ(c.after, Reserved());
    dlg.Press(IDC_BUTTON_START);
    EXPECT_EQ(c.text, Narrow(dlg.Text()));
    EXPECT_EQ("Restart System", Narrow(dlg.StartLabel()));
    std::vector<uint8_t> back(nand_.g().page_size);
    ASSERT_TRUE(FMD_ReadSector(fs_block * ppb, back.data(), NULL, 1));
    EXPECT_EQ(std::vector<uint8_t>(nand_.g().page_size, 0xFF), back);
    EXPECT_TRUE(FMD_GetBlockStatus(fs_block + 1) & BLOCK_STATUS_BAD);
    EXPECT_EQ(28u, Reserved());
    dlg.DestroyWindow();
  }
}

TEST_F(UpgraderTest, FormatRefusesASmallReservedArea) {
  Versions("1");
  TestUpgrader dlg;
  Open(dlg);
  FactoryBlock0(20);  // after the start's check, as a damaged block 0 would read
  dlg.m_needed = UPDATE_FORMAT;
  dlg.Press(IDC_BUTTON_START);
  EXPECT_EQ("\r\n Format Flash :: ERROR: Reserved size 20 MB is below 28 MB. \r\n", Narrow(dlg.Text()));
  EXPECT_EQ("Restart System", Narrow(dlg.StartLabel()));
  dlg.DestroyWindow();
}

TEST_F(UpgraderTest, KeypadCodesShowTheHiddenButtons) {
  Versions("1");
  TestUpgrader dlg;
  Open(dlg);
  for (UINT d : {9, 1, 4, 8}) dlg.Key(0x60 + d);
  EXPECT_FALSE(dlg.GetDlgItem(IDC_BUTTON_FORMAT)->IsWindowVisible());
  dlg.Key(0x62);
  EXPECT_TRUE(dlg.GetDlgItem(IDC_BUTTON_FORMAT)->IsWindowVisible());
  EXPECT_EQ(0, dlg.m_keyCode);
  for (UINT d : {6, 9, 3, 5}) dlg.Key(0x60 + d);
  EXPECT_TRUE(dlg.GetDlgItem(IDC_BUTTON_KILL_ALL)->IsWindowVisible());
  TestUpgrader other;
  Open(other);
  for (int i = 0; i < 4; i++) other.Key(0x79);
  other.Key(0x41);  // another key starts the count again
  for (int i = 0; i < 4; i++) other.Key(0x79);
  EXPECT_FALSE(other.GetDlgItem(IDC_BUTTON_FORMAT)->IsWindowVisible());
  other.Key(0x79);
  EXPECT_TRUE(other.GetDlgItem(IDC_BUTTON_FORMAT)->IsWindowVisible());
  other.DestroyWindow();
  dlg.DestroyWindow();
}

// The upgrader with the real bundlecopy and mcuflash; the other children
// stand-ins.
class WholeUpgrader : public TestUpgrader {
 public:
  std::string micom_flash;
  std::function<bool()> on_micom_write;
  std::vector<std::unique_ptr<CUpdateDlg>> children;

  ~WholeUpgrader() override {
    for (auto& d : children)
      if (d->m_hWnd) d->DestroyWindow();
  }
  // A child that closed goes, as its program would end.
  void PollChildren() {
    Poll();
    for (auto& d : children)
      if (d->m_hWnd && d->m_bClosed) d->DestroyWindow();
  }

 protected:
  BOOL StartChild(LPCTSTR path) override {
    std::string p = Narrow(path);
    std::string name = p.substr(p.rfind('\\') + 1);
    std::unique_ptr<CUpdateDlg> child;
    if (name == "bundlecopy.exe") child = cardtest::StartBundlecopy();
    if (name == "mcuflash.exe") child = cardtest::StartMcuflash(micom_flash, on_micom_write);
    if (child) {
      started.push_back(name);
      children.push_back(std::move(child));
      return children.back()->m_hWnd != NULL;
    }
    return TestUpgrader::StartChild(path);
  }
};

// The power goes at every step k of a whole update from the card (the
// upgrader's start and edition step, bundlecopy with a few application
// files, mcuflash on a 4 KB micom flash): each file step in the unit's
// NAND folders and each write of the micom's flash, in the order they
// happen, until an update runs without reaching k. The unit then starts
// as the cut left it: the programs it starts (the conductor among them)
// and the edition file are each the old one or the new one, whole, and
// the edition reads as an edition; the micom runs the old or the new
// firmware, except for a cut from its erase to its program's last write,
// after which it waits in its boot loader with MicomVersion.dat old.
TEST_F(UpgraderTest, APowerCutAnywhereInTheWholeUpdateLeavesAUnitThatStarts) {
  const std::vector<std::string> kFiles = {"conductor.exe", "Setup.exe", "audiomgr.dll"};
  // 2: an edition whose missing card files are passed over, so a few do.
  const DWORD kOldEdition = 0, kNewEdition = 2;
  const DWORD kMicomBytes = 4096;
  const std::string flash = board_.unit().root() + "/micom.flash";
  const std::vector<uint8_t> card_image = hu::sim::MicomFirmwareImage("2", kMicomBytes);
  std::vector<uint8_t> factory_image;
  auto restore = [&] {
    std::filesystem::remove_all(Host("NAND Flash/APP"));
    Versions("1");  // the same versions but the micom's and the boot loader's
    Put("SDMMC Card/update/MicomVer.bin", "2 mcuflash.exe\r\n");
    Put("SDMMC Card/update/APBootVer.bin", "2 bootflash.exe\r\n");
    Put("SDMMC Card/Update/Micom.bin", std::string(card_image.begin(), card_image.end()));
    Edition("NAND Flash/APP/BuyerCode.kvo", kOldEdition);
    Edition("SDMMC Card/Update/APP/BuyerCode.kvo", kNewEdition);
    for (const std::string& f : kFiles) {
      PutImage("NAND Flash/APP/" + f, f + " old");
      PutImage("SDMMC Card/Update/APP/" + f, f + " new");
    }
    Put("NAND Flash/APP/Appls/Setup.dat", "settings");
    std::filesystem::remove(flash);
    std::filesystem::remove(flash + ".state");
    hu::sim::MicomBootLoader factory(flash);
    factory.MakeFactory(kMicomBytes);
    factory_image = factory.flash();
  };
  const std::vector<std::string> folders = {Host("NAND Flash"), Host("NAND Flash/APP")};
  auto edition_of = [&]() -> DWORD {
    WCHAR line[BUYERCODE_LINE_CHARS];
    if (!ReadBuyerCodeLine(TEXT("\\NAND Flash\\APP\\BuyerCode.kvo"), line)) return BUYERCODE_COUNT;
    return FindBuyerCodeRow(line);
  };
  // Runs the update until the upgrader waits for a press; the micom's
  // writes go through `write`.
  auto update = [&](const std::function<bool()>& write) {
    WholeUpgrader dlg;
    dlg.micom_flash = flash;
    dlg.on_micom_write = write;
    Open(dlg);
    EXPECT_EQ(UPDATE_BOOT | UPDATE_APP | UPDATE_EDITION | UPDATE_MICOM, dlg.m_needed);
    dlg.Press(IDC_BUTTON_START);
    for (int i = 0; i < 600 && Narrow(dlg.StartLabel()).rfind("Restart", 0) != 0; i++) {
      dlg.PollChildren();
      hu::test::RunFor(board_.unit(), 100);
    }
    EXPECT_EQ((std::vector<std::string>{"bootflash.exe", "bundlecopy.exe", "mcuflash.exe"}), dlg.started);
    const std::string label = Narrow(dlg.StartLabel());
    dlg.DestroyWindow();
    return label;
  };

  // The steps of an update without a cut, and where the micom's writes lie.
  restore();
  int first_micom = 0, last_micom = 0, total = 0;
  {
    hu::test::PowerCutAtStep count(folders, -1);
    const std::string label = update([&] {
      count.Step();
      if (!first_micom) first_micom = count.steps();
      last_micom = count.steps();
      return false;
    });
    total = count.steps();
    EXPECT_EQ("Restart System", label);
  }
  RecordProperty("steps", total);
  RecordProperty("micom_writes_from", first_micom);
  ASSERT_EQ(1 + static_cast<int>(kMicomBytes / 256), last_micom - first_micom + 1);  // the erase, each block
  ASSERT_GT(first_micom, 10);  // the edition step and bundlecopy's files before
  ASSERT_GT(total, last_micom);  // MicomVersion.dat after

  int k = 1;
  for (;; k++) {
    SCOPED_TRACE(k);
    restore();
    bool micom_saved = false;
    hu::test::PowerCutAtStep cut(folders, k);
    // A cut at a file step: the micom's flash stays as it was then.
    cut.on_cut = [&](bool chip) {
      if (chip) return;
      for (const char* ext : {"", ".state"})
        std::filesystem::copy_file(flash + ext, flash + ext + ".cut", std::filesystem::copy_options::overwrite_existing);
      micom_saved = true;
    };
    update([&] { return cut.Step(); });
    if (micom_saved) {
      for (const char* ext : {"", ".state"}) std::filesystem::rename(flash + ext + ".cut", flash + ext);
    }
    const bool done = !cut.reached();
    for (size_t c = 0; c < cut.Combinations(); c++) {
      cut.Apply(c);
      SCOPED_TRACE(cut.Describe(c));
      for (const std::string& f : kFiles) {
        const std::string text = ImageTag("NAND Flash/APP/" + f);
        EXPECT_TRUE(text == f + " old" || text == f + " new") << f << " holds \"" << text << "\"";
        if (done) {
          EXPECT_EQ(f + " new", text);
        }
      }
      const DWORD edition = edition_of();
      EXPECT_TRUE(edition == kOldEdition || edition == kNewEdition) << edition;
      // The micom after the restart.
      hu::sim::MicomBootLoader micom(flash);
      micom.Load();
      const std::string version = Read("NAND Flash/MicomVersion.dat");
      const std::string old_version = "1 mcuflash.exe\r\n", new_version = "2 mcuflash.exe\r\n";
      if (k >= first_micom && k <= last_micom) {
        EXPECT_FALSE(micom.whole()) << "a cut in the micom's programming leaves it in its boot loader";
        EXPECT_EQ(old_version, version);
      } else if (k < first_micom) {
        EXPECT_TRUE(micom.whole());
        EXPECT_EQ(factory_image, micom.flash());
        EXPECT_EQ(old_version, version);
      } else {
        EXPECT_TRUE(micom.whole());
        EXPECT_EQ(card_image, micom.flash());
        EXPECT_TRUE(version == old_version || version == new_version) << version;
        if (done) {
          EXPECT_EQ(new_version, version);
        }
      }
    }
    if (done) break;
  }
  EXPECT_EQ(total + 1, k);
}

// An edition change of a unit whose versions the card shares (the edition
// is all that changes: the settings go, the boot loader and the programs
// come again), with the power cut at every step k of it: the note of the
// change, the edition file, the settings and the phone book, each program
// bundlecopy installs, the version, the note's end. Whatever each folder
// kept, the unit is either the new edition whole (its edition file, its
// DMB programs, no settings of the old edition, nothing noted), or the card
// plans the change again, and that update then leaves it whole.
TEST_F(UpgraderTest, APowerCutAnywhereInAnEditionChangeEndsWholeOrPlannedAgain) {
  const DWORD kOld = 2, kNew = 10;  // the phone system's editions: bundlecopy passes over what a card lacks
  const std::vector<std::string> kOldFiles = {"conductor.exe", "Setup.exe", "audiomgr.dll", "vidframe.exe"};
  const std::vector<std::string> kNewFiles = {"conductor.exe", "Setup.exe", "audiomgr.dll",
                                              "dmb.exe",       "dmbdriver.dll", "vidframe.exe"};
  const BYTE kChange = UPDATE_BOOT | UPDATE_APP | UPDATE_EDITION;
  auto restore = [&] {
    std::filesystem::remove_all(Host("NAND Flash/APP"));
    std::filesystem::remove_all(Host("SDMMC Card/Update/APP"));
    std::filesystem::remove(Host("NAND Flash/EditionChange.dat"));
    Versions("1");
    Edition("NAND Flash/APP/BuyerCode.kvo", kOld);
    Edition("SDMMC Card/Update/APP/BuyerCode.kvo", kNew);
    for (const std::string& f : kOldFiles) PutImage("NAND Flash/APP/" + f, f + " old");
    for (const std::string& f : kNewFiles) PutImage("SDMMC Card/Update/APP/" + f, f + " new");
    Put("NAND Flash/APP/Appls/Setup.dat", "settings");
    Put("NAND Flash/APP/Appls/UserPB/book.dat", "phone book");
  };
  const std::vector<std::string> folders = {Host("NAND Flash"), Host("NAND Flash/APP"), Host("NAND Flash/APP/Appls"),
                                            Host("NAND Flash/APP/Appls/UserPB")};
  // The update from a press of its button to "Restart System"; the plan it
  // found.
  auto update = [&]() -> BYTE {
    WholeUpgrader dlg;
    Open(dlg);
    const BYTE plan = dlg.m_needed;
    dlg.Press(IDC_BUTTON_START);
    for (int i = 0; i < 600 && Narrow(dlg.StartLabel()).rfind("Restart", 0) != 0; i++) {
      dlg.PollChildren();
      hu::test::RunFor(board_.unit(), 100);
    }
    EXPECT_EQ("Restart System", Narrow(dlg.StartLabel()));
    dlg.DestroyWindow();
    return plan;
  };
  // What is wrong with the unit as the new edition; "" when it is whole.
  auto not_whole = [&]() -> std::string {
    std::string wrong;
    std::string name;
    for (LPCWSTR p = BUYERCODE_NAMES[kNew]; *p; p++) name += static_cast<char>(*p);
    if (Read("NAND Flash/APP/BuyerCode.kvo") != Utf16(name)) wrong += " edition file;";
    for (const std::string& f : kNewFiles)
      if (ImageTag("NAND Flash/APP/" + f) != f + " new") wrong += " " + f + ";";
    for (const char* f : {"NAND Flash/APP/Appls/Setup.dat", "NAND Flash/APP/Appls/UserPB/book.dat"})
      if (std::filesystem::exists(Host(f))) wrong += std::string(" ") + f + " kept;";
    if (std::filesystem::exists(Host("NAND Flash/EditionChange.dat"))) wrong += " still noted;";
    return wrong;
  };
  auto planned = [&]() -> BYTE {
    TestUpgrader dlg;
    Open(dlg);
    const BYTE plan = dlg.m_needed;
    dlg.DestroyWindow();
    return plan;
  };

  restore();
  int total = 0;
  {
    hu::test::PowerCutAtStep count(folders, -1);
    EXPECT_EQ(kChange, update());
    total = count.steps();
  }
  EXPECT_EQ("", not_whole());
  RecordProperty("steps", total);
  ASSERT_GT(total, 20);
  int k = 1, again = 0;
  for (;; k++) {
    SCOPED_TRACE(k);
    restore();
    hu::test::PowerCutAtStep cut(folders, k);
    update();
    const bool done = !cut.reached();
    for (size_t c = 0; c < cut.Combinations(); c++) {
      cut.Apply(c);
      SCOPED_TRACE(cut.Describe(c));
      const std::string wrong = not_whole();
      if (wrong.empty()) continue;
      EXPECT_FALSE(done) << "a change run to its end:" << wrong;
      // Not whole: the card must plan the whole change again, and that
      // update must end it.
      EXPECT_EQ(kChange, planned()) << wrong;
      update();
      EXPECT_EQ("", not_whole()) << "after the update again, from:" << wrong;
      again++;
    }
    if (done) break;
  }
  EXPECT_EQ(total + 1, k);
  EXPECT_GT(again, 0);
  RecordProperty("planned_again", again);
}

}  // namespace
