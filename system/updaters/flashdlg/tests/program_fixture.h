// A flash program's dialog on the simulated NAND and board, on the manual
// clock: card files under \SDMMC Card\, the unit's under \NAND Flash\.
#pragma once

#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "card_images.h"
#include "fmd.h"
#include "hu/testing_windows.h"
#include "nand_fixture.h"

namespace programtest {

// Keeps the low byte of each character, which is enough for the programs' ASCII texts.
inline std::string Narrow(const CString& s) {
  std::string out;
  for (LPCTSTR p = s; p && *p; p++) out += static_cast<char>(*p);
  return out;
}

// Base for the dialog tests: it owns the simulated board and chip, and paths given to its helpers
// are relative to the unit's file root, with forward slashes.
class ProgramFixture {
 public:
  explicit ProgramFixture(bool large)
      : board_({.manual_clock = true, .sleep_advances_clock = true}), nand_(large) {
    MakeDir("/SDMMC Card");
    MakeDir("/SDMMC Card/Update");
    MakeDir("/NAND Flash");
  }

  void MakeDir(const std::string& rel) { mkdir((board_.unit().fs() + rel).c_str(), 0755); }
  // Replaces an existing file. The directory must already exist, and a failed write is not
  // reported.
  void Put(const std::string& rel, const std::vector<uint8_t>& bytes) {
    std::ofstream(board_.unit().fs() + rel, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void PutText(const std::string& rel, const std::string& text) { Put(rel, std::vector<uint8_t>(text.begin(), text.end())); }
  bool Exists(const std::string& rel) {
    struct stat st;
    return stat((board_.unit().fs() + rel).c_str(), &st) == 0;
  }
  // A missing file reads as an empty string; Exists tells the two apart.
  std::string Read(const std::string& rel) {
    std::ifstream f(board_.unit().fs() + rel, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  // Matches any part of any line, so a message from an earlier dialog on the same unit may satisfy
  // it too.
  bool Logged(const std::string& text) {
    auto lines = board_.unit().LogLines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }
  // Block 0 as the factory leaves it, with the reserved size.
  void FactoryBlock0(uint32_t reserved_mb) {
    // The driver has to be initialised before the first read or write. A failed ASSERT ends this
    // method only, not the test that called it.
    ASSERT_NE(nullptr, FMD_Init(NULL, NULL, NULL));
    const uint32_t ppb = nand_.g().pages_per_block;
    std::vector<uint8_t> b = cardtest::Random(nand_.g().page_size * ppb, 77);
    // The reserved size in megabytes sits at byte 552; the random bytes around it let a comparison
    // of block 0 notice a change.
    cardtest::Put32(&b, 552, reserved_mb);
    ASSERT_TRUE(FMD_WriteSector(0, b.data(), NULL, ppb));
    ASSERT_TRUE(FMD_SetBlockStatus(0, BLOCK_STATUS_RESERVED));
  }
  std::vector<uint8_t> Block0() {
    std::vector<uint8_t> b(nand_.g().page_size * nand_.g().pages_per_block);
    EXPECT_TRUE(FMD_ReadSector(0, b.data(), NULL, nand_.g().pages_per_block));
    return b;
  }
  void RunFor(uint64_t ms) { hu::test::RunFor(board_.unit(), ms); }

  // Declared ahead of nand_, so the board is built first and destroyed last.
  hu::test::BoardUnit board_;
  nandtest::Nand nand_;
};

}  // namespace programtest
