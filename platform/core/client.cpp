#include "core/client.h"

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/unit.h"
#include "hu/thread_lasting.h"
#include "core/utf.h"
#include "protocol/session.h"
#include "protocol/window.h"

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace hu {
namespace {

char g_server_order;
constexpr int32_t kErrorProcessAborted = 1067;  // ERROR_PROCESS_ABORTED
#if defined(__SANITIZE_THREAD__)
inline void SanitizerAcquire(void* addr) { __tsan_acquire(addr); }
inline void SanitizerRelease(void* addr) { __tsan_release(addr); }
#else
inline void SanitizerAcquire(void*) {}
inline void SanitizerRelease(void*) {}
#endif

std::atomic<uint64_t> g_epoch_ns{0};
std::atomic<bool> g_server_manual{false};

// The thread is ending and its connection is gone: a trivial flag, valid
// until the thread's very end, unlike the connection itself.
thread_local bool t_left = false;

// Lays a message out after those already in `out`, for one write of several.
void Append(std::vector<uint8_t>* out, const WireHeader& h, const uint8_t* body, size_t n) {
  const auto* hb = reinterpret_cast<const uint8_t*>(&h);
  out->insert(out->end(), hb, hb + sizeof(h));
  out->insert(out->end(), body, body + n);
}

struct Connection {
  int fd = -1;
  uint32_t generation = 0;
  uint32_t process_id = 0;
  uint32_t thread_id = 0;
  uint32_t token = 0;
  bool said_bye = false;
  // A receive request the server holds while the thread does other things.
  bool parked = false;
  uint16_t parked_op = 0;
  uint16_t cancel_op = 0;
  bool has_set_aside = false;
  WireMessage set_aside;
  // Where the thread tells the server whether it sleeps in that wait.
  op::ThreadMark* mark = nullptr;
  // What other threads ring to end its sleep in that wait.
  int bell = -1;
  // Notices that go ahead of the next write (ServerNoticeSoon).
  std::vector<uint8_t> notices;

  ~Connection() {
    Close(0);
    if (bell >= 0) close(bell);
    t_left = true;
  }

  void Close(uint32_t exit_code) {
    if (fd < 0) return;
    if (!said_bye && generation == UnitGeneration()) {
      // Answers the thread gave last go before it leaves.
      WireWriter w;
      w.Put(exit_code);
      std::vector<uint8_t> out = std::move(notices);
      Append(&out, WireHeader{static_cast<uint32_t>(w.size()), op::kBye, 0, 0, 0}, w.bytes().data(), w.size());
      WireSendBytes(fd, out.data(), out.size());
      said_bye = true;
    }
    close(fd);
    fd = -1;
    parked = false;
    has_set_aside = false;
    notices.clear();
    DropMark();
  }

  bool Connect() {
    std::string root = UnitRoot();
    if (root.empty()) return false;
    WireWriter w;
    w.Put(static_cast<uint32_t>(getpid()));
    w.Put(token);
    w.PutStr8(ProcessName());
    const char* ce = getenv("HU_CE_PATH");
    w.PutStr(ce ? ToUtf16(ce) : std::u16string());
    WireMessage reply;
    int s = WireConnectHello(UnitRunDir() + "/server.sock", op::kHello, w, &reply);
    if (s < 0) return false;
    WireReader r = reply.reader();
    uint64_t epoch = 0;
    uint8_t manual = 0;
    r.Get(process_id);
    r.Get(thread_id);
    r.Get(epoch);
    r.Get(manual);
    if (!r.ok()) {
      close(s);
      return false;
    }
    NoteOwnThread(thread_id);
    g_server_manual.store(manual != 0);
    if (epoch && !ClockIsManual()) {
      g_epoch_ns.store(epoch);
      UseRealClock(epoch);
    }
    fd = s;
    generation = UnitGeneration();
    said_bye = false;
    return true;
  }

  void DropMark() {
    if (mark) munmap(mark, sizeof(*mark));
    mark = nullptr;
  }

  bool Ensure() {
    if (t_left) return false;
    if (fd >= 0 && generation == UnitGeneration()) return true;
    if (fd >= 0) {
      close(fd);  // a connection to a unit this process has left
      fd = -1;
      parked = false;
      has_set_aside = false;
      notices.clear();
      DropMark();
    }
    return Connect();
  }
};

ThreadLasting<Connection> t_conn;

// The thread that ends the process keeps its connection through the
// program's static destructors and atexit handlers, which may still call
// the unit; it leaves last of all, with the answers it still owes. The
// platform's library is unloaded after every library and program that
// uses it.
__attribute__((destructor)) void LeaveAtExit() {
  if (Connection* c = ThreadLasting<Connection>::Made()) c->Close(0);
}

std::atomic<void (*)()> g_no_unit_handler{nullptr};

[[noreturn]] void NoUnit() {
  if (void (*handler)() = g_no_unit_handler.load()) handler();
  std::string root = UnitRoot();
  if (root.empty()) {
    fprintf(stderr, "%s: no unit: set HU_UNIT to a unit folder, or start one with 'hu start'\n",
            ProcessName().c_str());
  } else {
    fprintf(stderr, "%s: the unit at %s is not running (start it with 'hu start --unit %s')\n",
            ProcessName().c_str(), root.c_str(), root.c_str());
  }
  _exit(70);
}

}  // namespace

namespace {
std::atomic<uint64_t> g_calls{0};
thread_local uint64_t t_calls = 0;

void CountCalls(uint64_t n) {
  g_calls.fetch_add(n, std::memory_order_relaxed);
  t_calls += n;
}
}  // namespace

void SetNoUnitHandler(void (*handler)()) { g_no_unit_handler.store(handler); }

void ServerOrderRelease() { SanitizerRelease(&g_server_order); }
void ServerOrderAcquire() { SanitizerAcquire(&g_server_order); }

uint64_t ServerCallCount() { return g_calls.load(std::memory_order_relaxed); }

uint64_t ServerThreadCallCount() { return t_calls; }

// What a call answers once its thread has left the unit: what the thread
// kept beside its connection and gives back after it at the thread's end
// may still call; the unit has forgotten the thread already.
static WireMessage EndedReply(uint16_t opcode) {
  WireMessage reply;
  reply.hdr.op = opcode;
  reply.hdr.status = kErrorProcessAborted;
  return reply;
}

namespace {

[[noreturn]] void ServerWentAway() {
  // The server went away under us (the unit stopped, or it dropped this
  // client for a malformed request).
  t_conn->said_bye = true;
  t_conn->Close(0);
  NoUnit();
}

void ReadParked(WireMessage* reply) {
  bool ok = WireRecv(t_conn->fd, *reply);
  SanitizerAcquire(&g_server_order);
  t_conn->parked = false;
  if (!ok) ServerWentAway();
}

// A write that starts with the notices waiting to go (ServerNoticeSoon).
std::vector<uint8_t> StartWrite() {
  std::vector<uint8_t> out = std::move(t_conn->notices);
  t_conn->notices.clear();
  return out;
}

// Writes the notices waiting to go on their own: before a write that
// carries descriptors, which go with a write's first byte, or before the
// thread sleeps or runs other code.
void FlushNotices() {
  if (t_conn->notices.empty() || t_conn->fd < 0) return;
  std::vector<uint8_t> out = StartWrite();
  CountCalls(1);
  SanitizerRelease(&g_server_order);
  if (!WireSendBytes(t_conn->fd, out.data(), out.size())) ServerWentAway();
}

// A call made while a request is parked withdraws it in the same write: the
// server takes both in one pass and drops the parked request unanswered,
// unless its answer is already on the way, which then comes first and is
// set aside for the receive that parked it. One wake-up on each side, where
// a cancel answered on its own costs two. A call of the parked request's own
// op could not tell the two answers apart, and descriptors go with a write's
// first byte: those cancel first, as ServerUnpark does.
bool SendWithdrawing(const WireHeader& h, const WireWriter& req) {
  const uint8_t quiet = op::kCancelQuiet;
  std::vector<uint8_t> out = StartWrite();
  Append(&out, WireHeader{1, t_conn->cancel_op, 0, 0, 0}, &quiet, 1);
  Append(&out, h, req.bytes().data(), req.size());
  CountCalls(1);
  t_conn->parked = false;
  return WireSendBytes(t_conn->fd, out.data(), out.size());
}

WireMessage Call(uint16_t opcode, const WireWriter& req, const int* fds, int nfds, uint8_t flags) {
  if (!t_conn->Ensure()) {
    if (t_left) return EndedReply(opcode);
    NoUnit();
  }
  // One request at a time on the connection: a parked one comes back first.
  const bool withdraw = t_conn->parked && nfds == 0 && opcode != t_conn->parked_op;
  if (t_conn->parked && !withdraw) ServerUnpark();
  CountCalls(1);
  WireHeader h{static_cast<uint32_t>(req.size()), opcode, 0, flags, 0};
  WireMessage reply;
  // The server handles one request at a time, so every call is ordered
  // after the ones it answered before: a wait satisfied by another thread's
  // SetEvent sees what that thread wrote. Tell the thread sanitizer so.
  SanitizerRelease(&g_server_order);
  bool ok;
  if (withdraw) {
    // Read exactly: the parked request's answer may come before this one.
    ok = SendWithdrawing(h, req) && WireRecv(t_conn->fd, reply);
    if (ok && reply.hdr.op == t_conn->parked_op) {
      t_conn->set_aside = std::move(reply);
      t_conn->has_set_aside = true;
      reply = WireMessage();
      ok = WireRecvReply(t_conn->fd, reply);
    }
  } else if (!t_conn->notices.empty() && nfds == 0) {
    std::vector<uint8_t> out = StartWrite();
    Append(&out, h, req.bytes().data(), req.size());
    ok = WireSendBytes(t_conn->fd, out.data(), out.size()) && WireRecvReply(t_conn->fd, reply);
  } else {
    FlushNotices();
    ok = WireSend(t_conn->fd, h, req.bytes().data(), fds, nfds) && WireRecvReply(t_conn->fd, reply);
  }
  SanitizerAcquire(&g_server_order);
  if (!ok) ServerWentAway();
  return reply;
}
}  // namespace

namespace {

void MarkSleep(uint64_t until) {
  if (!t_conn->mark) return;
  if (until == 0) __atomic_store_n(&t_conn->mark->awake_since, NowMs(), __ATOMIC_RELAXED);
  __atomic_store_n(&t_conn->mark->sleeps_until, until, __ATOMIC_RELEASE);
}

}  // namespace

bool ServerCanPark() {
  // A connection to a later unit drops the mark of the earlier one.
  if (!t_conn->Ensure()) return false;
  if (t_conn->mark) return true;
  WireMessage r = Call(op::kThreadMark, WireWriter(), nullptr, 0, 0);
  if (r.hdr.status == 0 && r.fds.size() == 1) {
    void* p = mmap(nullptr, sizeof(op::ThreadMark), PROT_READ | PROT_WRITE, MAP_SHARED, r.fds[0], 0);
    if (p != MAP_FAILED) t_conn->mark = static_cast<op::ThreadMark*>(p);
  }
  r.CloseFds();
  return t_conn->mark != nullptr;
}

void ServerPark(uint16_t opcode, const WireWriter& req, uint16_t cancel_op) {
  if (!t_conn->Ensure()) {
    if (t_left) return;
    NoUnit();
  }
  if (t_conn->parked) ServerUnpark();
  // Awake until it sleeps in the wait: what it does meanwhile is work.
  MarkSleep(0);
  CountCalls(1);
  WireHeader h{static_cast<uint32_t>(req.size()), opcode, 0, 0, 0};
  SanitizerRelease(&g_server_order);
  std::vector<uint8_t> out = StartWrite();
  Append(&out, h, req.bytes().data(), req.size());
  if (!WireSendBytes(t_conn->fd, out.data(), out.size())) ServerWentAway();
  t_conn->parked = true;
  t_conn->parked_op = opcode;
  t_conn->cancel_op = cancel_op;
}

WireMessage ServerCallThenPark(uint16_t opcode, const WireWriter& req, const WireWriter& park, uint16_t cancel_op) {
  if (!t_conn->Ensure()) {
    if (t_left) return EndedReply(opcode);
    NoUnit();
  }
  if (t_conn->parked) ServerUnpark();
  MarkSleep(0);
  std::vector<uint8_t> out = StartWrite();
  Append(&out, WireHeader{static_cast<uint32_t>(req.size()), opcode, 0, 0, 0}, req.bytes().data(), req.size());
  Append(&out, WireHeader{static_cast<uint32_t>(park.size()), opcode, 0, 0, 0}, park.bytes().data(), park.size());
  CountCalls(2);
  WireMessage reply;
  SanitizerRelease(&g_server_order);
  // Read exactly: the parked request's answer may follow this one at once.
  bool ok = WireSendBytes(t_conn->fd, out.data(), out.size()) && WireRecv(t_conn->fd, reply);
  SanitizerAcquire(&g_server_order);
  if (!ok) ServerWentAway();
  t_conn->parked = true;
  t_conn->parked_op = opcode;
  t_conn->cancel_op = cancel_op;
  return reply;
}

bool ServerParked() { return t_conn->parked; }

int ThreadBell() {
  if (t_conn->bell < 0 && !t_left) t_conn->bell = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return t_conn->bell;
}

bool ServerParkedAnswered() {
  pollfd p{t_conn->fd, POLLIN, 0};
  return t_conn->parked && poll(&p, 1, 0) == 1;
}

bool ServerAwaitParked(int timeout_ms, WireMessage* reply, int bell, bool asleep) {
  if (!t_conn->parked) return false;
  if (timeout_ms != 0) FlushNotices();
  pollfd p[2] = {{t_conn->fd, POLLIN, 0}, {bell, POLLIN, 0}};
  int n;
  // Asleep until the time-out (a timer of its own): the server counts the
  // thread as waiting only until then, and from its wake-up on the thread
  // is at work, on its own timer or on the reply.
  if (asleep) MarkSleep(timeout_ms < 0 ? kForever : NowMs() + static_cast<uint64_t>(timeout_ms));
  do {
    n = poll(p, bell >= 0 ? 2 : 1, timeout_ms);
  } while (n < 0 && errno == EINTR);
  if (asleep) MarkSleep(0);
  if (n == 0 || (n > 0 && !(p[0].revents & (POLLIN | POLLHUP | POLLERR)))) return false;
  ReadParked(reply);
  return true;
}

void ServerUnpark() {
  if (!t_conn->parked) return;
  // The server answers the parked request at once, unless its answer is
  // already on the way: either way exactly one reply comes.
  CountCalls(1);
  std::vector<uint8_t> out = StartWrite();
  Append(&out, WireHeader{0, t_conn->cancel_op, 0, 0, 0}, nullptr, 0);
  SanitizerRelease(&g_server_order);
  if (!WireSendBytes(t_conn->fd, out.data(), out.size())) ServerWentAway();
  ReadParked(&t_conn->set_aside);
  t_conn->has_set_aside = true;
}

bool ServerTakeSetAside(WireMessage* reply) {
  if (!t_conn->has_set_aside) return false;
  *reply = std::move(t_conn->set_aside);
  t_conn->set_aside = WireMessage();
  t_conn->has_set_aside = false;
  return true;
}

const WireMessage* ServerPeekSetAside() { return t_conn->has_set_aside ? &t_conn->set_aside : nullptr; }

WireMessage ServerCall(uint16_t opcode, const WireWriter& req, const int* fds, int nfds) {
  return Call(opcode, req, fds, nfds, 0);
}

WireMessage ServerBlockingCall(uint16_t opcode, const WireWriter& req) {
  return Call(opcode, req, nullptr, 0, ClockCounted() ? kWireClockToken : 0);
}

void ServerSend(uint16_t opcode, const WireWriter& req) {
  if (!t_conn->Ensure()) {
    if (t_left) return;
    NoUnit();
  }
  std::vector<uint8_t> out = StartWrite();
  Append(&out, WireHeader{static_cast<uint32_t>(req.size()), opcode, 0, 0, 0}, req.bytes().data(), req.size());
  SanitizerRelease(&g_server_order);
  WireSendBytes(t_conn->fd, out.data(), out.size());
}

void ServerNoticeSoon(uint16_t opcode, const WireWriter& body) {
  if (!t_conn->Ensure()) {
    if (t_left) return;
    NoUnit();
  }
  Append(&t_conn->notices, WireHeader{static_cast<uint32_t>(body.size()), opcode, 0, 0, 0}, body.bytes().data(),
         body.size());
}

void ServerFlushNotices() { FlushNotices(); }

void ServerMarkSending(bool on) {
  if (t_conn->mark) __atomic_store_n(&t_conn->mark->sending, on ? 1u : 0u, __ATOMIC_RELEASE);
}

bool ServerAvailable() { return t_conn->Ensure(); }

uint32_t ServerProcessId() {
  if (!t_conn->Ensure()) {
    if (t_left) return 0;  // no longer a thread of the unit
    NoUnit();
  }
  return t_conn->process_id;
}

namespace {
// The unit's ids of this process's threads, kept for the whole run: a
// message's sender is told apart from other processes' by its thread.
std::mutex& OwnThreadsLock() {
  static auto* m = new std::mutex();
  return *m;
}
std::set<uint32_t>& OwnThreads() {
  static auto* s = new std::set<uint32_t>();
  return *s;
}
std::atomic<bool> g_process_ending{false};
}  // namespace

void NoteOwnThread(uint32_t tid) {
  std::lock_guard<std::mutex> lock(OwnThreadsLock());
  OwnThreads().insert(tid);
}

bool IsOwnThread(uint32_t tid) {
  std::lock_guard<std::mutex> lock(OwnThreadsLock());
  return OwnThreads().count(tid) != 0;
}

void MarkProcessEnding() { g_process_ending.store(true); }

bool ProcessEnding() { return g_process_ending.load(); }

uint32_t ServerThreadId() {
  if (!t_conn->Ensure()) {
    if (t_left) return 0;  // no longer a thread of the unit
    NoUnit();
  }
  return t_conn->thread_id;
}

void SetThreadToken(uint32_t token) { t_conn->token = token; }

void ServerThreadExit(uint32_t exit_code) { t_conn->Close(exit_code); }

uint64_t ServerUnitEpochNs() { return g_epoch_ns.load(); }

bool ServerClockIsManual() { return g_server_manual.load(); }

}  // namespace hu
