// A manual clock that steps when quiet: threads that sleep, wait, take a
// critical section and handle window timers run in one order in unit time,
// however long each takes in real time.
#include <gtest/gtest.h>
#include <windows.h>
#include <msgqueue.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "hu/testing.h"
#include "hu/testing_windows.h"

namespace {

constexpr uint64_t kStart = 1000;

// What the threads did, with the unit time they did it at.
struct Journal {
  std::mutex lock;
  std::vector<std::string> lines;
  void Add(const std::string& who) {
    std::lock_guard<std::mutex> g(lock);
    lines.push_back(who + "@" + std::to_string(hu::NowMs() - kStart));
  }
};

// Real work between two sleeps: a stepper that moved time while a thread
// still ran would let the other threads overtake it.
void BusyFor(uint64_t real_us) {
  uint64_t end = hu::MonotonicNs() + real_us * 1000;
  while (hu::MonotonicNs() < end) {
  }
}

struct Sleeper {
  Journal* journal;
  const char* name;
  DWORD step_ms;
  int times;
  static DWORD WINAPI Run(LPVOID p) {
    auto* s = static_cast<Sleeper*>(p);
    for (int i = 0; i < s->times; i++) {
      Sleep(s->step_ms);
      BusyFor(2000);
      s->journal->Add(s->name);
    }
    return 0;
  }
};

HANDLE Start(LPTHREAD_START_ROUTINE fn, void* arg) { return CreateThread(nullptr, 0, fn, arg, 0, nullptr); }

void Join(HANDLE t) {
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t, INFINITE));
  CloseHandle(t);
}

TEST(QuietClock, SleepsOfSeveralThreadsTakeTurnsInUnitTime) {
  hu::test::Unit unit({.manual_clock = true, .steps_when_quiet = true, .start_ms = kStart});
  Journal j;
  Sleeper a{&j, "a", 3, 5}, b{&j, "b", 5, 2};
  HANDLE ta = Start(Sleeper::Run, &a), tb = Start(Sleeper::Run, &b);
  // The test's own wait lets time step; its end is the last sleeper's.
  Join(ta);
  Join(tb);
  EXPECT_EQ((std::vector<std::string>{"a@3", "b@5", "a@6", "a@9", "b@10", "a@12", "a@15"}), j.lines);
  EXPECT_EQ(kStart + 15, hu::NowMs());
}

// Time stands while the test thread runs: a thread's sleep waits for it.
TEST(QuietClock, TimeStandsWhileTheTestThreadRuns) {
  hu::test::Unit unit({.manual_clock = true, .steps_when_quiet = true, .start_ms = kStart});
  Journal j;
  Sleeper a{&j, "a", 1, 1};
  HANDLE ta = Start(Sleeper::Run, &a);
  BusyFor(30000);
  EXPECT_EQ(kStart, hu::NowMs());
  EXPECT_TRUE(j.lines.empty());
  Join(ta);
  EXPECT_EQ((std::vector<std::string>{"a@1"}), j.lines);
}

struct Locker {
  Journal* journal;
  CRITICAL_SECTION* cs;
  HANDLE entered;
  static DWORD WINAPI Holder(LPVOID p) {
    auto* l = static_cast<Locker*>(p);
    EnterCriticalSection(l->cs);
    SetEvent(l->entered);
    Sleep(10);  // a driver polling its chip inside its section
    l->journal->Add("holder leaves");
    LeaveCriticalSection(l->cs);
    return 0;
  }
  static DWORD WINAPI Taker(LPVOID p) {
    auto* l = static_cast<Locker*>(p);
    EnterCriticalSection(l->cs);
    l->journal->Add("taker enters");
    LeaveCriticalSection(l->cs);
    Sleep(5);
    l->journal->Add("taker done");
    return 0;
  }
};

TEST(QuietClock, ASectionTakenBySleeperLetsTimeStepAndPassesOnWhenLeft) {
  hu::test::Unit unit({.manual_clock = true, .steps_when_quiet = true, .start_ms = kStart});
  Journal j;
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  Locker l{&j, &cs, CreateEvent(nullptr, FALSE, FALSE, nullptr)};
  HANDLE th = Start(Locker::Holder, &l);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(l.entered, INFINITE));
  HANDLE tt = Start(Locker::Taker, &l);
  Join(th);
  Join(tt);
  EXPECT_EQ((std::vector<std::string>{"holder leaves@10", "taker enters@10", "taker done@15"}), j.lines);
  CloseHandle(l.entered);
  DeleteCriticalSection(&cs);
}

