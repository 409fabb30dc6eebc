// The VERSION tab: the version rows by edition, the version files, and the
// UPGRADE button following the card.
#include <fstream>

#include "hu/removable_media.h"
#include "keyhelper.h"
#include "SetupRes.h"
#include "setup_fixture.h"

namespace setuptest {
namespace {

// Adds to the setup fixture a way to plant files in the unit's file system and a way to see what
// the tab draws. Painting is judged from recorded GDI calls, so the tests check texts and
// positions rather than pixels.
class VersionTest : public SetupTest {
 protected:
  // The path is relative to the unit's file system root, and missing folders are made on the way.
  // Binary mode keeps the "\r\n" of the version files exactly as written.
  void WriteFile(const std::string& ce_relative, const std::string& text) {
    std::filesystem::path p = unit_->fs() + "/" + ce_relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  // The texts the tab drew at its last full paint.
  std::vector<std::pair<std::u16string, RECT>> PaintedTexts() {
    // The recording has to start before the paint. The NULL rectangle invalidates the whole client
    // area, so unchanged rows are drawn again too, and UpdateWindow paints at once, before the
    // calls are read.
    HWND tab = g_SetupFrm.m_pVersion->GetSafeHwnd();
    hu::test::StartGdiRecording();
    InvalidateRect(tab, NULL, FALSE);
    UpdateWindow(tab);
    std::vector<std::pair<std::u16string, RECT>> out;
    upgrade_drawn_ = false;
    for (const auto& c : hu::test::AllGdiCalls()) {
      if (c.op == "DrawText") out.push_back({c.text, c.rect});
      upgrade_drawn_ = upgrade_drawn_ || c.bitmap_id == IDB_UPGRADE;
    }
    hu::test::StopGdiRecording();
    return out;
  }
  // Set as a side effect of PaintedTexts and reset by each call, so it speaks only for the latest
  // paint.
  bool upgrade_drawn_ = false;
};

TEST_F(VersionTest, RowsAndTextsByEdition) {
  struct Case {
    DWORD edition;
    int pitch;
    bool bluetooth;
    int micom_row;
    bool can;
    const char16_t* app;
  } cases[] = {
      {kEurope, 41, true, 4, false, u"V1-v03.53.7DA1221"},
      {kUsaVoxa, 47, false, 3, false, u"V1-v03.53.7DA1221"},
      {9, 35, true, 4, true, u"V1-v03.53.7DA1221"},    // 0x112: the vehicle-bus module
      {6, 41, true, 4, false, u"V1-v03.53.7DA1221T"},  // 0x142: bit 0x40
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edition);
    // Each edition needs a fresh unit. The framework has already called SetUp for the test, so
    // that one is torn down first, and the last SetUp of the loop is matched by the framework's
    // own TearDown.
    TearDown();
    SetUp();
    // Files, registry value and Micom bytes are all in place before the program starts and the tab
    // opens.
    WriteFile("NAND Flash/BootVersion.dat", "B-1.0\r\nB-2.0\r\n");
    WriteFile("NAND Flash/CANVersion.dat", "CAN-0123456789012345678901234567890123\r\n");
    WriteRegInfo(TEXT("SOFTWARE\\KVO\\System"), TEXT("OSVersion"), TEXT("OS-5.0"));
    const uint8_t micom[5] = {3, 53, 10, 12, 21};
    memcpy(&ms_, micom, sizeof(micom));
    StartRunning(c.edition);
    SwitchTo(SETUP_TAB_VERSION);
    auto texts = PaintedTexts();
    // Turns a label's top into a row number: rows start at y 90 and lie one pitch apart. With
    // pitch 35, a top of 265 gives 175 / 35 = row 5. A missing label gives -1, and one off the
    // grid gives -100, so neither can pass for a real row.
    auto row = [&](const char16_t* label) -> int {
      for (const auto& [t, rc] : texts) {
        if (t != label) continue;
        const int d = rc.top - 90;
        return d % c.pitch == 0 ? d / c.pitch : -100;
      }
      return -1;
    };
    // Finds the value by its exact place, left 150 on row n, so a value drawn on the wrong row
    // comes back as "?".
    auto value = [&](int n) -> std::u16string {
      for (const auto& [t, rc] : texts)
        if (rc.left == 150 && rc.top == 90 + n * c.pitch) return t;
      return u"?";
    };
    EXPECT_EQ(0, row(u"Boot :"));
    EXPECT_EQ(u"B-2.0", value(0));
    EXPECT_EQ(u"OS-5.0", value(1));
    EXPECT_EQ(c.app, value(2));
    // However long a version, it stays inside the box.
    EXPECT_EQ(std::vector<std::u16string>{}, TextsWiderThanTheirBoxes(g_SetupFrm.m_pVersion->GetSafeHwnd()));
    // An edition without Bluetooth leaves no gap: the row is absent and Micom moves up from row 4
    // to row 3.
    EXPECT_EQ(c.bluetooth ? 3 : -1, row(u"Bluetooth :"));
    EXPECT_EQ(c.micom_row, row(u"Micom :"));
    EXPECT_EQ(u"V1-v03.53.7DA1221", value(c.micom_row));
    EXPECT_EQ(c.can ? 5 : -1, row(u"CAN :"));
    if (c.can) {
      // "CAN-" and 25 of the 34 digits make up the 29 characters.
      EXPECT_EQ(u"CAN-0123456789012345678901234", value(5));  // cut to 29 characters
    }
  }
}

TEST_F(VersionTest, TheBluetoothVersionIsTheRecordsFifteenCharacters) {
  StartRunning(kEurope);
  CVersionPage& page = *g_SetupFrm.m_pVersion;
  WCHAR field[15];
  // Fills all 15 places with 'A' to 'O', so the copy must stop by count and add its own
  // terminator.
  for (int i = 0; i < 15; i++) field[i] = static_cast<WCHAR>('A' + i);
  EXPECT_TRUE(page.SetBtFirmware(field));  // no terminator in the field
  EXPECT_EQ(std::u16string(u"ABCDEFGHIJKLMNO"), std::u16string(page.m_szBt));
  // The result tells whether the text changed: the same field a second time gives FALSE.
  EXPECT_FALSE(page.SetBtFirmware(field));
  const WCHAR shorter[15] = {'v', '2', 0};
  EXPECT_TRUE(page.SetBtFirmware(shorter));
  // The shorter text ends at its first zero, and nothing of the earlier fifteen letters may remain
  // behind it.
  EXPECT_EQ(std::u16string(u"v2"), std::u16string(page.m_szBt));
}

TEST_F(VersionTest, VersionFilesGiveTheirLastLine) {
  const hu::test::Unit& unit = *unit_;
  struct Case {
    const char* bytes;  // nullptr: no file
    int cch;
    const char16_t* text;
  } cases[] = {
      {"one\r\ntwo\r\n", 30, u"two"}, {"only", 30, u"only"}, {"", 30, u""},
      {nullptr, 30, u""},             {"abcdef\r\n", 4, u"abc"},
  };
  for (const Case& c : cases) {
    // Removes the previous case's file, or the nullptr case would read that one.
    std::filesystem::remove(unit.fs() + "/v.dat");
    if (c.bytes) std::ofstream(unit.fs() + "/v.dat", std::ios::binary) << c.bytes;
    // The buffer starts as "x", so a call that leaves it untouched is caught.
    WCHAR out[30] = {'x', 0};
    // The count includes the terminator: with 4, "abcdef" leaves room for "abc". A line end after
    // the last line does not start another, empty line, and a last line without one still counts.
    ReadVersionFile(TEXT("\\v.dat"), out, c.cch);
    EXPECT_EQ(std::u16string(c.text), std::u16string(out)) << (c.bytes ? c.bytes : "(none)");
  }
}

TEST_F(VersionTest, UpgradeShows2000MsAfterTheCardAndGoes4500MsAfterIt) {
  StartRunning(kEurope);
  SwitchTo(SETUP_TAB_VERSION);
  CVersionPage& page = *g_SetupFrm.m_pVersion;
  EXPECT_EQ(0, page.m_bUpgradeFound);
  PaintedTexts();
  EXPECT_FALSE(upgrade_drawn_);
  std::string error;
  // The medium already in the slot goes out first, so that the test can insert a folder of its own
  // as the card.
  ASSERT_TRUE(hu::RemoveMedium(u"\\SDMMC Card", &error)) << error;
  const std::string card = unit_->root() + "/card";
  std::filesystem::create_directories(card + "/Update");
  // The upgrader is on the card before it is inserted, so the 2000 ms run from an insertion with
  // the file already present.
  std::ofstream(card + "/Update/upgrader.exe") << "x";
  ASSERT_TRUE(hu::InsertMedium(u"\\SDMMC Card", card, &error)) << error;
  // Pins the delay to the millisecond: nothing at 1999, found at 2000. The removal below is pinned
  // the same way at 4499 and 4500.
  RunFor(1999);
  EXPECT_EQ(0, page.m_bUpgradeFound);
  RunFor(1);
  EXPECT_EQ(1, page.m_bUpgradeFound);
  bool notice = false;
  // This paint also refreshes upgrade_drawn_, which is checked after the loop.
  for (const auto& [t, rc] : PaintedTexts()) notice = notice || t.find(u"Software upgrade is detected") == 0;
  EXPECT_TRUE(notice);
  EXPECT_TRUE(upgrade_drawn_);

  ASSERT_TRUE(hu::RemoveMedium(u"\\SDMMC Card", &error)) << error;
  RunFor(4499);
  EXPECT_EQ(1, page.m_bUpgradeFound);
  RunFor(1);
  EXPECT_EQ(0, page.m_bUpgradeFound);
}

// canflash may make its window after the first tick: the upgrader waits
// for the process to end as well as for the window to go.
TEST_F(VersionTest, TheUpgraderWaitsForCanflashToEndAndItsWindowToGo) {
  WriteFile("NAND Flash/CANVersion.dat", "CAN-1\r\n");
  WriteFile("SDMMC Card/Update/upgrader.exe", "");  // present (a missing one would be told in a message box)
  StartRunning(9);  // 0x112
  SwitchTo(SETUP_TAB_VERSION);
  CVersionPage& page = *g_SetupFrm.m_pVersion;
  EXPECT_EQ(std::u16string(u"CAN-1"), std::u16string(page.m_szCan));
  // An event stands in for the process handle, since both become signalled at the end. It is
  // manual-reset, so it stays signalled over several checks as an ended process does; an
  // auto-reset event would be used up by the first successful wait.
  HANDLE canflash = CreateEvent(NULL, TRUE, FALSE, NULL);  // canflash's process, running
  page.m_hCanFlash = canflash;
  // No canflash is launched here, so the test starts the check timer itself.
  SetTimer(page.GetSafeHwnd(), TIMER_CANFLASH, CANFLASH_CHECK_MS, NULL);
  RunFor(2000);  // running, no window yet
  EXPECT_EQ(canflash, page.m_hCanFlash);
  auto window = std::make_unique<hu::test::FakeWindow>(TEXT("ZPW_UPDATE_CAN"), TEXT("ZPW_UPDATE_CAN"));
  RunFor(1000);
  EXPECT_EQ(canflash, page.m_hCanFlash);
  // The new version is on disk before either condition is met, so a check that finishes too early
  // would show CAN-2 too soon.
  WriteFile("NAND Flash/CANVersion.dat", "CAN-2\r\n");
  SetEvent(canflash);  // ended, its window not gone yet
  RunFor(1000);
  EXPECT_EQ(canflash, page.m_hCanFlash);
  EXPECT_EQ(std::u16string(u"CAN-1"), std::u16string(page.m_szCan));
  // With the process ended and the window gone, the next check clears the handle and reads the
  // file again.
  window.reset();
  RunFor(1000);
  EXPECT_EQ(NULL, page.m_hCanFlash);
  EXPECT_EQ(std::u16string(u"CAN-2"), std::u16string(page.m_szCan));
}

}  // namespace
}  // namespace setuptest
