// bootflash and nkflash: the board table, the version check, the
// unattended flows and their failures, on the simulated NAND.
#include <gtest/gtest.h>

#include "UnattendedFlashDlg.h"
#include "board_files.h"
#include "program_fixture.h"

namespace {

using programtest::Narrow;
using programtest::ProgramFixture;

// Narrows by cutting each character to one byte, enough for the ASCII names compared here; a null
// pointer gives an empty string.
std::string N(LPCTSTR t) {
  std::string s;
  while (t && *t) s += static_cast<char>(*t++);
  return s;
}

TEST(BoardFilesTest, LinesChooseTheFiles) {
  struct Case {
    BOOL l19, l58;
    const char *log, *loader, *mboot, *os;
  };
  const Case cases[] = {
      {TRUE, TRUE, "### NAND[128Mbyte], MEM[128Mbyte] ### \r\n", "APNB128_NAND.bin", "APEB128_NAND.bin", "APOS128_Nand.bin"},
      {TRUE, FALSE, "### NAND[128Mbyte], MEM[128Mbyte] ### \r\n", "APNB128_NAND.bin", "APEB128_NAND.bin", "APOS128_Nand.bin"},
      {FALSE, TRUE, "### NAND[64Mbyte], MEM[64Mbyte] ### \r\n", "APNB.bin", "APEB.bin", "APOS.bin"},
      {FALSE, FALSE, "### NAND[64Mbyte], MEM[128Mbyte] ### \r\n", "APNB.bin", "APEB128.bin", "APOS128.bin"},
  };
  for (const Case& c : cases) {
    const BoardFiles& f = BoardFilesFor(c.l19, c.l58);
    EXPECT_EQ(c.log, N(f.log));
    EXPECT_EQ(c.loader, N(f.loader));
    EXPECT_EQ(c.mboot, N(f.mboot));
    EXPECT_EQ(c.os, N(f.os));
  }
}

// Large-page board with 128 MB memory unless a test says otherwise.
class UnattendedTest : public ::testing::Test, public ProgramFixture {
 protected:
  UnattendedTest() : ProgramFixture(true) {}
  // The step count is taken last, because FactoryBlock0 writes block 0 itself; a test that finds
  // steps_ unchanged has shown that the program touched nothing.
  void SetUp() override {
    hu::board::SetLine(58, true);
    FactoryBlock0(28);
    steps_ = nand_.chip().steps();
  }
  int steps_ = 0;
  // Bytes in one erase block, used to size images that must spill into a second block.
  uint32_t block() const { return nand_.g().page_size * nand_.g().pages_per_block; }
  // The two images differ in length as well as content, so the length found in block 0 tells which
  // of them was written.
  void OsCard(const std::string& version, uint32_t length) {
    PutText("/SDMMC Card/Update/APOsVer.bin", version);
    Put("/SDMMC Card/Update/APOS.bin", cardtest::Nb0(4096, 1));
    Put("/SDMMC Card/Update/APOS128_Nand.bin", cardtest::Nb0(length, 2, 0x100, 0x80220000));
  }
  // The 128 MB MBOOT is one block plus 3000 bytes long and starts one page into block 0, so its
  // end always falls in block 1; the tests look at that block's status. Each call rewrites all the
  // files, which also repairs one a test has broken.
  void BootCard(const std::string& version) {
    PutText("/SDMMC Card/Update/APBootVer.bin", version);
    Put("/SDMMC Card/Update/APNB.bin", cardtest::Loader(3));
    Put("/SDMMC Card/Update/APEB.bin", cardtest::Nb0(5000, 4));
    Put("/SDMMC Card/Update/APLogo.bin", cardtest::Logo(5));
    Put("/SDMMC Card/Update/APNB128_NAND.bin", cardtest::Loader(6));
    Put("/SDMMC Card/Update/APEB128_NAND.bin", cardtest::Nb0(block() + 3000, 7));
  }
  // RegCreateKeyEx opens the key if it is already there, so a second call just replaces the value.
  // A failed ASSERT leaves this helper only, and the test goes on.
  void SetLogoflash(DWORD on) {
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_LOCAL_MACHINE, LOGOFLASH_KEY, 0, NULL, 0, 0, NULL, &key, NULL));
    RegSetValueEx(key, LOGOFLASH_VALUE, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof(on));
    RegCloseKey(key);
  }
};

