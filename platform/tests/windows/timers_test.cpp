#include <gtest/gtest.h>
#include <mmsystem.h>
#include <windows.h>

#include <atomic>
#include <thread>

#include "hu/testing_windows.h"

namespace {

using hu::test::FakeWindow;

TEST(Timers, ReArmedTimerFiresOncePerPeriodAndDoesNotPileUp) {
  hu::test::Unit unit({.manual_clock = true});
  FakeWindow w(TEXT("HuFake"), TEXT("W"));
  ASSERT_EQ(1u, SetTimer(w.hwnd(), 1, 100, NULL));
  ASSERT_EQ(1u, SetTimer(w.hwnd(), 1, 100, NULL));  // the same timer again, not a second one
  hu::test::RunFor(unit, 1000);
  EXPECT_EQ(10u, w.Messages(WM_TIMER).size());
  // Nobody pumps for a long time: one WM_TIMER waits, not fifty.
  w.Clear();
  unit.Advance(5000);
  hu::test::PumpMessages();
  EXPECT_EQ(1u, w.Messages(WM_TIMER).size());
  EXPECT_TRUE(KillTimer(w.hwnd(), 1));
  EXPECT_FALSE(KillTimer(w.hwnd(), 1));
  hu::test::RunFor(unit, 1000);
  EXPECT_EQ(1u, w.Messages(WM_TIMER).size());
}

TEST(Timers, TimerWaitsUntilTheQueueIsOtherwiseEmpty) {
  hu::test::Unit unit({.manual_clock = true});
  FakeWindow w(TEXT("HuFake"), TEXT("W"));
  SetTimer(w.hwnd(), 7, 10, NULL);
  unit.Advance(10);
  PostMessage(w.hwnd(), WM_APP, 0, 0);
  PostMessage(w.hwnd(), WM_APP + 1, 0, 0);
  hu::test::PumpMessages();
  std::vector<UINT> order;
  for (auto& m : w.Messages())
    if (m.msg == WM_TIMER || m.msg >= WM_APP) order.push_back(m.msg);
  EXPECT_EQ((std::vector<UINT>{WM_APP, WM_APP + 1, WM_TIMER}), order);
  EXPECT_EQ(7u, w.Messages(WM_TIMER)[0].wParam);
}

TEST(Timers, OneShotChainRunsOnTheManualClockInOrder) {
  hu::test::Unit unit({.manual_clock = true});
  FakeWindow w(TEXT("HuFake"), TEXT("W"));
  std::vector<std::pair<UINT_PTR, DWORD>> fired;
  // Each one-shot timer kills itself and starts the next: 3000 ms of chain.
  w.OnMessage(WM_TIMER, [&](HWND h, UINT, WPARAM id, LPARAM) -> LRESULT {
    KillTimer(h, id);
    fired.push_back({id, GetTickCount()});
    if (id < 4) SetTimer(h, id + 1, 1000, NULL);
    return 0;
  });
  DWORD start = GetTickCount();
  SetTimer(w.hwnd(), 1, 500, NULL);
  auto real_start = std::chrono::steady_clock::now();
  hu::test::RunFor(unit, 5000);
  EXPECT_LT(std::chrono::steady_clock::now() - real_start, std::chrono::seconds(2));
  std::vector<std::pair<UINT_PTR, DWORD>> want = {
      {1, start + 500}, {2, start + 1500}, {3, start + 2500}, {4, start + 3500}};
  EXPECT_EQ(want, fired);
}

TEST(Timers, AnotherThreadMayKillOrSetAWindowsTimer) {
  hu::test::Unit unit({.manual_clock = true});
  FakeWindow w(TEXT("HuFake"), TEXT("W"));
  std::thread([&] { SetTimer(w.hwnd(), 3, 50, NULL); }).join();
  hu::test::RunFor(unit, 100);
  EXPECT_EQ(2u, w.Messages(WM_TIMER).size());  // delivered to the window's own thread
  std::thread([&] { EXPECT_TRUE(KillTimer(w.hwnd(), 3)); }).join();
  hu::test::RunFor(unit, 100);
  EXPECT_EQ(2u, w.Messages(WM_TIMER).size());
}

int g_proc_calls = 0;
void CALLBACK CountingProc(HWND, UINT, UINT_PTR, DWORD) { g_proc_calls++; }

TEST(Timers, ThreadTimerWithProcedure) {
  hu::test::Unit unit({.manual_clock = true});
  g_proc_calls = 0;
  UINT_PTR id = SetTimer(NULL, 0, 20, CountingProc);
  ASSERT_NE(0u, id);
  hu::test::RunFor(unit, 100);
  EXPECT_EQ(5, g_proc_calls);
  EXPECT_TRUE(KillTimer(NULL, id));
  // A posted WM_TIMER with a stranger's number is not called.
  PostThreadMessage(GetCurrentThreadId(), WM_TIMER, 1, 0x1234);
  hu::test::PumpMessages();
  EXPECT_EQ(5, g_proc_calls);
}

struct MmCount {
  std::atomic<int> calls{0};
  std::atomic<DWORD> last_tick{0};
  UINT self = 0;
  bool kill_inside = false;
};

void CALLBACK MmProc(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* c = reinterpret_cast<MmCount*>(user);
  c->calls++;
  c->last_tick = timeGetTime();
  if (c->kill_inside) {
    EXPECT_EQ(static_cast<MMRESULT>(TIMERR_NOERROR), timeKillEvent(id));
  }
}

TEST(Timers, MultimediaTimersOneShotPeriodicAndKilledInside) {
  hu::test::Unit unit({.manual_clock = true});
  MmCount once, periodic, self;
  self.kill_inside = true;
  DWORD start = timeGetTime();
  UINT a = timeSetEvent(30, 1, MmProc, reinterpret_cast<DWORD_PTR>(&once), TIME_ONESHOT);
  UINT b = timeSetEvent(10, 1, MmProc, reinterpret_cast<DWORD_PTR>(&periodic), TIME_PERIODIC);
  UINT c = timeSetEvent(5, 1, MmProc, reinterpret_cast<DWORD_PTR>(&self), TIME_PERIODIC);
  ASSERT_TRUE(a && b && c);
  hu::test::RunFor(unit, 100);
  EXPECT_EQ(1, once.calls.load());
  EXPECT_EQ(start + 30, once.last_tick.load());
  EXPECT_EQ(10, periodic.calls.load());
  EXPECT_EQ(1, self.calls.load());  // it killed itself without waiting for itself
  EXPECT_EQ(static_cast<MMRESULT>(TIMERR_NOERROR), timeKillEvent(b));
  EXPECT_NE(static_cast<MMRESULT>(TIMERR_NOERROR), timeKillEvent(a));  // already over
  hu::test::RunFor(unit, 100);
  EXPECT_EQ(10, periodic.calls.load());
}

}  // namespace