struct Signaller {
  Journal* journal;
  HANDLE ev;
  static DWORD WINAPI Set(LPVOID p) {
    auto* s = static_cast<Signaller*>(p);
    Sleep(7);
    s->journal->Add("set");
    SetEvent(s->ev);
    Sleep(100);
    return 0;
  }
  static DWORD WINAPI Wait(LPVOID p) {
    auto* s = static_cast<Signaller*>(p);
    DWORD r = WaitForSingleObject(s->ev, 50);
    BusyFor(2000);
    s->journal->Add(r == WAIT_OBJECT_0 ? "woken" : "timed out");
    r = WaitForSingleObject(s->ev, 20);
    s->journal->Add(r == WAIT_OBJECT_0 ? "woken" : "timed out");
    return 0;
  }
};

// A wait woken by another thread runs before time steps on, and a wait's
// time-out is a deadline like a sleep's.
TEST(QuietClock, AWaitWokenByAnotherThreadRunsBeforeTimeStepsOn) {
  hu::test::Unit unit({.manual_clock = true, .steps_when_quiet = true, .start_ms = kStart});
  Journal j;
  Signaller s{&j, CreateEvent(nullptr, FALSE, FALSE, nullptr)};
  HANDLE tw = Start(Signaller::Wait, &s), ts = Start(Signaller::Set, &s);
  Join(tw);
  EXPECT_EQ((std::vector<std::string>{"set@7", "woken@7", "timed out@27"}), j.lines);
  Join(ts);
  EXPECT_EQ(kStart + 107, hu::NowMs());
  CloseHandle(s.ev);
}

struct Counter {
  volatile LONG n = 0;
  static DWORD WINAPI Run(LPVOID p) {
    auto* c = static_cast<Counter*>(p);
    for (int i = 0; i < 20; i++) {
      Sleep(3);
      BusyFor(500);
      InterlockedIncrement(&c->n);
    }
    return 0;
  }
};

// A window's timers on the test thread and a thread's sleeps interleave
// exactly: at each WM_TIMER the thread has slept as often as unit time says.
TEST(QuietClock, WindowTimersAndSleepsInterleaveAsUnitTimeSays) {
  hu::test::Unit unit({.manual_clock = true, .steps_when_quiet = true, .start_ms = kStart});
  hu::test::FakeWindow w(TEXT("HuFake"), TEXT("Timers"));
  Counter c;
  std::vector<std::pair<uint64_t, LONG>> seen;
  w.OnMessage(WM_TIMER, [&](HWND, UINT, WPARAM, LPARAM) {
    seen.emplace_back(hu::NowMs() - kStart, c.n);
    return 0;
  });
  SetTimer(w.hwnd(), 1, 10, nullptr);
  HANDLE t = Start(Counter::Run, &c);
  hu::test::RunFor(unit, 25);
  EXPECT_EQ(kStart + 25, hu::NowMs());
  EXPECT_EQ((std::vector<std::pair<uint64_t, LONG>>{{10, 3}, {20, 6}}), seen);
  KillTimer(w.hwnd(), 1);
  Join(t);
  EXPECT_EQ(20, c.n);
}

// A thread's message loop whose window timer's handler works a while.
struct TimerLoop {
  Journal* journal;
  static DWORD WINAPI Run(LPVOID p) {
    auto* l = static_cast<TimerLoop*>(p);
    hu::test::FakeWindow w(TEXT("HuFake"), TEXT("Loop"));
    int ticks = 0;
    w.OnMessage(WM_TIMER, [&](HWND, UINT, WPARAM, LPARAM) {
      l->journal->Add("tick");
      BusyFor(30000);  // longer than the stepper's look for a quiet moment
      l->journal->Add("handled");
      if (++ticks == 2) PostQuitMessage(0);
      return 0;
    });
    SetTimer(w.hwnd(), 1, 10, nullptr);
    MSG m;
    while (GetMessage(&m, nullptr, 0, 0) > 0) DispatchMessage(&m);
    return 0;
  }
};

