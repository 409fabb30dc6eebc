// The waits on events in their shared slots: Win32's semantics between
// threads of one process and between processes, and a set or a look at a
// set event that asks the server nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/client.h"
#include "core/event_slot.h"
#include "protocol/wire.h"
#include "hu/testing.h"

namespace {

std::string Child() { return hu::test::BuildPath("platform/tests/kernel/kernel_child"); }

// A wait that blocks is held by the server, or sleeps in its own process
// (events alone, wait-any, on the real clock, a thread without windows).
enum class How { kSleeps, kInServer };
const How kBothWays[] = {How::kSleeps, How::kInServer};
const char* Name(How how) { return how == How::kSleeps ? "asleep in its process" : "held by the server"; }

DWORD WaitOne(HANDLE ev, DWORD ms, How how) {
  if (how == How::kSleeps) return WaitForSingleObject(ev, ms);
  // A wait that also takes queue input is always the server's.
  return MsgWaitForMultipleObjects(1, &ev, FALSE, ms, QS_SENDMESSAGE);
}

const hu::op::EventSlot* SlotOf(HANDLE ev) {
  auto e = hu::LookupHandleAs<hu::EventHandle>(ev);
  return e ? &e->block()->slots[e->slot()] : nullptr;
}

// The waits the server holds on an event, as it publishes them.
uint32_t WaitsHeld(HANDLE ev) {
  const hu::op::EventSlot* s = SlotOf(ev);
  return s ? __atomic_load_n(&s->waiters, __ATOMIC_SEQ_CST) : ~0u;
}

// The waits on an event: those the server holds and those asleep in their
// processes that no set was handed to yet.
uint32_t Waiting(HANDLE ev) {
  const hu::op::EventSlot* s = SlotOf(ev);
  if (!s) return ~0u;
  uint64_t sleepers = __atomic_load_n(&s->sleepers, __ATOMIC_SEQ_CST);
  return __atomic_load_n(&s->waiters, __ATOMIC_SEQ_CST) + hu::op::SleeperCount(sleepers) -
         hu::op::SleeperGrants(sleepers);
}

// Waits (real time, up to 10 s) until `n` waits are on `ev`.
bool UntilWaiting(HANDLE ev, uint32_t n, uint32_t (*count)(HANDLE) = Waiting) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (count(ev) != n) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}
bool UntilWaitsHeld(HANDLE ev, uint32_t n) { return UntilWaiting(ev, n, WaitsHeld); }

// Threads of this process that wait on one event and count what they got.
struct Waiters {
  std::vector<std::thread> threads;
  std::atomic<int> got{0};
  std::atomic<int> wrong{0};
  Waiters(HANDLE ev, int n, How how = How::kInServer) {
    for (int i = 0; i < n; i++) {
      threads.emplace_back([this, ev, how] {
        DWORD r = WaitOne(ev, 10000, how);
        (r == WAIT_OBJECT_0 ? got : wrong)++;
      });
    }
  }
  // How many got the event (the others timed out).
  int Join() {
    for (auto& t : threads)
      if (t.joinable()) t.join();
    return got;
  }
  ~Waiters() { Join(); }
};

TEST(WaitLayer, SetsAndLooksAtSetEventsAskTheServerNothing) {
  hu::test::Unit unit;
  HANDLE autoev = CreateEvent(NULL, FALSE, FALSE, NULL);
  HANDLE manual = CreateEvent(NULL, TRUE, FALSE, TEXT("WL_QUIET"));
  HANDLE opened = OpenEvent(EVENT_ALL_ACCESS, FALSE, TEXT("WL_QUIET"));
  HANDLE dup = NULL;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), autoev, GetCurrentProcess(), &dup, 0, FALSE, DUPLICATE_SAME_ACCESS));
  ASSERT_TRUE(autoev && manual && opened && dup);
  HANDLE both[2] = {autoev, manual};

  uint64_t calls = hu::ServerCallCount();
  EXPECT_TRUE(SetEvent(dup));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(autoev, 0));
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(dup, 0));
  EXPECT_TRUE(SetEvent(opened));
  EXPECT_EQ(WAIT_OBJECT_0 + 1, WaitForMultipleObjects(2, both, FALSE, 0));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(manual, INFINITE));
  EXPECT_TRUE(ResetEvent(manual));
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForMultipleObjects(2, both, FALSE, 0));
  EXPECT_EQ(calls, hu::ServerCallCount());

  // A set that a wait held by the server waits for rings it and goes on.
  std::thread held([&] { EXPECT_EQ(WAIT_OBJECT_0, MsgWaitForMultipleObjects(1, &opened, FALSE, 10000, QS_POSTMESSAGE)); });
  ASSERT_TRUE(UntilWaitsHeld(manual, 1));
  calls = hu::ServerCallCount();
  EXPECT_TRUE(SetEvent(manual));
  EXPECT_EQ(calls, hu::ServerCallCount());
  held.join();
  for (HANDLE h : {autoev, manual, opened, dup}) CloseHandle(h);
}

