#include "server/event_slots.h"

#include <sys/mman.h>
#include <unistd.h>

#include "core/shared_fd.h"

namespace hu::server {

namespace {
constexpr size_t kBlockBytes = sizeof(op::EventSlot) * op::kEventSlots;
}  // namespace

EventSlots::EventSlots() {
  int fd = NewSharedMemory("hu:event-slots", kBlockBytes);
  if (fd < 0) return;
  void* p = mmap(nullptr, kBlockBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    close(fd);
    return;
  }
  fd_ = fd;
  keys_.assign(op::kEventSlots, 0);
  events_.assign(op::kEventSlots, nullptr);
  block_ = static_cast<op::EventSlot*>(p);
}

EventSlots::~EventSlots() {
  if (block_) munmap(block_, kBlockBytes);
  if (fd_ >= 0) close(fd_);
}

uint32_t EventSlots::Take(EventObject* ev, uint32_t* key) {
  if (!block_) return op::kNoEventSlot;
  uint32_t slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else if (next_ < op::kEventSlots) {
    slot = next_++;
  } else {
    return op::kNoEventSlot;
  }
  op::EventSlot* s = &block_[slot];
  // Whatever a process wrote there, the key is the server's own.
  *key = keys_[slot];
  __atomic_store_n(&s->state, *key, __ATOMIC_SEQ_CST);
  __atomic_store_n(&s->waiters, 0u, __ATOMIC_SEQ_CST);
  // Sleepers of an ended event leave it without touching the slot (its key
  // is not theirs); `seq` and the release mark only ever move on.
  __atomic_store_n(&s->sleepers, uint64_t{0}, __ATOMIC_SEQ_CST);
  events_[slot] = ev;
  return slot;
}

void EventSlots::Give(uint32_t slot) {
  if (!block_ || slot >= op::kEventSlots) return;
  op::EventSlot* s = &block_[slot];
  keys_[slot] += 2;
  __atomic_store_n(&s->state, keys_[slot], __ATOMIC_SEQ_CST);
  __atomic_store_n(&s->waiters, 0u, __ATOMIC_SEQ_CST);
  events_[slot] = nullptr;
  free_.push_back(slot);
}

void EventSlots::DropSleepersOf(uint32_t pid, std::vector<EventObject*>* unclaimed) {
  if (!block_) return;
  for (uint32_t slot = 0; slot < next_; slot++) {
    if (!events_[slot]) continue;
    uint64_t* word = &block_[slot].sleepers;
    uint64_t w = __atomic_load_n(word, __ATOMIC_SEQ_CST);
    // Only its threads sleep on the slot while it is named there: none of
    // them is left to take itself off, and no other process joins.
    while (w != 0 && op::SleeperProcess(w) == pid) {
      if (__atomic_compare_exchange_n(word, &w, uint64_t{0}, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
        if (op::SleeperGrants(w) != 0) unclaimed->push_back(events_[slot]);
        break;
      }
    }
  }
}

}  // namespace hu::server
