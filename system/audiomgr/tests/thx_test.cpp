// The THX amplifier option: which editions take it, the restart when it is
// switched, and the volume, fader, mute and rear-mute commands sent to the
// program that drives that amplifier.
#include <gtest/gtest.h>

#include "audio_unit.h"

using namespace amtest;
namespace audio = hu::sim::audio;

namespace {

std::vector<std::pair<WPARAM, LPARAM>> Sent(AudioUnit& au, UINT msg) {
  std::vector<std::pair<WPARAM, LPARAM>> v;
  for (const Notice& n : au.peers()->Notices(msg)) v.push_back({n.id, n.value});
  return v;
}

int SetThx(DWORD word) {
  BYTE b[4];
  memcpy(b, &word, 4);
  return AudiomgrSet(CTL_THXOption, b, 4);
}

TEST(Thx, OnlyFourEditionsTakeTheOption) {
  const struct {
    DWORD edition;
    int result;
  } cases[] = {{0x101, 0}, {0x100, 0}, {0x22, 1}, {0x23, 1}, {0x120, 1}, {0x722, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edition);
    AudioUnit au({.conductor = false, .edition = c.edition});
    // Before the first initialisation too: the option is kept.
    EXPECT_EQ(c.result, SetThx(1));
    EXPECT_EQ(c.result, au.shared()->thxGiven);
    ASSERT_EQ(1, SetNone(CTL_Init));
    EXPECT_EQ(c.result, static_cast<int>(au.shared()->settings.thxOption));
  }
}

TEST(Thx, SwitchingTheOptionRestartsAudio) {
  AudioUnit au({.thx_window = true, .edition = 0x120});
  au.OpenAndInit();
  EXPECT_EQ(0u, static_cast<uint32_t>(au.shared()->settings.thxOption));  // a copy: the record is packed
  au.peers()->Clear();
  ASSERT_EQ(1, SetThx(1));
  std::vector<std::pair<WPARAM, LPARAM>> n = Sent(au, WM_MICOM_SWITCH);
  std::vector<std::pair<WPARAM, LPARAM>> stop = {{9, 0}, {10, 0}, {11, 0}, {36, 0}};
  std::vector<std::pair<WPARAM, LPARAM>> start = {{9, 1}, {10, 1}};
  auto at = std::search(n.begin(), n.end(), stop.begin(), stop.end());
  ASSERT_NE(n.end(), at);
  EXPECT_NE(n.end(), std::search(at, n.end(), start.begin(), start.end()));
  EXPECT_EQ(1u, static_cast<uint32_t>(au.shared()->settings.thxOption));  // a copy: the record is packed

  // The same option again only resends the volume and the fader.
  ASSERT_TRUE(au.Armed(50));  // the new amplifier thread has powered on
  au.peers()->Clear();
  ASSERT_EQ(1, SetThx(1));
  EXPECT_TRUE(Sent(au, WM_MICOM_SWITCH).empty());
  std::vector<std::pair<WPARAM, LPARAM>> thx = {{THXAMP_VOLUME, 34}, {THXAMP_FADER, 50}};
  EXPECT_EQ(thx, Sent(au, WM_THXAMP_CTRL));
}

class ThxActive : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(1, SetThx(1));
    au_.Play({1, 255, 0, 2, 1}, {1, 1, 255, 1});
  }
  AudioUnit au_{AudioUnit::Options{.thx_window = true, .edition = 0x722}};
};

TEST_F(ThxActive, AmplifierStartUnmutesIt) {
  // The fader when the settings were applied, then the amplifier's start.
  std::vector<std::pair<WPARAM, LPARAM>> want = {{THXAMP_FADER, 50}, {THXAMP_VOLUME, 34}, {THXAMP_MUTE, 1}};
  EXPECT_EQ(want, Sent(au_, WM_THXAMP_CTRL));
  au_.peers()->Clear();
  ASSERT_EQ(1, SetNone(CTL_DeInit));
  EXPECT_EQ((std::vector<std::pair<WPARAM, LPARAM>>{{THXAMP_MUTE, 0}}), Sent(au_, WM_THXAMP_CTRL));
}