// The deck writer's pattern: wait for work or the stop, a time-out between
// frames, a set from another thread.
TEST(WaitLayer, AWaitThatBlocksOnEventsAloneAsksTheServerNothing) {
  hu::test::Unit unit;
  HANDLE stop = CreateEvent(NULL, TRUE, FALSE, NULL);
  HANDLE work = CreateEvent(NULL, FALSE, FALSE, NULL);
  HANDLE both[2] = {stop, work};
  HANDLE dup = NULL;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), work, GetCurrentProcess(), &dup, 0, FALSE, DUPLICATE_SAME_ACCESS));

  uint64_t calls = hu::ServerCallCount();
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(stop, 2));
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForMultipleObjects(2, both, FALSE, 2));
  std::thread setter([&] {
    ASSERT_TRUE(UntilWaiting(work, 1));
    SetEvent(dup);
  });
  EXPECT_EQ(WAIT_OBJECT_0 + 1, WaitForMultipleObjects(2, both, FALSE, 10000));
  setter.join();
  EXPECT_EQ(calls, hu::ServerCallCount());
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForMultipleObjects(2, both, FALSE, 0));

  // A named one sleeps in its process too; a thread that owns windows is
  // told from its waits by the unit's idle state: their waits are the
  // server's.
  HANDLE named = CreateEvent(NULL, TRUE, FALSE, TEXT("WL_NAMED"));
  calls = hu::ServerCallCount();
  std::thread on_named([&] { EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(named, 10000)); });
  ASSERT_TRUE(UntilWaiting(named, 1));
  EXPECT_EQ(0u, WaitsHeld(named));
  SetEvent(named);
  on_named.join();
  EXPECT_EQ(calls, hu::ServerCallCount());
  std::thread windowed([&] {
    HWND w = CreateWindowExW(0, TEXT("STATIC"), TEXT("WL"), 0, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    ASSERT_TRUE(w);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(stop, 10000));
    DestroyWindow(w);
  });
  ASSERT_TRUE(UntilWaitsHeld(stop, 1));
  SetEvent(stop);
  windowed.join();
  for (HANDLE h : {stop, work, dup, named}) CloseHandle(h);
}

// Two processes play ping-pong on named auto-reset events: each side
// sleeps in its process and the other's set wakes it, so a round asks the
// server nothing (the server runs in this process: its reads are counted
// with this process's).
TEST(WaitLayer, ANamedEventPingPongBetweenProcessesAsksTheServerNothing) {
  hu::test::Unit unit;
  HANDLE ping = CreateEvent(NULL, FALSE, FALSE, TEXT("WL_PING"));
  HANDLE pong = CreateEvent(NULL, FALSE, FALSE, TEXT("WL_PONG"));
  const int kRounds = 50;
  int pid = hu::test::SpawnChild(Child(), {"answer-events", "WL_PING", "WL_PONG", std::to_string(kRounds)});
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(UntilWaiting(ping, 1));
  uint64_t calls = hu::ServerCallCount(), reads = hu::WireReads();
  for (int i = 0; i < kRounds - 1; i++) {
    ASSERT_TRUE(SetEvent(ping));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pong, 10000));
  }
  EXPECT_EQ(calls, hu::ServerCallCount());
  EXPECT_EQ(reads, hu::WireReads());
  // The last round: the other side ends after it.
  EXPECT_TRUE(SetEvent(ping));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pong, 10000));
  EXPECT_EQ(0, hu::test::WaitChild(pid));
  CloseHandle(ping);
  CloseHandle(pong);
}