TEST_F(UnattendedTest, NkflashWritesTheOsThenItsVersionAndCloses) {
  // The text after the first line end must appear neither in the dialog nor in the stored version.
  // The image is three pages and 10 bytes, 6154 in all, so its last page is partly filled.
  OsCard("OS 2\r\nrest", 3 * 2048 + 10);
  PutText("/NAND Flash/OSVersion.dat", "OS 1\r\n");
  PutText("/NAND Flash/dv_dmb.bin", "x");
  CNkFlashDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_FLASH_DIALOG));
  EXPECT_EQ(" Current Version : OS 1\r\n \r\n\r\n Update Version  : OS 2\r\n", Narrow(dlg.Text()));
  EXPECT_FALSE(dlg.m_bBlocked);
  EXPECT_FALSE(dlg.m_cancel.IsWindowEnabled());
  EXPECT_TRUE(Logged("### NAND[128Mbyte], MEM[128Mbyte] ### "));
  // The update starts 200 ms after the dialog is created: at 199 ms the chip has made no step, and
  // one more millisecond runs the whole update.
  RunFor(199);
  EXPECT_EQ(steps_, nand_.chip().steps());
  RunFor(1);
  EXPECT_FALSE(dlg.m_writer.m_bFail);
  EXPECT_EQ("\r\nUpdate Success! - OS", Narrow(dlg.Text()));
  EXPECT_EQ("OS 2\r\n", Read("/NAND Flash/OSVersion.dat"));
  EXPECT_FALSE(Exists("/NAND Flash/dv_dmb.bin"));
  EXPECT_TRUE(Logged("*SUCCESS-deletefile-dv_dmb.bin"));
  std::vector<uint8_t> b0 = Block0();
  // Bytes 548 and 549 hold the low half of the OS length, low byte first: 6154 is 0x180A, stored
  // as 0x0A, 0x18.
  EXPECT_EQ(3u * 2048 + 10, b0[548] | (b0[549] << 8));
  // The success message stays up for a second before the dialog closes itself.
  EXPECT_FALSE(dlg.m_bClosed);
  RunFor(1000);
  EXPECT_TRUE(dlg.m_bClosed);
  dlg.DestroyWindow();
}

// With no stored version the dialog shows a placeholder as the current one. Deleting the absent
// dv_dmb.bin is logged with error 2, file not found, and does not count as a failed update.
TEST_F(UnattendedTest, NkflashWithoutDmbFileStillSucceeds) {
  OsCard("OS 3\r\n", 4096);
  CNkFlashDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_FLASH_DIALOG));
  EXPECT_EQ(" Current Version : xx-vxx.xx-xxxxxx \r\n\r\n Update Version  : OS 3\r\n", Narrow(dlg.Text()));
  RunFor(200);
  EXPECT_TRUE(Logged("*error-SetFileAttributes-dv_dmb.bin = 0x2"));
  EXPECT_EQ("\r\nUpdate Success! - OS", Narrow(dlg.Text()));
  EXPECT_EQ("OS 3\r\n", Read("/NAND Flash/OSVersion.dat"));
  dlg.DestroyWindow();
}

TEST_F(UnattendedTest, NkflashFailureShowsItsMessageForASecond) {
  // 27 MB is less than the 28 MB reserved, but the OS region begins at 0x220000, so the image
  // would end at about 29.1 MB.
  OsCard("OS 4\r\n", 27 * 0x100000);  // past the reserved area
  PutText("/NAND Flash/OSVersion.dat", "OS 1\r\n");
  const std::vector<uint8_t> before = Block0();
  CNkFlashDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_FLASH_DIALOG));
  RunFor(200);
  EXPECT_TRUE(dlg.m_writer.m_bFail);
  EXPECT_EQ("\r\nERROR : Too big wince image than reserved size", Narrow(dlg.Text()));
  // GetWindowText fills a CString rather than returning one, hence the lambda. The button that was
  // disabled during the update now reads OK.
  EXPECT_EQ("OK", Narrow([&] {
              CString s;
              dlg.m_cancel.GetWindowText(s);
              return s;
            }()));
  EXPECT_EQ("OS 1\r\n", Read("/NAND Flash/OSVersion.dat"));
  EXPECT_EQ(before, Block0());
  // nkflash closes after a second even when it failed; bootflash stays open in that case.
  RunFor(1000);
  EXPECT_TRUE(dlg.m_bClosed);
  dlg.DestroyWindow();
}

