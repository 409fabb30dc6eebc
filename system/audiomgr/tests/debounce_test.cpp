// The source-change thread: quick changes of the main source give one chip
// change a second after the last; other changes apply at once; the queue
// never blocks its callers, and a lost quit message cannot hang the close.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <msgqueue.h>

#include "audio_unit.h"
#include "core/clock.h"

using namespace amtest;
namespace audio = hu::sim::audio;

namespace {

// The values the switch's front byte took, in order (each write sends all
// three bytes).
std::vector<BYTE> FrontBytes(AudioUnit& au) {
  std::vector<BYTE> v;
  for (const auto& a : au.Accesses(audio::kCxa2069qSet))
    if (!a.failed && (v.empty() || v.back() != a.bytes[0])) v.push_back(a.bytes[0]);
  return v;
}

BYTE Front(AudioUnit& au) { return AmLoadByte(au.shared()->channels[0].chSource); }

// The amplifier does not start here (no conductor window): the sources are
// applied without fading, and the source-change thread's waits are the
// next time-outs.
class Debounce : public ::testing::Test {
 protected:
  void SetUp() override {
    au_.OpenAndInit();
    ASSERT_EQ(1, Set(CTL_AudioSrcMain, {1}));  // the first request: at once
    ASSERT_TRUE(AudioUnit::WaitUntil([&] { return AmLoadByte(au_.shared()->channels[AM_CH_AUX].chSource) == 1; }));
    au_.chips().ClearAccesses();
  }
  AudioUnit au_{AudioUnit::Options{.conductor = false}};
};

TEST_F(Debounce, QuickMainSourceChangesGiveOneChange) {
  ASSERT_EQ(1, Set(CTL_AudioSrcMain, {3}));
  ASSERT_TRUE(au_.Armed(CMDFILTER_QUIET_MS));
  const uint64_t t0 = GetTickCount();
  EXPECT_EQ(255, Front(au_));  // the old source is silenced at once
  au_.unit().Advance(300);
  ASSERT_EQ(1, Set(CTL_AudioSrcMain, {4}));
  ASSERT_TRUE(au_.Armed(CMDFILTER_QUIET_MS));
  au_.unit().Advance(300);
  ASSERT_EQ(1, Set(CTL_AudioSrcMain, {0}));
  ASSERT_TRUE(au_.Armed(CMDFILTER_QUIET_MS));
  const uint64_t last = GetTickCount();
  au_.unit().Advance(CMDFILTER_QUIET_MS - 1);
  usleep(20000);
  EXPECT_EQ(255, Front(au_));
  au_.unit().Advance(1);
  ASSERT_TRUE(AudioUnit::WaitUntil([&] { return Front(au_) == 0; }));
  // Two changes of the switch: silence at once, the last source a second
  // after the last request. 3 (0x36) and 4 (0x2D) never reached it.
  EXPECT_EQ((std::vector<BYTE>{0x00, 0x3F}), FrontBytes(au_));
  uint64_t first = 0;
  for (const auto& a : au_.chips().Accesses())
    if (a.time_ms > t0) {
      first = a.time_ms;
      break;
    }
  EXPECT_EQ(last + CMDFILTER_QUIET_MS, first);
  EXPECT_EQ(0, au_.shared()->settings.audioSource[AM_SRC_MAIN]);
}

TEST_F(Debounce, AnUnchangedMainSourceIsNotPosted) {
  ASSERT_EQ(1, Set(CTL_AudioSrcMain, {1}));
  usleep(20000);
  EXPECT_TRUE(FrontBytes(au_).empty());
  EXPECT_NE(hu::NowMs() + CMDFILTER_QUIET_MS, au_.unit().NextDeadline());
}

TEST_F(Debounce, BeforeTheAmplifierRunsEveryChangeAppliesAtOnce) {
  ASSERT_EQ(1, Set(CTL_AudioSrc, {2, 255, 0, 2, 1}));
  ASSERT_TRUE(AudioUnit::WaitUntil([&] { return Front(au_) == 2; }));
  ASSERT_EQ(1, Set(CTL_AudioSrc, {3, 255, 0, 2, 1}));
  ASSERT_TRUE(AudioUnit::WaitUntil([&] { return Front(au_) == 3; }));
}

TEST_F(Debounce, StopDropsThePendingChange) {
  ASSERT_EQ(1, Set(CTL_AudioSrcMain, {3}));
  ASSERT_TRUE(au_.Armed(CMDFILTER_QUIET_MS));
  ASSERT_EQ(1, SetNone(CTL_DeInit));
  au_.unit().Advance(2 * CMDFILTER_QUIET_MS);
  usleep(20000);
  EXPECT_NE(3, Front(au_));
  for (BYTE b : FrontBytes(au_)) EXPECT_NE(0x36, b);
}

TEST_F(Debounce, AnAppliedChangeReplacesThePendingOne) {
  ASSERT_EQ(1, Set(CTL_AudioSrcMain, {3}));
  ASSERT_TRUE(au_.Armed(CMDFILTER_QUIET_MS));
  // More than the main source changes: applied at once.
  ASSERT_EQ(1, Set(CTL_AudioSrc, {4, 2, 1, 2, 1}));
  ASSERT_TRUE(AudioUnit::WaitUntil([&] { return Front(au_) == 4; }));
  au_.unit().Advance(2 * CMDFILTER_QUIET_MS);
  usleep(20000);
  EXPECT_EQ(4, Front(au_));
}

TEST_F(Debounce, AFullQueueLosesTheMessageAndALostQuitDoesNotHangTheClose) {
  // The thread is held in its first apply by the mutex.
  MutexHolder holder;
  // One message for the thread...
  EXPECT_EQ(1, Set(CTL_AudioSrc, {3, 255, 0, 2, 1}));
  WCHAR name[64];
  wsprintf(name, TEXT("CMDFILTER_SETAUDIOSRC%x"), static_cast<unsigned>(au_.shared()->workers.attachSerial));
  MSGQUEUEOPTIONS opt = {sizeof(opt), 0, CMDFILTER_QUEUE_LENGTH, sizeof(AM_SRC_MSG), FALSE};
  HANDLE q = CreateMsgQueue(name, &opt);
  ASSERT_NE(nullptr, q);
  ASSERT_TRUE(AudioUnit::WaitUntil([&] {
    MSGQUEUEINFO info = {};
    info.dwSize = sizeof(info);
    return GetMsgQueueInfo(q, &info) && info.dwCurrentMessages == 0;
  }));
  CloseMsgQueue(q);
  // ... twenty for the queue, and one too many.
  for (int i = 0; i < 21; i++) EXPECT_EQ(1, Set(CTL_AudioSrc, {static_cast<BYTE>(i % 2 ? 3 : 2), 255, 0, 2, 1}));
  EXPECT_EQ(1, au_.CountLog("ERROR: CThreadwithMsgQ::WriteMsgQ ec=0x5b4"));

  std::atomic<int> closed{-1};
  std::thread closer([&] { closed = AudiomgrClose(); });
  // The quit message does not fit either; the stop event ends the thread
  // once its apply gives up on the mutex.
  ASSERT_TRUE(AudioUnit::WaitUntil([&] { return au_.CountLog("ERROR: CThreadwithMsgQ::WriteMsgQ ec=0x5b4") == 2; }));
  for (int i = 0; i < 30 && closed < 0; i++) {
    au_.unit().Advance(1000);
    AudioUnit::WaitUntil([&] { return closed >= 0; }, 20);
  }
  closer.join();
  EXPECT_EQ(1, closed);
  EXPECT_EQ(1, au_.CountLog("Error: Taking Mutex for AM Control was failed. rc=0x102"));
  EXPECT_EQ(0, au_.CountLog("did not end"));
}

// The disc link's thread re-applies the stored source for a new multizone
// mode while the shell's thread changes the source: whichever runs first,
// the channels end with the source stored last, never the one it replaced.
// The two meet in a window of a few microseconds: many rounds find it.
TEST_F(Debounce, AReApplyBesideASourceChangeNeverUndoesIt) {
  const int kLinks = 4;
  std::atomic<int> go{0}, done{0};
  std::atomic<bool> quit{false};
  std::vector<std::thread> links;
  for (int i = 0; i < kLinks; i++)
    links.emplace_back([&] {
      for (int round = 1;; round++) {
        while (go.load() < round && !quit) std::this_thread::yield();
        if (quit) return;
        Set(CTL_MultiZone, {0, 2});
        done++;
      }
    });
  int undone = 0;
  for (int round = 1; round <= 2500; round++) {
    const BYTE main = round % 2 ? 16 : 1;
    go = round;
    // The two calls meet at a different point each round.
    for (int spin = round % 7 * 50; spin > 0; spin--) std::this_thread::yield();
    EXPECT_EQ(1, Set(CTL_AudioSrc, {main, 255, 0, 2, 1}));
    while (done.load() < round * kLinks) std::this_thread::yield();
    // The source-change thread's apply may come later still; a re-apply
    // that undid it left nothing that sets it again.
    if (!AudioUnit::WaitUntil([&] { return Front(au_) == main; }, 1000)) undone++;
  }
  quit = true;
  for (auto& t : links) t.join();
  EXPECT_EQ(0, undone);
}

}  // namespace
