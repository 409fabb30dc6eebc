// The block of shared memory that holds every event's state (see
// op::EventSlot): the server hands out slots and takes them back; the
// processes map the block and set, reset and take events in it.
#pragma once

#include <stdint.h>

#include <vector>

#include "protocol/kernel.h"

namespace hu::server {

class EventSlots {
 public:
  EventSlots();
  ~EventSlots();
  EventSlots(const EventSlots&) = delete;
  EventSlots& operator=(const EventSlots&) = delete;

  // The block for a process (-1: none could be made).
  int fd() const { return fd_; }
  // A free slot, cleared, and its key; kNoEventSlot when none is left.
  uint32_t Take(uint32_t* key);
  // The event ended: its key moves on, so no stale handle matches it.
  void Give(uint32_t slot);
  op::EventSlot* Slot(uint32_t slot) { return &block_[slot]; }

 private:
  int fd_ = -1;
  op::EventSlot* block_ = nullptr;
  std::vector<uint32_t> keys_;  // by slot: the server's own, whatever a process wrote
  std::vector<uint32_t> free_;
  uint32_t next_ = 0;  // slots below have been used
};

}  // namespace hu::server