TEST_F(UnattendedTest, NkflashBlocks) {
  struct Case {
    const char* what;
    bool card;
    bool nand_dead;
    const char* text;
    const char* log;
  };
  // The order matters: both rows share one card directory, and the files the second row puts there
  // would stay for a row after it, so the row without files comes first.
  const Case cases[] = {
      {"no card files", false, false,
       " Current Version : OS 1\r\n \r\n\r\n Update Version  : xx-vxx.xx-xxxxxx", "-- Current OS version is not found!!"},
      {"no NAND", true, true, "\r\nERROR : Failed to initialize NAND Flash.", "NAND not ready"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PutText("/NAND Flash/OSVersion.dat", "OS 1\r\n");
    if (c.card) OsCard("OS 5\r\n", 4096);
    if (c.nand_dead) nand_.chip().SetBusyReads(-1);
    const int steps = nand_.chip().steps();
    CNkFlashDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_FLASH_DIALOG));
    EXPECT_TRUE(dlg.m_bBlocked);
    EXPECT_TRUE(dlg.m_cancel.IsWindowEnabled());
    EXPECT_EQ(c.text, Narrow(dlg.Text()));
    EXPECT_TRUE(Logged(c.log));
    // Two seconds cover both the 200 ms start and the 1000 ms close, so a dialog that was not
    // really blocked would show itself here.
    RunFor(2000);
    EXPECT_FALSE(dlg.m_bClosed);  // waits for CANCEL
    EXPECT_EQ(steps, nand_.chip().steps());
    EXPECT_EQ("OS 1\r\n", Read("/NAND Flash/OSVersion.dat"));
    dlg.m_cancel.SendMessage(BM_CLICK);
    EXPECT_TRUE(dlg.m_bClosed);
    dlg.DestroyWindow();
    // The chip outlives the dialog and is shared by the rows, so its fault must not carry over.
    nand_.chip().ClearFaults();
  }
}

TEST_F(UnattendedTest, BootflashWritesLoaderAndMbootAndTheLogoOnlyWhenAsked) {
  // The run without the logo has to be first: the registry value, once set, stays set, and the
  // logo's block would already be marked reserved by an earlier logo write.
  for (DWORD logo : {0u, 1u}) {
    SCOPED_TRACE(logo);
    BootCard("BOOT 2\r\n");
    if (logo) SetLogoflash(1);
    CBootFlashDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_FLASH_DIALOG));
    EXPECT_FALSE(dlg.m_bBlocked);
    RunFor(200);
    EXPECT_FALSE(dlg.m_writer.m_bFail);
    EXPECT_EQ("\r\nUpdate Success! - Boot Loader", Narrow(dlg.Text()));
    EXPECT_EQ("BOOT 2\r\n", Read("/NAND Flash/BootVersion.dat"));
    const std::vector<uint8_t> b0 = Block0();
    const std::vector<uint8_t> loader = cardtest::Loader(6);
    // The first 4096 bytes of the loader file are not flashed; block 0 begins with what follows
    // them.
    EXPECT_TRUE(std::equal(b0.begin(), b0.begin() + 512, loader.begin() + 4096));
    EXPECT_EQ(DWORD{BLOCK_STATUS_RESERVED}, FMD_GetBlockStatus(1));  // MBOOT's rest
    // The logo begins at 0x60000, which is page 192 of 2048 bytes. Status 0 there means that the
    // block was never marked.
    EXPECT_EQ(logo ? DWORD{BLOCK_STATUS_RESERVED} : DWORD{0}, FMD_GetBlockStatus(0x60000 / block()));
    EXPECT_TRUE(Logged(logo ? "## Bootflash::Enabled Logo Update!!" : "## Bootflash::Disabled Logo Update!!"));
    RunFor(1000);
    EXPECT_TRUE(dlg.m_bClosed);
    dlg.DestroyWindow();
  }
}