// Waits (real time, up to 10 s) until no thread sleeps on `ev`.
bool UntilNoSleeper(HANDLE ev) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (__atomic_load_n(&SlotOf(ev)->sleepers, __ATOMIC_SEQ_CST) != 0) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A process ends while its thread sleeps on a named auto-reset event: the
// server takes the sleeper off, so that a later set is not handed to a
// wait that is gone, and a set handed to it that it never took is the
// event's again.
TEST(WaitLayer, AProcessThatEndsAsleepLeavesNoWaitAndLosesNoSet) {
  hu::test::Unit unit;
  struct Case {
    const char* what;
    bool set_before_end;
  };
  for (const Case& c : {Case{"set after its end", false}, Case{"set handed to it before its end", true}}) {
    SCOPED_TRACE(c.what);
    HANDLE ev = CreateEvent(NULL, FALSE, FALSE, TEXT("WL_ENDS"));
    int pid = hu::test::SpawnChild(Child(), {"take-event", "WL_ENDS", "60000"});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(UntilWaiting(ev, 1));
    ASSERT_EQ(0u, WaitsHeld(ev));
    // Stopped, it cannot take a set handed to it.
    kill(pid, SIGSTOP);
    if (c.set_before_end) {
      EXPECT_TRUE(SetEvent(ev));
      EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(ev, 0));
    }
    kill(pid, SIGKILL);
    hu::test::WaitChild(pid);
    ASSERT_TRUE(UntilNoSleeper(ev));
    if (!c.set_before_end) {
      EXPECT_TRUE(SetEvent(ev));
    }
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ev, 0));
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(ev, 0));
    CloseHandle(ev);
  }
}

// Held by the server: two threads here and one in another process on a
// named event. Asleep: three threads here on an event of this process.
TEST(WaitLayer, AnAutoResetSetGoesToOneWaitHeldBeforeIt) {
  hu::test::Unit unit;
  for (How how : kBothWays) {
    SCOPED_TRACE(Name(how));
    const bool sleeps = how == How::kSleeps;
    HANDLE ev = CreateEvent(NULL, FALSE, FALSE, sleeps ? NULL : TEXT("WL_AUTO"));
    int pid = sleeps ? 0 : hu::test::SpawnChild(Child(), {"wait-event", "WL_AUTO", "10000"});
    ASSERT_GE(pid, 0);
    {
      Waiters here(ev, sleeps ? 3 : 2, how);
      ASSERT_TRUE(UntilWaiting(ev, 3));
      for (uint32_t held = 3; held > 0; held--) {
        EXPECT_TRUE(SetEvent(ev));
        // A look right after the set comes too late: a wait had it.
        EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(ev, 0));
        ASSERT_TRUE(UntilWaiting(ev, held - 1));
      }
      EXPECT_EQ(sleeps ? 3 : 2, here.Join());
    }
    if (pid) {
      EXPECT_EQ(0, hu::test::WaitChild(pid));
    }
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(ev, 0));
    CloseHandle(ev);
  }
}

TEST(WaitLayer, AManualResetSetReleasesEveryWaitHeldEvenIfResetAtOnce) {
  hu::test::Unit unit;
  for (How how : kBothWays) {
    SCOPED_TRACE(Name(how));
    const bool sleeps = how == How::kSleeps;
    HANDLE ev = CreateEvent(NULL, TRUE, FALSE, sleeps ? NULL : TEXT("WL_MANUAL"));
    int pid = sleeps ? 0 : hu::test::SpawnChild(Child(), {"wait-event", "WL_MANUAL", "10000"});
    ASSERT_GE(pid, 0);
    {
      Waiters here(ev, sleeps ? 3 : 2, how);
      ASSERT_TRUE(UntilWaiting(ev, 3));
      EXPECT_TRUE(SetEvent(ev));
      EXPECT_TRUE(ResetEvent(ev));
      EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(ev, 0));
      EXPECT_EQ(sleeps ? 3 : 2, here.Join());
    }
    if (pid) {
      EXPECT_EQ(0, hu::test::WaitChild(pid));
    }
    CloseHandle(ev);
  }
}

