// The amplifier thread: start (power on, control start, working check,
// unmute), watching, faults and restarts, driven by scripted status bytes
// and board lines on the manual clock; the stop sequence and the stops of
// the thread itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "audio_unit.h"
#include "core/clock.h"
#include "devhost/board.h"
#include "hu/testing_windows.h"

using namespace amtest;
using hu::sim::ChipAccess;
namespace audio = hu::sim::audio;

namespace {

std::vector<std::vector<BYTE>> AmpWrites(AudioUnit& au) {
  std::vector<std::vector<BYTE>> v;
  for (const ChipAccess& a : au.Accesses(audio::kTda8595Set))
    if (!a.failed) v.push_back(a.bytes);
  return v;
}

std::vector<std::pair<WPARAM, LPARAM>> Notices(AudioUnit& au) {
  std::vector<std::pair<WPARAM, LPARAM>> v;
  for (const Notice& n : au.peers()->Notices(WM_MICOM_SWITCH)) v.push_back({n.id, n.value});
  return v;
}

int Count(const std::vector<std::pair<WPARAM, LPARAM>>& notices, WPARAM id, LPARAM value) {
  int n = 0;
  for (const auto& x : notices) n += x.first == id && x.second == value;
  return n;
}

// Board accesses of a line ("gpio write line=86 value=1", "gpio read line=86 -> 1").
std::vector<std::string> LineRecord(AudioUnit& au, int line) {
  std::vector<std::string> v;
  std::string key = "line=" + std::to_string(line);
  for (const auto& a : au.board().Record(0)) {
    size_t at = a.text.find(key);
    if (at != std::string::npos && (at + key.size() == a.text.size() || a.text[at + key.size()] == ' '))
      v.push_back(a.text);
  }
  return v;
}

bool LineWritten(AudioUnit& au, int line, int value) {
  std::string want = "gpio write line=" + std::to_string(line) + " value=" + std::to_string(value);
  for (const std::string& t : LineRecord(au, line))
    if (t == want) return true;
  return false;
}

TEST(Amplifier, StartsChecksUnmutesAndWatches) {
  AudioUnit au;
  au.OpenAndInit();
  au.StartAmp();
  EXPECT_EQ(1, AmLoad(au.shared()->control.ampRunning));
  std::vector<std::pair<WPARAM, LPARAM>> want = {{9, 1}, {10, 1}, {11, 1}, {36, 1}};
  EXPECT_EQ(want, Notices(au));
  EXPECT_TRUE(LineWritten(au, GPIO_AMP_STBY, 1));
  // Control start, then the unmute three seconds after the running notice.
  EXPECT_EQ((std::vector<std::vector<BYTE>>{{0x01, 0xD6, 0x00}, {0x01, 0xD0, 0x00}}), AmpWrites(au));
  auto sets = au.Accesses(audio::kTda8595Set);
  uint64_t running = au.peers()->Notices(WM_MICOM_SWITCH)[3].time_ms;
  EXPECT_EQ(running + 3000, sets.back().time_ms);
  // One status read: the working check (the watch passes on line 85 high).
  EXPECT_EQ(1u, au.Accesses(audio::kTda8595Get).size());
  // Both processors are written whole once the amplifier is unmuted.
  auto group = au.Accesses(audio::kTda7419FrontGroup);
  ASSERT_EQ(2u, group.size());
  EXPECT_EQ(sets.back().time_ms, group.back().time_ms);
  EXPECT_EQ(2u, au.Accesses(audio::kTda7419RearGroup).size());
  // Watching every five seconds.
  au.Step(5000);
  ASSERT_TRUE(au.Armed(5000));
  EXPECT_EQ(1u, au.Accesses(audio::kTda8595Get).size());
}

TEST(Amplifier, OptionByteOfTheControlWrites) {
  AudioUnit au;
  ASSERT_EQ(1, AudiomgrOpen());
  ASSERT_EQ(1, Set(CTL_AmpOption, {1}));
  ASSERT_EQ(1, SetNone(CTL_Init));
  au.StartAmp();
  EXPECT_EQ((std::vector<std::vector<BYTE>>{{0x01, 0xD6, 0x60}, {0x01, 0xD0, 0x60}}), AmpWrites(au));
}

TEST(Amplifier, WorkingCheckFaultsPowerOffAndRetry) {
  const struct {
    const char* name;
    bool diag;
    std::array<uint8_t, 4> status;
    uint32_t short_reads;
    size_t reads;
  } cases[] = {
      {"fault bit in the second status byte", true, {0, 0x80, 0, 0}, 0, 1},
      {"short status reply", true, {0, 0, 0, 0}, 1, 1},
      {"diagnostic line low: no status read", false, {0, 0, 0, 0}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AudioUnit au;
    au.board().SetLevel({}, GPIO_AMP_DIAG, c.diag);
    au.chips().SetStatus(c.status);
    au.chips().ShortStatus(c.short_reads);
    au.OpenAndInit();
    au.Step(50);
    au.Step(10);
    ASSERT_TRUE(au.Armed(5000));
    EXPECT_EQ(1, au.CountLog("CAvMan::Thrd_AmpStart WorkingCheck Fail!"));
    EXPECT_EQ(c.reads, au.Accesses(audio::kTda8595Get).size());
    EXPECT_TRUE(LineWritten(au, GPIO_AMP_STBY, 0));
    EXPECT_EQ(1, Count(Notices(au), 11, 0));
    EXPECT_EQ(0, Count(Notices(au), 36, 1));
    // Five seconds later it starts again, and now the amplifier answers.
    au.board().SetLevel({}, GPIO_AMP_DIAG, true);
    au.chips().SetStatus({0, 0x7F, 0, 0});
    au.Step(5000);
    au.StartAmp();
    EXPECT_EQ(2, Count(Notices(au), 11, 1));
    EXPECT_EQ(1, AmLoad(au.shared()->control.ampRunning));
  }
}

TEST(Amplifier, ControlStartIsRetriedOnceAfterASecond) {
  AudioUnit au;
  au.chips().FailNext(20, audio::kTda8595Set);
  au.OpenAndInit();
  au.Step(50);
  ASSERT_TRUE(au.Armed(1000));
  EXPECT_EQ(20, au.CountLog("ERROR: DeviceIoControl IOCTL_TDA8595_REG_SET Error #["));
  EXPECT_EQ(1, au.CountLog("ERROR: DeviceIoControl IOCTL_TDA8595_REG_SET Error #[20/20]: 0X45D"));
  EXPECT_EQ(1, au.CountLog("CAvMan::Thrd_AmpStart ControlStart Fail!->One more Retry in 1 sec"));
  au.Step(1000);
  au.Step(10);
  au.Step(3000);
  ASSERT_TRUE(au.Armed(5000));
  EXPECT_EQ(1, AmLoad(au.shared()->control.ampRunning));
}

TEST(Amplifier, ControlStartFailingTwicePowersOff) {
  AudioUnit au2;
  au2.chips().FailNext(40, audio::kTda8595Set);
  au2.OpenAndInit();
  au2.Step(50);
  au2.Step(1000);
  ASSERT_TRUE(au2.Armed(5000));
  EXPECT_EQ(1, au2.CountLog("CAvMan::Thrd_AmpStart ControlStart Fail!\r\n"));
  EXPECT_EQ(1, Count(Notices(au2), 11, 0));
}

TEST(Amplifier, MuteOffFaultRestarts) {
  AudioUnit au;
  au.OpenAndInit();
  au.Step(50);
  au.Step(10);
  au.chips().FailNext(20, audio::kTda8595Set);
  au.Step(3000);
  ASSERT_TRUE(au.Armed(5000));
  EXPECT_EQ(1, au.CountLog("CAvMan::Thrd_AmpStart MuteOff Fail!"));
  EXPECT_EQ(0, AmLoad(au.shared()->control.ampRunning));
  EXPECT_EQ(1, Count(Notices(au), 11, 0));
}

TEST(Amplifier, WatchFindsAFaultMutesAndRestarts) {
  AudioUnit au;
  au.Play({1, 255, 0, 2, 1}, {1, 1, 255, 1});
  ASSERT_EQ(0xF9, au.chips().Tda7419(0)[2]);
  // The diagnostic line goes low but the status is good: still watching.
  au.board().SetLevel({}, GPIO_AMP_DIAG, false);
  uint64_t next = au.unit().NextDeadline();
  au.unit().Advance(next - hu::NowMs());
  ASSERT_TRUE(au.Armed(5000));
  EXPECT_EQ(0, au.CountLog("Amp Monitoring found the NG"));
  // Now the status reports the fault.
  au.chips().SetStatus({0, 0x80, 0, 0});
  au.Step(5000);
  ASSERT_TRUE(au.Armed(5000));
  EXPECT_EQ(1, au.CountLog("CAvMan::Amp Monitoring found the NG!->Amp Restart..."));
  EXPECT_EQ(0xF4, au.chips().Tda7419(0)[2]);
  EXPECT_EQ(0xF4, au.chips().Tda7419(1)[2]);
  EXPECT_EQ(1, AmLoad(au.shared()->control.ampRunning));
  EXPECT_EQ(1, Count(Notices(au), 11, 0));
  // The restart after the pause; with the amplifier good again the source
  // is applied again and fades in.
  au.board().SetLevel({}, GPIO_AMP_DIAG, true);
  au.chips().SetStatus({0, 0, 0, 0});
  au.Step(5000);
  au.StartAmp();
  EXPECT_EQ(2, Count(Notices(au), 11, 1));
  au.Settle();
  EXPECT_EQ(0xF9, au.chips().Tda7419(0)[2]);
}

TEST(Amplifier, GivesUpAfterAHundredAttempts) {
  AudioUnit au;
  au.chips().SetStatus({0, 0x80, 0, 0});
  au.OpenAndInit();
  for (int attempt = 1; attempt <= AMP_START_ATTEMPTS; attempt++) {
    au.Step(50);
    au.Step(10);
    au.Step(5000);
  }
  ASSERT_TRUE(AudioUnit::WaitUntil(
      [&] { return au.CountLog("CAvMan::Thrd_AmpStart Start -> NG: It must be system error!") == 1; }));
  EXPECT_EQ(AMP_START_ATTEMPTS, Count(Notices(au), 11, 1));
  EXPECT_EQ(AMP_START_ATTEMPTS, au.CountLog("CAvMan::Thrd_AmpStart WorkingCheck Fail!"));
}

TEST(Amplifier, WithoutTheConductorWindowNothingIsPowered) {
  AudioUnit au({.conductor = false});
  au.OpenAndInit();
  ASSERT_TRUE(au.Armed(5000));
  EXPECT_GE(au.CountLog("ERROR: Can't find Main Shell Window\r\n"), 2);
  for (const std::string& t : LineRecord(au, GPIO_AMP_STBY)) EXPECT_EQ(std::string::npos, t.find("write")) << t;
  EXPECT_TRUE(au.Accesses(audio::kTda8595Set).empty());
}

TEST(Amplifier, StandbyLineThatSticks) {
  AudioUnit au;
  au.board().SetStick({}, GPIO_AMP_STBY, 0);
  au.OpenAndInit();
  // The line is read back without pause for up to a second.
  for (int i = 0; i < 100 && au.CountLog("OEM_GPIO_STBY Control Error!") == 0; i++) {
    au.unit().Advance(100);
    AudioUnit::WaitUntil([&] { return au.CountLog("OEM_GPIO_STBY Control Error!") == 1; }, 5);
  }
  EXPECT_EQ(1, au.CountLog("OEM_GPIO_STBY Control Error!"));
  ASSERT_TRUE(au.Armed(5000));  // powered off again, waiting to retry
  EXPECT_TRUE(au.Accesses(audio::kTda8595Set).empty());
}

TEST(Amplifier, StandbyLineThatLags) {
  AudioUnit au;
  au.board().SetLag({}, GPIO_AMP_STBY, 200);
  au.OpenAndInit();
  // Powered once the line shows the level: then the 50 ms wait.
  bool waiting = false;
  for (int i = 0; i < 100 && !waiting; i++) {
    au.unit().Advance(10);
    waiting = AudioUnit::WaitUntil([&] { return au.unit().NextDeadline() == hu::NowMs() + 50; }, 5);
  }
  ASSERT_TRUE(waiting);
  au.StartAmp();
  EXPECT_EQ(0, au.CountLog("OEM_GPIO_STBY Control Error!"));
  EXPECT_EQ(1, AmLoad(au.shared()->control.ampRunning));
}

TEST(Amplifier, StopSequence) {
  AudioUnit au;
  au.OpenAndInit();
  au.StartAmp();
  au.peers()->Clear();
  au.chips().ClearAccesses();
  ASSERT_EQ(1, SetNone(CTL_DeInit));
  EXPECT_EQ(0, AmLoad(au.shared()->control.ampRunning));
  auto sets = au.Accesses(audio::kTda8595Set);
  ASSERT_EQ(2u, sets.size());
  EXPECT_EQ((std::vector<BYTE>{0x01, 0xD6, 0x00}), sets[0].bytes);  // mute on
  EXPECT_EQ((std::vector<BYTE>{0x00, 0xD6, 0x00}), sets[1].bytes);  // control stop
  uint64_t t = sets[0].time_ms;
  EXPECT_EQ(t + 50, sets[1].time_ms);
  auto n = au.peers()->Notices(WM_MICOM_SWITCH);
  ASSERT_EQ(6u, n.size());
  EXPECT_EQ(36u, n[0].id);
  EXPECT_EQ(0, n[0].value);
  EXPECT_EQ(t + 30, n[0].time_ms);
  EXPECT_EQ(11u, n[1].id);  // power off
  EXPECT_EQ(0, n[1].value);
  EXPECT_EQ(t + 100, n[1].time_ms);
  std::vector<std::pair<WPARAM, LPARAM>> want = {{36, 0}, {11, 0}, {9, 0}, {10, 0}, {11, 0}, {36, 0}};
  EXPECT_EQ(want, Notices(au));
  EXPECT_TRUE(LineWritten(au, GPIO_AMP_STBY, 0));
}

TEST(Amplifier, StopWhileStartingEndsTheThread) {
  AudioUnit au;
  au.OpenAndInit();
  au.Step(50);
  au.Step(10);
  ASSERT_TRUE(au.Armed(3000));  // waiting to unmute
  ASSERT_EQ(1, SetNone(CTL_DeInit));
  au.unit().Advance(20000);
  usleep(20000);
  for (const auto& w : AmpWrites(au)) EXPECT_NE(0xD0, w[1]) << "unmuted after the stop";
  EXPECT_EQ(1, Count(Notices(au), 11, 1));
  EXPECT_EQ(0, AmLoad(au.shared()->control.ampRunning));
}

TEST(Amplifier, ResetRestartsOneThread) {
  AudioUnit au;
  au.OpenAndInit();
  au.StartAmp();
  au.peers()->Clear();
  au.chips().ClearAccesses();
  ASSERT_EQ(1, SetNone(CTL_AudioReset));
  EXPECT_EQ(0, AmLoad(au.shared()->control.ampRunning));
  EXPECT_EQ(1u, au.Accesses(audio::kTda7419FrontGroup).size());
  EXPECT_EQ(1u, au.Accesses(audio::kTda7419RearGroup).size());
  au.StartAmp();
  std::vector<std::pair<WPARAM, LPARAM>> want = {{11, 0}, {9, 1}, {10, 1}, {11, 1}, {36, 1}};
  EXPECT_EQ(want, Notices(au));
  EXPECT_EQ(1, AmLoad(au.shared()->control.ampRunning));
  // Only one thread watches: one armed check, no second start.
  au.Step(5000);
  ASSERT_TRUE(au.Armed(5000));
  EXPECT_EQ(1, Count(Notices(au), 11, 1));
}

TEST(Amplifier, StopFromTheThreadItSendsTo) {
  // The conductor's window lives on this thread, which does not pump: the
  // amplifier thread's notice waits for it while this thread stops audio.
  AudioUnit au({.conductor = false});
  hu::test::FakeWindow conductor(TEXT("KVO_Conductor"), TEXT("KVO_Conductor"));
  au.OpenAndInit();
  auto pumpUntilArmed = [&](uint64_t ms) {
    for (int i = 0; i < 5000; i++) {
      hu::test::PumpMessages();
      if (au.unit().NextDeadline() == hu::NowMs() + ms) return true;
      usleep(1000);
    }
    return false;
  };
  ASSERT_TRUE(pumpUntilArmed(50));
  au.unit().Advance(50);
  ASSERT_TRUE(pumpUntilArmed(10));
  au.unit().Advance(10);
  // The working check, then the running notice, sent to this thread.
  ASSERT_TRUE(AudioUnit::WaitUntil([&] { return au.Accesses(audio::kTda8595Get).size() == 1; }));
  usleep(20000);
  // Were the stop's wait deaf to sent messages, only its time-out would end
  // it: a watchdog moves the clock past it after a while.
  std::atomic<bool> done{false};
  const uint64_t start = hu::NowMs();
  std::thread watchdog([&] {
    for (int i = 0; i < 2000 && !done; i++) usleep(1000);
    if (!done) au.unit().Advance(AM_THREAD_STOP_WAIT_MS + 1000);
  });
  EXPECT_EQ(1, SetNone(CTL_DeInit));
  done = true;
  watchdog.join();
  EXPECT_LT(hu::NowMs() - start, 1000u);
  int running = 0;
  for (const auto& m : conductor.Messages(WM_MICOM_SWITCH)) running += m.wParam == 36 && m.lParam == 1;
  EXPECT_EQ(1, running);
  EXPECT_EQ(0, au.CountLog("did not end"));
}

}  // namespace

// The source set at a start and the amplifier's readiness three seconds
// after it come in either order, or meet: a source step of the
// source-change thread still under way when the amplifier becomes ready.
// In every case the front fades in and stays audible.
TEST(Amplifier, TheSourceSetAroundItsReadinessFadesIn) {
  enum Order { kSourceFirst, kAmpFirst, kMeeting };
  const struct {
    const char* name;
    Order order;
  } cases[] = {
      {"the source first", kSourceFirst},
      {"the amplifier first", kAmpFirst},
      {"a source step under way at the readiness", kMeeting},
  };
  const std::vector<BYTE> src = {1, 255, 1, 2, 0};  // the front plays input 1, the rear is off
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AudioUnit au;
    au.OpenAndInit();
    au.Step(50);
    au.Step(10);
    ASSERT_TRUE(au.Armed(3000));  // waiting to unmute
    const uint64_t unmute = hu::NowMs() + 3000;
    // The source's own steps may let a little time pass (their chip waits).
    auto ready = [&] { au.Step(unmute - hu::NowMs()); };
    auto fronted = [&] { return AmLoadByte(au.shared()->channels[0].chSource) == 1; };
    if (c.order == kSourceFirst) {
      ASSERT_EQ(1, Set(CTL_AudioSrc, src));
      ASSERT_TRUE(AudioUnit::WaitUntil(fronted));
      ready();
    } else if (c.order == kAmpFirst) {
      ready();
      ASSERT_TRUE(AudioUnit::WaitUntil([&] { return AmLoad(au.shared()->control.ampRunning) == 1; }));
      ASSERT_TRUE(au.Armed(5000));  // watching
      ASSERT_EQ(1, Set(CTL_AudioSrc, src));
    } else {
      // The source step stops at the front's switch, holding the audio
      // lock, and the amplifier's readiness comes meanwhile: it waits for
      // the lock (its 5 s time-out armed) before the step goes on.
      au.chips().HoldNext(audio::kCxa2069qSet);
      ASSERT_EQ(1, Set(CTL_AudioSrc, src));
      ASSERT_TRUE(au.chips().WaitHeld());
      ready();
      ASSERT_TRUE(au.Armed(5000));
      au.chips().Release();
    }
    ASSERT_TRUE(AudioUnit::WaitUntil(fronted));
    au.Settle();
    EXPECT_EQ(1, AmLoad(au.shared()->control.ampRunning));
    EXPECT_EQ(1, au.chips().Tda7419(0)[2] & 1) << "the front stays muted";
    // It faded in: the ramp's first step, 30 dB under the level, then the level.
    bool ramp = false;
    for (const ChipAccess& a : au.Accesses(audio::kTda7419FrontSet))
      ramp = ramp || (a.bytes.size() == 2 && a.bytes[0] == 3 && a.bytes[1] == Att(-27 - 30));
    EXPECT_TRUE(ramp);
    EXPECT_EQ(Att(-27), au.chips().Tda7419(0)[3]);
  }
}
