// A power cut at every program or erase of bootflash (with the logo),
// nkflash and logoflash, run as the programs run, then the boot chain and
// the version files: each image is the old one or the new one, but the one
// being written (its region while rewritten; block 0, which holds the
// loader, MBOOT's start and the OS's boot arguments, from its erase to its
// verified write), and the version files are the old ones unless the whole
// update completed. Every step is cut in the chip's view of one uncut run,
// and really (the program stopped there) at each region's first and last
// step.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "LogoFlashDlg.h"
#include "UnattendedFlashDlg.h"
#include "program_fixture.h"
#include "reserved_area.h"
#include "sim/nand/boot_images.h"

namespace {

using hu::sim::ImageKind;
using programtest::Narrow;
using programtest::ProgramFixture;

// The programs' update step, called as their timer or button would.
struct NkFlash : CNkFlashDlg {
  void Update() { RunUpdate(); }
};
struct BootFlash : CBootFlashDlg {
  void Update() { RunUpdate(); }
};
struct LogoFlash : CLogoFlashDlg {
  void Update() { OnStart(); }
};

// Where a step's page lies in the reserved area.
enum Region { kBlock0, kMboot, kLogo, kOs };

class ProgramPowerCutTest : public ::testing::Test, public ProgramFixture {
 protected:
  ProgramPowerCutTest() : ProgramFixture(true) {}
  void SetUp() override {
    hu::board::SetLine(58, true);
    FactoryBlock0(28);
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_LOCAL_MACHINE, LOGOFLASH_KEY, 0, NULL, 0, 0, NULL, &key, NULL));
    const DWORD on = 1;
    RegSetValueEx(key, LOGOFLASH_VALUE, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof(on));
    RegCloseKey(key);
  }
  uint32_t block() const { return nand_.g().page_size * nand_.g().pages_per_block; }
  Region RegionOf(uint32_t page) const {
    const uint32_t at = page * nand_.g().page_size;
    if (at < block()) return kBlock0;
    if (at < 0x60000) return kMboot;
    if (at < 0x220000) return kLogo;
    return kOs;
  }

  // A card of every image, labelled `label` (small MBOOT and OS).
  void CardOf(const std::string& label) {
    const std::string u = "/SDMMC Card/Update/";
    PutText(u + "APBootVer.bin", "BOOT " + label + "\r\n");
    PutText(u + "APOsVer.bin", "OS " + label + "\r\n");
    const std::vector<uint8_t> loader = hu::sim::MakeLoaderFile(label);
    const std::vector<uint8_t> mboot =
        hu::sim::MakeNb0(ImageKind::kMboot, label, block() - 2048 + block() / 2, 0x8C000000);
    const std::vector<uint8_t> os = hu::sim::MakeNb0(ImageKind::kOs, label, block() / 2 + 100, 0x80220000);
    for (const char* name : {"APNB.bin", "APNB128_NAND.bin"}) Put(u + name, loader);
    for (const char* name : {"APEB.bin", "APEB128_NAND.bin"}) Put(u + name, mboot);
    for (const char* name : {"APOS.bin", "APOS128_Nand.bin"}) Put(u + name, os);
    Put(u + "APLogo.bin", hu::sim::MakeLogo(label));
    // logoflash's bitmap: bottom-up rows of the same tagged logo.
    const std::vector<uint8_t> logo = hu::sim::MakeLogo(label);
    std::vector<uint8_t> bmp(54 + logo.size());
    bmp[0] = 'B';
    bmp[1] = 'M';
    cardtest::Put32(&bmp, 2, static_cast<uint32_t>(bmp.size()));
    cardtest::Put32(&bmp, 10, 54);
    cardtest::Put32(&bmp, 14, 40);
    cardtest::Put32(&bmp, 18, 800);
    cardtest::Put32(&bmp, 22, 480);
    bmp[26] = 1;
    bmp[28] = 24;
    for (int r = 0; r < 480; r++)
      std::copy(logo.begin() + (479 - r) * 2400, logo.begin() + (480 - r) * 2400, bmp.begin() + 54 + r * 2400);
    Put("/SDMMC Card/logo.bmp", bmp);
  }

  // Creates the program's dialog and runs its update; false when the power
  // went during it.
  template <class Dlg>
  bool RunProgram() {
    Dlg dlg;
    EXPECT_TRUE(dlg.Create(IDD_FLASH_DIALOG));
    if constexpr (std::is_same_v<Dlg, LogoFlash>)
      dlg.m_files.SendMessage(WM_KEYDOWN, VK_DOWN, 0);  // the user's pick
    else
      EXPECT_FALSE(dlg.m_bBlocked);
    bool whole = true;
    try {
      dlg.Update();
      EXPECT_FALSE(dlg.m_writer.m_bFail) << Narrow(dlg.Text());
    } catch (const hu::sim::PowerCut&) {
      whole = false;
    }
    dlg.DestroyWindow();
    return whole;
  }
  static std::string Label(const hu::sim::BootReport& r, Region region) {
    return region == kBlock0 ? r.loader : region == kMboot ? r.mboot : region == kLogo ? r.logo : r.os;
  }
  std::string Versions() { return Read("/NAND Flash/BootVersion.dat") + "|" + Read("/NAND Flash/OSVersion.dat"); }

  // Old images and version files from label 1, then the program with a
  // card of label 2, cut at every step. `writes` are the regions the
  // program rewrites, in order.
  template <class Dlg>
  void Sweep(const std::set<Region>& writes, const std::string& new_versions) {
    CardOf("1");
    ASSERT_TRUE(RunProgram<BootFlash>());
    ASSERT_TRUE(RunProgram<NkFlash>());
    const std::string old_boot = "loader 1\nmboot 1\nlogo 1\nos 1\nboot arguments fit the OS\nreserved 28 MB\n";
    ASSERT_EQ(old_boot, hu::sim::Boot(nand_.chip()).Text());
    const std::string old_versions = Versions();
    ASSERT_EQ("BOOT 1\r\n|OS 1\r\n", old_versions);
    CardOf("2");

    // The flash a cut at step k leaves, and the version files: each image
    // old before the program is past it, new after, anything inside the
    // window of the one being written.
    std::vector<Region> region_of{kBlock0};  // steps from 1
    auto check = [&](int k) {
      const hu::sim::BootReport r = hu::sim::Boot(nand_.chip());
      const Region at = region_of[k];
      auto expect = [&](Region region, const std::string& got) {
        const bool in_block0 = at == kBlock0 && (region == kMboot || region == kOs || region == kBlock0);
        if (region == at || in_block0) return;
        const bool written = writes.count(region) && region < at;
        EXPECT_EQ(written ? "2" : "1", got) << "image " << region << ", cut at step " << k;
      };
      for (Region region : {kBlock0, kMboot, kLogo, kOs}) expect(region, Label(r, region));
      if (at != kBlock0 && at != kOs) {
        EXPECT_TRUE(r.args_fit) << "cut at step " << k;
      }
      EXPECT_EQ(old_versions, Versions()) << "cut at step " << k;
    };

    // The uncut run: each step's region, the old contents of every block
    // it touches, and a cut at every step as the chip's view shows it.
    const uint32_t ppb = nand_.g().pages_per_block;
    std::map<uint32_t, std::vector<std::vector<uint8_t>>> old;
    nand_.chip().on_step = [&](int, uint32_t page) {
      region_of.push_back(RegionOf(page));
      const uint32_t b = page / ppb;
      if (old.count(b)) return;
      for (uint32_t p = b * ppb; p < (b + 1) * ppb; p++) old[b].push_back(nand_.Raw(p));
    };
    const int base = nand_.chip().steps();
    int viewed = 0;
    nand_.chip().cut_view = [&](int step) {
      if (HasFailure()) return;
      check(step - base);
      viewed++;
    };
    ASSERT_TRUE(RunProgram<Dlg>());
    nand_.chip().on_step = nullptr;
    nand_.chip().cut_view = nullptr;
    ASSERT_FALSE(HasFailure());
    const int steps = nand_.chip().steps() - base;
    ASSERT_GT(steps, 0);
    EXPECT_EQ(steps, viewed);
    const hu::sim::BootReport done = hu::sim::Boot(nand_.chip());
    EXPECT_EQ(new_versions, Versions());
    for (Region r : writes) EXPECT_EQ("2", Label(done, r)) << r;
    EXPECT_TRUE(done.args_fit);

    // Real cuts, the program ending there as its process would: at the
    // first and last step of each region's run. Inside a run one step is like the next, and each run up to a
    // cut costs as much as the steps before it; the view above covers them
    // all (the writer's own sweep shows the view is what a cut leaves).
    std::set<uint32_t> touched;
    nand_.chip().on_step = [&](int, uint32_t page) { touched.insert(page / ppb); };
    auto restore = [&] {
      for (uint32_t b : touched)
        for (uint32_t i = 0; i < ppb; i++) nand_.SetRaw(b * ppb + i, old[b][i]);
      touched.clear();
    };
    for (const auto& [b, pages] : old) touched.insert(b);  // the uncut run's
    PutText("/NAND Flash/BootVersion.dat", "BOOT 1\r\n");
    PutText("/NAND Flash/OSVersion.dat", "OS 1\r\n");
    int cuts = 0, tried = 0;
    for (int k = 1; k <= steps; k++) {
      const bool inside = region_of[k] == region_of[k - 1] && k < steps && region_of[k + 1] == region_of[k];
      if (inside) continue;
      restore();
      nand_.chip().ClearFaults();
      nand_.chip().CutAt(k, true);
      tried++;
      if (!RunProgram<Dlg>()) cuts++;
      nand_.chip().ClearFaults();
      check(k);
      if (HasFailure()) return;
    }
    nand_.chip().on_step = nullptr;
    EXPECT_EQ(tried, cuts);
  }
};

TEST_F(ProgramPowerCutTest, Bootflash) {
  // Loader then MBOOT both rewrite block 0; the loader is checked as new
  // once MBOOT's blocks or the logo are being written.
  Sweep<BootFlash>({kBlock0, kMboot, kLogo}, "BOOT 2\r\n|OS 1\r\n");
}

TEST_F(ProgramPowerCutTest, Nkflash) { Sweep<NkFlash>({kOs}, "BOOT 1\r\n|OS 2\r\n"); }

TEST_F(ProgramPowerCutTest, Logoflash) { Sweep<LogoFlash>({kLogo}, "BOOT 1\r\n|OS 1\r\n"); }

}  // namespace
