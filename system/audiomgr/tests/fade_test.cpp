// The volume fade-in after a source change, on the manual clock: 30 dB
// down while muted, unmuted after 700 ms, then 2 dB steps every 100 ms; an
// interruption ends it, and a new fade-in never runs beside an old one.
#include <gtest/gtest.h>
#include <unistd.h>

#include "audio_unit.h"
#include "core/clock.h"
#include "devhost/board.h"

using namespace amtest;
using hu::sim::ChipAccess;
namespace audio = hu::sim::audio;

namespace {

struct Write {
  uint64_t time;
  BYTE value;
  bool operator==(const Write& o) const { return time == o.time && value == o.value; }
};

std::ostream& operator<<(std::ostream& os, const Write& w) {
  return os << "{" << w.time << ", " << int(w.value) << "}";
}

// The front plays source 1 alone (the rear is muted for the rear zone), so
// one fade-in runs: step 10, -27 dB.
class FadeIn : public ::testing::Test {
 protected:
  void SetUp() override {
    au_.OpenAndInit();
    au_.StartAmp();
    au_.chips().ClearAccesses();
    Set(CTL_AudioSrc, {1, 255, 1, 2, 0});
    ASSERT_TRUE(au_.Armed(700));
    t0_ = GetTickCount();
  }
  // The front volume register's writes from `from` on, or after the
  // first `skip` accesses.
  std::vector<Write> VolumeWrites(uint64_t from, size_t skip = 0) {
    std::vector<Write> v;
    std::vector<ChipAccess> all = au_.chips().Accesses();
    for (size_t i = skip; i < all.size(); i++) {
      const ChipAccess& a = all[i];
      if (a.code == audio::kTda7419FrontSet && a.time_ms >= from && a.bytes[0] == 3) v.push_back({a.time_ms, a.bytes[1]});
    }
    return v;
  }
  // The ramp that starts at `t` towards `target` dB.
  static std::vector<Write> Ramp(uint64_t t, int target) {
    std::vector<Write> v = {{t + 700, Att(target - 30)}};
    for (int i = 1; i <= 15; i++) v.push_back({t + 700 + 100 * static_cast<uint64_t>(i), Att(target + 2 * (i - 15))});
    return v;
  }
  AudioUnit au_;
  uint64_t t0_ = 0;
};

TEST_F(FadeIn, RampsOnTheClock) {
  EXPECT_TRUE(AmLoad(au_.shared()->channels[0].fadeRunning));
  au_.Step(700);
  ASSERT_TRUE(au_.Armed(100));
  EXPECT_EQ(0xF9, au_.chips().Tda7419(0)[2]);  // unmuted at -57 dB
  for (int i = 0; i < 15; i++) au_.Step(100);
  ASSERT_TRUE(AudioUnit::WaitUntil([&] { return AmLoad(au_.shared()->channels[0].fadeRunning) == 0; }));
  EXPECT_EQ(Ramp(t0_, -27), VolumeWrites(t0_));
  // The other channels did not fade: the rear is muted, sub and auxiliary
  // unmute at once.
  EXPECT_EQ(0, AmLoad(au_.shared()->channels[1].fadeRunning));
}

TEST_F(FadeIn, AVolumeChangeTakesEffectAtTheNextStep) {
  au_.Step(700);
  for (int i = 0; i < 5; i++) au_.Step(100);
  ASSERT_TRUE(au_.Armed(100));
  uint64_t change = GetTickCount();
  size_t before = au_.chips().Accesses().size();
  ASSERT_EQ(1, Set(CTL_Volume, {20}));  // -7 dB
  EXPECT_TRUE(VolumeWrites(0, before).empty());
  for (int i = 0; i < 10; i++) au_.Step(100);
  ASSERT_TRUE(AudioUnit::WaitUntil([&] { return AmLoad(au_.shared()->channels[0].fadeRunning) == 0; }));
  std::vector<Write> after = VolumeWrites(0, before);
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(change + 100, after.front().time);
  EXPECT_EQ(Att(-7), after.back().value);
  EXPECT_EQ(Att(-7), au_.chips().Tda7419(0)[3]);
}

TEST_F(FadeIn, AnInterruptionEndsItAndOnlyTheNewOneRamps) {
  au_.Step(700);
  for (int i = 0; i < 3; i++) au_.Step(100);
  // A call: the front is quick-muted and plays the phone.
  ASSERT_EQ(1, Set(CTL_PhoneIntStart, {1}));
  EXPECT_EQ(3, AmLoadByte(au_.shared()->channels[0].chSource));
  // The call ends: the front goes back to source 1 with a new fade-in.
  ASSERT_EQ(1, SetNone(CTL_PhoneIntEnd));
  ASSERT_TRUE(au_.Armed(700));
  uint64_t t1 = GetTickCount();
  au_.Step(700);
  for (int i = 0; i < 15; i++) au_.Step(100);
  ASSERT_TRUE(AudioUnit::WaitUntil([&] { return AmLoad(au_.shared()->channels[0].fadeRunning) == 0; }));
  // Nothing but the new ramp reached the volume register: the old fade-in
  // has ended.
  EXPECT_EQ(Ramp(t1, -27), VolumeWrites(t1 + 1));
  // And nothing more is pending.
  uint64_t next = au_.unit().NextDeadline();
  EXPECT_TRUE(next == hu::kForever || next > GetTickCount() + 1000);
}

TEST_F(FadeIn, ForcedMuteHoldsAgainstARunningFadeIn) {
  au_.Step(700);
  for (int i = 0; i < 15; i++) au_.Step(100);
  ASSERT_TRUE(AudioUnit::WaitUntil([&] { return AmLoad(au_.shared()->channels[0].fadeRunning) == 0; }));
  // 400 ms before the amplifier's next check, a new source fades in.
  const uint64_t check = au_.unit().NextDeadline();
  au_.unit().Advance(check - hu::NowMs() - 400);
  Set(CTL_AudioSrc, {2, 0, 1, 2, 0});  // more than the main source: applied at once
  ASSERT_TRUE(AudioUnit::WaitUntil([&] {
    return AmLoadByte(au_.shared()->channels[0].chSource) == 2 && AmLoad(au_.shared()->channels[0].fadeRunning) == 1;
  }));
  // The check finds a fault: every channel is force-muted, before the
  // fade-in would unmute.
  au_.board().SetLevel({}, GPIO_AMP_DIAG, false);
  au_.chips().SetStatus({0, 0x80, 0, 0});
  ASSERT_EQ(check, au_.unit().NextDeadline());
  au_.unit().Advance(check - hu::NowMs());
  ASSERT_TRUE(AudioUnit::WaitUntil(
      [&] { return au_.CountLog("CAvMan::Amp Monitoring found the NG!->Amp Restart...") == 1; }));
  ASSERT_TRUE(AudioUnit::WaitUntil([&] { return AmLoad(au_.shared()->channels[0].fadeRunning) == 0; }));
  // The amplifier thread mutes the channels in order: once the rear is
  // muted, the front's own mute writes are behind it.
  ASSERT_TRUE(AudioUnit::WaitUntil([&] {
    for (const ChipAccess& a : au_.chips().Accesses())
      if (a.code == audio::kTda7419RearSet && a.time_ms >= check && a.bytes[0] == 2) return true;
    return false;
  }));
  size_t before = au_.chips().Accesses().size();
  au_.unit().Advance(2000);
  usleep(20000);
  EXPECT_EQ(0xF4, au_.chips().Tda7419(0)[2]);
  EXPECT_TRUE(VolumeWrites(0, before).empty());
}

}  // namespace
