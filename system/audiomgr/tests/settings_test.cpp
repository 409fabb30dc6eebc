// The settings record and its file: the defaults, the 84-byte file, loading
// with validation (a damaged or short file gives the defaults and a line),
// saving so that a power cut leaves a whole file, and applying a record.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "audio_unit.h"
#include "hu/testing_power_cut.h"

using namespace amtest;

namespace {

// The base defaults, byte by byte.
std::vector<BYTE> DefaultRecord() {
  std::vector<BYTE> r(60, 0);
  const BYTE head[] = {0xFF, 0xFF, 0x00, 0x02, 0x01, 0x0A, 0x00, 0x00, 0x02};
  std::copy(head, head + sizeof(head), r.begin());
  r[52] = 0xFF;  // no active equaliser item
  return r;
}

// The file around a record: header, reserved, record, XOR, tail, reserved.
std::vector<BYTE> CfgFile(const std::vector<BYTE>& record) {
  std::string header = "[+AVCFG:V1]", tail = "[-AVCFG]";
  std::vector<BYTE> f(header.begin(), header.end());
  f.push_back(0);
  f.insert(f.end(), record.begin(), record.end());
  BYTE x = 0;
  for (BYTE b : record) x ^= b;
  f.push_back(x);
  f.insert(f.end(), tail.begin(), tail.end());
  f.insert(f.end(), 3, 0);
  return f;
}

std::vector<BYTE> Record() {
  std::vector<BYTE> r = DefaultRecord();
  r[0] = 1;      // main source
  r[5] = 17;     // volume step
  r[6] = 1;      // user mute: cleared when applied
  r[9] = 20;     // sub level A: clamped to 14
  r[10] = 0xF0;  // sub level B -16: clamped to -14
  r[11] = 3;     // balance
  r[13 + 1] = 2;  // offset of source 1
  r[34] = 0xFE;  // bass -2
  r[37] = 4;     // user equaliser 0
  r[53] = 1;     // amplifier option
  r[56] = 0x01;  // THX option word
  return r;
}

class Settings : public ::testing::Test {
 protected:
  std::string Path(const char* name = "AvMan.cfg") { return au_.fs() + "/NAND Flash/APP/Appls/" + name; }
  void Write(const std::vector<BYTE>& bytes, const char* name = "AvMan.cfg") {
    std::ofstream(Path(name), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<BYTE> Read(const char* name = "AvMan.cfg") {
    std::ifstream in(Path(name), std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<BYTE> Current() {
    std::vector<BYTE> r(60);
    EXPECT_EQ(1, AudiomgrGet(CTL_Settings, r.data(), 60));
    return r;
  }
  AudioUnit au_{AudioUnit::Options{.conductor = false}};
};

TEST_F(Settings, DefaultsSavedAsTheGoldenFile) {
  au_.OpenAndInit();
  // Loading the defaults does not write the file.
  EXPECT_FALSE(std::filesystem::exists(Path()));
  BYTE payload[64] = {};
  ASSERT_EQ(1, AudiomgrSet(CTL_Defaults, payload, sizeof(payload)));
  std::vector<BYTE> file = Read();
  ASSERT_EQ(84u, file.size());
  EXPECT_EQ(CfgFile(DefaultRecord()), file);
  EXPECT_EQ(0xF4, file[72]);
  EXPECT_FALSE(std::filesystem::exists(Path("AvMan.new")));
}

TEST_F(Settings, FileIsLoadedAndApplied) {
  Write(CfgFile(Record()));
  au_.OpenAndInit();
  std::vector<BYTE> want = Record();
  want[6] = 0;
  want[9] = 14;
  want[10] = 0xF2;
  EXPECT_EQ(want, Current());
  // The sub levels reach the chips (B through the front processor's
  // subwoofer level: -14 - 6 dB).
  EXPECT_EQ(Att(-20), au_.chips().Tda7419(0)[15]);
  // Loading never writes the file.
  EXPECT_EQ(CfgFile(Record()), Read());
}

TEST(SettingsLoad, DamagedFileGivesTheDefaultsAndALine) {
  const std::vector<BYTE> good = CfgFile(Record());
  const struct {
    const char* name;
    std::vector<BYTE> bytes;
    const char* line;
  } cases[] = {
      {"cut short", std::vector<BYTE>(good.begin(), good.begin() + 83), "ERROR: CAvMan::LoadConfig - File Size unmatched! 83"},
      {"cut to 40", std::vector<BYTE>(good.begin(), good.begin() + 40), "ERROR: CAvMan::LoadConfig - File Size unmatched! 40"},
      {"empty", {}, "ERROR: CAvMan::LoadConfig - File Size unmatched! 0"},
      {"one byte too many", [&] { auto b = good; b.push_back(0); return b; }(),
       "ERROR: CAvMan::LoadConfig - File Size unmatched! 85"},
      {"header", [&] { auto b = good; b[3] = 'x'; return b; }(), "ERROR: CAVMan::CheckCfgFileValidity Header mismatched!\r\n"},
      {"tail", [&] { auto b = good; b[80] = ')'; return b; }(), "ERROR: CAvMan::CheckCfgFileValidity Tail mismatched!\r\n"},
      {"checksum one bit off", [&] { auto b = good; b[72] ^= 0x10; return b; }(),
       "ERROR: CAvMan::CheckCfgFileValidity Checksum mismatched!\r\n"},
      {"settings byte changed", [&] { auto b = good; b[12 + 5] = 3; return b; }(),
       "ERROR: CAvMan::CheckCfgFileValidity Checksum mismatched!\r\n"},
      {"all zeros", std::vector<BYTE>(84, 0), "ERROR: CAVMan::CheckCfgFileValidity Header mismatched!\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AudioUnit au({.conductor = false});
    std::string path = au.fs() + "/NAND Flash/APP/Appls/AvMan.cfg";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
    ASSERT_EQ(1, SetNone(CTL_Init));
    std::vector<BYTE> got(60);
    ASSERT_EQ(1, AudiomgrGet(CTL_Settings, got.data(), 60));
    EXPECT_EQ(DefaultRecord(), got);
    EXPECT_EQ(1, au.CountLog(c.line));
    // The bad file stays until the next save replaces it.
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(c.bytes, std::vector<BYTE>(std::istreambuf_iterator<char>(in), {}));
  }
}

TEST_F(Settings, ReservedBytesAreIgnored) {
  std::vector<BYTE> file = CfgFile(Record());
  file[11] = 0x55;
  file[81] = 1;
  file[82] = 2;
  file[83] = 3;
  Write(file);
  ASSERT_EQ(1, SetNone(CTL_Init));
  EXPECT_EQ(17, Current()[5]);
}

TEST_F(Settings, PowerCutLeavesTheOldOrTheNewFile) {
  // Cut after the new file was written and the old one removed: the new
  // one is taken.
  Write(CfgFile(Record()), "AvMan.new");
  ASSERT_EQ(1, SetNone(CTL_Init));
  EXPECT_EQ(17, Current()[5]);
  ASSERT_EQ(1, SetNone(CTL_DeInit));
  // The next save puts it in place.
  EXPECT_EQ(84u, Read().size());
  EXPECT_FALSE(std::filesystem::exists(Path("AvMan.new")));

  // Cut while the new file was being written: the old one stands.
  std::vector<BYTE> old = DefaultRecord();
  old[5] = 9;
  Write(CfgFile(old));
  std::vector<BYTE> partial = CfgFile(Record());
  partial.resize(30);
  Write(partial, "AvMan.new");
  ASSERT_EQ(1, SetNone(CTL_Init));
  EXPECT_EQ(9, Current()[5]);
}

TEST_F(Settings, SavedOnDeInitAndByTheSavingCodes) {
  au_.OpenAndInit();
  ASSERT_EQ(1, Set(CTL_Volume, {21}));
  EXPECT_FALSE(std::filesystem::exists(Path()));  // a volume change is not saved by itself
  ASSERT_EQ(1, Set(CTL_AmpOption, {1}));
  EXPECT_EQ(1, Read().at(12 + 53));
  EXPECT_EQ(21, Read().at(12 + 5));
  ASSERT_EQ(1, Set(CTL_Volume, {22}));
  ASSERT_EQ(1, SetNone(CTL_DeInit));
  EXPECT_EQ(22, Read().at(12 + 5));
}

TEST_F(Settings, SettingsCodeClampsStoresAndSaves) {
  au_.OpenAndInit();
  std::vector<BYTE> r = DefaultRecord();
  r[9] = 20;  // sub level A
  r[11] = 9;  // balance, out of range: stored, not sent
  BYTE left = au_.chips().Tda7419(0)[10];
  ASSERT_EQ(1, AudiomgrSet(CTL_Settings, r.data(), 60));
  EXPECT_EQ(14, Current()[9]);
  EXPECT_EQ(9, Current()[11]);
  EXPECT_EQ(left, au_.chips().Tda7419(0)[10]);
  EXPECT_EQ(14, Read().at(12 + 9));
}

TEST(SettingsSave, FailsWithoutItsFolder) {
  AudioUnit au({.conductor = false, .settings_folder = false});
  au.OpenAndInit();
  std::vector<BYTE> r = DefaultRecord();
  EXPECT_EQ(0, AudiomgrSet(CTL_Settings, r.data(), 60));
  EXPECT_EQ(1, au.CountLog("ERROR: CAvMan::SaveConfig - File Open Fail! \r\n"));
}

TEST(SettingsApply, OutputsStayMutedUntilASourceIsApplied) {
  AudioUnit au;
  au.Play({1, 255, 0, 2, 1}, {1, 1, 255, 1});
  ASSERT_EQ(0xF9, au.chips().Tda7419(0)[2]);
  std::vector<BYTE> r = DefaultRecord();
  r[6] = 1;
  ASSERT_EQ(1, AudiomgrSet(CTL_Settings, r.data(), 60));
  EXPECT_EQ(0xF4, au.chips().Tda7419(0)[2]);
  EXPECT_EQ(0xF4, au.chips().Tda7419(1)[2]);
  for (int ch = 0; ch < 3; ch++) EXPECT_EQ(255, AmLoadByte(au.shared()->channels[ch].chSource));
  EXPECT_EQ(0, au.shared()->settings.userMute);
  au.Settle();
  EXPECT_EQ(0xF4, au.chips().Tda7419(0)[2]);
  // The next source unmutes.
  au.ApplySource({2, 255, 0, 2, 1}, {2, 2, 255, 2});
  au.Settle();
  EXPECT_EQ(0xF9, au.chips().Tda7419(0)[2]);
}

}  // namespace

namespace {

TEST_F(Settings, APowerCutAtAnyStepOfASaveLeavesTheOldOrTheNewFile) {
  // A version is the volume step 20 + v; the defaults (10) are none.
  auto save = [&](int version) {
    ASSERT_EQ(1, SetNone(CTL_Init));
    std::vector<BYTE> r = DefaultRecord();
    r[5] = static_cast<BYTE>(20 + version);
    ASSERT_EQ(1, AudiomgrSet(CTL_Settings, r.data(), 60));
    ASSERT_EQ(1, SetNone(CTL_DeInit));
  };
  auto load = [&]() {
    EXPECT_EQ(1, SetNone(CTL_Init));
    int v = Current()[5] - 20;
    EXPECT_EQ(1, SetNone(CTL_DeInit));
    return v >= 0 && v < 10 ? v : -1;
  };
  hu::test::PowerCutResult r = hu::test::CheckPowerCuts(au_.fs() + "/NAND Flash/APP/Appls", save, load);
  EXPECT_GT(r.steps, 0);
}

}  // namespace
