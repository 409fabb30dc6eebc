// discplayer.cfg and LoaderResume.cfg: reading, writing at exit, power cuts.
#include <string.h>

#include "LoaderFiles.h"
#include "hu/cut_safe_save.h"
#include "hu/testing_power_cut.h"
#include "loader_fixture.h"

namespace loadertest {
namespace {

// Copies the value as it lies in memory, which is little-endian on a little-endian machine: 125
// becomes 7D 00 00 00.
std::string Le32(uint32_t v) {
  std::string s(4, 0);
  memcpy(s.data(), &v, 4);
  return s;
}
// Builds the 12 bytes of discplayer.cfg: the magic, two zero bytes that align what follows, then
// the two toggles.
std::string Settings(uint16_t magic, uint32_t a, uint32_t b) {
  std::string s(2, 0);
  memcpy(s.data(), &magic, 2);
  return s + std::string(2, 0) + Le32(a) + Le32(b);
}

const char kSettings[] = "NAND Flash/APP/Appls/discplayer.cfg";
const char kResume[] = "NAND Flash/APP/Appls/LoaderResume.cfg";

class LoaderFilesTest : public LoaderTest {};

TEST_F(LoaderFilesTest, SettingsFileGivesTogglesAndPlayMode) {
  struct Case {
    const char* what;
    std::string file;  // empty: none
    DWORD modeA, modeB;
    int playMode;
  } cases[] = {
      {"no file", "", 0, 0, 0},
      {"mode A", Settings(MP_MAGIC, 1, 0), 1, 0, 2},
      {"mode B wins", Settings(MP_MAGIC, 1, 1), 1, 1, 1},
      {"wrong magic", Settings(0x1234, 1, 1), 0, 0, 0},
      {"short file", Settings(MP_MAGIC, 1, 1).substr(0, 8), 0, 0, 0},
      {"toggles other than 0/1 are off", Settings(MP_MAGIC, 7, 0xFFFFFFFF), 0, 0, 0},
  };
  // Toggle A alone gives play mode 2 and B gives 1, also when both are set. The short file keeps 8
  // of 12 bytes: toggle A is whole in it, yet nothing of the file is used.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The player writes this file when it closes, so what the case before left has to go first.
    std::filesystem::remove(unit_->fs() + "/" + kSettings);
    if (!c.file.empty()) WriteFile(kSettings, c.file);
    Restart();
    EXPECT_EQ(c.modeA, screens_->modeA);
    EXPECT_EQ(c.modeB, screens_->modeB);
    EXPECT_EQ(c.playMode, f().m_nPlayMode);
    Close();
  }
}

TEST_F(LoaderFilesTest, ResumeFileIsReadAtStart) {
  // Seconds come first, then the item. A zero in either means there is nothing to resume, and both
  // fields then read 0, as with 0 seconds of item 3.
  struct Case {
    std::string file;
    BOOL pending;
    int item, seconds;
  } cases[] = {
      {Le32(125) + Le32(3), TRUE, 3, 125},
      {Le32(0) + Le32(3), FALSE, 0, 0},
      {Le32(125) + Le32(0), FALSE, 0, 0},
      {Le32(125), FALSE, 0, 0},  // short: missing
  };
  for (const Case& c : cases) {
    WriteFile(kResume, c.file);
    Restart();
    EXPECT_EQ(c.pending, f().m_bResumePending);
    EXPECT_EQ(c.item, f().m_nResumeItem);
    EXPECT_EQ(c.seconds, f().m_nResumeSeconds);
    Close();
  }
}

TEST_F(LoaderFilesTest, ExitWritesBothFiles) {
  struct Case {
    const char* what;
    int playState, discKind;
    DWORD rearZoneOn, rearSource;
    bool kept;
  } cases[] = {
      {"playing", 3, 4, 0, 0, true},
      {"paused", 2, 1, 0, 0, true},
      {"stopped track disc", 1, 2, 0, 0, true},
      {"stopped video disc", 1, 6, 0, 0, false},
      {"track disc in state 0", 0, 2, 0, 0, false},
      {"rear zone plays the disc", 3, 4, 1, 1, false},
      {"rear zone plays another source", 3, 4, 1, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fields are set after the start, which would otherwise fill them anew, and before Close,
    // which writes them out.
    Restart();
    screens_->modeA = 1;
    f().m_nPlayState = c.playState;
    f().m_nDiscKind = c.discKind;
    f().m_nCurTime = 61;
    f().m_nCurrentItem = 4;
    f().m_Ubar.rearZoneOn = c.rearZoneOn;
    f().m_Ubar.rearSource = c.rearSource;
    Close();
    EXPECT_EQ(Settings(MP_MAGIC, 1, 0), ReadFile(kSettings));
    // A position that is not kept is overwritten with two zeros, which the next start reads as
    // nothing to resume; an older position can't survive.
    EXPECT_EQ(c.kept ? Le32(61) + Le32(4) : Le32(0) + Le32(0), ReadFile(kResume));
  }
}

TEST_F(LoaderFilesTest, PowerCutsLeaveOldOrNewFiles) {
  const std::string folder = unit_->fs() + "/NAND Flash/APP/Appls";
  // The version's two low bits become the toggles and are put together again on reading: version 2
  // is written as A 0, B 1 and read as 0 | 1 << 1 = 2.
  hu::test::CheckPowerCuts(
      folder, [](int v) { WriteLoaderSettings(v & 1, v >> 1 & 1); },
      [] {
        std::vector<BYTE> bytes;
        // Asked first because ReadLoaderSettings gives 0 and 0 for a missing file too, which would
        // pass for version 0.
        if (!hu::LoadFileCutSafe(LOADER_SETTINGS_FILE, &bytes)) return -1;
        DWORD a, b;
        ReadLoaderSettings(&a, &b);
        return static_cast<int>(a | b << 1);
      });
  // The item is the version plus 1, since item 0 stands for no position: version 0 is written as
  // item 1, and a reading of 0 becomes -1.
  hu::test::CheckPowerCuts(
      folder, [](int v) { WriteLoaderResume(100 + v, 1 + v); },
      [] {
        LOADER_RESUME r = ReadLoaderResume();
        return r.item == 0 ? -1 : static_cast<int>(r.item) - 1;
      });
}

}  // namespace
}  // namespace loadertest
