/*
 * Exercises the Win32-style kernel calls from a client's side: events, mutexes, semaphores,
 * multiple waits, threads and their priorities, then the lookup of loaded modules. Each test that
 * touches kernel objects first makes its own hu::test::Unit, and the calls that follow rely on it.
 * Contention within the process comes from a std::thread, and the CrossProcess tests start a
 * helper program and judge it by its exit code. The ManualClock tests move time themselves with
 * Advance, so their time-outs depend on steps and not on real time.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <thread>

#include "hu/testing.h"

namespace {

// The helper takes a command word and an object name, and exits 0 only when the command succeeded.
std::string Child() { return hu::test::BuildPath("platform/tests/kernel/kernel_child"); }

TEST(Events, AutoResetReleasesOneWaitManualResetStays) {
  hu::test::Unit unit;
  // The third argument makes both events start signalled, so the first waits need no SetEvent. The
  // second argument alone tells the two kinds apart.
  HANDLE autoev = CreateEvent(NULL, FALSE, TRUE, NULL);
  HANDLE manual = CreateEvent(NULL, TRUE, TRUE, NULL);
  ASSERT_TRUE(autoev && manual);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(autoev, 0));
  // The wait before this one used up the signal. A zero time-out makes each wait a plain test of
  // the state.
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(autoev, 0));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(manual, 0));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(manual, 0));
  EXPECT_TRUE(ResetEvent(manual));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(manual, 0));
  EXPECT_TRUE(CloseHandle(autoev));
  EXPECT_TRUE(CloseHandle(manual));
  EXPECT_FALSE(CloseHandle(manual));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
}

TEST(Events, SetFromAnotherThreadWakesWaiter) {
  hu::test::Unit unit;
  HANDLE ev = CreateEvent(NULL, FALSE, FALSE, NULL);
  std::thread t([ev] { SetEvent(ev); });
  // Either order passes: if SetEvent runs before this wait starts, the event stays signalled until
  // the wait takes it.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ev, 5000));
  t.join();
  CloseHandle(ev);
}

TEST(NamedObjects, SecondCreateOpensTheSameObject) {
  hu::test::Unit unit;
  HANDLE a = CreateEvent(NULL, TRUE, FALSE, TEXT("EV_SHARED"));
  // CreateEvent returns a usable handle for a new and for an existing name, so only the last error
  // tells which it was.
  EXPECT_EQ(0u, GetLastError());
  // Asks for auto-reset and signalled, the opposite of the first creation, to show that both
  // arguments are ignored for an existing name.
  HANDLE b = CreateEvent(NULL, FALSE, TRUE, TEXT("EV_SHARED"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
  ASSERT_TRUE(a && b && a != b);
  SetEvent(b);
  // The first creation's manual-reset kind holds.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(a, 0));
  // An auto-reset event would have been cleared by the wait above and would time out here.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(a, 0));
  // A name held by another kind of object cannot be reused.
  EXPECT_EQ(NULL, CreateMutex(NULL, FALSE, TEXT("EV_SHARED")));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  CloseHandle(a);
  CloseHandle(b);
  // The name goes with the last handle.
  EXPECT_EQ(NULL, OpenEvent(EVENT_ALL_ACCESS, FALSE, TEXT("EV_SHARED")));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
}

TEST(Mutexes, RecursiveOwnershipAndHarmlessForeignRelease) {
  hu::test::Unit unit;
  // The creator owns the mutex once from the start. The wait below makes it twice, so two releases
  // succeed and the third fails.
  HANDLE m = CreateMutex(NULL, TRUE, TEXT("MUTEX_AM_CONTROL"));
  ASSERT_TRUE(m);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m, 0));  // recursive
  std::atomic<DWORD> other{0};
  std::thread t([&] {
    other = WaitForSingleObject(m, 0);
    // Releasing a mutex one does not own fails harmlessly.
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_OWNER), GetLastError());
  });
  // The join must come before the releases, or the other thread could find the mutex free.
  t.join();
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), other.load());
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_FALSE(ReleaseMutex(m));
  std::thread t2([&] { other = WaitForSingleObject(m, 0); });
  t2.join();
  // That thread ended owning it: the next owner learns it was abandoned.
  EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), other.load());
  // An abandoned wait still grants ownership, which is why the release after it succeeds.
  EXPECT_EQ(static_cast<DWORD>(WAIT_ABANDONED), WaitForSingleObject(m, 0));
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(m);
}

TEST(Mutexes, ExistingNameIgnoresInitialOwner) {
  hu::test::Unit unit;
  HANDLE a = CreateMutex(NULL, FALSE, TEXT("KVO_Conductor"));
  HANDLE b = CreateMutex(NULL, TRUE, TEXT("KVO_Conductor"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
  EXPECT_FALSE(ReleaseMutex(b));  // not owned: the flag was ignored
  CloseHandle(a);
  CloseHandle(b);
}

TEST(Semaphores, CountsAndLimit) {
  hu::test::Unit unit;
  HANDLE s = CreateSemaphore(NULL, 1, 2, NULL);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(s, 0));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(s, 0));
  LONG prev = -1;
  // The count goes from 0 to 2, the limit, and prev gets the count before the release. One more
  // would make 3 and is refused.
  EXPECT_TRUE(ReleaseSemaphore(s, 2, &prev));
  EXPECT_EQ(0, prev);
  EXPECT_FALSE(ReleaseSemaphore(s, 1, &prev));
  EXPECT_EQ(static_cast<DWORD>(ERROR_TOO_MANY_POSTS), GetLastError());
  CloseHandle(s);
}

TEST(Waits, MultipleReportsFirstSignalledIndex) {
  hu::test::Unit unit;
  HANDLE h[3] = {CreateEvent(NULL, FALSE, FALSE, NULL), CreateEvent(NULL, FALSE, FALSE, NULL),
                 CreateEvent(NULL, FALSE, FALSE, NULL)};
  // Set in reverse order, so that the result shows the lowest index wins and not the earliest
  // signal. Each wait resets only the event it reports: first index 1, then index 2.
  SetEvent(h[2]);
  SetEvent(h[1]);
  EXPECT_EQ(WAIT_OBJECT_0 + 1, WaitForMultipleObjects(3, h, FALSE, 0));
  EXPECT_EQ(WAIT_OBJECT_0 + 2, WaitForMultipleObjects(3, h, FALSE, 0));
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForMultipleObjects(3, h, FALSE, 0));
  SetEvent(h[0]);
  SetEvent(h[1]);
  // A wait for all that times out must leave h[0] and h[1] signalled. Had it consumed them,
  // setting h[2] would not satisfy the next one.
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForMultipleObjects(3, h, TRUE, 0));
  SetEvent(h[2]);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(3, h, TRUE, 0));
  // The successful wait for all reset all three events.
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForMultipleObjects(3, h, FALSE, 0));
  for (HANDLE e : h) CloseHandle(e);
}

TEST(ManualClock, TimeoutFiresOnlyWhenTheClockReachesIt) {
  hu::test::Unit unit({.manual_clock = true});
  HANDLE ev = CreateEvent(NULL, FALSE, FALSE, NULL);
  EXPECT_EQ(0u, GetTickCount());
  // A value no wait here returns, meaning that the thread is still waiting.
  std::atomic<DWORD> result{0xDEAD};
  std::thread t([&] { result = WaitForSingleObject(ev, 20000); });
  // Time must not move before the wait has begun: its deadline would then fall after 20000 and the
  // 200 steps would not reach it.
  ASSERT_TRUE(unit.WaitForDeadline());
  // A twenty-second silence, in no real time.
  for (int i = 0; i < 200 && result == 0xDEAD; i++) {
    unit.Advance(100);
    // After step 198 the clock reads 19900, still short of the deadline. The last step reaches
    // 20000, when the thread may already have stored its result.
    if (i < 199) {
      EXPECT_EQ(0xDEADu, result.load()) << i;
    }
  }
  t.join();
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), result.load());
  EXPECT_EQ(20000u, GetTickCount());
  CloseHandle(ev);
}

TEST(ManualClock, SleepWaitsForTheClock) {
  hu::test::Unit unit({.manual_clock = true});
  std::atomic<DWORD> before{0}, after{0};
  std::atomic<bool> woke{false};
  std::thread t([&] {
    before = GetTickCount();
    Sleep(500);
    after = GetTickCount();
    woke = true;
  });
  // The thread may start after some steps have passed, so the test compares two readings of its
  // own. The short real sleep gives it a chance to run between steps.
  for (int i = 0; i < 1000 && !woke; i++) {
    unit.Advance(10);
    usleep(1000);
  }
  t.join();
  EXPECT_GE(after - before, 500u);
  // With steps of 10, this allows nine extra ones between the end of the sleep and the second
  // reading.
  EXPECT_LT(after - before, 600u);
}

// Hands its parameter back as the exit code, which the test reads through the handle.
DWORD WINAPI ReturnParam(LPVOID p) { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(p)); }

TEST(Threads, ExitCodeAndSuspendedStart) {
  hu::test::Unit unit;
  DWORD tid = 0;
  HANDLE t = CreateThread(NULL, 0, ReturnParam, reinterpret_cast<LPVOID>(42), CREATE_SUSPENDED, &tid);
  ASSERT_TRUE(t);
  EXPECT_NE(0u, tid);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(static_cast<DWORD>(STILL_ACTIVE), code);
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(t, 50));
  // ResumeThread returns the suspend count from before the call, which is 1 for a thread created
  // suspended.
  EXPECT_EQ(1u, ResumeThread(t));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t, 5000));
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(42u, code);
  CloseHandle(t);
}

DWORD WINAPI RaiseOwnPriority(LPVOID) {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
  return static_cast<DWORD>(GetThreadPriority(GetCurrentThread()));
}
DWORD WINAPI OwnPriority(LPVOID) { return static_cast<DWORD>(GetThreadPriority(GetCurrentThread())); }

TEST(Threads, PriorityIsRememberedHoweverTheThreadIsNamed) {
  hu::test::Unit unit;
  // Set by the thread itself, read through its handle.
  HANDLE t = CreateThread(NULL, 0, RaiseOwnPriority, NULL, 0, NULL);
  ASSERT_TRUE(t);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t, 5000));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(static_cast<DWORD>(THREAD_PRIORITY_HIGHEST), code);
  EXPECT_EQ(THREAD_PRIORITY_HIGHEST, GetThreadPriority(t));
  CloseHandle(t);
  // Set through the handle, read by the thread itself.
  t = CreateThread(NULL, 0, OwnPriority, NULL, CREATE_SUSPENDED, NULL);
  ASSERT_TRUE(t);
  // The thread is still suspended, so the priority is in place before OwnPriority reads it.
  // GetThreadPriority is expected to give the same number back.
  EXPECT_TRUE(CeSetThreadPriority(t, 249));
  ResumeThread(t);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t, 5000));
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(249u, code);
  CloseHandle(t);
  // A thread CreateThread did not make: its own, apart from the others'.
  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL));
  EXPECT_EQ(THREAD_PRIORITY_ABOVE_NORMAL, GetThreadPriority(GetCurrentThread()));
  int other = 0;
  // A new thread reports normal although this one was just raised, so the value is kept per
  // thread.
  std::thread([&] { other = GetThreadPriority(GetCurrentThread()); }).join();
  EXPECT_EQ(THREAD_PRIORITY_NORMAL, other);
  // Later tests may run on this same thread, so its priority is put back.
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
}

TEST(CrossProcess, NamedEventSetByAnotherProcess) {
  hu::test::Unit unit;
  // Must exist before the child starts: set-event opens the name without creating it and exits 3
  // when it is not there.
  HANDLE ev = CreateEvent(NULL, FALSE, FALSE, TEXT("IPOD_INSTALL_EVENT"));
  int pid = hu::test::SpawnChild(Child(), {"set-event", "IPOD_INSTALL_EVENT"});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ev, 10000));
  EXPECT_EQ(0, hu::test::WaitChild(pid));
  CloseHandle(ev);
}

TEST(CrossProcess, EventSetHereWakesAnotherProcess) {
  hu::test::Unit unit;
  // Manual-reset, as the child's wait-event also asks. The signal stays, so a child that begins
  // waiting after SetEvent still succeeds; the pause below only makes it likely that it is already
  // waiting.
  HANDLE ev = CreateEvent(NULL, TRUE, FALSE, TEXT("IPOD_REMOVAL_EVENT"));
  int pid = hu::test::SpawnChild(Child(), {"wait-event", "IPOD_REMOVAL_EVENT", "10000"});
  ASSERT_GT(pid, 0);
  usleep(50000);
  SetEvent(ev);
  EXPECT_EQ(0, hu::test::WaitChild(pid));
  CloseHandle(ev);
}

TEST(CrossProcess, MutexOfADeadProcessIsAbandoned) {
  hu::test::Unit unit;
  // This handle keeps the mutex in being after the child has gone, so that the abandoned state can
  // be seen.
  HANDLE m = CreateMutex(NULL, FALSE, TEXT("VIDEC_MANAGER"));
  int pid = hu::test::SpawnChild(Child(), {"hold-mutex", "VIDEC_MANAGER"});
  ASSERT_GT(pid, 0);
  // Exit code 0 proves that the child got ownership before it ended.
  EXPECT_EQ(0, hu::test::WaitChild(pid));
  EXPECT_EQ(static_cast<DWORD>(WAIT_ABANDONED), WaitForSingleObject(m, 10000));
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(m);
}

}  // namespace

#include "core/modules.h"

namespace {
// Its address lies in the test executable's own data.
int g_marker;
TEST(Modules, MainModuleIsTheExecutablesBase) {
  EXPECT_EQ(hu::MainModule(), hu::ModuleOfAddress(&g_marker));
  // CreateEvent is expected to live in another module, so a lookup that gave the main module for
  // any address would fail here.
  EXPECT_NE(hu::MainModule(), hu::ModuleOfAddress(reinterpret_cast<const void*>(&CreateEvent)));
  EXPECT_NE(std::string::npos, hu::ModuleHostPath(hu::MainModule()).find("platform_kernel_test"));
}
}  // namespace
