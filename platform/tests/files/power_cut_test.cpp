// The power-cut harness against saves whose faults are known: it must pass
// the cut-safe save and catch each unsafe way of replacing a file.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "file_test_util.h"
#include "hu/cut_safe_save.h"
#include "hu/testing.h"
#include "hu/testing_power_cut.h"

namespace {

const WCHAR* kPath = u"\\NAND Flash\\x.cfg";
const WCHAR* kNew = u"\\NAND Flash\\x.new";

// Whole contents: "v=<digit>;" exactly.
std::string Contents(int version) { return "v=" + std::to_string(version) + ";"; }

int LoadVersion() {
  std::vector<BYTE> got;
  auto whole = [](const BYTE* d, DWORD n) { return n == 4 && d[0] == 'v' && d[1] == '=' && d[3] == ';'; };
  if (!hu::LoadFileCutSafe(kPath, &got, whole, kNew)) return -1;
  return got[2] - '0';
}

BOOL WriteNew(LPCWSTR path, const std::string& s, bool flush) {
  HANDLE h = CreateFile(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  DWORD put = 0;
  BOOL ok = WriteFile(h, s.data(), static_cast<DWORD>(s.size()), &put, NULL) && (!flush || FlushFileBuffers(h));
  CloseHandle(h);
  return ok;
}

struct SaveCase {
  const char* name;
  bool safe;
  void (*save)(int version);
};

const SaveCase kSaves[] = {
    {"cut-safe save", true,
     [](int v) {
       std::string s = Contents(v);
       ASSERT_TRUE(hu::SaveFileCutSafe(kPath, s.data(), static_cast<DWORD>(s.size()), kNew));
     }},
    {"written in place", false, [](int v) { WriteNew(kPath, Contents(v), true); }},
    {"renamed before its bytes were flushed", false,
     [](int v) {
       WriteNew(kNew, Contents(v), false);
       DeleteFile(kPath);
       MoveFile(kNew, kPath);
       hu::FlushFolderOf(kPath);
     }},
    // The old settings saves: whole after one cut, but a second save
    // truncates the only copy a cut left.
    {"delete then rename, folder flushed", false,
     [](int v) {
       WriteNew(kNew, Contents(v), true);
       DeleteFile(kPath);
       MoveFile(kNew, kPath);
       hu::FlushFolderOf(kPath);
     }},
    {"folder never flushed", false,
     [](int v) {
       WriteNew(kNew, Contents(v), true);
       DeleteFile(kPath);
       MoveFile(kNew, kPath);
     }},
};

TEST(PowerCutTest, PassesTheCutSafeSaveAndCatchesUnsafeOnes) {
  for (const SaveCase& c : kSaves) {
    SCOPED_TRACE(c.name);
    hu::test::Unit unit;
    const std::string folder = unit.fs() + "/NAND Flash";
    testing::TestPartResultArray failures;
    hu::test::PowerCutResult r;
    {
      testing::ScopedFakeTestPartResultReporter fake(testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                                                     &failures);
      r = hu::test::CheckPowerCuts(folder, c.save, LoadVersion);
    }
    EXPECT_GT(r.steps, 0);
    EXPECT_GT(r.cuts, r.steps);
    if (c.safe) {
      for (int i = 0; i < failures.size(); i++) ADD_FAILURE() << failures.GetTestPartResult(i).message();
    } else {
      EXPECT_GT(failures.size(), 0) << "the harness passed an unsafe save";
    }
  }
}

// Only what the save said reaches the disk: a file left unflushed by a
// save that reports success is lost, and the harness says which cut.
TEST(PowerCutTest, ReportsTheCutThatLostTheFile) {
  hu::test::Unit unit;
  testing::TestPartResultArray failures;
  {
    testing::ScopedFakeTestPartResultReporter fake(testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                                                   &failures);
    hu::test::CheckPowerCuts(unit.fs() + "/NAND Flash", kSaves[1].save, LoadVersion, 1);
  }
  ASSERT_GT(failures.size(), 0);
  EXPECT_NE(std::string::npos, std::string(failures.GetTestPartResult(0).message()).find("cut after step"));
}

// One cut counted across two folders and a chip's writes: each step in
// the order it happened, a cut before a step leaves it undone, and a file
// rewritten in place is seen torn at its truncation.
TEST(PowerCutTest, OneCutAcrossFoldersAndAChip) {
  hu::test::Unit unit;
  const std::string nand = unit.fs() + "/NAND Flash", app = nand + "/APP";
  const WCHAR* kInPlace = u"\\NAND Flash\\APP\\y.cfg";
  std::filesystem::create_directories(app);
  auto restore = [&] {
    WriteNew(kPath, Contents(0), true);
    WriteNew(kInPlace, Contents(0), true);
  };
  auto read_in_place = [&] {
    std::ifstream f(app + "/y.cfg", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  restore();
  int total = 0, chip_step = 0;
  {
    hu::test::PowerCutAtStep count({nand, app}, -1);
    hu::SaveFileCutSafe(kPath, Contents(1).data(), 4, kNew);
    count.Step();
    chip_step = count.steps();
    WriteNew(kInPlace, Contents(1), true);
    total = count.steps();
    EXPECT_FALSE(count.reached());
  }
  ASSERT_GT(chip_step, 3);
  ASSERT_EQ(chip_step + 3, total);  // create, write, flush
  bool torn_seen = false;
  for (int k = 0; k <= total + 1; k++) {
    SCOPED_TRACE(k);
    restore();
    int chip = 0, cuts = 0;
    bool cut_by_chip = false;
    hu::test::PowerCutAtStep cut({nand, app}, k);
    cut.on_cut = [&](bool by_chip) {
      cuts++;
      cut_by_chip = by_chip;
    };
    hu::SaveFileCutSafe(kPath, Contents(1).data(), 4, kNew);
    if (!cut.Step() && !cut.reached()) chip = 1;
    WriteNew(kInPlace, Contents(1), true);
    EXPECT_EQ(k >= 1 && k <= total ? 1 : 0, cuts);
    EXPECT_EQ(k == chip_step, cut_by_chip);
    EXPECT_EQ(k > chip_step || k > total ? 1 : 0, chip);
    EXPECT_EQ(k <= total, cut.reached());
    ASSERT_GE(cut.Combinations(), 1u);
    for (size_t c = 0; c < cut.Combinations(); c++) {
      cut.Apply(c);
      const int first = LoadVersion();
      const std::string second = read_in_place();
      if (k >= chip_step || k > total) {
        EXPECT_EQ(1, first) << cut.Describe(c);
      } else {
        EXPECT_TRUE(first == 0 || first == 1) << cut.Describe(c);
      }
      if (k <= chip_step) {
        EXPECT_EQ(Contents(0), second) << cut.Describe(c);
      }
      if (k >= total) {
        EXPECT_EQ(Contents(1), second) << cut.Describe(c);
      }
      torn_seen = torn_seen || second.empty();
    }
  }
  EXPECT_TRUE(torn_seen) << "the in-place rewrite was never seen torn";
}

}  // namespace
