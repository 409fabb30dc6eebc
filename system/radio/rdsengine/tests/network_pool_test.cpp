/*
 * Tests the network pool: band and preset records that are copied from the live list, written to
 * Rds.DB with a closing XOR byte, and loaded back for a later start. The tests load a pool first,
 * which sets the record counts, then fill the live list, save it into a record and write the pool
 * out. Further tests damage or re-divide the file, select a record for the next start, merge
 * frequencies heard from other networks, and cut the power during a save.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine_core.h"
#include "hu/testing_power_cut.h"

using rdstest::EngineCore;

namespace {

struct Pool : ::testing::Test {
  EngineCore e{RDS_INIT_NORMAL};

  std::string FilePath() { return e.unit.fs() + "/NAND Flash/App/appls/Rds.DB"; }
  // Returns an empty vector when the file can't be opened, so a missing file shows up as a size
  // mismatch.
  std::vector<uint8_t> File() {
    std::ifstream in(FilePath(), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  void WriteFile(const std::vector<uint8_t>& bytes) {
    // An output stream creates the file but not its folders, so these must exist first.
    std::filesystem::create_directories(e.unit.fs() + "/NAND Flash/App/appls");
    std::ofstream out(FilePath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  // Sets the last byte to the XOR of all bytes before it. The vector must hold at least one byte.
  static void Seal(std::vector<uint8_t>* bytes) {
    uint8_t x = 0;
    for (size_t i = 0; i + 1 < bytes->size(); i++) x ^= (*bytes)[i];
    bytes->back() = x;
  }
  // Matches whole lines, including the trailing "\r\n".
  bool HasLine(const std::string& text) {
    auto lines = e.unit.LogLines();
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }
  // A live list worth saving: main 9780 with two alternatives.
  void FillLiveList(const char* name, WORD pi) {
    CAfList& list = *e.Af().LiveList();
    list.Clear();
    list.SetMain(9780, 50);
    list.AddAf(10150, 51);
    list.AddAf(10400, 52);
    list.SetMainPi(pi, 53);
    // Index 1 is 10150, the first alternative after the main frequency; the reload test looks for
    // this 77 there.
    list.SetLevel(1, 77);
    list.SetName(name);
  }
  RDS_NETWORK Band(DWORD i) {
    RDS_NETWORK nw;
    EXPECT_TRUE(e.Af().WithPool([&](CNetworkPool* p) { return p->GetBand(i, &nw); }));
    return nw;
  }
  RDS_NETWORK Preset(DWORD i) {
    RDS_NETWORK nw;
    EXPECT_TRUE(e.Af().WithPool([&](CNetworkPool* p) { return p->GetPreset(i, &nw); }));
    return nw;
  }
};

// A cleared record is not all zero bytes: each entry holds RDS_PI_NONE and times of -1, so a plain
// memcmp against zero would not do.
bool Cleared(const RDS_NETWORK& nw) {
  static const uint8_t zero[8] = {};
  if (memcmp(nw.name, zero, 8) || nw.count || nw.reserved) return false;
  for (const RDS_AF_ENTRY& a : nw.af) {
    if (a.freq || a.pi != RDS_PI_NONE || a.level || a.piTime != -1 || a.seenTime != -1) return false;
  }
  return true;
}

TEST_F(Pool, WithoutAFileEveryRecordIsCleared) {
  EXPECT_TRUE(e.Af().LoadNetworkPool(2, 6, FALSE));
  // The folder does not exist yet either.
  EXPECT_TRUE(HasLine("ERROR: CNetworkPool::Load - File Open Fail! ec=3\r\n"));
  for (DWORD i = 0; i < 2; i++) EXPECT_TRUE(Cleared(Band(i)));
  for (DWORD i = 0; i < 6; i++) EXPECT_TRUE(Cleared(Preset(i)));
}

TEST_F(Pool, SavedFileHasTheRecordsAndTheirXorAndLoadsBack) {
  ASSERT_TRUE(e.Af().LoadNetworkPool(2, 6, TRUE));
  FillLiveList("RADIO 1 ", 0xC201);
  ASSERT_TRUE(e.Af().SaveBandNetwork(1));
  FillLiveList("JAZZ FM ", 0xD301);
  ASSERT_TRUE(e.Af().SavePresetNetwork(5));
  // Six presets have indexes 0 to 5, so 6 is refused.
  EXPECT_FALSE(e.Af().SavePresetNetwork(6));
  ASSERT_TRUE(e.Af().SaveNetworkPool());

  std::vector<uint8_t> file = File();
  // Two bands and six presets make 8 records of 416 bytes, 3328 in all, plus the XOR byte.
  ASSERT_EQ(3329u, file.size());
  uint8_t x = 0;
  for (size_t i = 0; i < 3328; i++) x ^= file[i];
  EXPECT_EQ(x, file[3328]);
  // Band record 1 at 416: name, then entry 0 (9780, C201, ...).
  EXPECT_EQ(0, memcmp(&file[416], "RADIO 1 ", 8));
  // Numbers are stored low byte first: 9780 is 0x2634, so the bytes are 34 26 00 00.
  EXPECT_EQ(9780u, file[424] | file[425] << 8 | file[426] << 16 | file[427] << 24);
  EXPECT_EQ(0xC201, file[428] | file[429] << 8);
  EXPECT_EQ(3, file[416 + 412]);

  // Reloading replaces the pool in memory, so the checks below see what came from the file.
  ASSERT_TRUE(e.Af().LoadNetworkPool(2, 6, FALSE));
  RDS_NETWORK b = Band(1);
  EXPECT_EQ(0, memcmp(b.name, "RADIO 1 ", 8));
  EXPECT_EQ(3, b.count);
  EXPECT_EQ(10150u, b.af[1].freq);
  EXPECT_EQ(77, b.af[1].level);
  // Times of another run mean nothing: all -1 after a load.
  for (const RDS_AF_ENTRY& a : b.af) {
    EXPECT_EQ(-1, a.piTime);
    EXPECT_EQ(-1, a.seenTime);
  }
  DWORD freq = 0;
  char name[8];
  ASSERT_TRUE(e.Af().GetPresetNetworkInfo(5, &freq, name));
  EXPECT_EQ(9780u, freq);
  EXPECT_EQ(0, memcmp(name, "JAZZ FM ", 8));
  ASSERT_TRUE(e.Af().ResetPresetNetwork(5));
  EXPECT_TRUE(Cleared(Preset(5)));
}

TEST_F(Pool, ADamagedFileIsRejectedAndThePoolCleared) {
  ASSERT_TRUE(e.Af().LoadNetworkPool(2, 6, TRUE));
  FillLiveList("RADIO 1 ", 0xC201);
  ASSERT_TRUE(e.Af().SaveBandNetwork(0));
  ASSERT_TRUE(e.Af().SaveNetworkPool());
  std::vector<uint8_t> good = File();

  // Each case expects a different log line, so a line left by an earlier case can't satisfy a
  // later one.
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>*)> damage;
    const char* line;
  } cases[] = {
      {"one byte changed", [](std::vector<uint8_t>* f) { (*f)[1000] ^= 0x10; },
       "ERROR: CNetworkPool::Load - Check sum Fail! \r\n"},
      {"checksum missing", [](std::vector<uint8_t>* f) { f->pop_back(); },
       "ERROR: CNetworkPool::Load - Check sum read Fail! \r\n"},
      {"short file", [](std::vector<uint8_t>* f) { f->resize(2000); },
       "ERROR: CNetworkPool::Load - presetNwp - read File Size unmatched! \r\n"},
      {"entry count beyond the record",
       [](std::vector<uint8_t>* f) {
         (*f)[412] = 26;
         // With the XOR made right again, the load gets past the checksum and reaches the count
         // check.
         Seal(f);
       },
       "ERROR: CNetworkPool::Load - entry count out of range! \r\n"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    c.damage(&bad);
    WriteFile(bad);
    // TRUE does not mean the file was accepted: a rejected file still leaves a usable, cleared
    // pool.
    EXPECT_TRUE(e.Af().LoadNetworkPool(2, 6, FALSE)) << c.what;  // the clear's result
    EXPECT_TRUE(HasLine(c.line)) << c.what;
    EXPECT_TRUE(Cleared(Band(0))) << c.what;
  }
  // Bytes after the checksum are never read.
  std::vector<uint8_t> longer = good;
  longer.push_back(0x55);
  WriteFile(longer);
  ASSERT_TRUE(e.Af().LoadNetworkPool(2, 6, FALSE));
  EXPECT_EQ(0, memcmp(Band(0).name, "RADIO 1 ", 8));
}

TEST_F(Pool, OtherCountsReadTheSameBytesWithOtherBoundaries) {
  ASSERT_TRUE(e.Af().LoadNetworkPool(2, 6, TRUE));
  FillLiveList("PRESET 0", 0xC201);
  ASSERT_TRUE(e.Af().SavePresetNetwork(0));
  ASSERT_TRUE(e.Af().SaveNetworkPool());
  // Three bands and five presets: the same 3328 bytes, so the same XOR.
  ASSERT_TRUE(e.Af().LoadNetworkPool(3, 5, FALSE));
  // Preset 0 was record 2, at offset 832 behind two bands. With three bands the same offset
  // belongs to band 2.
  EXPECT_EQ(0, memcmp(Band(2).name, "PRESET 0", 8));
}

TEST_F(Pool, WithoutTheNetworkFileNothingIsReadOrWritten) {
  EngineCore off(RDS_INIT_NO_NETWORK_FILE);
  WriteFile(std::vector<uint8_t>(3329, 0));
  EXPECT_TRUE(off.Af().LoadNetworkPool(2, 6, FALSE));  // load fails at once, the pool is cleared
  EXPECT_TRUE(off.Af().SaveNetworkPool());
  EXPECT_EQ(std::vector<uint8_t>(3329, 0), File());
  for (const std::string& line : e.unit.LogLines()) EXPECT_EQ(std::string::npos, line.find("CNetworkPool"));
  // The global must point to the fixture's manager again, because off is destroyed at the end of
  // this body, before e.
  g_pRdsMan = &e.man;
}

TEST_F(Pool, StoredNetworksAreSelectedForTheNextStart) {
  EXPECT_FALSE(e.Af().LoadBandNetwork(0, NULL, NULL));  // no pool yet
  ASSERT_TRUE(e.Af().LoadNetworkPool(2, 6, TRUE));
  FillLiveList("RADIO 1 ", 0xC201);
  ASSERT_TRUE(e.Af().SaveBandNetwork(1));

  // Marker values show that a refused load leaves both outputs untouched.
  DWORD freq = 123;
  char name[8] = {'x'};
  EXPECT_FALSE(e.Af().LoadBandNetwork(2, &freq, name));  // index == count
  EXPECT_EQ(123u, freq);
  EXPECT_EQ('x', name[0]);
  ASSERT_TRUE(e.Af().LoadBandNetwork(1, &freq, name));
  EXPECT_EQ(9780u, freq);
  EXPECT_EQ(0, memcmp(name, "RADIO 1 ", 8));

  // The start state copies it in; the tuned frequency becomes main.
  e.man.Start(10150, TRUE);
  e.Af().RunPass(TRUE);
  CAfList& list = *e.Af().LiveList();
  EXPECT_EQ(10150u, list.MainFreq());
  // 10150 was already an alternative in the stored record, so making it main adds no entry.
  EXPECT_EQ(3, list.Count());
  EXPECT_EQ(0, memcmp(name, "RADIO 1 ", 8));
  e.man.Stop();
  e.Af().RunPass(TRUE);
  e.Af().RunPass(FALSE);
  e.Af().RunPass(FALSE);
  ASSERT_TRUE(e.Af().IsIdle());

  // Released: the next start begins with the tuned frequency alone.
  ASSERT_TRUE(e.Af().ReleaseNetwork());
  e.man.Start(9000, TRUE);
  e.Af().RunPass(TRUE);
  // A main frequency without alternatives leaves the count at 0, although it is counted once there
  // are others.
  EXPECT_EQ(0, list.Count());
  EXPECT_EQ(9000u, list.MainFreq());
}

TEST_F(Pool, OtherNetworksAddTheirFrequenciesToStoredRecords) {
  ASSERT_TRUE(e.Af().LoadNetworkPool(2, 6, TRUE));
  FillLiveList("TRAFFIC ", 0xD301);
  ASSERT_TRUE(e.Af().SaveBandNetwork(0));
  ASSERT_TRUE(e.Af().SavePresetNetwork(3));
  e.man.SetEonOn(TRUE);
  e.Start();
  e.Group(hu::sim::Group14A(0xC201, hu::sim::RdsFlags{}, false, 5, 60, 0xD301));
  EXPECT_EQ(4, Band(0).count);
  // Variant 5 maps a tuned frequency to one of the other network; code 60 is 8750 + 60 * 10 =
  // 9350. Both records saved with PI 0xD301 receive it as a fourth entry.
  EXPECT_EQ(9350u, Band(0).af[3].freq);
  EXPECT_EQ(4, Preset(3).count);
  EXPECT_EQ(3, Band(1).count + 3);  // other records untouched
  EXPECT_EQ(0, Band(1).count);
}

}  // namespace

namespace {

TEST_F(Pool, APowerCutAtAnyStepOfASaveLeavesTheOldOrTheNewFile) {
  ASSERT_TRUE(e.Af().LoadNetworkPool(2, 6, TRUE));
  // The version travels in the PI, so a load can tell which save it sees. A failed ASSERT leaves
  // only this lambda, not the whole test.
  auto save = [&](int version) {
    FillLiveList("RADIO 1 ", static_cast<WORD>(0xC200 + version));
    ASSERT_TRUE(e.Af().SaveBandNetwork(1));
    ASSERT_TRUE(e.Af().SaveNetworkPool());
  };
  auto load = [&]() {
    if (!e.Af().LoadNetworkPool(2, 6, FALSE)) return -1;
    // A rejected file also loads as TRUE with a cleared pool, so the result alone proves nothing.
    // A PI outside 0xC200 to 0xC209 is reported as -1, no valid version.
    int v = Band(1).af[0].pi - 0xC200;
    return v >= 0 && v < 10 ? v : -1;
  };
  hu::test::PowerCutResult r = hu::test::CheckPowerCuts(e.unit.fs() + "/NAND Flash/App/appls", save, load);
  // Without at least one step the power cut check would pass having tested nothing.
  EXPECT_GT(r.steps, 0);
}

}  // namespace
