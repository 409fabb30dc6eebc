// mcuflash's dialog: the version check, the result's version record, and a
// link that cannot be had ending with the port given back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "McuflashDlg.h"
#include "board_unit.h"
#include "hu/testing_windows.h"
#include "kvo_messages.h"

namespace {

// Keeps the low byte of each character, which is enough for the ASCII texts compared here.
std::string Narrow(const CString& s) {
  std::string out;
  for (LPCTSTR p = s; p && *p; p++) out += static_cast<char>(*p);
  return out;
}

// Global because a window procedure has no fixture to reach; it outlives a test, so whoever reads
// it clears it first.
std::vector<WPARAM> g_releases;

// Notes the wParam of each port message in order of arrival, then leaves every message to the
// default handling, which window creation also relies on.
LRESULT CALLBACK ConductorProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_MICOM_PORT_RELEASE) g_releases.push_back(wp);
  return DefWindowProc(hwnd, msg, wp, lp);
}

// Gives each test its own board, with the card's and the flash's folders made before a dialog
// looks for files. The clock is manual, so the dialog's delays can be checked to the millisecond
// through RunFor.
class McuflashDlgTest : public ::testing::Test {
 protected:
  McuflashDlgTest() {
    std::filesystem::create_directories(Host("SDMMC Card/Update"));
    std::filesystem::create_directories(Host("NAND Flash"));
  }
  std::string Host(const std::string& rel) { return board_.unit().fs() + "/" + rel; }
  // The temporary stream closes at the end of the statement, so the file is complete before a
  // dialog opens it. Binary mode keeps the \r\n that the expected texts contain.
  void Put(const std::string& rel, const std::string& bytes) { std::ofstream(Host(rel), std::ios::binary) << bytes; }
  // A missing file reads as an empty string, so a test that cares about absence has to ask the
  // file system.
  std::string Read(const std::string& rel) {
    std::ifstream f(Host(rel), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  void RunFor(uint64_t ms) { hu::test::RunFor(board_.unit(), ms); }
  hu::test::BoardUnit board_{{.manual_clock = true, .sleep_advances_clock = true}};
};

TEST_F(McuflashDlgTest, VersionCheckBlocksWithoutTheCardFiles) {
  struct Case {
    bool version, image, current;
    const char* text;
    bool blocked;
  };
  // A missing current version only shows the placeholder. The update version needs both card
  // files: with the image gone, the placeholder appears although MicomVer.bin is there, and the
  // update is blocked.
  const Case cases[] = {
      {true, true, true, " Current Version : M 1\r\n \r\n\r\n Update Version  : M 2\r\n", false},
      {true, true, false, " Current Version : xx-vxx.xx-xxxxxx \r\n\r\n Update Version  : M 2\r\n", false},
      {true, false, true, " Current Version : M 1\r\n \r\n\r\n Update Version  : xx-vxx.xx-xxxxxx", true},
      {false, true, false, " Current Version : xx-vxx.xx-xxxxxx \r\n\r\n Update Version  : xx-vxx.xx-xxxxxx", true},
  };
  for (const Case& c : cases) {
    // The cases share one file system, so each starts by removing what the one before it left.
    std::filesystem::remove(Host("SDMMC Card/Update/MicomVer.bin"));
    std::filesystem::remove(Host("SDMMC Card/Update/Micom.bin"));
    std::filesystem::remove(Host("NAND Flash/MicomVersion.dat"));
    if (c.version) Put("SDMMC Card/Update/MicomVer.bin", "M 2\r\n");
    // 4096 bytes are sixteen whole 256-byte blocks, so the size gives no reason to block.
    if (c.image) Put("SDMMC Card/Update/Micom.bin", std::string(4096, 'x'));
    if (c.current) Put("NAND Flash/MicomVersion.dat", "M 1\r\n");
    CMcuflashDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_MCUFLASH_DIALOG));
    EXPECT_EQ(c.text, Narrow(dlg.Text()));
    // A BOOL may be any nonzero value; the double negation makes it comparable with a bool.
    EXPECT_EQ(c.blocked, !!dlg.m_bBlocked);
    EXPECT_EQ(c.blocked, !!dlg.m_cancel.IsWindowEnabled());
    dlg.DestroyWindow();
  }
}