// A thread sets the event, then a flag no one waits on; another thread
// sees the flag and resets the event (manual) or looks at it (auto): the
// wait held on the event before the set still gets it, though the set
// reaches the server on a connection of its own.
TEST(WaitLayer, ASetSeenByAnotherThreadIsHandedToTheWaitsHeldBeforeIt) {
  hu::test::Unit unit;
  for (BOOL manual : {TRUE, FALSE}) {
    SCOPED_TRACE(manual ? "manual reset" : "auto reset");
    HANDLE ev = CreateEvent(NULL, manual, FALSE, NULL);
    HANDLE flag = CreateEvent(NULL, FALSE, FALSE, NULL);
    for (int round = 0; round < 100; round++) {
      Waiters held(ev, 1);
      ASSERT_TRUE(UntilWaitsHeld(ev, 1));
      std::thread setter([&] {
        SetEvent(ev);
        SetEvent(flag);
      });
      ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(flag, 10000));
      if (manual) EXPECT_TRUE(ResetEvent(ev));
      else EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(ev, 0));
      setter.join();
      ASSERT_TRUE(UntilWaitsHeld(ev, 0));
      ASSERT_EQ(1, held.Join());
    }
    CloseHandle(ev);
    CloseHandle(flag);
  }
}

// Sets the event in its slot as SetEvent does, but keeps its ring from the
// server: the moment before a ring sent on another connection arrives.
void SetWithoutRinging(HANDLE ev) {
  auto e = hu::LookupHandleAs<hu::EventHandle>(ev);
  ASSERT_TRUE(e);
  __atomic_store_n(&e->block()->slots[e->slot()].state, e->key() | hu::op::kEventSignalled, __ATOMIC_SEQ_CST);
}

// Whatever reaches the server first after a set, the waits it held before
// the set get it: a reset, a look, a new wait.
TEST(WaitLayer, ASetWhoseRingIsOnItsWayStillGoesToTheWaitsHeldBeforeIt) {
  hu::test::Unit unit;
  struct Case {
    const char* what;
    BOOL manual;
    std::function<void(HANDLE, Waiters&)> then;
  };
  const Case cases[] = {
      {"reset", TRUE, [](HANDLE ev, Waiters&) { EXPECT_TRUE(ResetEvent(ev)); }},
      {"look", FALSE,
       [](HANDLE ev, Waiters&) { EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(ev, 0)); }},
      {"new wait", FALSE,
       [](HANDLE ev, Waiters& held) {
         Waiters later(ev, 1);
         EXPECT_EQ(1, held.Join());
         ASSERT_TRUE(UntilWaitsHeld(ev, 1));
         SetEvent(ev);
         EXPECT_EQ(1, later.Join());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HANDLE ev = CreateEvent(NULL, c.manual, FALSE, NULL);
    {
      Waiters held(ev, 1);
      ASSERT_TRUE(UntilWaitsHeld(ev, 1));
      SetWithoutRinging(ev);
      c.then(ev, held);
      EXPECT_EQ(1, held.Join());
    }
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(ev, 0));
    CloseHandle(ev);
  }
}

TEST(WaitLayer, PulseReleasesTheWaitsOfTheMomentAndLeavesTheEventReset) {
  hu::test::Unit unit;
  struct Case {
    BOOL manual;
    uint32_t left_waiting;  // of two waits
  };
  for (How how : kBothWays) {
    for (const Case& c : {Case{TRUE, 0}, Case{FALSE, 1}}) {
      SCOPED_TRACE(Name(how));
      SCOPED_TRACE(c.manual ? "manual reset" : "auto reset");
      HANDLE ev = CreateEvent(NULL, c.manual, FALSE, NULL);
      EXPECT_TRUE(PulseEvent(ev));
      EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(ev, 0));
      {
        Waiters two(ev, 2, how);
        ASSERT_TRUE(UntilWaiting(ev, 2));
        EXPECT_TRUE(PulseEvent(ev));
        EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(ev, 0));
        ASSERT_TRUE(UntilWaiting(ev, c.left_waiting));
        if (c.left_waiting) SetEvent(ev);
        EXPECT_EQ(2, two.Join());
        // Had the pulse released both, that set would still be there.
        EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(ev, 0));
      }
      // A set event pulsed ends reset.
      SetEvent(ev);
      EXPECT_TRUE(PulseEvent(ev));
      EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(ev, 0));
      CloseHandle(ev);
    }
  }
}

