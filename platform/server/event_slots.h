// The block of shared memory that holds every event's state (see
// op::EventSlot): the server hands out slots and takes them back; the
// processes map the block and set, reset and take events in it.
#pragma once

#include <stdint.h>

#include <vector>

#include "protocol/kernel.h"

namespace hu::server {

class EventObject;

class EventSlots {
 public:
  EventSlots();
  ~EventSlots();
  EventSlots(const EventSlots&) = delete;
  EventSlots& operator=(const EventSlots&) = delete;

  // The block for a process (-1: none could be made).
  int fd() const { return fd_; }
  // A free slot for `ev`, cleared, and its key; kNoEventSlot when none is
  // left.
  uint32_t Take(EventObject* ev, uint32_t* key);
  // The event ended: its key moves on, so no stale handle matches it.
  void Give(uint32_t slot);
  op::EventSlot* Slot(uint32_t slot) { return &block_[slot]; }
  // Process `pid` ended: its threads asleep on events in their slots are
  // taken off. The events whose sets handed to them none took are added to
  // `unclaimed` (they are to be set again: a set is not lost with a
  // process that was ending as it came).
  void DropSleepersOf(uint32_t pid, std::vector<EventObject*>* unclaimed);

 private:
  int fd_ = -1;
  op::EventSlot* block_ = nullptr;
  std::vector<uint32_t> keys_;  // by slot: the server's own, whatever a process wrote
  std::vector<EventObject*> events_;  // by slot: the event using it
  std::vector<uint32_t> free_;
  uint32_t next_ = 0;  // slots below have been used
};

}  // namespace hu::server
