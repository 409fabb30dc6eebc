// logoflash: the bitmap list, the conversion of each kind of bitmap, and
// the whole flow from a pick to the logo on the NAND.
#include <gtest/gtest.h>
#include <tchar.h>

#include "LogoFlashDlg.h"
#include "logo_bitmap.h"
#include "hu/cut_safe_save.h"
#include "hu/testing_power_cut.h"
#include "program_fixture.h"

namespace {

using programtest::Narrow;
using programtest::ProgramFixture;

// A bitmap file: 14-byte file header, 40-byte information header, rows.
std::vector<uint8_t> Bmp(int width, int height, int bits, uint32_t seed, const char* magic = "BM") {
  // A negative height marks a top-down bitmap: the row count needs its absolute value, while the
  // header keeps the sign, -480 being stored as 0xFFFFFE20.
  const int rows = height < 0 ? -height : height;
  // Rows are padded to four bytes. At 800 pixels and 24 bits, (19200 + 31) / 32 is 600, times 4 is
  // 2400, so there is no padding and rows match the raw logo's.
  const int stride = ((width * bits + 31) / 32) * 4;
  std::vector<uint8_t> d(54 + static_cast<size_t>(stride) * rows);
  std::vector<uint8_t> px = cardtest::Random(d.size() - 54, seed);
  std::copy(px.begin(), px.end(), d.begin() + 54);
  d[0] = magic[0];
  d[1] = magic[1];
  cardtest::Put32(&d, 2, static_cast<uint32_t>(d.size()));
  cardtest::Put32(&d, 10, 54);
  cardtest::Put32(&d, 14, 40);
  cardtest::Put32(&d, 18, static_cast<uint32_t>(width));
  cardtest::Put32(&d, 22, static_cast<uint32_t>(height));
  // Plane count and bit depth are 16-bit fields; their high bytes stay zero from the vector's
  // construction.
  d[26] = 1;
  d[28] = static_cast<uint8_t>(bits);
  cardtest::Put32(&d, 30, 0);
  return d;
}

class LogoflashTest : public ::testing::Test, public ProgramFixture {
 protected:
  LogoflashTest() : ProgramFixture(true) {}
  // The names are sorted because the order in which a directory is listed is not fixed.
  std::vector<std::string> Listed(CLogoFlashDlg& dlg) {
    std::vector<std::string> names;
    for (int i = 0; i < dlg.m_files.GetCount(); i++) {
      CString s;
      dlg.m_files.GetLBText(i, s);
      names.push_back(Narrow(s));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(LogoflashTest, ListsOnlyExactBitmapNames) {
  {
    // Scoped so that the dialog for the empty card is gone before files appear and a second one is
    // created.
    CLogoFlashDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_FLASH_DIALOG));
    EXPECT_TRUE(Listed(dlg).empty());
    EXPECT_EQ("\r\n No file has been detected.\r\nPlease insert SD card including logo files to NAVI slot.",
              Narrow(dlg.Text()));
    dlg.DestroyWindow();
  }
  // Only an extension wholly in lower or upper case counts: LOGO.Bmp is left out, as are a.bmpx
  // and the bare name bmp.
  for (const char* name : {"logo.bmp", "LOGO.BMP", "LOGO.Bmp", "a.bmpx", "bmp"}) PutText(std::string("/SDMMC Card/") + name, "x");
  // A directory with a fitting name must not be offered either.
  MakeDir("/SDMMC Card/dir.bmp");
  CLogoFlashDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_FLASH_DIALOG));
  EXPECT_EQ((std::vector<std::string>{"LOGO.BMP", "logo.bmp"}), Listed(dlg));
  EXPECT_EQ("\r\n Please select the logo file.", Narrow(dlg.Text()));
  EXPECT_FALSE(dlg.m_start.IsWindowEnabled());
  dlg.DestroyWindow();
}

TEST_F(LogoflashTest, BitmapConversion) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bmp;
    bool ok;
    const char* log;
  };
  const Case cases[] = {
      {"800x480x24 bottom-up", Bmp(800, 480, 24, 1), true, "#### Bin file is generated!! - SUCCESS"},
      {"top-down", Bmp(800, -480, 24, 2), false, "#### Error!!(Size is mismatched!)"},
      {"800x600", Bmp(800, 600, 24, 3), false, "#### Size(800x600) - 24Bit"},
      {"not BM", Bmp(800, 480, 24, 4, "MB"), false, "#### Error!!(not BMP file)"},
      {"8-bit", Bmp(800, 480, 8, 5), false, "#### Error!!(Size is mismatched!)"},
      {"rows cut short", [] {
         // One byte less leaves the header valid, so the size is logged as good, but the last
         // stored row, 479, no longer fits and LogoBitmapRow returns NULL for it.
         std::vector<uint8_t> b = Bmp(800, 480, 24, 6);
         b.resize(b.size() - 1);
         return b;
       }(), false, "#### Size(800x480) - 24Bit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put("/SDMMC Card/pic.bmp", c.bmp);
    // An old Logo.bin is planted so that a rejected bitmap can be seen to leave no earlier logo
    // behind to be flashed by mistake.
    PutText("/SDMMC Card/Logo.bin", "old");
    CLogoFlashDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_FLASH_DIALOG));
    // Sets the path directly, so the conversion is tried without the list or the START button.
    _tcscpy(dlg.m_szBitmap, TEXT("\\SDMMC Card\\pic.bmp"));
    EXPECT_EQ(c.ok, dlg.ConvertBitmap() != FALSE);
    EXPECT_TRUE(Logged(c.log));
    const std::string out = Read("/SDMMC Card/Logo.bin");
    if (c.ok) {
      ASSERT_EQ(1152000u, out.size());
      // Stored row r lands at (479 - r) x 2400.
      for (int r : {0, 1, 240, 479})
        EXPECT_EQ(0, memcmp(out.data() + (479 - r) * 2400, c.bmp.data() + 54 + r * 2400, 2400)) << r;
    } else {
      // Read gives an empty string for a missing file too, so either a deleted or an emptied
      // Logo.bin passes.
      EXPECT_TRUE(out.empty());
    }
    dlg.DestroyWindow();
  }
}

