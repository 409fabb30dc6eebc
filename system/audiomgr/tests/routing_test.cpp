// Sources, zones and mute: how the user's source bytes reach the four
// channels, the mute types seen on the chips and in the channels' flags,
// the source-mute list and the interruptions.
#include <gtest/gtest.h>

#include "audio_unit.h"

using namespace amtest;

namespace {

bool Muted(AudioUnit& au, int chip) {
  BYTE r2 = au.chips().Tda7419(chip)[2];
  return r2 == 0xF4 || r2 == 0xF0;
}

TEST(Routing, UserSourcesToChannelSources) {
  const struct {
    const char* name;
    BYTE mzMode, mzParam, subSpkOn;
    std::vector<BYTE> src;      // main, second, zone, multizone byte, rear speakers
    std::vector<BYTE> channels; // front, rear, sub, auxiliary
  } cases[] = {
      {"one zone", 0, 2, 0, {1, 2, 0, 2, 1}, {1, 1, 255, 1}},
      {"one zone with the sub-speaker", 0, 2, 1, {1, 2, 0, 2, 1}, {1, 1, 1, 1}},
      {"two zones, front main, rear second", 0, 2, 1, {1, 2, 1, 2, 1}, {1, 2, 255, 2}},
      {"two zones, all main", 0, 2, 1, {1, 2, 1, 0, 1}, {1, 1, 1, 2}},
      {"two zones, all second", 0, 2, 1, {1, 2, 1, 1, 1}, {2, 2, 2, 2}},
      {"16 with mode 32, parameter 5, one zone", 32, 5, 0, {16, 255, 0, 2, 1}, {20, 20, 20, 20}},
      {"16 with mode 32, parameter 4", 32, 4, 0, {16, 255, 0, 2, 1}, {19, 19, 255, 19}},
      {"16 with mode 32 in two zones", 32, 5, 0, {1, 16, 1, 2, 1}, {1, 19, 255, 19}},
      {"16 with mode 16", 16, 2, 0, {16, 255, 0, 2, 1}, {17, 17, 255, 17}},
      {"16 with mode 0 stays 16", 0, 2, 0, {16, 255, 0, 2, 1}, {16, 16, 255, 16}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AudioUnit au({.conductor = false});
    au.OpenAndInit();
    ASSERT_EQ(1, Set(CTL_MultiZone, {c.mzMode, c.mzParam}));
    ASSERT_EQ(1, Set(CTL_SubSpk, {c.subSpkOn, 2}));
    au.ApplySource(c.src, c.channels);
    if (c.channels[0] == 16) {
      // Every channel playing 16 stays muted.
      for (int ch : {0, 1, 3}) EXPECT_EQ(1, au.shared()->channels[ch].muteSrc16);
    }
  }
}

TEST(Routing, UndefinedZoneOrMultizoneByteLeavesTheChannels) {
  AudioUnit au({.conductor = false});
  au.OpenAndInit();
  au.ApplySource({1, 2, 0, 2, 1}, {1, 1, 255, 1});
  Set(CTL_AudioSrc, {3, 2, 2, 2, 1});
  ASSERT_TRUE(AudioUnit::WaitUntil([&] { return au.CountLog("ERROR: ConvertUserSrc2ChSrc - Undefined zone! 0x2") == 1; }));
  Set(CTL_AudioSrc, {3, 2, 1, 3, 1});
  ASSERT_TRUE(
      AudioUnit::WaitUntil([&] { return au.CountLog("ERROR: ConvertUserSrc2ChSrc - Undefined mzMode! 0x3") == 1; }));
  for (int ch : {0, 1, 3}) EXPECT_EQ(1, AmLoadByte(au.shared()->channels[ch].chSource));
}

class Mutes : public ::testing::Test {
 protected:
  void SetUp() override {
    au_.Play({1, 255, 0, 2, 1}, {1, 1, 255, 1});
    ASSERT_FALSE(Muted(au_, 0));
    ASSERT_FALSE(Muted(au_, 1));
  }
  AM_CHANNEL_STATE& Ch(int i) { return au_.shared()->channels[i]; }
  AudioUnit au_;
};

TEST_F(Mutes, UserMute) {
  ASSERT_EQ(1, Set(CTL_Mute, {1}));
  EXPECT_TRUE(Muted(au_, 0));
  EXPECT_TRUE(Muted(au_, 1));
  EXPECT_EQ(1, Ch(0).muteUser);
  // Another reason to mute keeps the channel muted when the user unmutes.
  ASSERT_EQ(1, Set(CTL_Volume, {0}));
  ASSERT_EQ(1, Set(CTL_Mute, {0}));
  EXPECT_TRUE(Muted(au_, 0));
  ASSERT_EQ(1, Set(CTL_Volume, {10}));
  EXPECT_FALSE(Muted(au_, 0));
  EXPECT_FALSE(Muted(au_, 1));
  EXPECT_EQ(0, au_.shared()->settings.userMute);
}

TEST_F(Mutes, VolumeZeroMutesAndTheNextStepRestoresWithoutFade) {
  ASSERT_EQ(1, Set(CTL_Volume, {0}));
  EXPECT_TRUE(Muted(au_, 0));
  EXPECT_EQ(1, Ch(0).muteVolZero);
  EXPECT_EQ(1, Ch(2).muteVolZero);
  ASSERT_EQ(1, Set(CTL_Volume, {8}));
  EXPECT_FALSE(Muted(au_, 0));
  EXPECT_EQ(0, AmLoad(Ch(0).fadeRunning));
  EXPECT_EQ(Att(-35), au_.chips().Tda7419(0)[3]);
}

TEST_F(Mutes, SourceMuteList) {
  ASSERT_EQ(1, Set(CTL_MultiZone, {32, 5}));
  au_.ApplySource({16, 255, 0, 2, 1}, {20, 20, 20, 20});
  au_.Settle();
  ASSERT_FALSE(Muted(au_, 0));
  ASSERT_EQ(1, Set(CTL_SrcMute, {20, 1}));
  const BYTE* list = au_.shared()->control.srcMuteList;
  EXPECT_EQ((std::vector<BYTE>{16, 255, 255, 255, 255}), std::vector<BYTE>(list, list + 5));
  EXPECT_TRUE(Muted(au_, 0));
  for (int ch = 0; ch < 4; ch++) EXPECT_EQ(1, Ch(ch).muteSrcList);
  EXPECT_EQ(0, au_.chips().Njw1109()[0]);
  ASSERT_EQ(1, Set(CTL_SrcMute, {20, 1}));
  EXPECT_EQ((std::vector<BYTE>{16, 255, 255, 255, 255}), std::vector<BYTE>(list, list + 5));
  // Off takes 20 out as it went in, as 16.
  ASSERT_EQ(1, Set(CTL_SrcMute, {20, 0}));
  EXPECT_EQ((std::vector<BYTE>{255, 255, 255, 255, 255}), std::vector<BYTE>(list, list + 5));
  EXPECT_FALSE(Muted(au_, 0));
  for (int ch = 0; ch < 4; ch++) EXPECT_EQ(0, Ch(ch).muteSrcList);
}

TEST_F(Mutes, FullSourceMuteListKeepsASixthOut) {
  for (BYTE s : {2, 3, 4, 48, 49, 64}) ASSERT_EQ(1, Set(CTL_SrcMute, {s, 1}));
  const BYTE* list = au_.shared()->control.srcMuteList;
  EXPECT_EQ((std::vector<BYTE>{2, 3, 4, 48, 49}), std::vector<BYTE>(list, list + 5));
  // A source that is playing is muted by the list when it is applied.
  ASSERT_EQ(1, Set(CTL_SrcMute, {2, 0}));
  ASSERT_EQ(1, Set(CTL_SrcMute, {1, 1}));
  EXPECT_TRUE(Muted(au_, 0));
  au_.ApplySource({3, 255, 0, 2, 1}, {3, 3, 255, 3});
  au_.Settle();
  EXPECT_TRUE(Muted(au_, 0));
  EXPECT_EQ(1, Ch(0).muteSrcList);
}

TEST_F(Mutes, RearZoneMute) {
  au_.ApplySource({1, 2, 1, 2, 0}, {1, 2, 255, 2});
  au_.Settle();
  EXPECT_EQ(1, Ch(1).muteRearZone);
  EXPECT_EQ(1, Ch(2).muteRearZone);
  EXPECT_TRUE(Muted(au_, 1));
  EXPECT_FALSE(Muted(au_, 0));
  au_.ApplySource({1, 2, 1, 2, 1}, {1, 2, 255, 2});
  au_.Settle();
  EXPECT_EQ(0, Ch(1).muteRearZone);
  EXPECT_FALSE(Muted(au_, 1));
}

TEST_F(Mutes, UserMuteWhileTheAmplifierIsStoppedOnlyMarks) {
  ASSERT_EQ(1, SetNone(CTL_DeInit));
  ASSERT_EQ(1, SetNone(CTL_Init));  // the amplifier thread starts again, not yet running
  au_.chips().ClearAccesses();
  ASSERT_EQ(1, Set(CTL_Mute, {1}));
  EXPECT_EQ(1, Ch(0).muteUser);
  EXPECT_TRUE(au_.Accesses(hu::sim::audio::kTda7419FrontSet).empty());
}

TEST_F(Mutes, SubSpeakerOnWithABadModeKeepsTheOnByte) {
  EXPECT_EQ(0, Set(CTL_SubSpk, {1, 4}));
  EXPECT_EQ(1, au_.shared()->settings.subSpkOn);
  EXPECT_EQ(2, au_.shared()->settings.subSpkMode);
}

TEST_F(Mutes, Interruptions) {
  AM_CONTROL& c = au_.shared()->control;
  // Navigation voice with option: the front plays 32.
  ASSERT_EQ(1, Set(CTL_NaviIntStartOpt, {0}));
  EXPECT_EQ(1, c.naviInt);
  EXPECT_EQ(32, AmLoadByte(Ch(0).chSource));
  EXPECT_EQ(0x0B, au_.chips().Cxa2069q()[0]);  // switch: source 1 as video, 32 as audio
  EXPECT_EQ(1, Ch(1).muteInt);
  EXPECT_EQ(0, Set(CTL_NaviIntStartOpt, {0}));
  EXPECT_EQ(0, Set(CTL_NaviIntStart, {}));
  ASSERT_EQ(1, SetNone(CTL_NaviIntEnd));
  EXPECT_EQ(0, c.naviInt);
  EXPECT_EQ(1, AmLoadByte(Ch(0).chSource));
  EXPECT_EQ(0, Ch(1).muteInt);
  EXPECT_EQ(0, SetNone(CTL_NaviIntEnd));

  // A phone call: navigation cannot start; its end during the call only
  // clears the navigation flag.
  ASSERT_EQ(1, Set(CTL_PhoneIntStart, {1}));
  EXPECT_EQ(1, c.srcInt);
  EXPECT_EQ(3, AmLoadByte(Ch(0).chSource));
  EXPECT_EQ(0, Ch(1).muteInt);  // option 1: the rear keeps playing
  EXPECT_EQ(1, Ch(2).muteInt);
  EXPECT_EQ(0, Set(CTL_NaviIntStartOpt, {0}));
  EXPECT_EQ(0, Set(CTL_PhoneIntStart, {0}));
  c.naviInt = 1;
  EXPECT_EQ(0, SetNone(CTL_NaviIntEnd));
  EXPECT_EQ(0, c.naviInt);
  EXPECT_EQ(1, c.srcInt);
  ASSERT_EQ(1, SetNone(CTL_PhoneIntEnd));
  EXPECT_EQ(0, c.srcInt);
  EXPECT_EQ(1, AmLoadByte(Ch(0).chSource));
  EXPECT_EQ(0, SetNone(CTL_PhoneIntEnd));

  // Mix without a navigation interruption starts one first.
  ASSERT_EQ(1, Set(CTL_NaviIntMix, {1}));
  EXPECT_EQ(1, c.naviInt);
  EXPECT_EQ(32, AmLoadByte(Ch(0).chSource));
  ASSERT_EQ(1, SetNone(CTL_NaviIntEnd));

  // Another source interrupts; its end is of kind 82.
  ASSERT_EQ(1, Set(CTL_SrcIntStart, {80, 0}));
  EXPECT_EQ(80, AmLoadByte(Ch(0).chSource));
  ASSERT_EQ(1, SetNone(CTL_SrcIntEnd));
  EXPECT_EQ(1, AmLoadByte(Ch(0).chSource));
  au_.Settle();
  EXPECT_FALSE(Muted(au_, 0));
  EXPECT_FALSE(Muted(au_, 1));
}

// A source applied while an interruption holds the front writes the switch
// alone: the front channel must know what the switch then holds, or the
// source step after the interruption finds nothing to change. Here the
// interruption is its flag alone, the front given back already.
TEST_F(Mutes, ASourceAppliedAsAnInterruptionEndsStillReachesTheSwitch) {
  AM_CONTROL& c = au_.shared()->control;
  ASSERT_EQ(1, Set(CTL_SrcIntStart, {82, 0}));
  ASSERT_EQ(1, SetNone(CTL_SrcIntEnd));
  ASSERT_EQ(0x09, au_.chips().Cxa2069q()[0]);  // source 1 as video and audio
  c.srcInt = 1;                                // the end's flag not yet cleared
  au_.ApplySource({255, 255, 0, 2, 1}, {1, 255, 255, 255});
  EXPECT_EQ(0x01, au_.chips().Cxa2069q()[0]);  // no video, the front's audio kept
  c.srcInt = 0;
  au_.ApplySource({1, 255, 0, 2, 1}, {1, 1, 255, 1});
  EXPECT_EQ(0x09, au_.chips().Cxa2069q()[0]);
}

// Whoever takes the lock between the steps, as the source thread does, sees
// an interruption's flag with the front it goes with, never one without the
// other.
TEST_F(Mutes, AnInterruptionsFlagChangesWithItsFront) {
  const AM_CONTROL& c = au_.shared()->control;
  std::atomic<bool> stop{false};
  std::atomic<int> looks{0}, apart{0};
  std::thread other([&] {
    HANDLE m = CreateMutex(NULL, FALSE, MUTEX_AM_CONTROL);
    while (!stop) {
      if (WaitForSingleObject(m, 100) != WAIT_OBJECT_0) continue;
      if ((AmLoad(c.srcInt) != 0) != (AmLoadByte(Ch(0).chSource) == 82)) apart++;
      looks++;
      ReleaseMutex(m);
    }
    CloseHandle(m);
  });
  for (int i = 0; i < 50; i++) {
    ASSERT_EQ(1, Set(CTL_SrcIntStart, {82, 0}));
    ASSERT_EQ(1, SetNone(CTL_SrcIntEnd));
  }
  stop = true;
  other.join();
  EXPECT_GT(looks, 0);
  EXPECT_EQ(0, apart);
}

}  // namespace
