#include "core/clock.h"

#include <time.h>

#include <atomic>
#include <vector>

namespace hu {
namespace {

std::atomic<bool> g_manual{false};
std::atomic<uint64_t> g_manual_ms{0};
std::atomic<uint64_t> g_epoch_ns{0};
std::atomic<bool> g_sleep_advances{false};

struct WaiterRef {
  std::mutex* m;
  std::condition_variable* cv;
};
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

void ManualClockAdvance(uint64_t ms) {
  g_manual_ms.fetch_add(ms);
  // The waiters' own mutexes are not taken here (a waiter registers while it
  // holds its mutex, so that order would invert); a wake-up that slips in
  // between a waiter's check and its wait is caught by its short re-check.
  std::lock_guard<std::mutex> g(WaitersLock());
  for (const WaiterRef& w : Waiters()) w.cv->notify_all();
}

void SetSleepAdvancesClock(bool on) { g_sleep_advances.store(on); }
bool SleepAdvancesClock() { return g_sleep_advances.load(); }

ClockWaitScope::ClockWaitScope(std::mutex& m, std::condition_variable& cv) : m_(&m), cv_(&cv) {
  std::lock_guard<std::mutex> g(WaitersLock());
  Waiters().push_back({m_, cv_});
}

ClockWaitScope::~ClockWaitScope() {
  std::lock_guard<std::mutex> g(WaitersLock());
  auto& v = Waiters();
  for (size_t i = 0; i < v.size(); i++) {
    if (v[i].cv == cv_ && v[i].m == m_) {
      v.erase(v.begin() + static_cast<long>(i));
      break;
    }
  }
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