// Time stands while a message loop's thread handles its own timer, though
// the thread took it without asking the server anything after its wait.
TEST(QuietClock, TimeStandsWhileAMessageLoopHandlesItsOwnTimer) {
  hu::test::Unit unit({.manual_clock = true, .steps_when_quiet = true, .start_ms = kStart});
  Journal j;
  TimerLoop loop{&j};
  Sleeper s{&j, "s", 3, 8};
  HANDLE tl = Start(TimerLoop::Run, &loop), ts = Start(Sleeper::Run, &s);
  Join(tl);
  Join(ts);
  EXPECT_EQ((std::vector<std::string>{"s@3", "s@6", "s@9", "tick@10", "handled@10", "s@12", "s@15", "s@18", "tick@20",
                                      "handled@20", "s@21", "s@24"}),
            j.lines);
}

}  // namespace

namespace {

// One end of a queue of DWORDs (four at most).
HANDLE Queue(LPCWSTR name, BOOL read) {
  MSGQUEUEOPTIONS o = {};
  o.dwSize = sizeof(o);
  o.dwFlags = MSGQUEUE_ALLOW_BROKEN;
  o.dwMaxMessages = 4;
  o.cbMaxMessage = sizeof(DWORD);
  o.bReadAccess = read;
  return CreateMsgQueue(name, &o);
}

struct QueueReader {
  Journal* journal;
  HANDLE rd;
  static DWORD WINAPI Run(LPVOID p) {
    auto* q = static_cast<QueueReader*>(p);
    for (int i = 0; i < 5; i++) {
      DWORD m = 0, got = 0, flags = 0;
      BOOL ok = ReadMsgQueue(q->rd, &m, sizeof(m), &got, 450, &flags);
      q->journal->Add(ok ? "message " + std::to_string(m) : GetLastError() == ERROR_TIMEOUT ? "time-out" : "error");
    }
    return 0;
  }
};

// A queue's read time-out is a deadline too, and a write wakes the reader
// before time steps on.
TEST(QuietClock, QueueReadTimeOutsAndWritesTakeTheirTurns) {
  hu::test::Unit unit({.manual_clock = true, .steps_when_quiet = true, .start_ms = kStart});
  Journal j;
  HANDLE wr = Queue(TEXT("QUIET_Q"), FALSE), rd = Queue(TEXT("QUIET_Q"), TRUE);
  QueueReader q{&j, rd};
  HANDLE t = Start(QueueReader::Run, &q);
  hu::test::RunFor(unit, 1000);
  DWORD m = 7;
  ASSERT_TRUE(WriteMsgQueue(wr, &m, sizeof(m), 0, 0));
  Join(t);
  EXPECT_EQ((std::vector<std::string>{"time-out@450", "time-out@900", "message 7@1000", "time-out@1450",
                                      "time-out@1900"}),
            j.lines);
  CloseMsgQueue(rd);
  CloseMsgQueue(wr);
}

}  // namespace

namespace {

struct Relay {
  Journal* journal;
  HANDLE rd, wr;
  int times;
  static DWORD WINAPI Write(LPVOID p) {
    auto* r = static_cast<Relay*>(p);
    for (DWORD i = 0; i < static_cast<DWORD>(r->times); i++) {
      Sleep(5);
      WriteMsgQueue(r->wr, &i, sizeof(i), 0, 0);
    }
    return 0;
  }
  static DWORD WINAPI Read(LPVOID p) {
    auto* r = static_cast<Relay*>(p);
    for (int i = 0; i < r->times; i++) {
      DWORD m = 0, got = 0, flags = 0;
      BOOL ok = ReadMsgQueue(r->rd, &m, sizeof(m), &got, INFINITE, &flags);
      BusyFor(300);  // the reader's work on what it read
      r->journal->Add(ok ? "message " + std::to_string(m) : "error");
    }
    return 0;
  }
};

// A call the server answers at once (a write that wakes a reader) leaves
// no gap for time to step in: while the server holds the writer's token
// no thread runs, but the answer gives it back, and the reader's with it,
// before the stepper may move time to the far deadline of another sleeper.
TEST(QuietClock, TimeDoesNotStepPastAThreadAServerAnswerJustWoke) {
  hu::test::Unit unit({.manual_clock = true, .steps_when_quiet = true, .start_ms = kStart});
  Journal j;
  HANDLE wr = Queue(TEXT("QUIET_RELAY"), FALSE), rd = Queue(TEXT("QUIET_RELAY"), TRUE);
  constexpr int kTimes = 40;
  Relay r{&j, rd, wr, kTimes};
  Sleeper distant{&j, "distant", 10000, 1};
  HANDLE tf = Start(Sleeper::Run, &distant);
  HANDLE tr = Start(Relay::Read, &r), tw = Start(Relay::Write, &r);
  Join(tw);
  Join(tr);
  std::vector<std::string> want;
  for (int i = 0; i < kTimes; i++) want.push_back("message " + std::to_string(i) + "@" + std::to_string(5 * (i + 1)));
  EXPECT_EQ(want, j.lines);
  Join(tf);
  CloseMsgQueue(rd);
  CloseMsgQueue(wr);
}

}  // namespace

