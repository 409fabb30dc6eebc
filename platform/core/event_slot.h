// An event handle of this process. The event's state is in its slot of the
// unit's shared block (protocol/kernel.h: EventSlot), so that setting an
// event nobody waits on, resetting one, and a wait on one already set ask
// the server nothing; the server is asked only when it holds waits on the
// event (it must hand them the event first) or for a wait that blocks.
#pragma once

#include <stdint.h>

#include <memory>

#include "core/handles.h"
#include "protocol/kernel.h"

namespace hu {

// The unit's block of event slots as this process maps it.
struct EventBlock {
  ~EventBlock();
  op::EventSlot* slots = nullptr;
};

class EventHandle : public ServerObject {
 public:
  EventHandle(uint32_t server_handle, std::shared_ptr<EventBlock> block, uint32_t slot, uint32_t key, bool manual);

  enum Answer {
    kDone,       // done in the slot
    kAskServer,  // the server holds waits on the event: the server must do it
    kStale,      // the handle was closed under this call (another thread)
  };
  // Sets the event. kAskServer: it is set, and the server must hand it to
  // the waits it holds (EventWake).
  Answer Set();
  // Resets it, unless the server holds waits (kAskServer: nothing done).
  Answer Reset();
  // A wait's look: kDone with `taken` true when the wait has the event (an
  // auto-reset one is reset), false when it is not set.
  Answer Take(bool* taken);

  // For a wait that sleeps in the process (core/slot_sleep.h): joins the
  // slot's sleepers (false: too many), takes a set handed to them, leaves
  // them (true: a set was handed to them and none is left to take it: the
  // caller sets the event again), reads the word they sleep on, and tells
  // whether a manual-reset set released the wait that read `seen` before
  // it slept and `now` after.
  bool AddSleeper();
  bool ClaimGrant();
  bool LeaveSleepers();
  uint32_t Seq() const;
  uint32_t* SeqWord() const { return &slot_->seq; }
  bool ReleasedSince(uint32_t seen, uint32_t now) const;

  const std::shared_ptr<EventBlock>& block() const { return block_; }
  uint32_t slot() const { return slot_index_; }
  uint32_t key() const { return key_; }
  bool manual() const { return manual_; }

 private:
  std::shared_ptr<EventBlock> block_;
  op::EventSlot* slot_;
  uint32_t slot_index_;
  uint32_t key_;
  bool manual_;
};

// The block of the unit this process is in now (mapped at the first use in
// each unit); null when the server has none.
std::shared_ptr<EventBlock> UnitEventBlock();

// A HANDLE for an event the server just named, with the slot, key and kind
// its reply gave (kNoEventSlot: the event lives in the server alone).
HANDLE AddEventHandle(uint32_t server_handle, uint32_t slot, uint32_t key, bool manual);

}  // namespace hu