TEST_F(LogoflashTest, PickedBitmapBecomesTheBootLogo) {
  const std::vector<uint8_t> bmp = Bmp(800, 480, 24, 9);
  Put("/SDMMC Card/logo.bmp", bmp);
  CLogoFlashDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_FLASH_DIALOG));
  dlg.m_files.SendMessage(WM_KEYDOWN, VK_DOWN, 0);  // the user's pick
  EXPECT_EQ("\r\n Press the [START LOGO UPDATE] button to begin.", Narrow(dlg.Text()));
  EXPECT_TRUE(dlg.m_start.IsWindowEnabled());
  dlg.m_start.SendMessage(BM_CLICK);
  EXPECT_FALSE(dlg.m_writer.m_bFail);
  EXPECT_EQ("\r\nUpdate Success! - Logo", Narrow(dlg.Text()));
  EXPECT_TRUE(Logged(" ------ Logo Update : END"));
  // 563 pages from page 192, top row first: the last page holds the end
  // of the bitmap's first stored row.
  std::vector<uint8_t> page(2048);
  // Page 192 is byte 0x60000, the start of the logo. It holds the first 2048 of the top row's 2400
  // bytes, and the top row is the last one stored in the bitmap, 479.
  ASSERT_TRUE(FMD_ReadSector(192, page.data(), NULL, 1));
  EXPECT_EQ(0, memcmp(page.data(), bmp.data() + 54 + 479 * 2400, 2048));
  // 1152000 is 562 x 2048 + 1024, so the last page has 1024 bytes of logo, taken from byte 1376 of
  // the bitmap's first stored row.
  ASSERT_TRUE(FMD_ReadSector(192 + 562, page.data(), NULL, 1));
  EXPECT_EQ(0, memcmp(page.data(), bmp.data() + 54 + (2400 - 1152000 % 2048), 1152000 % 2048));

  // A bitmap that does not qualify leaves the flash alone.
  Put("/SDMMC Card/logo.bmp", Bmp(640, 480, 24, 10));
  const int steps = nand_.chip().steps();
  // Enabled by hand so that the second click counts whatever state the first update left the
  // button in.
  dlg.m_start.EnableWindow(TRUE);
  dlg.m_start.SendMessage(BM_CLICK);
  EXPECT_EQ("\r\nError! Please check BMP file type(24bit RGB) and size(800x480)", Narrow(dlg.Text()));
  EXPECT_TRUE(dlg.m_cancel.IsWindowEnabled());
  EXPECT_EQ(steps, nand_.chip().steps());
  dlg.DestroyWindow();
}

TEST_F(LogoflashTest, APowerCutLeavesTheOldOrTheNewLogo) {
  CLogoFlashDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_FLASH_DIALOG));
  _tcscpy(dlg.m_szBitmap, TEXT("\\SDMMC Card\\pic.bmp"));
  // Only one byte differs between versions, so a mix of old and new is told apart by that byte and
  // by the file's length.
  auto save = [&](int v) {
    std::vector<uint8_t> b = Bmp(800, 480, 24, 1);
    b[54] = static_cast<uint8_t>(v);  // the bottom row's first byte ends last in the logo
    Put("/SDMMC Card/pic.bmp", b);
    ASSERT_TRUE(dlg.ConvertBitmap());
  };
  auto load = [&]() {
    std::vector<BYTE> logo;
    // A logo that is missing or not exactly 1152000 bytes long counts as neither version.
    if (!hu::LoadFileCutSafe(LOGO_BIN_PATH, &logo) || logo.size() != LOGO_BYTES) return -1;
    return static_cast<int>(logo[479 * 2400]);
  };
  hu::test::PowerCutResult r = hu::test::CheckPowerCuts(board_.unit().fs() + "/SDMMC Card", save, load);
  EXPECT_GT(r.steps, 0);
  dlg.DestroyWindow();
}

TEST(LogoBitmapTest, HeaderAndRowsStayInsideTheFile) {
  std::vector<uint8_t> b = Bmp(800, 480, 24, 1);
  LogoBitmapInfo info;
  ASSERT_EQ(LOGO_BMP_OK, ReadLogoBitmapHeader(b.data(), static_cast<DWORD>(b.size()), &info));
  // The file is 54 + 1152000 bytes, and row 479 ends exactly at its end; with the size one byte
  // smaller the same row is refused.
  EXPECT_NE(nullptr, LogoBitmapRow(b.data(), static_cast<DWORD>(b.size()), info, 479));
  EXPECT_EQ(nullptr, LogoBitmapRow(b.data(), static_cast<DWORD>(b.size()) - 1, info, 479));
  // In 32 bits this offset plus one row would wrap to 2384 and seem to lie inside the file.
  info.pixelOffset = 0xFFFFFFF0;
  EXPECT_EQ(nullptr, LogoBitmapRow(b.data(), static_cast<DWORD>(b.size()), info, 0));
  // 53 is one byte short of both headers. A single byte is reported as not a bitmap instead,
  // because the BM check comes first.
  EXPECT_EQ(LOGO_BMP_SHORT, ReadLogoBitmapHeader(b.data(), 53, &info));
  EXPECT_EQ(LOGO_BMP_NOT_BMP, ReadLogoBitmapHeader(b.data(), 1, &info));
}

}  // namespace
