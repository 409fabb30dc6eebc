#include <gtest/gtest.h>
#include <mmsystem.h>
#include <windows.h>

#include <string.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core/client.h"
#include "hu/testing_windows.h"
#include "protocol/window.h"
#include "win/control.h"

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


// A message loop on the real clock sleeps in its own process until its
// thread's next timer: the timers that fall due, handled without a call,
// and a look at the queue between them ask the server nothing; what other
// threads post or send still wakes it, before any WM_TIMER.
TEST(Timers, AThreadsOwnTimersFallDueWithoutAskingTheServer) {
  hu::test::Unit unit;
  FakeWindow w(TEXT("HuFake"), TEXT("W"));
  hu::test::PumpMessages();
  ASSERT_EQ(1u, SetTimer(w.hwnd(), 1, 1, NULL));
  UINT_PTR thread_timer = SetTimer(NULL, 0, 1, NULL);
  ASSERT_NE(0u, thread_timer);
  MSG m;
  ASSERT_EQ(TRUE, GetMessage(&m, NULL, 0, 0));
  ASSERT_EQ(static_cast<UINT>(WM_TIMER), m.message);
  uint64_t calls = hu::ServerCallCount();
  int window_ticks = 0, thread_ticks = 0;
  for (int i = 0; i < 8; i++) {
    ASSERT_EQ(TRUE, GetMessage(&m, NULL, 0, 0));
    ASSERT_EQ(static_cast<UINT>(WM_TIMER), m.message);
    (m.hwnd ? window_ticks : thread_ticks)++;
    DispatchMessage(&m);
    // A framework's look for idle time between messages.
    MSG next;
    PeekMessage(&next, NULL, 0, 0, PM_NOREMOVE);
  }
  // A late notice of the window's own making may end one wait early, on a
  // loaded machine: a call or two, where asking for each timer took 16.
  EXPECT_LE(hu::ServerCallCount() - calls, 2u);
  EXPECT_GT(window_ticks, 0);
  EXPECT_GT(thread_ticks, 0);

  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  w.Answer(WM_APP + 1, 42);
  std::atomic<bool> answered{false};
  std::thread other([&] {
    PostMessage(w.hwnd(), WM_APP, 7, 0);
    EXPECT_EQ(42, SendMessage(w.hwnd(), WM_APP + 1, 0, 0));
    answered = true;
  });
  bool posted = false;
  while ((!posted || !answered) && std::chrono::steady_clock::now() < until) {
    ASSERT_EQ(TRUE, GetMessage(&m, NULL, 0, 0));
    if (m.message == WM_APP) posted = true;
    DispatchMessage(&m);
  }
  other.join();
  EXPECT_TRUE(posted);
  EXPECT_TRUE(answered);

  // A call made while the wait is left with the server takes it back: a
  // message the wait had already brought comes first, nothing is lost.
  EXPECT_TRUE(KillTimer(NULL, thread_timer));
  bool once = false;
  w.OnMessage(WM_TIMER, [&](HWND h, UINT, WPARAM, LPARAM) -> LRESULT {
    if (once) return 0;
    once = true;
    std::thread([h] { PostMessage(h, WM_APP + 2, 0, 0); }).join();
    PostMessage(h, WM_APP + 3, 0, 0);
    return 0;
  });
  std::vector<UINT> order;
  while (order.size() < 2 && std::chrono::steady_clock::now() < until) {
    ASSERT_EQ(TRUE, GetMessage(&m, NULL, 0, 0));
    if (m.message == WM_APP + 2 || m.message == WM_APP + 3) order.push_back(m.message);
    DispatchMessage(&m);
  }
  EXPECT_EQ((std::vector<UINT>{WM_APP + 2, WM_APP + 3}), order);

  // A paint the window needs ends the wait with WM_PAINT, with the next
  // timer far off.
  ASSERT_EQ(1u, SetTimer(w.hwnd(), 1, 60000, NULL));
  HWND shown = CreateWindowExW(0, TEXT("STATIC"), TEXT("S"), WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
  ASSERT_TRUE(shown);
  std::thread([&] { InvalidateRect(shown, NULL, FALSE); }).join();
  HANDLE done = CreateEvent(NULL, TRUE, FALSE, NULL);
  std::thread late([&] {
    // Only if the paint never came: a wait that went round without it.
    if (WaitForSingleObject(done, 5000) == WAIT_TIMEOUT) PostMessage(w.hwnd(), WM_APP + 9, 0, 0);
  });
  UINT first = 0;
  while (!first) {
    ASSERT_EQ(TRUE, GetMessage(&m, NULL, 0, 0));
    if (m.message == WM_PAINT || m.message == WM_APP + 9) first = m.message;
    DispatchMessage(&m);
  }
  SetEvent(done);
  late.join();
  CloseHandle(done);
  EXPECT_EQ(static_cast<UINT>(WM_PAINT), first);
  DestroyWindow(shown);
  EXPECT_TRUE(KillTimer(w.hwnd(), 1));
  EXPECT_FALSE(KillTimer(w.hwnd(), 1));
}

// A call made while the wait is left with the server takes the wait back in
// the same write: the thread sleeps once, for the call's answer, where a
// take-back answered on its own made it sleep for that answer too.
TEST(Timers, ACallWhileTheWaitIsLeftWithTheServerSleepsOnce) {
  hu::test::Unit unit;
  FakeWindow w(TEXT("HuFake"), TEXT("W"));
  hu::test::PumpMessages();
  constexpr int kCalls = 40;
  int calls = 0;
  long sleeps = 0;
  w.OnMessage(WM_TIMER, [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
    if (calls == kCalls || !hu::ServerParked()) return 0;
    rusage before{}, after{};
    getrusage(RUSAGE_THREAD, &before);
    GetQueueStatus(QS_ALLINPUT);
    getrusage(RUSAGE_THREAD, &after);
    EXPECT_FALSE(hu::ServerParked());
    sleeps += after.ru_nvcsw - before.ru_nvcsw;
    calls++;
    return 0;
  });
  ASSERT_EQ(1u, SetTimer(w.hwnd(), 1, 2, NULL));
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  MSG m;
  while (calls < kCalls && std::chrono::steady_clock::now() < until) {
    ASSERT_EQ(TRUE, GetMessage(&m, NULL, 0, 0));
    DispatchMessage(&m);
  }
  KillTimer(w.hwnd(), 1);
  ASSERT_EQ(kCalls, calls);
  // A sanitizer's runtime sleeps on locks of its own in between. A take-back
  // answered on its own sleeps twice a call; a loaded machine adds a few
  // sleeps of its own (62 of 40 calls seen).
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
  EXPECT_LE(sleeps, kCalls * 7 / 4);
#endif
}

// The parked wait's answer may still be on its way when the call that takes
// the wait back comes: a sent message carrying much data, which the socket
// takes only as the thread reads it. The call is answered after it, and the
// message is handled whole.
TEST(Timers, ACallBehindALargeAnswerToTheLeftWaitIsAnsweredAfterIt) {
  hu::test::Unit unit;
  FakeWindow w(TEXT("HuFake"), TEXT("W"));
  hu::test::PumpMessages();
  std::vector<uint8_t> data(1u << 20);
  for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>(i * 7 + 3);
  bool intact = false;
  w.OnMessage(WM_COPYDATA, [&](HWND, UINT, WPARAM, LPARAM lp) -> LRESULT {
    auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
    intact = cds && cds->cbData == data.size() && memcmp(cds->lpData, data.data(), data.size()) == 0;
    return 77;
  });
  std::atomic<LRESULT> result{0};
  std::thread sender;
  bool came = false, called = false;
  // The first tick handled while the wait is left with the server sends.
  w.OnMessage(WM_TIMER, [&](HWND h, UINT, WPARAM, LPARAM) -> LRESULT {
    if (sender.joinable() || !hu::ServerParked()) return 0;
    sender = std::thread([&] {
      COPYDATASTRUCT cds{1, static_cast<DWORD>(data.size()), data.data()};
      result = SendMessage(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    });
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(came = hu::ServerParkedAnswered()) && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
    GetQueueStatus(QS_ALLINPUT);
    called = true;
    KillTimer(h, 1);
    return 0;
  });
  ASSERT_EQ(1u, SetTimer(w.hwnd(), 1, 2, NULL));
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  MSG m;
  while (result.load() == 0 && std::chrono::steady_clock::now() < until) {
    if (PeekMessage(&m, NULL, 0, 0, PM_REMOVE)) {
      DispatchMessage(&m);
      continue;
    }
    if (sender.joinable()) {
      std::this_thread::yield();
      continue;
    }
    ASSERT_EQ(TRUE, GetMessage(&m, NULL, 0, 0));
    DispatchMessage(&m);
  }
  if (sender.joinable()) sender.join();
  EXPECT_TRUE(came);
  EXPECT_TRUE(called);
  EXPECT_EQ(77, result.load());
  EXPECT_TRUE(intact);
}

// A timer another thread of the process sets on the window of a thread
// waiting for its messages falls due however that thread waits, also when
// it is set just as the thread goes into its wait. Asleep in its process
// (its own timer far off), neither thread asks the server: the sleeping
// thread wakes to sleep until the new timer. Waiting in the server (no
// timer of its own, or a wait on objects too), the server keeps the timer.
TEST(Timers, ATimerSetOnAnotherThreadsWindowFallsDueHoweverThatThreadWaits) {
  struct Case {
    const char* name;
    bool own_timer;
    void (*loop)();  // until WM_QUIT
    bool in_process;
  } cases[] = {
      {"GetMessage asleep in its process", true,
       [] {
         MSG msg;
         while (GetMessage(&msg, NULL, 0, 0) > 0) DispatchMessage(&msg);
       },
       true},
      {"GetMessage in the server", false,
       [] {
         MSG msg;
         while (GetMessage(&msg, NULL, 0, 0) > 0) DispatchMessage(&msg);
       },
       false},
      {"MsgWaitForMultipleObjects", true,
       [] {
         for (;;) {
           MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT);
           MSG msg;
           while (PeekMessage(&msg, NULL, 0, 0, PM_REMOVE)) {
             if (msg.message == WM_QUIT) return;
             DispatchMessage(&msg);
           }
         }
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hu::test::Unit unit;
    std::mutex m;
    std::condition_variable cv;
    int fired = 0;
    HWND hwnd = nullptr;
    DWORD loop_tid = 0;
    std::thread loop([&] {
      FakeWindow w(TEXT("HuFake"), TEXT("W"));
      w.OnMessage(WM_TIMER, [&](HWND h, UINT, WPARAM id, LPARAM) -> LRESULT {
        if (id != 2) return 0;
        KillTimer(h, 2);
        std::lock_guard<std::mutex> g(m);
        fired++;
        cv.notify_all();
        return 0;
      });
      if (c.own_timer) SetTimer(w.hwnd(), 1, 600000, NULL);
      {
        std::lock_guard<std::mutex> g(m);
        hwnd = w.hwnd();
        loop_tid = GetCurrentThreadId();
        cv.notify_all();
      }
      c.loop();
    });
    {
      std::unique_lock<std::mutex> lk(m);
      ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(10), [&] { return hwnd != nullptr; }));
    }
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((hu::win::IdleState() & hu::op::kBusyThread) && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
    const uint64_t calls = hu::ServerCallCount();
    constexpr int kRounds = 200;
    int late = 0;
    for (int i = 0; i < kRounds && !late; i++) {
      ASSERT_EQ(2u, SetTimer(hwnd, 2, 1, NULL));
      // A timer that did not wake its thread waits for the thread's own,
      // ten minutes off, or for ever.
      std::unique_lock<std::mutex> lk(m);
      if (!cv.wait_for(lk, std::chrono::seconds(10), [&] { return fired == i + 1; })) late++;
    }
    EXPECT_EQ(0, late);
    // A late notice of the window's own making may end one wait early.
    if (c.in_process) {
      EXPECT_LE(hu::ServerCallCount() - calls, 2u);
    }
    PostThreadMessage(loop_tid, WM_QUIT, 0, 0);
    loop.join();
  }
}

// A thread whose message loop's wait is left with the server, and which
// handles a timer of its own, is at work though the server holds its wait:
// the unit is not idle until the thread sleeps in that wait again.
TEST(Timers, AThreadHandlingItsOwnTimerKeepsTheUnitBusy) {
  hu::test::Unit unit;
  std::mutex m;
  std::condition_variable cv;
  bool in_handler = false, go_on = false, was_left = false;
  std::atomic<DWORD> loop_tid{0};
  std::thread loop([&] {
    FakeWindow w(TEXT("HuFake"), TEXT("W"));
    loop_tid = GetCurrentThreadId();
    int ticks = 0;
    w.OnMessage(WM_TIMER, [&](HWND h, UINT, WPARAM, LPARAM) -> LRESULT {
      // The first tick may be asked for; the later ones come while the
      // wait is left with the server.
      if (++ticks != 3) return 0;
      // Blocks without a call, as a handler busy with its own work does.
      std::unique_lock<std::mutex> lk(m);
      was_left = hu::ServerParked();
      in_handler = true;
      cv.notify_all();
      cv.wait(lk, [&] { return go_on; });
      SetTimer(h, 1, 60000, NULL);  // the thread then sleeps, with nothing due
      return 0;
    });
    SetTimer(w.hwnd(), 1, 1, NULL);
    MSG msg;
    while (GetMessage(&msg, NULL, 0, 0) > 0) DispatchMessage(&msg);
  });
  {
    std::unique_lock<std::mutex> lk(m);
    ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(10), [&] { return in_handler; }));
  }
  EXPECT_TRUE(was_left);
  EXPECT_NE(0u, hu::win::IdleState() & hu::op::kBusyThread);
  {
    std::lock_guard<std::mutex> g(m);
    go_on = true;
    cv.notify_all();
  }
  // Asleep in its wait again: waiting, not at work.
  bool settled = false;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!(settled = (hu::win::IdleState() & hu::op::kBusyThread) == 0) && std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
  EXPECT_TRUE(settled);
  PostThreadMessage(loop_tid, WM_QUIT, 0, 0);
  loop.join();
}

