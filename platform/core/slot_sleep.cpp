#include "core/slot_sleep.h"

#include <errno.h>
#include <limits.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#include <windows.h>

#include <atomic>
#include <memory>

#include "core/client.h"
#include "core/clock.h"
#include "core/event_slot.h"

namespace hu {
namespace {

thread_local int t_windows = 0;
// Cleared when the kernel has no vectored futex wait: every wait that
// blocks is then the server's.
std::atomic<bool> g_waitv_works{true};

uint32_t Load(const uint32_t* p) { return __atomic_load_n(p, __ATOMIC_SEQ_CST); }
uint64_t Load(const uint64_t* p) { return __atomic_load_n(p, __ATOMIC_SEQ_CST); }

// Sleeps until a slot's `seq` is no longer what the thread read, or the
// deadline (unit ms; kForever: none). False: the kernel cannot.
bool SleepOnSlots(std::shared_ptr<EventHandle>* events, const uint32_t* seen, DWORD n, uint64_t deadline) {
  struct futex_waitv w[MAXIMUM_WAIT_OBJECTS] = {};
  for (DWORD i = 0; i < n; i++) {
    w[i].val = seen[i];
    w[i].uaddr = reinterpret_cast<uintptr_t>(events[i]->SeqWord());
    w[i].flags = FUTEX_32;  // shared: the block is mapped by every process
  }
  timespec ts = {};
  timespec* at = nullptr;
  if (deadline != kForever) {
    uint64_t now = NowMs();
    uint64_t abs_ns = MonotonicNs() + (deadline > now ? deadline - now : 0) * 1000000ull;
    ts.tv_sec = static_cast<time_t>(abs_ns / 1000000000ull);
    ts.tv_nsec = static_cast<long>(abs_ns % 1000000000ull);
    at = &ts;
  }
  long r = syscall(SYS_futex_waitv, w, n, 0, at, CLOCK_MONOTONIC);
  if (r < 0 && errno == ENOSYS) {
    g_waitv_works.store(false);
    return false;
  }
  return true;
}

// The wait's place among the sleepers of each of its events.
class Sleeping {
 public:
  Sleeping(std::shared_ptr<EventHandle>* events, const HANDLE* handles, DWORD n)
      : events_(events), handles_(handles), n_(n) {}
  ~Sleeping() {
    for (DWORD i = 0; i < n_; i++) Leave(i);
  }
  bool Join() {
    for (DWORD i = 0; i < n_; i++) {
      if (!events_[i]->AddSleeper()) return false;
      in_[i] = true;
    }
    return true;
  }
  // Takes a set handed to this wait on event i.
  bool Claim(DWORD i) {
    if (!in_[i] || !events_[i]->ClaimGrant()) return false;
    in_[i] = false;
    return true;
  }
  // Leaves event i; a set handed to its sleepers that none is left to take
  // becomes the event's state again.
  void Leave(DWORD i) {
    if (!in_[i]) return;
    in_[i] = false;
    if (events_[i]->LeaveSleepers()) SetEvent(handles_[i]);
  }

 private:
  std::shared_ptr<EventHandle>* events_;
  const HANDLE* handles_;
  DWORD n_;
  bool in_[MAXIMUM_WAIT_OBJECTS] = {};
};

}  // namespace

void WakeSlotSleepers(op::EventSlot* slot, bool manual) {
  bool sleepers = op::SleeperCount(Load(&slot->sleepers)) != 0;
  if (manual && sleepers) __atomic_store_n(&slot->pulse_seq, Load(&slot->seq) + 1, __ATOMIC_SEQ_CST);
  __atomic_add_fetch(&slot->seq, 1, __ATOMIC_SEQ_CST);
  if (sleepers || op::SleeperCount(Load(&slot->sleepers))) syscall(SYS_futex, &slot->seq, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

bool GrantToSleeper(op::EventSlot* slot) {
  uint64_t w = Load(&slot->sleepers);
  for (;;) {
    if (op::SleeperCount(w) <= op::SleeperGrants(w)) return false;
    if (__atomic_compare_exchange_n(&slot->sleepers, &w, w + op::kSleeperGrant, false, __ATOMIC_SEQ_CST,
                                    __ATOMIC_SEQ_CST))
      return true;
  }
}

void ThreadWindowsChanged(int delta) { t_windows += delta; }

SlotWait WaitOnSlots(DWORD n, const HANDLE* handles, DWORD ms, DWORD* result, DWORD* ms_left) {
  *ms_left = ms;
  if (n == 0 || n > MAXIMUM_WAIT_OBJECTS || ms == 0 || t_windows > 0 || ClockIsManual() || ServerClockIsManual() ||
      !g_waitv_works.load(std::memory_order_relaxed))
    return SlotWait::kAskServer;
  std::shared_ptr<EventHandle> events[MAXIMUM_WAIT_OBJECTS];
  for (DWORD i = 0; i < n; i++) {
    events[i] = LookupHandleAs<EventHandle>(handles[i]);
    if (!events[i]) return SlotWait::kAskServer;
  }
  const uint64_t deadline = DeadlineAfter(ms);
  auto left = [&] {
    if (deadline == kForever) return static_cast<DWORD>(INFINITE);
    uint64_t now = NowMs();
    return static_cast<DWORD>(deadline > now ? deadline - now : 0);
  };
  auto got = [&](DWORD i) {
    ServerOrderAcquire();
    *result = WAIT_OBJECT_0 + i;
    return SlotWait::kDone;
  };
  // `seq` read before the wait counts itself: a wait that is counted is
  // released by every set after the count.
  uint32_t seen[MAXIMUM_WAIT_OBJECTS];
  for (DWORD i = 0; i < n; i++) seen[i] = events[i]->Seq();
  Sleeping sleeping(events, handles, n);
  if (!sleeping.Join()) return SlotWait::kAskServer;
  for (;;) {
    // Counted, and `seq` read, before the look: a set after it wakes the
    // sleep below or makes it return at once. A set handed to this wait
    // came before the state's.
    for (DWORD i = 0; i < n; i++)
      if (sleeping.Claim(i)) return got(i);
    for (DWORD i = 0; i < n; i++) {
      bool taken = false;
      if (events[i]->Take(&taken) != EventHandle::kDone) {
        *ms_left = left();
        return SlotWait::kAskServer;
      }
      if (taken) return got(i);
    }
    if (deadline != kForever && NowMs() >= deadline) {
      *result = WAIT_TIMEOUT;
      return SlotWait::kDone;
    }
    if (!SleepOnSlots(events, seen, n, deadline)) {
      *ms_left = left();
      return SlotWait::kAskServer;
    }
    // A manual-reset set since the last read of `seq` released this wait,
    // though it may be reset again; read `seq` again first, so that a set
    // after this look is seen by the next.
    uint32_t now_seen[MAXIMUM_WAIT_OBJECTS];
    for (DWORD i = 0; i < n; i++) now_seen[i] = events[i]->Seq();
    for (DWORD i = 0; i < n; i++)
      if (events[i]->ReleasedSince(seen[i], now_seen[i])) return got(i);
    for (DWORD i = 0; i < n; i++) seen[i] = now_seen[i];
  }
}

}  // namespace hu
