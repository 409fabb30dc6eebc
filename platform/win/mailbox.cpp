// Threads' mailboxes, kept per process: a thread's own block, and those of
// the threads and windows it sent to, each asked for once.
#include "win/mailbox.h"

#include <sched.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "core/client.h"
#include "core/clock.h"
#include "core/unit.h"
#include "hu/thread_lasting.h"
#include "win/state.h"

namespace hu::win {
namespace {

// What a process keeps, for one unit: a later unit numbers its threads and
// windows anew.
struct Kept {
  std::mutex m;
  uint32_t generation = 0;
  std::map<uint32_t, std::shared_ptr<Box>> boxes;  // by thread
  // By window: its thread, as the window table stood (its stamp) when
  // asked: a window destroyed since must not be sent to.
  struct WindowThread {
    uint32_t tid;
    uint64_t stamp;
  };
  std::map<uint32_t, WindowThread> threads;
  // Threads that had no block when asked, until when they are not asked
  // again: one that never leaves its wait with the server gets none, and a
  // send to it would pay for the question every time.
  std::map<uint32_t, uint64_t> no_box_until;
};

constexpr uint64_t kAskAgainMs = 1000;

Kept& K() {
  static auto* k = new Kept();
  return *k;
}

// Under the lock.
void SameUnit(Kept& k) {
  const uint32_t g = UnitGeneration();
  if (k.generation == g) return;
  k.generation = g;
  k.boxes.clear();
  k.threads.clear();
  k.no_box_until.clear();
}

op::Mailbox* Map(int fd) {
  void* p = mmap(nullptr, sizeof(op::Mailbox), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return p == MAP_FAILED ? nullptr : static_cast<op::Mailbox*>(p);
}

// The calling thread's own block, for its unit; dropped at its end.
struct Own {
  std::shared_ptr<Box> box;
  uint32_t generation = 0;
  uint32_t tid = 0;
  ~Own() {
    if (!box) return;
    Kept& k = K();
    std::lock_guard<std::mutex> g(k.m);
    auto it = k.boxes.find(tid);
    if (it != k.boxes.end() && it->second == box) k.boxes.erase(it);
  }
};
ThreadLasting<Own> t_own;
thread_local uint32_t t_ticket = 0;
thread_local bool t_handling = false;
// Whether the thread's block is to take messages (OpenMailbox).
thread_local bool t_open = false;

op::Mailbox* OwnBlock() {
  return t_own->box && t_own->generation == UnitGeneration() ? t_own->box->block : nullptr;
}

}  // namespace

Box::~Box() {
  if (block) munmap(block, sizeof(*block));
  if (!own && bell >= 0) close(bell);
}

bool HasOwnBox() { return OwnBlock() != nullptr; }

std::shared_ptr<Box> OwnBox() {
  if (OwnBlock()) return t_own->box;
  const int bell = ThreadBell();
  if (bell < 0) return nullptr;
  WireWriter w;
  w.Put(static_cast<uint32_t>(0));
  WireMessage r = ServerCall(op::kThreadMailbox, w, &bell, 1);
  op::Mailbox* block = r.hdr.status == 0 && r.fds.size() == 1 ? Map(r.fds[0]) : nullptr;
  r.CloseFds();
  if (!block) return nullptr;
  auto b = std::make_shared<Box>();
  b->block = block;
  b->bell = bell;
  b->own = true;
  t_own->box = b;
  t_own->generation = UnitGeneration();
  t_own->tid = ServerThreadId();
  Kept& k = K();
  std::lock_guard<std::mutex> g(k.m);
  SameUnit(k);
  k.boxes[t_own->tid] = b;
  return b;
}

std::shared_ptr<Box> BoxOf(uint32_t tid, bool asked_lately_too) {
  Kept& k = K();
  {
    std::lock_guard<std::mutex> g(k.m);
    SameUnit(k);
    if (auto it = k.boxes.find(tid); it != k.boxes.end()) return it->second;
    if (auto it = k.no_box_until.find(tid);
        !asked_lately_too && it != k.no_box_until.end() && NowMs() < it->second)
      return nullptr;
  }
  WireWriter w;
  w.Put(tid);
  WireMessage r = ServerCall(op::kThreadMailbox, w);
  op::Mailbox* block = r.hdr.status == 0 && r.fds.size() == 2 ? Map(r.fds[0]) : nullptr;
  if (!block) {
    r.CloseFds();
    std::lock_guard<std::mutex> g(k.m);
    SameUnit(k);
    k.no_box_until[tid] = NowMs() + kAskAgainMs;
    return nullptr;
  }
  auto b = std::make_shared<Box>();
  b->block = block;
  b->bell = r.fds[1];
  close(r.fds[0]);
  r.fds.clear();
  std::lock_guard<std::mutex> g(k.m);
  SameUnit(k);
  k.no_box_until.erase(tid);
  return k.boxes.emplace(tid, b).first->second;
}

uint32_t ThreadOfWindow(HWND hwnd) {
  const uint32_t h = FromHwnd(hwnd);
  Kept& k = K();
  // Read before the question: a change after it makes the answer old.
  uint64_t stamp = 0;
  const bool stamped = WindowTableChanges(&stamp);
  {
    std::lock_guard<std::mutex> g(k.m);
    SameUnit(k);
    if (auto it = k.threads.find(h); it != k.threads.end() && stamped && it->second.stamp == stamp)
      return it->second.tid;
  }
  const uint32_t tid = GetWindowThreadProcessId(hwnd, nullptr);
  std::lock_guard<std::mutex> g(k.m);
  SameUnit(k);
  if (!tid || !stamped) {
    k.threads.erase(h);
    return tid;
  }
  k.threads[h] = Kept::WindowThread{tid, stamp};
  return tid;
}

void ForgetWindow(HWND hwnd) {
  Kept& k = K();
  std::lock_guard<std::mutex> g(k.m);
  k.threads.erase(FromHwnd(hwnd));
}

void ForgetBox(uint32_t tid) {
  Kept& k = K();
  std::lock_guard<std::mutex> g(k.m);
  auto it = k.boxes.find(tid);
  if (it != k.boxes.end() && !it->second->own) k.boxes.erase(it);
}

void OpenMailbox() {
  op::Mailbox* b = OwnBlock();
  if (!b) return;
  t_open = true;
  if (t_handling) return;  // opened once the message is answered
  uint32_t closed = op::kBoxClosed;
  __atomic_compare_exchange_n(&b->state, &closed, op::kBoxOpen, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}

bool CloseMailbox() {
  op::Mailbox* b = OwnBlock();
  t_open = false;
  if (!b) return false;
  for (;;) {
    uint32_t s = __atomic_load_n(&b->state, __ATOMIC_ACQUIRE);
    if (s == op::kBoxOpen) {
      if (__atomic_compare_exchange_n(&b->state, &s, op::kBoxClosed, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
        return false;
      continue;
    }
    if (s != op::kBoxFilling) return s == op::kBoxFull && !t_handling;
    sched_yield();  // a sender is writing, in a few stores
  }
}

bool ReadHandedOff(const op::Mailbox& b, HandedOff* out) {
  *out = HandedOff{};
  out->from = __atomic_load_n(&b.from_tid, __ATOMIC_ACQUIRE);
  out->ticket = b.ticket;
  out->flags = b.flags;
  out->msg = b.msg;
  out->copy_word = b.copy_word;
  const uint32_t size = b.copy_size;
  if ((out->flags & ~op::kSendCopyData) || size > op::kMailboxData) return false;
  if (out->flags & op::kSendCopyData) out->data.assign(b.data, b.data + size);
  return true;
}

bool HandedOffWaits() {
  op::Mailbox* b = OwnBlock();
  return b && !t_handling && __atomic_load_n(&b->state, __ATOMIC_ACQUIRE) == op::kBoxFull;
}

bool TakeHandedOff(HandedOff* out) {
  if (!HandedOffWaits()) return false;
  op::Mailbox* b = OwnBlock();
  if (!ReadHandedOff(*b, out)) out->flags = ~0u;  // answered, not handled
  t_handling = true;
  return true;
}

void AnswerHandedOff(HandedOff& h, uint32_t how, int64_t result, uint32_t error) {
  if (h.answered) return;
  h.answered = true;
  // Answered, the message is the thread's no longer: a loop its handler
  // runs after ReplyMessage takes the next.
  t_handling = false;
  op::Mailbox* b = OwnBlock();
  if (!b || !h.from) return;
  // Its sender has a block, whatever this process heard of it before: it
  // sent through it. Found first, for finding it may take a call.
  std::shared_ptr<Box> s = BoxOf(h.from, true);
  // Should the thread end from here on, the server answers for it, unless
  // the sender's block shows this answer arrived.
  __atomic_store_n(&b->answering_ticket, h.ticket, __ATOMIC_RELAXED);
  __atomic_store_n(&b->answering_tid, h.from, __ATOMIC_RELEASE);
  // The block takes the next message before the sender hears of this one:
  // a sender that sends again at once finds it open.
  uint32_t full = op::kBoxFull;
  __atomic_compare_exchange_n(&b->state, &full, t_open ? op::kBoxOpen : op::kBoxClosed, false, __ATOMIC_ACQ_REL,
                              __ATOMIC_ACQUIRE);
  if (s) {
    __atomic_store_n(&s->block->how, how, __ATOMIC_RELAXED);
    __atomic_store_n(&s->block->result, result, __ATOMIC_RELAXED);
    __atomic_store_n(&s->block->error, error, __ATOMIC_RELAXED);
    __atomic_store_n(&s->block->answered, h.ticket, __ATOMIC_RELEASE);
    (void)eventfd_write(s->bell, 1);
  }
  __atomic_store_n(&b->answering_tid, 0u, __ATOMIC_RELEASE);
}

bool PutHandedOff(uint32_t tid, const op::WireMsg& m, uint32_t flags, uint64_t copy_word, const void* data,
                  uint32_t size, uint32_t* ticket) {
  if (!OwnBlock() || size > op::kMailboxData) return false;
  std::shared_ptr<Box> r = BoxOf(tid);
  if (!r) return false;
  op::Mailbox* b = r->block;
  uint32_t open = op::kBoxOpen;
  if (!__atomic_compare_exchange_n(&b->state, &open, op::kBoxFilling, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
    if (open == op::kBoxGone) ForgetBox(tid);
    return false;
  }
  if (++t_ticket == 0) ++t_ticket;
  *ticket = t_ticket;
  b->ticket = t_ticket;
  b->flags = flags;
  b->msg = m;
  b->copy_word = copy_word;
  b->copy_size = size;
  if (size) memcpy(b->data, data, size);
  __atomic_store_n(&b->from_tid, ServerThreadId(), __ATOMIC_RELEASE);
  uint32_t filling = op::kBoxFilling;
  if (!__atomic_compare_exchange_n(&b->state, &filling, op::kBoxFull, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
    ForgetBox(tid);  // its thread ended meanwhile
    return false;
  }
  (void)eventfd_write(r->bell, 1);
  return true;
}

bool HandOffAnswered(uint32_t ticket, uint32_t* how, int64_t* result, uint32_t* error) {
  op::Mailbox* b = OwnBlock();
  if (!b || __atomic_load_n(&b->answered, __ATOMIC_ACQUIRE) != ticket) return false;
  *how = __atomic_load_n(&b->how, __ATOMIC_RELAXED);
  *result = __atomic_load_n(&b->result, __ATOMIC_RELAXED);
  *error = __atomic_load_n(&b->error, __ATOMIC_RELAXED);
  return true;
}

}  // namespace hu::win