// Threads that wait again as soon as they are released, and one that keeps
// looking, while the event is pulsed again and again: each pulse releases
// every wait of its moment once (manual reset) or one of them (auto
// reset), and no look ever sees the event set.
TEST(WaitLayer, APulseIsOneStepForTheWaitsThatComeBackAndTheLooks) {
  hu::test::Unit unit;
  constexpr int kWaits = 4;
  constexpr int kPulses = 200;
  for (How how : kBothWays) {
    for (BOOL manual : {TRUE, FALSE}) {
      SCOPED_TRACE(Name(how));
      SCOPED_TRACE(manual ? "manual reset" : "auto reset");
      HANDLE ev = CreateEvent(NULL, manual, FALSE, NULL);
      HANDLE stop = CreateEvent(NULL, TRUE, FALSE, NULL);
      HANDLE both[2] = {ev, stop};
      std::atomic<int> released{0}, seen_set{0};
      std::atomic<bool> looking{true};
      std::vector<std::thread> threads;
      for (int i = 0; i < kWaits; i++) {
        threads.emplace_back([&] {
          for (;;) {
            DWORD r = how == How::kSleeps ? WaitForMultipleObjects(2, both, FALSE, 10000)
                                          : MsgWaitForMultipleObjects(2, both, FALSE, 10000, QS_SENDMESSAGE);
            if (r != WAIT_OBJECT_0) break;
            released++;
          }
        });
      }
      threads.emplace_back([&] {
        while (looking)
          if (WaitForSingleObject(ev, 0) == WAIT_OBJECT_0) seen_set++;
      });
      auto released_by = [&](int pulses) {
        const int want = pulses * (manual ? kWaits : 1);
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (released < want)
          if (std::chrono::steady_clock::now() > end) return false;
          else std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return UntilWaiting(ev, kWaits);
      };
      for (int p = 0; p < kPulses; p++) {
        // Every wait released by the last pulse is back.
        ASSERT_TRUE(released_by(p));
        EXPECT_TRUE(PulseEvent(ev));
      }
      ASSERT_TRUE(released_by(kPulses));
      looking = false;
      SetEvent(stop);
      for (auto& t : threads) t.join();
      EXPECT_EQ(kPulses * (manual ? kWaits : 1), released.load());
      EXPECT_EQ(0, seen_set.load());
      CloseHandle(ev);
      CloseHandle(stop);
    }
  }
}

// Sets made while no wait sleeps on a manual-reset event move the word the
// waits sleep on past the mark the last release left; after half the
// word's range of them the mark must not read as a release of a new wait.
TEST(WaitLayer, AManualResetEventReleasesNoWaitAfterItsSetsWrapTheWord) {
  hu::test::Unit unit;
  const uint32_t set_reset_pairs[] = {1, 0x80000000u, 0x80000001u, 0xC0000000u, 0xFFFFFFFFu};
  for (uint32_t pairs : set_reset_pairs) {
    SCOPED_TRACE(pairs);
    HANDLE ev = CreateEvent(NULL, TRUE, FALSE, NULL);
    auto release_one_asleep = [&] {
      Waiters one(ev, 1, How::kSleeps);
      ASSERT_TRUE(UntilWaiting(ev, 1));
      EXPECT_TRUE(SetEvent(ev));
      EXPECT_TRUE(ResetEvent(ev));
      EXPECT_EQ(1, one.Join());
    };
    release_one_asleep();
    // What that many pairs do to the slot with nobody asleep: a set moves
    // the word, a reset leaves it.
    auto* slot = const_cast<hu::op::EventSlot*>(SlotOf(ev));
    ASSERT_TRUE(slot);
    __atomic_add_fetch(&slot->seq, pairs, __ATOMIC_SEQ_CST);
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(ev, 2));
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(ev, 2));
    release_one_asleep();
    CloseHandle(ev);
  }
}

TEST(WaitLayer, AWaitOnAllTakesNothingUntilEveryObjectIsSet) {
  hu::test::Unit unit;
  HANDLE a = CreateEvent(NULL, FALSE, FALSE, TEXT("WL_ALL_A"));
  HANDLE b = CreateEvent(NULL, FALSE, FALSE, TEXT("WL_ALL_B"));
  HANDLE both[2] = {a, b};
  std::atomic<DWORD> result{WAIT_FAILED};
  std::thread waiter([&] { result = WaitForMultipleObjects(2, both, TRUE, 10000); });
  ASSERT_TRUE(UntilWaitsHeld(a, 1) && UntilWaitsHeld(b, 1));
  // Set by another process: the wait on all still waits, and a is there to take.
  int pid = hu::test::SpawnChild(Child(), {"set-event", "WL_ALL_A"});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(0, hu::test::WaitChild(pid));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(a, 0));
  EXPECT_EQ(1u, WaitsHeld(b));
  SetEvent(a);
  SetEvent(b);
  waiter.join();
  EXPECT_EQ(WAIT_OBJECT_0, result.load());
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForMultipleObjects(2, both, FALSE, 0));
  CloseHandle(a);
  CloseHandle(b);
}

