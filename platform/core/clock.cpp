#include "core/clock.h"

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <vector>

namespace hu {
namespace {

std::atomic<bool> g_manual{false};
std::atomic<uint64_t> g_manual_ms{0};
std::atomic<uint64_t> g_epoch_ns{0};
std::atomic<bool> g_sleep_advances{false};

using WaiterRef = ClockWaitScope::Entry*;
std::atomic<bool> g_quiet_steps{false};
thread_local bool t_counted = false;
int g_tokens = 0;  // under WaitersLock
// Counts the runs of stepping when quiet (under WaitersLock): a held token
// belongs to the run it was taken in.
uint64_t g_run = 0;
// Counts every token handed back (under WaitersLock): the stepper moves
// time only if none was between its quiet look and its step.
uint64_t g_handed = 0;
// Never destroyed: threads that wait on the clock (multimedia timers, a
// simulator's scheduler) may still run, and wake, while exit() destroys
// static objects.
std::mutex& WaitersLock() {
  static std::mutex* m = new std::mutex();
  return *m;
}
std::vector<WaiterRef>& Waiters() {
  static std::vector<WaiterRef>* v = new std::vector<WaiterRef>();
  return *v;
}
std::condition_variable& QuietCv() {
  static std::condition_variable* cv = new std::condition_variable();
  return *cv;
}
// Under WaitersLock.
void TokenBack() {
  g_tokens++;
  g_handed++;
}
void TokenAway() {
  if (--g_tokens <= 0) QuietCv().notify_all();
}
void WakeLocked(ClockWaitScope::Entry& e) {
  if (e.counted && e.idle && !e.woken) {
    e.woken = true;
    TokenBack();
    if (e.wake_fd >= 0) {
      uint64_t one = 1;
      ssize_t n = write(e.wake_fd, &one, sizeof(one));
      (void)n;
    }
  }
}

}  // namespace

uint64_t MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t NowMs() {
  if (g_manual.load(std::memory_order_acquire)) return g_manual_ms.load(std::memory_order_acquire);
  uint64_t epoch = g_epoch_ns.load(std::memory_order_relaxed);
  if (epoch == 0) {
    // No unit told us its start yet: count from the first use in this process.
    uint64_t expected = 0;
    uint64_t now = MonotonicNs();
    g_epoch_ns.compare_exchange_strong(expected, now);
    epoch = g_epoch_ns.load();
  }
  return (MonotonicNs() - epoch) / 1000000ull;
}

void UseRealClock(uint64_t epoch_ns) {
  g_epoch_ns.store(epoch_ns);
  g_manual.store(false, std::memory_order_release);
}

void UseManualClock(uint64_t start_ms) {
  g_manual_ms.store(start_ms);
  g_manual.store(true, std::memory_order_release);
}

bool ClockIsManual() { return g_manual.load(std::memory_order_acquire); }

namespace {
// Under WaitersLock.
void AdvanceLocked(uint64_t ms) {
  // The waiters' own mutexes are not taken here (a waiter registers while it
  // holds its mutex, so that order would invert); a wake-up that slips in
  // between a waiter's check and its wait is caught by its short re-check.
  uint64_t now = g_manual_ms.fetch_add(ms) + ms;
  for (WaiterRef w : Waiters()) {
    if (w->deadline <= now) WakeLocked(*w);
    w->cv->notify_all();
  }
}
}  // namespace

void ManualClockAdvance(uint64_t ms) {
  std::lock_guard<std::mutex> g(WaitersLock());
  AdvanceLocked(ms);
}

bool ManualClockAdvanceIfQuiet(uint64_t ms, uint64_t quiet_since) {
  std::lock_guard<std::mutex> g(WaitersLock());
  if (g_tokens > 0 || g_handed != quiet_since) return false;
  AdvanceLocked(ms);
  return true;
}

void SetClockStepsWhenQuiet(bool on) {
  std::lock_guard<std::mutex> g(WaitersLock());
  g_quiet_steps.store(on);
  g_tokens = 0;
  g_run++;
}
bool ClockStepsWhenQuiet() { return g_quiet_steps.load(); }
bool ClockCounted() { return t_counted && g_quiet_steps.load(); }

void ClockTakePart() {
  if (!g_quiet_steps.load() || t_counted) return;
  std::lock_guard<std::mutex> g(WaitersLock());
  TokenBack();
  t_counted = true;
}

void ClockLeave() {
  if (!t_counted) return;
  t_counted = false;
  if (!g_quiet_steps.load()) return;
  std::lock_guard<std::mutex> g(WaitersLock());
  TokenAway();
}

void ClockGiveToken() {
  if (!g_quiet_steps.load()) return;
  std::lock_guard<std::mutex> g(WaitersLock());
  TokenBack();
}

uint64_t ClockHoldToken() {
  if (!g_quiet_steps.load()) return 0;
  std::lock_guard<std::mutex> g(WaitersLock());
  TokenBack();
  return g_run;
}

void ClockDropHeldToken(uint64_t run) {
  if (run == 0) return;
  std::lock_guard<std::mutex> g(WaitersLock());
  if (run == g_run && g_quiet_steps.load()) TokenAway();
}

void ClockIdleToken() {
  if (!g_quiet_steps.load()) return;
  std::lock_guard<std::mutex> g(WaitersLock());
  TokenAway();
}

void ClockCountThisThread(bool on) { t_counted = on; }

bool ClockWaitQuiet(int limit_ms, uint64_t* quiet_since) {
  std::unique_lock<std::mutex> lk(WaitersLock());
  bool quiet = QuietCv().wait_for(lk, std::chrono::milliseconds(limit_ms), [] { return g_tokens <= 0; });
  if (quiet_since) *quiet_since = g_handed;
  return quiet;
}

uint64_t ClockSleepersNextDeadline() {
  std::lock_guard<std::mutex> g(WaitersLock());
  uint64_t next = kForever;
  for (WaiterRef w : Waiters())
    if (w->counted && w->idle && !w->woken && w->deadline < next) next = w->deadline;
  return next;
}

void ClockNotify(std::condition_variable& cv) {
  {
    std::lock_guard<std::mutex> g(WaitersLock());
    for (WaiterRef w : Waiters())
      if (w->cv == &cv) WakeLocked(*w);
  }
  cv.notify_all();
}

void SetSleepAdvancesClock(bool on) { g_sleep_advances.store(on); }
bool SleepAdvancesClock() { return g_sleep_advances.load(); }

ClockWaitScope::ClockWaitScope(std::mutex& m, std::condition_variable& cv) {
  e_.m = &m;
  e_.cv = &cv;
  e_.counted = ClockCounted();
  std::lock_guard<std::mutex> g(WaitersLock());
  Waiters().push_back(&e_);
}

ClockWaitScope::~ClockWaitScope() {
  std::lock_guard<std::mutex> g(WaitersLock());
  auto& v = Waiters();
  for (size_t i = 0; i < v.size(); i++) {
    if (v[i] == &e_) {
      v.erase(v.begin() + static_cast<long>(i));
      break;
    }
  }
}

void ClockWaitScope::Idle(uint64_t deadline_ms) {
  if (!e_.counted) return;
  std::lock_guard<std::mutex> g(WaitersLock());
  e_.deadline = deadline_ms;
  e_.idle = true;
  e_.woken = false;
  TokenAway();
}

void ClockWaitScope::Resume() {
  if (!e_.counted) return;
  std::lock_guard<std::mutex> g(WaitersLock());
  if (!e_.woken) TokenBack();
  e_.idle = e_.woken = false;
  e_.deadline = kForever;
}

void ClockWaitScope::WakeFd(int fd) {
  std::lock_guard<std::mutex> g(WaitersLock());
  e_.wake_fd = fd;
}

bool ClockWaitScope::Woken() const {
  std::lock_guard<std::mutex> g(WaitersLock());
  return e_.woken;
}

void ClockYield() {
  if (!ClockCounted()) {
    std::this_thread::yield();
    return;
  }
  // A deadline of now: the stepper, once no token is out, finds it due and
  // wakes this thread with a step of 0 ms.
  std::mutex m;
  std::condition_variable cv;
  std::unique_lock<std::mutex> lk(m);
  ClockWaitScope scope(m, cv);
  scope.Idle(NowMs());
  while (!scope.Woken()) ClockWaitOnce(lk, cv, kForever);
  scope.Resume();
}

void ClockWaitOnce(std::unique_lock<std::mutex>& lk, std::condition_variable& cv, uint64_t deadline_ms) {
  if (ClockIsManual()) {
    cv.wait_for(lk, std::chrono::milliseconds(5));
    return;
  }
  if (deadline_ms == kForever) {
    cv.wait(lk);
    return;
  }
  uint64_t now = NowMs();
  if (now >= deadline_ms) return;
  cv.wait_for(lk, std::chrono::milliseconds(deadline_ms - now));
}

uint64_t DeadlineAfter(uint32_t timeout_ms) {
  if (timeout_ms == 0xFFFFFFFFu) return kForever;
  return NowMs() + timeout_ms;
}

}  // namespace hu
