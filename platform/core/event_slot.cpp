#include "core/event_slot.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "core/client.h"
#include "core/slot_sleep.h"
#include "core/unit.h"

namespace hu {
namespace {

constexpr size_t kBlockBytes = sizeof(op::EventSlot) * op::kEventSlots;

uint32_t Load(const uint32_t* p) { return __atomic_load_n(p, __ATOMIC_SEQ_CST); }
uint64_t Load(const uint64_t* p) { return __atomic_load_n(p, __ATOMIC_SEQ_CST); }
bool Swap(uint32_t* p, uint32_t& expected, uint32_t want) {
  return __atomic_compare_exchange_n(p, &expected, want, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}
bool Swap(uint64_t* p, uint64_t& expected, uint64_t want) {
  return __atomic_compare_exchange_n(p, &expected, want, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

// This process, as the server knows it: a wait would otherwise pay a
// system call for it.
std::atomic<uint32_t> g_pid{0};
uint32_t ThisProcess() {
  uint32_t pid = g_pid.load(std::memory_order_relaxed);
  if (pid) return pid;
  static std::once_flag once;
  std::call_once(once, [] { pthread_atfork(nullptr, nullptr, [] { g_pid.store(0); }); });
  pid = static_cast<uint32_t>(getpid());
  g_pid.store(pid, std::memory_order_relaxed);
  return pid;
}

// The sleepers' word with nobody left in it names no process.
uint64_t Sleepers(uint32_t low, uint32_t process) {
  return low == 0 ? 0 : (static_cast<uint64_t>(process) << 32) | low;
}

}  // namespace

EventBlock::~EventBlock() {
  if (slots) munmap(slots, kBlockBytes);
}

EventHandle::EventHandle(uint32_t server_handle, std::shared_ptr<EventBlock> block, uint32_t slot, uint32_t key,
                         bool manual)
    : ServerObject(server_handle),
      block_(std::move(block)),
      slot_(&block_->slots[slot]),
      slot_index_(slot),
      key_(key),
      manual_(manual) {}

// The set state is stored before the count of the server's waits is read,
// and the server counts a wait before it reads the state: one of the two
// sees the other, so no wait misses a set.
EventHandle::Answer EventHandle::Set() {
  uint32_t st = Load(&slot_->state);
  for (;;) {
    if ((st & ~op::kEventSignalled) != key_) return kStale;
    if (st & op::kEventSignalled) break;
    // A thread asleep on an auto-reset event gets the set, as a wait held
    // would: the event stays clear for a look that comes after.
    if (!manual_ && !Load(&slot_->waiters) && GrantToSleeper(slot_)) {
      WakeSlotSleepers(slot_, false);
      return kDone;
    }
    if (Swap(&slot_->state, st, key_ | op::kEventSignalled)) {
      WakeSlotSleepers(slot_, manual_);
      break;
    }
  }
  return Load(&slot_->waiters) ? kAskServer : kDone;
}

bool EventHandle::AddSleeper() {
  const uint32_t me = ThisProcess();
  uint64_t w = Load(&slot_->sleepers);
  for (;;) {
    // Another process's threads sleep on it: this wait is the server's.
    if (w != 0 && op::SleeperProcess(w) != me) return false;
    if (op::SleeperCount(w) == op::kSleeperMask) return false;
    if (Swap(&slot_->sleepers, w, Sleepers(static_cast<uint32_t>(w + op::kSleeperOne), me))) return true;
  }
}

bool EventHandle::ClaimGrant() {
  if ((Load(&slot_->state) & ~op::kEventSignalled) != key_) return false;
  uint64_t w = Load(&slot_->sleepers);
  for (;;) {
    if (op::SleeperGrants(w) == 0) return false;
    uint32_t low = static_cast<uint32_t>(w - op::kSleeperOne - op::kSleeperGrant);
    if (Swap(&slot_->sleepers, w, Sleepers(low, op::SleeperProcess(w)))) return true;
  }
}

bool EventHandle::LeaveSleepers() {
  // The event ended under this wait (its handle closed by another thread):
  // the slot's count is another event's now.
  if ((Load(&slot_->state) & ~op::kEventSignalled) != key_) return false;
  uint64_t w = Load(&slot_->sleepers);
  for (;;) {
    uint32_t count = op::SleeperCount(w), grants = op::SleeperGrants(w);
    // Not this process's count to take (a slot used again, or the server
    // took it off).
    if (count == 0 || op::SleeperProcess(w) != ThisProcess()) return false;
    bool give_back = grants != 0 && grants == count;
    uint32_t low = static_cast<uint32_t>(w - op::kSleeperOne - (give_back ? op::kSleeperGrant : 0));
    if (Swap(&slot_->sleepers, w, Sleepers(low, op::SleeperProcess(w)))) return give_back;
  }
}

uint32_t EventHandle::Seq() const { return Load(&slot_->seq); }

// The last release names the `seq` it moved to; sets made while nobody
// slept move `seq` and leave it behind, so after 2^31 of them it reads as
// ahead of a new wait's `seen` again. Only a release that moved `seq`
// between the two reads was made during this wait.
bool EventHandle::ReleasedSince(uint32_t seen, uint32_t now) const {
  if (!manual_ || Load(&slot_->pulse_seq) - seen - 1 >= now - seen) return false;
  return (Load(&slot_->state) & ~op::kEventSignalled) == key_;
}

EventHandle::Answer EventHandle::Reset() {
  uint32_t st = Load(&slot_->state);
  if ((st & ~op::kEventSignalled) != key_) return kStale;
  // The server's waits get a set they have not been handed yet before it
  // goes.
  if (Load(&slot_->waiters)) return kAskServer;
  while (st & op::kEventSignalled) {
    if (Swap(&slot_->state, st, key_)) break;
    if ((st & ~op::kEventSignalled) != key_) return kStale;
  }
  return kDone;
}

EventHandle::Answer EventHandle::Take(bool* taken) {
  *taken = false;
  uint32_t st = Load(&slot_->state);
  for (;;) {
    if ((st & ~op::kEventSignalled) != key_) return kStale;
    if (!(st & op::kEventSignalled)) return kDone;
    // Waits the server holds came first.
    if (Load(&slot_->waiters)) return kAskServer;
    if (manual_ || Swap(&slot_->state, st, key_)) {
      *taken = true;
      return kDone;
    }
  }
}

std::shared_ptr<EventBlock> UnitEventBlock() {
  static std::mutex lock;
  static uint32_t unit = 0;
  // Never destroyed: a static destructor of the program may still make
  // or set an event.
  static auto* held = new std::shared_ptr<EventBlock>();
  std::shared_ptr<EventBlock>& block = *held;
  std::lock_guard<std::mutex> g(lock);
  uint32_t now = UnitGeneration();
  if (unit == now) return block;
  // Handles of an earlier unit keep their own mapping alive.
  block.reset();
  WireMessage r = ServerCall(op::kEventBlock, WireWriter());
  if (r.hdr.status == 0 && r.fds.size() == 1) {
    void* p = mmap(nullptr, kBlockBytes, PROT_READ | PROT_WRITE, MAP_SHARED, r.fds[0], 0);
    if (p != MAP_FAILED) {
      block = std::make_shared<EventBlock>();
      block->slots = static_cast<op::EventSlot*>(p);
    }
  }
  r.CloseFds();
  unit = now;
  return block;
}

HANDLE AddEventHandle(uint32_t server_handle, uint32_t slot, uint32_t key, bool manual) {
  std::shared_ptr<EventBlock> block = slot < op::kEventSlots ? UnitEventBlock() : nullptr;
  if (!block) return AddServerHandle(server_handle);
  return AddHandle(std::make_shared<EventHandle>(server_handle, std::move(block), slot, key, manual));
}

}  // namespace hu