TEST_F(UnattendedTest, BootflashChecksEveryImageBeforeWritingAnyAndWaitsForOk) {
  struct Case {
    const char* what;
    const char* file;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  // Each row breaks a later image than the one before: loader, MBOOT, logo. The last shows best
  // that checks precede writes, since the two images ahead of the logo are good and still must not
  // reach the flash.
  const Case cases[] = {
      {"loader short", "APNB128_NAND.bin", cardtest::Loader(6, 4000), "\r\nERROR : Image file is too short"},
      {"MBOOT header past its end", "APEB128_NAND.bin", cardtest::Nb0(4096, 7, 0x3000),
       "\r\nERROR : Image header is broken"},
      {"logo a byte short", "APLogo.bin", cardtest::Logo(5, 1151999), "\r\nERROR : Logo file must be 1152000 bytes"},
  };
  // Asks for the logo, so that the short APLogo.bin of the third row takes part.
  SetLogoflash(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Restores the file the previous row broke, so that one image at a time is bad.
    BootCard("BOOT 3\r\n");
    Put(std::string("/SDMMC Card/Update/") + c.file, c.bytes);
    const std::vector<uint8_t> before = Block0();
    const int steps = nand_.chip().steps();
    CBootFlashDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_FLASH_DIALOG));
    RunFor(200);
    EXPECT_TRUE(dlg.m_writer.m_bFail);
    EXPECT_EQ(c.message, Narrow(dlg.Text()));
    EXPECT_EQ(steps, nand_.chip().steps());  // no erase, no program
    EXPECT_EQ(before, Block0());
    EXPECT_FALSE(Exists("/NAND Flash/BootVersion.dat"));
    EXPECT_TRUE(dlg.m_cancel.IsWindowEnabled());
    // Five times the delay after which a successful run closes; a failed bootflash keeps its
    // message until the button is clicked.
    RunFor(5000);
    EXPECT_FALSE(dlg.m_bClosed);
    dlg.m_cancel.SendMessage(BM_CLICK);
    EXPECT_TRUE(dlg.m_bClosed);
    dlg.DestroyWindow();
  }
}

// The first failure message clears the flash's faults: a fault of one write.
class OneFaultBootFlashDlg : public CBootFlashDlg {
 public:
  explicit OneFaultBootFlashDlg(nandtest::Nand* nand) : nand_(nand) {}
  // The faults go before the base class shows the text, so whatever the program writes after
  // reporting the failure meets a working chip.
  void ShowMessage(LPCTSTR text) override {
    nand_->chip().ClearFaults();
    CBootFlashDlg::ShowMessage(text);
  }
  // Borrowed from the fixture, which must outlive the dialog.
  nandtest::Nand* nand_;
};

TEST_F(UnattendedTest, BootflashWritesMbootAndTheLogoAfterAFailedLoaderAndWaitsForOk) {
  BootCard("BOOT 5\r\n");
  SetLogoflash(1);
  nand_.chip().FailErase(0);  // the loader's rewrite of block 0, once
  OneFaultBootFlashDlg dlg(&nand_);
  ASSERT_TRUE(dlg.Create(IDD_FLASH_DIALOG));
  RunFor(200);
  EXPECT_TRUE(dlg.m_writer.m_bFail);
  // The loader's message is still shown at the end, although the MBOOT and logo writes after it
  // succeeded.
  EXPECT_EQ("\r\nERROR : FMD_EraseBlock FAILED", Narrow(dlg.Text()));
  const std::vector<uint8_t> b0 = Block0();
  // Same length and seed as the file in BootCard, so the bytes are equal to what was on the card.
  const std::vector<uint8_t> mboot = cardtest::Nb0(block() + 3000, 7);
  // MBOOT starts at byte 2048, the second page of block 0, so the rest of that block holds the
  // first block() - 2048 bytes of the image.
  EXPECT_TRUE(std::equal(b0.begin() + 2048, b0.end(), mboot.begin()));
  EXPECT_EQ(DWORD{BLOCK_STATUS_RESERVED}, FMD_GetBlockStatus(1));  // MBOOT's rest
  EXPECT_EQ(DWORD{BLOCK_STATUS_RESERVED}, FMD_GetBlockStatus(0x60000 / block()));  // the logo
  // One failed image is enough to withhold the version file, even with the others written.
  EXPECT_FALSE(Exists("/NAND Flash/BootVersion.dat"));
  EXPECT_TRUE(dlg.m_cancel.IsWindowEnabled());
  RunFor(5000);
  EXPECT_FALSE(dlg.m_bClosed);
  dlg.m_cancel.SendMessage(BM_CLICK);
  EXPECT_TRUE(dlg.m_bClosed);
  dlg.DestroyWindow();
}

