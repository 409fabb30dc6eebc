// Every chip access is tried up to 20 times; the processors' write errors
// go to the shared debug log and bring one full refresh a second after the
// last; the log wraps and is written to the card.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "audio_unit.h"

using namespace amtest;
namespace audio = hu::sim::audio;

namespace {

std::string DebugText(AudioUnit& au) {
  const AM_DEBUG_LOG& log = au.shared()->debugLog;
  return std::string(log.text, static_cast<size_t>(AmLoad(log.length)));
}

std::string Markers(const char* prefix, int from, int to) {
  std::string s;
  for (int i = from; i <= to; i++) s += prefix + std::to_string(i) + "|";
  return s;
}

class DebugLog : public ::testing::Test {
 protected:
  void SetUp() override { au_.OpenAndInit(); }
  std::string Dump() {
    EXPECT_EQ(1, SetNone(CTL_DumpLog));
    std::ifstream in(au_.fs() + "/SDMMC Card/DBG_AUDIOMGR.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  AudioUnit au_{AudioUnit::Options{.conductor = false}};
};

TEST_F(DebugLog, WriteTriedTwentyTimesThenOneRefreshASecondLater) {
  au_.chips().FailNext(20, audio::kTda7419FrontSet);
  au_.chips().ClearAccesses();
  EXPECT_EQ(0, Set(CTL_Bass, {1}));
  EXPECT_EQ(20, au_.CountLog("ERROR: DeviceIoControl IOCTL_TDA7419_F_REG_SET Error #["));
  EXPECT_EQ(1, au_.CountLog("ERROR: DeviceIoControl IOCTL_TDA7419_F_REG_SET Error #[20/20]: 0X45D\r\n"));
  EXPECT_EQ(Markers("F", 1, 20), DebugText(au_));
  // The shadow keeps the value: the refresh writes it.
  ASSERT_TRUE(au_.Armed(1000));
  au_.Step(1000);
  ASSERT_TRUE(AudioUnit::WaitUntil([&] { return DebugText(au_).find("Thrd7419Refresh CH=0!\n") != std::string::npos; }));
  auto group = au_.Accesses(audio::kTda7419FrontGroup);
  ASSERT_EQ(1u, group.size());
  EXPECT_EQ(Tone(2), group[0].bytes[1 + 6]);
  EXPECT_EQ(Tone(2), au_.chips().Tda7419(0)[6]);
  EXPECT_TRUE(au_.Accesses(audio::kTda7419RearGroup).empty());
}

TEST_F(DebugLog, ErrorsMoveTheRefreshOn) {
  au_.chips().ClearAccesses();
  au_.chips().FailNext(1, audio::kTda7419FrontSet);
  ASSERT_EQ(1, Set(CTL_Bass, {1}));  // the second attempt goes through
  EXPECT_EQ("F1|", DebugText(au_));
  ASSERT_TRUE(au_.Armed(1000));
  au_.unit().Advance(600);
  au_.chips().FailNext(1, audio::kTda7419FrontSet);
  ASSERT_EQ(1, Set(CTL_Bass, {2}));
  // The refresh is a second after the last error, not the first.
  au_.unit().Advance(400);
  ASSERT_TRUE(au_.Armed(600));
  au_.unit().Advance(599);
  usleep(20000);
  EXPECT_TRUE(au_.Accesses(audio::kTda7419FrontGroup).empty());
  au_.unit().Advance(1);
  ASSERT_TRUE(AudioUnit::WaitUntil([&] { return DebugText(au_) == "F1|F1|Thrd7419Refresh CH=0!\n"; }));
  EXPECT_EQ(1u, au_.Accesses(audio::kTda7419FrontGroup).size());
  EXPECT_TRUE(au_.Accesses(audio::kTda7419RearGroup).empty());
}

TEST_F(DebugLog, NineteenFailuresAndTheLastAttemptWrites) {
  au_.chips().FailNext(19, audio::kTda7419FrontSet);
  EXPECT_EQ(1, Set(CTL_Mid, {3}));
  EXPECT_EQ(Markers("F", 1, 19), DebugText(au_));
  EXPECT_EQ(Tone(6) | 0x40, au_.chips().Tda7419(0)[5]);
}

TEST_F(DebugLog, DumpHoldsTheTextAndAnEndMark) {
  au_.chips().FailNext(2, audio::kTda7419FrontSet);
  ASSERT_EQ(1, Set(CTL_Bass, {1}));
  au_.Step(1000);
  ASSERT_TRUE(AudioUnit::WaitUntil([&] { return DebugText(au_).find("Refresh") != std::string::npos; }));
  EXPECT_EQ("F1|F2|Thrd7419Refresh CH=0!\r\n[END]", Dump());
  EXPECT_EQ(1, au_.shared()->debugLog.lineFeeds);
}

TEST_F(DebugLog, AFullLogStartsAgain) {
  // Each failed refresh leaves FR1| .. FR20| (91 characters): eleven fill
  // 1001 of the 1024, the twelfth wraps at FR6|.
  for (int i = 0; i < 12; i++) {
    au_.chips().FailNext(20, audio::kTda7419FrontGroup);
    EXPECT_EQ(0, SetNone(CTL_RefreshRegs));
  }
  EXPECT_EQ(12, au_.CountLog("->Fail!\r\n"));
  EXPECT_EQ(Markers("FR", 6, 20), DebugText(au_));
  EXPECT_EQ(Markers("FR", 6, 20) + "[END]", Dump());
}

}  // namespace