namespace {

struct Poller {
  HANDLE wr;
  volatile LONG done = 0;
  std::vector<LONG> seen;
  static DWORD WINAPI Work(LPVOID p) {  // the task: takes a while, then says so
    auto* q = static_cast<Poller*>(p);
    for (int i = 0; i < 20; i++) {
      DWORD m = 0, got = 0, flags = 0;
      ReadMsgQueue(q->wr, &m, sizeof(m), &got, INFINITE, &flags);
      BusyFor(300);
      InterlockedIncrement(&q->done);
    }
    return 0;
  }
};

// Sleep(0) in unit time lets every other ready thread run first: a thread
// that posts a task and then looks at what the task sets sees it done on
// every run, whatever the machine's load.
TEST(QuietClock, SleepZeroLetsEveryReadyThreadRunFirst) {
  hu::test::Unit unit({.manual_clock = true, .steps_when_quiet = true, .start_ms = kStart});
  HANDLE wr = Queue(TEXT("QUIET_POLL"), FALSE), rd = Queue(TEXT("QUIET_POLL"), TRUE);
  Poller p{rd, 0, {}};
  HANDLE t = Start(Poller::Work, &p);
  for (DWORD i = 0; i < 20; i++) {
    WriteMsgQueue(wr, &i, sizeof(i), 0, 0);
    Sleep(0);
    p.seen.push_back(InterlockedCompareExchange(&p.done, 0, 0));
  }
  Join(t);
  std::vector<LONG> want;
  for (LONG i = 1; i <= 20; i++) want.push_back(i);
  EXPECT_EQ(want, p.seen);
  EXPECT_EQ(kStart, hu::NowMs());  // no time went by
  CloseMsgQueue(rd);
  CloseMsgQueue(wr);
}

}  // namespace

namespace {

struct Sender {
  HWND to;
  Journal* journal;
  LRESULT got = 0;
  static DWORD WINAPI Run(LPVOID p) {
    auto* s = static_cast<Sender*>(p);
    s->got = SendMessage(s->to, WM_USER + 1, 0, 0);
    s->journal->Add("answered");
    return 0;
  }
};

// A thread that sends to the test thread's window waits like any other
// waiter: the test thread's Sleep(0) ends, and the message is handled at
// its next step.
TEST(QuietClock, ASenderWaitsForItsReceiverWithoutHoldingTheClock) {
  hu::test::Unit unit({.manual_clock = true, .steps_when_quiet = true, .start_ms = kStart});
  hu::test::FakeWindow receiver(TEXT("QuietReceiver"), TEXT("QuietReceiver"));
  receiver.Answer(WM_USER + 1, 7);
  Journal j;
  Sender s{receiver.hwnd(), &j};
  HANDLE t = Start(Sender::Run, &s);
  // A sender that kept its token would keep this Sleep(0) from ending: a
  // hang is told as a failure, not waited out.
  std::atomic<bool> yielded{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 1000 && !yielded; i++) usleep(10000);
    if (!yielded) {
      fprintf(stderr, "Sleep(0) did not end in 10 s: the sender holds the clock\n");
      abort();
    }
  });
  Sleep(0);
  yielded = true;
  watchdog.join();
  {
    std::lock_guard<std::mutex> g(j.lock);
    EXPECT_TRUE(j.lines.empty());
  }
  hu::test::RunFor(unit, 10);
  Join(t);
  EXPECT_EQ(7, s.got);
  EXPECT_EQ(std::vector<std::string>{"answered@0"}, j.lines);
}

}  // namespace
