// Threads' mailboxes (protocol/window.h, ThreadMailbox): a message sent to a
// thread that sleeps in its parked wait, from one whose own wait is parked,
// goes from block to block, each side ringing the other's bell, and the
// server sleeps on.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <memory>
#include <vector>

#include "protocol/window.h"

namespace hu::win {

struct Box {
  Box() = default;
  ~Box();
  Box(const Box&) = delete;
  Box& operator=(const Box&) = delete;
  op::Mailbox* block = nullptr;
  int bell = -1;  // owned unless it is the calling thread's own
  bool own = false;
};

// The calling thread's block, made at the first use (a call of its own).
std::shared_ptr<Box> OwnBox();
// Whether the calling thread has its block already: using it then costs no
// call.
bool HasOwnBox();
// Another thread's block and bell, asked for once (a call) and kept. A
// thread found without one is not asked for again for a while, unless
// `asked_lately_too`.
std::shared_ptr<Box> BoxOf(uint32_t tid, bool asked_lately_too = false);
// The thread of a window of any process, asked for once and kept while the
// window table stands still: a window stays with its thread until it is
// destroyed.
uint32_t ThreadOfWindow(HWND hwnd);
// Forgets what was kept of a window or thread that is gone.
void ForgetWindow(HWND hwnd);
void ForgetBox(uint32_t tid);

// A message taken from the calling thread's block.
struct HandedOff {
  uint32_t from = 0;
  uint32_t ticket = 0;
  uint32_t flags = 0;
  op::WireMsg msg{};
  uint64_t copy_word = 0;
  std::vector<uint8_t> data;
  bool answered = false;
};

// Reads the message in a block another process wrote: false when its
// flags or its size are not a message's (nothing beyond the block is read).
bool ReadHandedOff(const op::Mailbox& b, HandedOff* out);

// The calling thread's block takes messages from here until CloseMailbox:
// from when it leaves its wait with the server, whose sleep ends on its
// bell, until it waits for a message in a way that does not (in the
// server). A message that came meanwhile is handled at its next receive,
// as one sent through the server would be. CloseMailbox says whether one
// waits.
void OpenMailbox();
bool CloseMailbox();
// Reads the message waiting in the calling thread's block; false when none,
// or while the thread handles one it has not answered yet. The block stays
// full until the answer: senders go to the server meanwhile.
bool TakeHandedOff(HandedOff* out);
// Whether a message waits in the calling thread's block for TakeHandedOff.
bool HandedOffWaits();
// Answers the message once (later answers change nothing): the block takes
// messages again, the thread takes the next, and the answer goes into its
// sender's block, whose bell it rings.
void AnswerHandedOff(HandedOff& h, uint32_t how, int64_t result, uint32_t error);

// Fills the block of `tid`, if it is open, and rings it. False when it was
// not open, or its thread is gone: the message goes through the server.
// Otherwise the caller waits for the answer with its ticket.
bool PutHandedOff(uint32_t tid, const op::WireMsg& m, uint32_t flags, uint64_t copy_word, const void* data,
                  uint32_t size, uint32_t* ticket);
// Whether the calling thread's own send with `ticket` is answered, and how.
bool HandOffAnswered(uint32_t ticket, uint32_t* how, int64_t* result, uint32_t* error);

}  // namespace hu::win