TEST_F(ThxActive, VolumeGoesToIt) {
  au_.peers()->Clear();
  ASSERT_EQ(1, Set(CTL_Volume, {31}));
  ASSERT_EQ(1, Set(CTL_Volume, {40}));
  ASSERT_EQ(1, Set(CTL_Volume, {0}));
  std::vector<std::pair<WPARAM, LPARAM>> want = {{THXAMP_VOLUME, 100}, {THXAMP_VOLUME, 100}, {THXAMP_VOLUME, 0}};
  EXPECT_EQ(want, Sent(au_, WM_THXAMP_CTRL));
  // The processors stay at curve step 15: -20 dB, +3.
  ASSERT_EQ(1, Set(CTL_Volume, {25}));
  EXPECT_EQ(Att(-17), au_.chips().Tda7419(0)[3]);
  EXPECT_EQ(Att(-17), au_.chips().Tda7419(1)[3]);
}

TEST_F(ThxActive, FaderGoesToItAndBalanceToTheProcessors) {
  au_.peers()->Clear();
  au_.chips().ClearAccesses();
  for (BYTE fader : {0xF9, 0x00, 0x07}) ASSERT_EQ(1, Set(CTL_Fader, {fader}));
  std::vector<std::pair<WPARAM, LPARAM>> want = {{THXAMP_FADER, 100}, {THXAMP_FADER, 50}, {THXAMP_FADER, 0}};
  EXPECT_EQ(want, Sent(au_, WM_THXAMP_CTRL));
  EXPECT_TRUE(au_.Accesses(audio::kTda7419FrontSet).empty());
  EXPECT_TRUE(au_.Accesses(audio::kTda7419RearSet).empty());
  // The balance is computed with fader 0 although 7 is stored.
  ASSERT_EQ(1, Set(CTL_Balance, {0xF9}));
  EXPECT_EQ(Att(-3), au_.chips().Tda7419(0)[10]);
  EXPECT_EQ(Att(-41), au_.chips().Tda7419(0)[11]);
  EXPECT_EQ(Att(-3), au_.chips().Tda7419(1)[10]);
  EXPECT_EQ(Att(-41), au_.chips().Tda7419(1)[11]);
}

TEST_F(ThxActive, InterruptionsMuteItsRear) {
  au_.peers()->Clear();
  ASSERT_EQ(1, Set(CTL_NaviIntStartOpt, {1}));
  ASSERT_EQ(1, SetNone(CTL_NaviIntEnd));
  ASSERT_EQ(1, SetNone(CTL_NaviIntStart));  // mutes only: nothing for the THX amplifier
  ASSERT_EQ(1, Set(CTL_NaviIntMix, {1}));
  ASSERT_EQ(1, SetNone(CTL_NaviIntEnd));
  ASSERT_EQ(1, Set(CTL_PhoneIntStart, {0}));
  ASSERT_EQ(1, SetNone(CTL_PhoneIntEnd));
  std::vector<std::pair<WPARAM, LPARAM>> want = {{THXAMP_REARMUTE, 3}, {THXAMP_REARMUTE, 1}, {THXAMP_REARMUTE, 3},
                                                 {THXAMP_REARMUTE, 1}, {THXAMP_REARMUTE, 3}, {THXAMP_REARMUTE, 1}};
  EXPECT_EQ(want, Sent(au_, WM_THXAMP_CTRL));
}

TEST(Thx, MissingWindowFailsTheCommand) {
  AudioUnit au({.edition = 0x120});
  ASSERT_EQ(1, SetThx(1));
  au.OpenAndInit();
  int before = au.CountLog("ERROR: Can't find CWM Frame Window\r\n");
  EXPECT_EQ(0, Set(CTL_Fader, {3}));
  EXPECT_EQ(before + 1, au.CountLog("ERROR: Can't find CWM Frame Window\r\n"));
  EXPECT_EQ(1, au.CountLog("THXAMP_SetFader: step= 3 -> THX fadVal= 35\r\n"));
}

}  // namespace
