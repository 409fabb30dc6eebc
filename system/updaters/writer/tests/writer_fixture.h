// The image writer on a simulated NAND: card files in the unit's folder, the
// program side (messages, progress) recorded.
#pragma once

#include <stdio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "card_images.h"
#include "fmd.h"
#include "image_writer.h"
#include "nand_fixture.h"

namespace writertest {

class RecordingHost : public ImageWriterHost {
 public:
  void ShowMessage(LPCTSTR text) override { messages.push_back(Narrow(text)); }
  void SetProgressRange(int lo, int hi) override { range = {lo, hi}; }
  void SetProgressPos(int p) override { positions.push_back(p); }
  static std::string Narrow(LPCTSTR t) {
    std::string s;
    while (t && *t) s += static_cast<char>(*t++);
    return s;
  }
  std::vector<std::string> messages;
  std::pair<int, int> range;
  std::vector<int> positions;
};

inline void SetPath(TCHAR* dst, const std::string& path) {
  size_t i = 0;
  for (; i < path.size() && i + 1 < MAX_PATH; i++) dst[i] = static_cast<TCHAR>(path[i]);
  dst[i] = 0;
}

class WriterFixture {
 public:
  explicit WriterFixture(bool large) : nand_(large), writer_(&host_) {}

  // Puts `bytes` at "\SDMMC Card\<name>" and makes it the source of `kind`.
  void Card(int kind, const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string dir = board_.unit().fs() + "/SDMMC Card";
    mkdir(dir.c_str(), 0755);
    FILE* f = fopen((dir + "/" + name).c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    SetPath(writer_.m_szSource[kind], "\\SDMMC Card\\" + name);
  }
  bool Start() { return writer_.ReadNandInfo() && writer_.AllocBlockBuffer(); }

  // Block 0 as a factory would leave it: boot arguments with the reserved
  // size, marked reserved.
  void FactoryBlock0(uint32_t reserved_mb, uint32_t seed = 99) {
    std::vector<uint8_t> b = cardtest::Random(nand_.g().page_size * nand_.g().pages_per_block, seed);
    cardtest::Put32(&b, 552, reserved_mb);
    ASSERT_TRUE(FMD_EraseBlock(0));
    ASSERT_TRUE(FMD_WriteSector(0, b.data(), NULL, nand_.g().pages_per_block));
    ASSERT_TRUE(FMD_SetBlockStatus(0, BLOCK_STATUS_RESERVED));
  }
  std::vector<uint8_t> Block0() {
    std::vector<uint8_t> b(nand_.g().page_size * nand_.g().pages_per_block);
    EXPECT_TRUE(FMD_ReadSector(0, b.data(), NULL, nand_.g().pages_per_block));
    return b;
  }
  // An image read back as the boot chain does: from `first_page`, only the
  // blocks marked reserved.
  std::vector<uint8_t> ReadImage(uint32_t first_page, uint32_t pages) {
    const uint32_t ppb = nand_.g().pages_per_block, ps = nand_.g().page_size;
    std::vector<uint8_t> out;
    std::vector<uint8_t> page(ps);
    uint32_t p = first_page;
    while (out.size() < static_cast<size_t>(pages) * ps && p < nand_.g().pages()) {
      if (p % ppb == 0 && FMD_GetBlockStatus(p / ppb) != BLOCK_STATUS_RESERVED) {
        p += ppb;
        continue;
      }
      if (!FMD_ReadSector(p, page.data(), NULL, 1)) break;
      out.insert(out.end(), page.begin(), page.end());
      p++;
    }
    return out;
  }
  std::string LastMessage() const { return host_.messages.empty() ? "" : host_.messages.back(); }

  hu::test::BoardUnit board_;
  nandtest::Nand nand_;
  RecordingHost host_;
  CImageWriter writer_;
};

}  // namespace writertest