// Two separate conditions block the start: the file this board would flash and the plain APEB.bin.
// Each is missing in turn while the other is present.
TEST_F(UnattendedTest, BootflashChecksTheBoardsOwnFilesBeforeWriting) {
  // 64 MB NAND with 128 MB memory: MBOOT from APEB128.bin, missing here,
  // while the check of APEB.bin passes.
  hu::board::SetLine(NAND_GEOMETRY_LINE, false);
  // With both lines low BoardFilesFor returns APNB.bin and APEB128.bin.
  hu::board::SetLine(58, false);
  BootCard("BOOT 4\r\n");
  CBootFlashDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_FLASH_DIALOG));
  EXPECT_TRUE(dlg.m_bBlocked);
  EXPECT_NE(std::string::npos, Narrow(dlg.Text()).find("Not found : \\SDMMC Card\\Update\\APEB128.bin"));
  // Lets the usual start time pass; a blocked dialog must not begin the update then.
  RunFor(200);
  EXPECT_EQ(steps_, nand_.chip().steps());

  // With it, and without APEB.bin: still blocked by the version check.
  dlg.DestroyWindow();
  Put("/SDMMC Card/Update/APEB128.bin", cardtest::Nb0(5000, 8));
  // Simulated paths live in a directory of the host, so the host's remove() takes the file off the
  // card.
  remove((board_.unit().fs() + "/SDMMC Card/Update/APEB.bin").c_str());
  CBootFlashDlg again;
  ASSERT_TRUE(again.Create(IDD_FLASH_DIALOG));
  EXPECT_TRUE(again.m_bBlocked);
  again.DestroyWindow();
}

}  // namespace

#include "hu/testing_power_cut.h"
#include "version_line.h"

namespace {

TEST(VersionLineTest, APowerCutLeavesTheOldOrTheNewVersion) {
  hu::test::Unit unit;
  mkdir((unit.fs() + "/NAND Flash").c_str(), 0755);
  const TCHAR path[] = TEXT("\\NAND Flash\\OSVersion.dat");
  // Version v is stored as "OS v", which load turns back into the number, so the checker can
  // compare what it reads with what was saved.
  auto save = [&](int v) {
    std::string line = "OS " + std::to_string(v) + "\r\n";
    ASSERT_TRUE(WriteVersionLine(path, line.c_str()));
  };
  auto load = [&]() {
    char line[VERSION_LINE_MAX + 1];
    // A missing file or a line with another start gives -1, which is neither the old nor the new
    // version.
    if (!ReadVersionLine(path, line, TRUE) || strncmp(line, "OS ", 3) != 0) return -1;
    return atoi(line + 3);
  };
  hu::test::PowerCutResult r = hu::test::CheckPowerCuts(unit.fs() + "/NAND Flash", save, load);
  // Guards against a pass in which no write step was ever seen.
  EXPECT_GT(r.steps, 0);

  // A long first line is cut at 29 characters; the line end is kept.
  ASSERT_TRUE(WriteVersionLine(path, "0123456789012345678901234567890123\r\n"));
  // One byte more than the longest line, for the terminating zero.
  char line[VERSION_LINE_MAX + 1];
  ASSERT_TRUE(ReadVersionLine(path, line, TRUE));
  // Of the 34 digits the first 29 remain; the last five and the line end after them are gone.
  EXPECT_STREQ("01234567890123456789012345678", line);
  // A line within the limit keeps its \r\n, and the lines after it are dropped.
  ASSERT_TRUE(WriteVersionLine(path, "V1\r\nV2\r\n"));
  ASSERT_TRUE(ReadVersionLine(path, line, TRUE));
  EXPECT_STREQ("V1\r\n", line);
}

}  // namespace
