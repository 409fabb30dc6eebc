// A power cut at every program or erase of bootflash's and nkflash's
// writes, then the boot chain: each image is the old one or the new one,
// but the image being written and, while block 0 is being rewritten, what
// block 0 holds (its single copy). The flash each cut leaves is also what
// the chip's cut view showed at that step of the uncut run.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "sim/nand/boot_images.h"
#include "writer_fixture.h"

namespace {

using hu::sim::ImageKind;

struct Write {
  int kind;
  std::vector<uint8_t> file;
};

class PowerCutTest : public ::testing::Test, public writertest::WriterFixture {
 protected:
  PowerCutTest() : WriterFixture(false) {}
  uint32_t block() const { return nand_.g().page_size * nand_.g().pages_per_block; }
  std::vector<Write> Images(const std::string& label) {
    return {
        {IMAGE_BOOTLOADER, hu::sim::MakeLoaderFile(label)},
        {IMAGE_MBOOT, hu::sim::MakeNb0(ImageKind::kMboot, label, block() - 2048 + block() / 2, 0x8C000000)},
        {IMAGE_OS, hu::sim::MakeNb0(ImageKind::kOs, label, block() / 2 + 100, 0x80200000)},
    };
  }
  // Runs the writes in order, up to the first failure.
  void Run(const std::vector<Write>& writes) {
    for (const Write& w : writes) {
      Card(w.kind, "image" + std::to_string(w.kind) + ".bin", w.file);
      writer_.WriteImage(w.kind);
      if (writer_.m_bFail) return;
    }
  }
  std::vector<std::vector<uint8_t>> Snapshot(uint32_t pages) {
    std::vector<std::vector<uint8_t>> s;
    for (uint32_t p = 0; p < pages; p++) s.push_back(nand_.Raw(p));
    return s;
  }
  void Restore(const std::vector<std::vector<uint8_t>>& s) {
    for (uint32_t p = 0; p < s.size(); p++) nand_.SetRaw(p, s[p]);
  }
  // A sum over the pages of `blocks` as stored.
  uint32_t Sum(const std::set<uint32_t>& blocks) {
    const uint32_t ppb = nand_.g().pages_per_block;
    uint32_t sum = 0;
    for (uint32_t b : blocks)
      for (uint32_t p = b * ppb; p < (b + 1) * ppb; p++) {
        const std::vector<uint8_t> raw = nand_.Raw(p);
        sum = sum * 31 + hu::sim::Crc32(raw.data(), raw.size());
      }
    return sum;
  }
  // Cuts at every step of `writes` over the old images.
  void Sweep(const std::vector<Write>& writes) {
    ASSERT_TRUE(Start());
    FactoryBlock0(28);
    Run(Images("1"));
    ASSERT_FALSE(writer_.m_bFail) << LastMessage();
    ASSERT_EQ("loader 1\nmboot 1\nlogo none\nos 1\nboot arguments fit the OS\nreserved 28 MB\n",
              hu::sim::Boot(nand_.chip()).Text());
    const uint32_t area = 0x200000 / 512 + 4 * nand_.g().pages_per_block;
    const auto old = Snapshot(area);

    // The uncut run: which write each step belongs to, the steps in block
    // 0, and the blocks it touches as the chip's view of a cut at each
    // step shows them (a cut changes no other block).
    std::map<int, int> write_of;
    std::map<int, bool> in_block0;
    std::set<uint32_t> touched;
    std::map<int, std::pair<std::set<uint32_t>, uint32_t>> viewed;  // the blocks so far, their sum
    int current = 0;
    const int base = nand_.chip().steps();
    nand_.chip().on_step = [&](int step, uint32_t page) {
      write_of[step - base] = current;
      in_block0[step - base] = page < nand_.g().pages_per_block;
      touched.insert(page / nand_.g().pages_per_block);
    };
    nand_.chip().cut_view = [&](int step) { viewed[step - base] = {touched, Sum(touched)}; };
    for (const Write& w : writes) {
      Run({w});
      ASSERT_FALSE(writer_.m_bFail) << LastMessage();
      current++;
    }
    nand_.chip().on_step = nullptr;
    nand_.chip().cut_view = nullptr;
    const int steps = nand_.chip().steps() - base;

    int cuts = 0;
    for (int k = 1; k <= steps; k++) {
      Restore(old);
      nand_.chip().ClearFaults();
      nand_.chip().CutAt(k, true);
      try {
        Run(writes);
      } catch (const hu::sim::PowerCut&) {
        cuts++;
      }
      nand_.chip().ClearFaults();
      // What a run with the cut left is what the uncut run's view showed.
      EXPECT_EQ(viewed[k].second, Sum(viewed[k].first)) << "cut at step " << k;
      const hu::sim::BootReport r = hu::sim::Boot(nand_.chip());
      const int w = write_of[k];
      // The state expected of an image not being written at step k.
      auto expect = [&](int kind, const std::string& got, bool in_b0) {
        int at = -1;
        for (size_t i = 0; i < writes.size(); i++)
          if (writes[i].kind == kind) at = static_cast<int>(i);
        if (at == w || (in_b0 && in_block0[k])) return;  // may be anything
        EXPECT_EQ(at >= 0 && at < w ? "2" : "1", got) << "kind " << kind << " cut at step " << k;
      };
      expect(IMAGE_BOOTLOADER, r.loader, true);
      expect(IMAGE_MBOOT, r.mboot, true);
      expect(IMAGE_OS, r.os, true);  // its boot arguments are in block 0
      if (!(w < static_cast<int>(writes.size()) && writes[w].kind == IMAGE_OS) && !in_block0[k]) {
        EXPECT_TRUE(r.args_fit) << "cut at step " << k;
      }
      EXPECT_EQ("none", r.logo);
      if (HasFailure()) return;
    }
    EXPECT_EQ(steps, cuts);
  }
};

TEST_F(PowerCutTest, Bootflash) {
  std::vector<Write> all = Images("2");
  Sweep({all[0], all[1]});
}

TEST_F(PowerCutTest, Nkflash) {
  std::vector<Write> all = Images("2");
  Sweep({all[2]});
}

TEST(BootImagesTest, LabelsAndDamage) {
  std::vector<uint8_t> os = hu::sim::MakeNb0(ImageKind::kOs, "OS 7", 5000, 0x80200000);
  EXPECT_EQ("OS 7", hu::sim::ImageLabel(ImageKind::kOs, os));
  EXPECT_EQ("broken", hu::sim::ImageLabel(ImageKind::kMboot, os));  // another kind's tag
  os[4000] ^= 1;
  EXPECT_EQ("broken", hu::sim::ImageLabel(ImageKind::kOs, os));
  EXPECT_EQ("none", hu::sim::ImageLabel(ImageKind::kLogo, std::vector<uint8_t>(1152000, 0xFF)));
  std::vector<uint8_t> logo = hu::sim::MakeLogo("logo 1");
  EXPECT_EQ("logo 1", hu::sim::ImageLabel(ImageKind::kLogo, logo));
  logo.resize(1000);
  EXPECT_EQ("broken", hu::sim::ImageLabel(ImageKind::kLogo, logo));
  const std::vector<uint8_t> loader = hu::sim::MakeLoaderFile("boot");
  EXPECT_EQ("boot", hu::sim::ImageLabel(ImageKind::kLoader, std::vector<uint8_t>(loader.begin() + 4096, loader.end())));
  EXPECT_EQ(0xCBF43926u, hu::sim::Crc32(reinterpret_cast<const uint8_t*>("123456789"), 9));
}

}  // namespace
