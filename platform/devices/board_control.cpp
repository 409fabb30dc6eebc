/*
 * Turns board operations into requests to the device host and decodes its replies. Line levels and
 * video status are first read from a shared block that the host publishes, mapped once and kept
 * under one lock; when the block cannot answer, the same question goes to the host as a request.
 * Writers always take the request path. The order of Put and Take calls is the wire layout, so it
 * must match the host's.
 */
#include "devices/board_control.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "core/unit.h"
#include "devices/devhost_client.h"
#include "protocol/device.h"

namespace hu::board {
namespace {

// True only when the exchange succeeded and the host reported status 0. Callers that need no reply
// pass null for `r`, and a local message takes it.
bool Call(uint16_t opcode, const WireWriter& w, WireMessage* r) {
  WireMessage local;
  WireMessage& m = r ? *r : local;
  return DevhostCall(opcode, w, &m) && m.hdr.status == 0;
}

// All five line setters share this request; `what` selects how the host reads `value`, which is a
// level, a flag or milliseconds.
bool LineSet(uint32_t line, uint8_t what, int32_t value) {
  WireWriter w;
  w.Put(line);
  w.Put(what);
  w.Put(value);
  return Call(op::kLineSet, w, nullptr);
}

}  // namespace

bool SetLine(uint32_t line, bool high) { return LineSet(line, op::kLineLevel, high ? 1 : 0); }
bool SetPower(uint32_t line, bool good) { return LineSet(line, op::kLinePower, good ? 1 : 0); }
bool SetLag(uint32_t line, uint32_t ms) { return LineSet(line, op::kLineLag, static_cast<int32_t>(ms)); }
bool SetStick(uint32_t line, int level) { return LineSet(line, op::kLineStick, level); }
bool Pulse(uint32_t line, uint32_t ms) { return LineSet(line, op::kLinePulse, static_cast<int32_t>(ms)); }

namespace {

// The device host's published lines, mapped once per process and let go
// when the host ends.
std::mutex g_lines_lock;
const BoardLinesBlock* g_lines = nullptr;
// Second descriptor of the host's reply, kept open only to notice the host's end.
int g_lines_alive = -1;
uint32_t g_lines_generation = 0;  // the unit's (UnitGeneration) when mapped

// Call with g_lines_lock held. Resetting both fields makes a second call harmless and makes the
// next MapLinesLocked ask the host again.
void DropLinesLocked() {
  if (g_lines) munmap(const_cast<BoardLinesBlock*>(g_lines), sizeof(BoardLinesBlock));
  if (g_lines_alive >= 0) close(g_lines_alive);
  g_lines = nullptr;
  g_lines_alive = -1;
}

// Call with g_lines_lock held, and keep it while reading through the returned pointer: another
// thread could otherwise unmap the block in between.
const BoardLinesBlock* MapLinesLocked() {
  if (g_lines) {
    // With no events requested, poll reports only hang-up or error, so a result of 0 means the
    // host's end is still open.
    pollfd p = {g_lines_alive, 0, 0};
    if (g_lines_generation == UnitGeneration() && poll(&p, 1, 0) == 0) return g_lines;
    DropLinesLocked();  // another unit's, or a host that ended: it tells nothing more
  }
  WireMessage r;
  if (!DevhostCall(op::kBoardLines, WireWriter(), &r)) return nullptr;
  if (r.hdr.status != 0 || r.fds.size() != 2) {
    r.CloseFds();
    return nullptr;
  }
  const int block = r.fds[0];
  struct stat st;
  // The shrink seal must be there before the size is trusted: without it the block could be cut
  // after the check and a later read would fault. F_GET_SEALS fails on a descriptor that does not
  // support seals, which is refused as well.
  const int seals = fcntl(block, F_GET_SEALS);
  void* p = MAP_FAILED;
  if (seals >= 0 && (seals & F_SEAL_SHRINK) && fstat(block, &st) == 0 &&
      st.st_size == static_cast<off_t>(sizeof(BoardLinesBlock)))
    p = mmap(nullptr, sizeof(BoardLinesBlock), PROT_READ, MAP_SHARED, block, 0);
  // The mapping stays valid without its descriptor.
  close(block);
  if (p == MAP_FAILED) {
    close(r.fds[1]);
    return nullptr;
  }
  g_lines = static_cast<const BoardLinesBlock*>(p);
  g_lines_alive = r.fds[1];
  g_lines_generation = UnitGeneration();
  if (g_lines->magic.load(std::memory_order_relaxed) != BoardLinesBlock::kMagic) {
    DropLinesLocked();
    return nullptr;
  }
  return g_lines;
}

// A line read from the published block; false when the block cannot
// answer (no host, or a level that hangs on the host's clock).
bool ReadPublishedLine(uint32_t line, LineState* s) {
  if (line >= BoardLinesBlock::kLines) return false;
  std::lock_guard<std::mutex> g(g_lines_lock);
  const BoardLinesBlock* b = MapLinesLocked();
  if (!b) return false;
  uint32_t bits = 0, edge = 0;
  // The sequence number is odd during a write and changes with each one. Reading 7 means a write
  // is under way; 8 before and 10 after means one came between. Both retry, so bits and edge
  // always belong to the same write. The fence keeps the second look at the number after the data
  // loads.
  for (int tries = 0;; tries++) {
    const uint32_t before = b->seq.load(std::memory_order_acquire);
    bits = b->lines[line].bits.load(std::memory_order_relaxed);
    edge = b->lines[line].edge.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (!(before & 1) && b->seq.load(std::memory_order_relaxed) == before) break;
    if (tries > 1000) return false;  // a host stopped mid-write: ask it instead
  }
  // `*s` is untouched up to here, so a false return leaves it for the fallback to fill.
  if (!(bits & BoardLinesBlock::kSettled)) return false;
  s->level = bits & BoardLinesBlock::kLevel;
  s->output = bits & BoardLinesBlock::kOutput;
  s->int_enabled = bits & BoardLinesBlock::kIntEnabled;
  s->edge = edge;
  s->pending = bits & BoardLinesBlock::kPending;
  s->power = bits & BoardLinesBlock::kPower;
  return true;
}

}  // namespace

bool GetLine(uint32_t line, LineState* s) { return ReadPublishedLine(line, s) || GetLineFromHost(line, s); }

// The fields are taken in wire order, with edge as 32 bits between single bytes. On a short reply
// `rd.ok()` turns false and the state must not be used.
bool GetLineFromHost(uint32_t line, LineState* s) {
  WireWriter w;
  w.Put(line);
  WireMessage r;
  if (!Call(op::kLineGet, w, &r)) return false;
  WireReader rd = r.reader();
  s->level = rd.Take<uint8_t>();
  s->output = rd.Take<uint8_t>();
  s->int_enabled = rd.Take<uint8_t>();
  s->edge = rd.Take<uint32_t>();
  s->pending = rd.Take<uint8_t>();
  s->power = rd.Take<uint8_t>();
  return rd.ok();
}

// Kind 0 is a pulse, 1 asserts and 2 releases.
static bool IrqSet(uint32_t irq, uint8_t kind) {
  WireWriter w;
  w.Put(irq);
  w.Put(kind);
  return Call(op::kIrqSet, w, nullptr);
}

bool PulseIrq(uint32_t irq) { return IrqSet(irq, 0); }
bool AssertIrq(uint32_t irq, bool asserted) { return IrqSet(irq, asserted ? 1 : 2); }

bool Record(uint64_t first, std::vector<Access>* out) {
  WireWriter w;
  w.Put(first);
  WireMessage r;
  if (!Call(op::kBoardRecord, w, &r)) return false;
  WireReader rd = r.reader();
  // The count comes from the reply, so the loop also stops at the first failed read. After a false
  // return `*out` may end in a partly read entry.
  uint32_t n = rd.Take<uint32_t>();
  out->clear();
  for (uint32_t i = 0; i < n && rd.ok(); i++) {
    Access a;
    rd.Get(a.seq);
    rd.Get(a.time_ms);
    rd.Get(a.pid);
    rd.GetStr8(a.process, 256);
    rd.GetStr8(a.text, 1024);
    out->push_back(std::move(a));
  }
  return rd.ok();
}

// Uses DevhostCall directly, not Call, so that a refused or unexpected reply can have its
// descriptors closed here.
int WatchRecord() {
  WireMessage r;
  if (!DevhostCall(op::kBoardWatch, WireWriter(), &r)) return -1;
  if (r.hdr.status != 0 || r.fds.size() != 1) {
    r.CloseFds();
    return -1;
  }
  return r.fds[0];
}

bool RecordGrew(int watch, bool* hung_up) {
  *hung_up = false;
  pollfd p = {watch, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return false;
  // Checked before draining: a hang-up counts as growth even with bytes still unread, so the
  // caller reads the record one last time.
  if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
    *hung_up = true;
    return true;
  }
  char drain[256];
  // Emptied completely, so several notices collapse into one true result and the next call reports
  // only newer growth.
  while (recv(watch, drain, sizeof(drain), MSG_DONTWAIT) > 0) {
  }
  return true;
}

// The reply always carries four channels in order; the index in `*channels` is the channel number.
bool GetPwm(std::vector<Pwm>* channels) {
  WireMessage r;
  if (!Call(op::kPwmGet, WireWriter(), &r)) return false;
  WireReader rd = r.reader();
  channels->clear();
  for (int i = 0; i < 4; i++) {
    Pwm p;
    rd.Get(p.period);
    rd.Get(p.duty);
    rd.Get(p.divider);
    rd.Get(p.enable);
    channels->push_back(p);
  }
  return rd.ok();
}

namespace {

// A port's status from the published block, without a round trip: the
// video-input source reads it at every frame.
bool ReadPublishedVideo(uint32_t port, uint32_t* status) {
  // Port 0 and ports beyond the block go to the host, which decides about them.
  if (port < 1 || port >= BoardLinesBlock::kVideoPorts) return false;
  std::lock_guard<std::mutex> g(g_lines_lock);
  const BoardLinesBlock* b = MapLinesLocked();
  if (!b) return false;
  for (int tries = 0;; tries++) {
    const uint32_t before = b->seq.load(std::memory_order_acquire);
    const uint32_t v = b->video[port].load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (!(before & 1) && b->seq.load(std::memory_order_relaxed) == before) {
      *status = v;
      return true;
    }
    if (tries > 1000) return false;  // a host stopped mid-write: ask it instead
  }
}

}  // namespace

// `*status` is set by whichever path answers first.
bool VideoStatus(uint32_t port, uint32_t* status) {
  if (ReadPublishedVideo(port, status)) return true;
  WireWriter w;
  w.Put(port);
  WireMessage r;
  if (!Call(op::kVideoGet, w, &r)) return false;
  WireReader rd = r.reader();
  return rd.Get(*status);
}

bool SetVideo(uint32_t port, bool locked, bool pal) {
  WireWriter w;
  w.Put(port);
  w.Put(static_cast<uint8_t>(locked));
  w.Put(static_cast<uint8_t>(pal));
  return Call(op::kVideoSet, w, nullptr);
}

// Sends the whole status word, where SetVideo sends only the two flags.
bool SetVideoRaw(uint32_t port, uint32_t status) {
  WireWriter w;
  w.Put(port);
  w.Put(status);
  return Call(op::kVideoSetRaw, w, nullptr);
}

}  // namespace hu::board