// A firmware image that no micom flash can take is refused before the
// micom is put into its boot loader: nothing on the lines, the port kept,
// and CANCEL ends it.
TEST_F(McuflashDlgTest, AnImageNoFlashTakesIsRefusedBeforeTheBootLoader) {
  struct Case {
    size_t size;
    const char* why;
  };
  // Each size breaks one rule: 0 is a multiple of 256 and needs its own refusal, 1000 leaves 232
  // bytes over three blocks, 0xFFFF is one byte short of 256 blocks, and 0x200100 is whole blocks
  // but one more than MCU_FLASH_MAX holds.
  const Case cases[] = {
      {0, "is empty"},
      {1000, "is not made of whole 256-byte blocks"},
      {0x10000 - 1, "is not made of whole 256-byte blocks"},
      {0x200100, "is larger than any micom flash"},
  };
  // With the version file in place, only the image can be what blocks.
  Put("SDMMC Card/Update/MicomVer.bin", "M 2\r\n");
  WNDCLASS wc = {};
  wc.lpfnWndProc = ConductorProc;
  wc.lpszClassName = TEXT("KVO_Conductor");
  RegisterClass(&wc);
  HWND conductor = CreateWindow(TEXT("KVO_Conductor"), TEXT("KVO_Conductor"), 0, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
  ASSERT_NE(nullptr, conductor);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    Put("SDMMC Card/Update/Micom.bin", std::string(c.size, 'x'));
    g_releases.clear();
    // Taken before the dialog exists, so that the search for line writes below concerns this
    // dialog's run.
    board_.TakeRecord();
    CMcuflashDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_MCUFLASH_DIALOG));
    EXPECT_TRUE(dlg.m_bBlocked);
    EXPECT_TRUE(dlg.m_cancel.IsWindowEnabled());
    EXPECT_NE(std::string::npos,
              Narrow(dlg.Text()).find("Micom.bin (" + std::to_string(c.size) + " bytes) " + c.why + "."));
    // Well past the 700 ms in which the link test below sees the port asked for and given back, so
    // an update that had started would show.
    RunFor(3000);
    EXPECT_TRUE(g_releases.empty());
    for (const std::string& t : board_.TakeRecord()) EXPECT_EQ(std::string::npos, t.find("gpio write")) << t;
    EXPECT_FALSE(dlg.m_bClosed);
    // SendMessage returns after the click is handled, so the closed flag can be checked without
    // running the clock.
    dlg.m_cancel.SendMessage(BM_CLICK);
    EXPECT_TRUE(dlg.m_bClosed);
    dlg.DestroyWindow();
  }
  DestroyWindow(conductor);
}

TEST_F(McuflashDlgTest, OnlySuccessRecordsTheVersion) {
  Put("SDMMC Card/Update/MicomVer.bin", "M 2\r\n");
  Put("SDMMC Card/Update/Micom.bin", std::string(4096, 'x'));
  Put("NAND Flash/MicomVersion.dat", "M 1\r\n");
  // The failure goes first, while the record still holds M 1; after a success it would hold M 2
  // and could not show that a failure leaves it alone.
  for (WPARAM code : {WPARAM(0x4001), WPARAM(0x4000)}) {
    SCOPED_TRACE(code);
    CMcuflashDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_MCUFLASH_DIALOG));
    // Set before the clock moves, so the dialog does not start an update of its own and the
    // progress codes come from this test alone.
    dlg.m_bBlocked = TRUE;  // no link in this test
    dlg.SendMessage(WM_MCU_PROGRESS, 0x8002, 0);
    EXPECT_EQ("Write...", Narrow(dlg.Status()));
    dlg.SendMessage(WM_MCU_PROGRESS, code, 0);
    EXPECT_EQ(code == 0x4000 ? "\r\nUpdate Success! - coprocessor" : "\r\nUpdate Fail! - coprocessor", Narrow(dlg.Text()));
    EXPECT_EQ(code == 0x4000 ? "M 2\r\n" : "M 1\r\n", Read("NAND Flash/MicomVersion.dat"));
    // The result stays on screen for exactly 1000 ms: still open at 999, closed one later.
    RunFor(999);
    EXPECT_FALSE(dlg.m_bClosed);
    RunFor(1);
    EXPECT_TRUE(dlg.m_bClosed);
    dlg.DestroyWindow();
  }
}

// No COM2 in this unit: the failure is shown, the conductor gets its port
// back and the dialog closes, so the upgrader goes on.
TEST_F(McuflashDlgTest, LinkFailureGivesThePortBackAndEnds) {
  Put("SDMMC Card/Update/MicomVer.bin", "M 2\r\n");
  Put("SDMMC Card/Update/Micom.bin", std::string(4096, 'x'));
  WNDCLASS wc = {};
  // The result of RegisterClass is not looked at; the other test registers the same name with the
  // same procedure, so either registration serves.
  wc.lpfnWndProc = ConductorProc;
  wc.lpszClassName = TEXT("KVO_Conductor");
  RegisterClass(&wc);
  HWND conductor = CreateWindow(TEXT("KVO_Conductor"), TEXT("KVO_Conductor"), 0, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
  ASSERT_NE(nullptr, conductor);
  g_releases.clear();
  CMcuflashDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_MCUFLASH_DIALOG));
  RunFor(200 + 500);
  // The order matters: 1 when the port is asked for, then 0 when it is handed back.
  EXPECT_EQ((std::vector<WPARAM>{1, 0}), g_releases);
  EXPECT_EQ("\r\nUpdate Fail! - coprocessor", Narrow(dlg.Text()));
  // No version record was put here, so a failed update must not create one.
  EXPECT_FALSE(std::filesystem::exists(Host("NAND Flash/MicomVersion.dat")));
  RunFor(1000);
  EXPECT_TRUE(dlg.m_bClosed);
  dlg.DestroyWindow();
  DestroyWindow(conductor);
}

}  // namespace