// On the manual clock a thread's GetMessage waits in the server until its
// own timer's time, which the clock then steps to.
TEST(Timers, AGetMessageWaitEndsWhenItsThreadsTimerFallsDue) {
  hu::test::Unit unit({.manual_clock = true});
  const DWORD start = GetTickCount();
  std::atomic<DWORD> at{0};
  std::thread waiter([&] {
    SetTimer(NULL, 0, 500, NULL);
    MSG m;
    if (GetMessage(&m, NULL, 0, 0) && m.message == WM_TIMER) at = GetTickCount();
  });
  ASSERT_TRUE(unit.WaitForDeadline());
  unit.Advance(499);
  EXPECT_EQ(0u, at.load());
  unit.Advance(1);
  waiter.join();
  EXPECT_EQ(start + 500, at.load());
}

// A timer falls due at its own time, however the clock's step falls
// against its thread's way into a wait, GetMessage's or a wait for input:
// a step taken after the thread worked out its wait but before the server
// held it once left the timer a step behind a clock that moves no more.
TEST(Timers, ATimerFiresWhenTheClockStepsWhileItsThreadGoesIntoItsWait) {
  struct Case {
    const char* name;
    bool (*wait)();  // true once the thread's WM_TIMER is taken
  } cases[] = {
      {"GetMessage",
       [] {
         MSG m;
         return GetMessage(&m, NULL, 0, 0) && m.message == WM_TIMER;
       }},
      {"MsgWaitForMultipleObjects",
       [] {
         MSG m;
         return MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_TIMER) == WAIT_OBJECT_0 &&
                PeekMessage(&m, NULL, WM_TIMER, WM_TIMER, PM_REMOVE);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hu::test::Unit unit({.manual_clock = true});
    constexpr int kThreads = 6, kRounds = 300;
    std::atomic<int> armed{0};
    int fired = 0;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::thread> waiters;
    for (int i = 0; i < kThreads; i++) {
      waiters.emplace_back([&] {
        for (int round = 1; round <= kRounds; round++) {
          {
            std::unique_lock<std::mutex> g(lock);
            changed.wait(g, [&] { return fired >= (round - 1) * kThreads; });
          }
          UINT_PTR id = SetTimer(NULL, 0, 1, NULL);
          armed++;
          while (!c.wait()) {
          }
          KillTimer(NULL, id);
          std::lock_guard<std::mutex> g(lock);
          fired++;
          changed.notify_all();
        }
      });
    }
    int late = 0;
    for (int round = 1; round <= kRounds; round++) {
      // Every timer is armed; the step lands while the threads go into
      // their waits.
      while (armed < round * kThreads) std::this_thread::yield();
      unit.Advance(1);
      // A timer a step behind never fires without another step, however
      // long the wait; the bound is one no loaded machine comes near. Once
      // one was late the rest only run to the end.
      std::unique_lock<std::mutex> g(lock);
      if (!changed.wait_for(g, std::chrono::seconds(late ? 0 : 10), [&] { return fired == round * kThreads; })) late++;
      while (fired < round * kThreads) {
        g.unlock();
        unit.Advance(1);  // only so that the test goes on
        g.lock();
        changed.wait_for(g, std::chrono::milliseconds(1), [&] { return fired == round * kThreads; });
      }
    }
    EXPECT_EQ(0, late);
    for (std::thread& t : waiters) t.join();
  }
}

// Destroying a window ends its timers and its children's, pending or not;
// the thread's own timer goes on.
TEST(Timers, TheTimersOfADestroyedWindowDieWithIt) {
  hu::test::Unit unit({.manual_clock = true});
  HWND parent = CreateWindowExW(0, TEXT("STATIC"), TEXT("P"), WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
  HWND child = CreateWindowExW(0, TEXT("STATIC"), TEXT("C"), WS_CHILD, 0, 0, 5, 5, parent, NULL, NULL, NULL);
  ASSERT_TRUE(parent && child);
  hu::test::PumpMessages();
  SetTimer(parent, 1, 10, NULL);
  SetTimer(child, 2, 10, NULL);
  UINT_PTR own = SetTimer(NULL, 0, 10, NULL);
  unit.Advance(10);
  ASSERT_TRUE(DestroyWindow(parent));
  unit.Advance(10);
  std::vector<HWND> ticked;
  MSG m;
  while (PeekMessage(&m, NULL, 0, 0, PM_REMOVE))
    if (m.message == WM_TIMER) ticked.push_back(m.hwnd);
  EXPECT_EQ((std::vector<HWND>{NULL}), ticked);
  EXPECT_TRUE(KillTimer(NULL, own));
}

}  // namespace