TEST(WaitLayer, AnAbandonedMutexEndsAWaitOnAnyBesideAnEvent) {
  hu::test::Unit unit;
  HANDLE ev = CreateEvent(NULL, TRUE, FALSE, NULL);
  HANDLE m = CreateMutex(NULL, FALSE, TEXT("WL_MUTEX"));
  int pid = hu::test::SpawnChild(Child(), {"hold-mutex", "WL_MUTEX"});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(0, hu::test::WaitChild(pid));
  HANDLE h[2] = {ev, m};
  EXPECT_EQ(static_cast<DWORD>(WAIT_ABANDONED_0 + 1), WaitForMultipleObjects(2, h, FALSE, 10000));
  EXPECT_TRUE(ReleaseMutex(m));
  SetEvent(ev);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, h, FALSE, 0));
  CloseHandle(ev);
  CloseHandle(m);
}

TEST(WaitLayer, AMessageWaitEndsForASetFromAnotherThreadOrForInput) {
  hu::test::Unit unit;
  HANDLE ev = CreateEvent(NULL, FALSE, FALSE, NULL);
  DWORD me = GetCurrentThreadId();
  std::thread setter([&] {
    EXPECT_TRUE(UntilWaitsHeld(ev, 1));
    SetEvent(ev);
  });
  EXPECT_EQ(WAIT_OBJECT_0, MsgWaitForMultipleObjects(1, &ev, FALSE, 10000, QS_ALLINPUT));
  setter.join();
  std::thread poster([&] {
    EXPECT_TRUE(UntilWaitsHeld(ev, 1));
    PostThreadMessage(me, WM_APP, 0, 0);
  });
  EXPECT_EQ(WAIT_OBJECT_0 + 1, MsgWaitForMultipleObjects(1, &ev, FALSE, 10000, QS_POSTMESSAGE));
  poster.join();
  CloseHandle(ev);
}

TEST(WaitLayer, BadHandlesFailWithInvalidHandle) {
  hu::test::Unit unit;
  HANDLE closed = CreateEvent(NULL, FALSE, TRUE, NULL);
  ASSERT_TRUE(CloseHandle(closed));
  HANDLE mutex = CreateMutex(NULL, FALSE, NULL);
  HANDLE never = reinterpret_cast<HANDLE>(0x7FF0);
  for (HANDLE h : {static_cast<HANDLE>(NULL), never, closed, mutex}) {
    SCOPED_TRACE(reinterpret_cast<uintptr_t>(h));
    SetLastError(0);
    EXPECT_FALSE(SetEvent(h));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    SetLastError(0);
    EXPECT_FALSE(ResetEvent(h));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    SetLastError(0);
    EXPECT_FALSE(PulseEvent(h));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    if (h == mutex) continue;  // a mutex is something to wait on
    SetLastError(0);
    EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(h, 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    HANDLE pair[2] = {mutex, h};
    SetLastError(0);
    EXPECT_EQ(WAIT_FAILED, WaitForMultipleObjects(2, pair, FALSE, 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  }
  CloseHandle(mutex);
}

TEST(WaitLayer, OnTheManualClockASetReachesAWaitBeforeItsTimeOut) {
  hu::test::Unit unit({.manual_clock = true});
  HANDLE ev = CreateEvent(NULL, FALSE, FALSE, NULL);
  std::atomic<DWORD> result{WAIT_FAILED};
  std::thread waiter([&] { result = WaitForSingleObject(ev, 100); });
  ASSERT_TRUE(UntilWaitsHeld(ev, 1));
  unit.Advance(99);
  EXPECT_EQ(1u, WaitsHeld(ev));
  SetEvent(ev);
  waiter.join();
  EXPECT_EQ(WAIT_OBJECT_0, result.load());
  std::thread timing_out([&] { result = WaitForSingleObject(ev, 100); });
  ASSERT_TRUE(UntilWaitsHeld(ev, 1));
  unit.Advance(100);
  timing_out.join();
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), result.load());
  CloseHandle(ev);
}

}  // namespace
