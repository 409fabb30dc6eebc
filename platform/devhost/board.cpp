/*
 * Models a board's GPIO lines, interrupts, PWM channels and video port status, and keeps a bounded
 * record of the calls made on them. Entry points that change state take lock_, log the access and
 * make the change; a LinesPublished guard then copies the lines to shared memory and wakes the
 * watchers. A level change runs through Change to Fire, which sets the event bound by IntInit, so
 * an IRQ first needs a sysintr requested through KernelIo. A line's pending flag or a sysintr's
 * mask holds further interrupts back until IntDone clears it. A timer thread ends pulses under the
 * same lock.
 */
#include "devhost/board.h"

#include <nkintr.h>
#include <pkfuncs.h>
#include <errno.h>
#include <string.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <windows.h>

#include "core/clock.h"
#include "core/shared_fd.h"
#include "devices/board_watch.h"
#include "devices/mmio.h"

namespace hu::devhost {
namespace {

constexpr size_t kMaxRecord = 100000;

struct LineIrq {
  uint32_t line, irq;
};
constexpr LineIrq kLineIrqs[] = {{49, 59}, {21, 60}, {81, 63}};

uint32_t LineOfIrq(uint32_t irq) {
  for (const LineIrq& e : kLineIrqs)
    if (e.irq == irq) return e.line;
  return 0;
}

// A word that is absent or cut short reads as 0, so callers check in_size themselves where that
// matters. Word 2 needs 12 bytes. The copy avoids an unaligned read.
uint32_t Word(const uint8_t* in, uint32_t in_size, int i) {
  uint32_t v = 0;
  if (in && in_size >= (i + 1) * 4u) memcpy(&v, in + i * 4, 4);
  return v;
}

// Gpio refuses an operation whose name is null, so a new operation must be added here before it
// can do anything there.
const char* OpName(uint32_t op) {
  switch (op) {
    case kGpioIntEnable: return "int-enable";
    case kGpioIntEdge: return "int-edge";
    case kGpioIntClear: return "int-clear";
    case kGpioWrite: return "write";
    case kGpioRead: return "read";
    case kGpioCfg9: return "cfg9";
    case kGpioCfg10: return "cfg10";
    case kGpioDirection: return "direction";
    case kGpioPowerStatus: return "power";
    default: return nullptr;
  }
}

}  // namespace

uint32_t IrqOfLine(uint32_t line) {
  for (const LineIrq& e : kLineIrqs)
    if (e.line == line) return e.irq;
  return 0;
}

// A window of plain storage: what is written can be read back, and nothing reaches the board's
// lines. It has its own lock, apart from the board's.
class Board::LineBlock : public hu::MmioHandler {
 public:
  static constexpr uint32_t kSize = 40;
  explicit LineBlock(uint64_t base) : base_(base) { registered_ = hu::RegisterMmioWindow(base, kSize, this); }
  ~LineBlock() override {
    if (registered_) hu::UnregisterWindow(base_);
  }
  uint32_t MmioRead(uint32_t offset, int width) override {
    std::lock_guard<std::mutex> g(lock_);
    uint32_t v = 0;
    // A read across the end is cut: offset 38 with width 4 copies 2 bytes, and the rest of the
    // value stays 0.
    if (offset < kSize) memcpy(&v, regs_ + offset, std::min<uint32_t>(static_cast<uint32_t>(width), kSize - offset));
    return v;
  }
  void MmioWrite(uint32_t offset, int width, uint32_t value) override {
    std::lock_guard<std::mutex> g(lock_);
    if (offset < kSize) memcpy(regs_ + offset, &value, std::min<uint32_t>(static_cast<uint32_t>(width), kSize - offset));
  }

 private:
  uint64_t base_;
  bool registered_ = false;
  std::mutex lock_;
  uint8_t regs_[kSize] = {};
};

Board::Board(std::function<void(uint32_t)> set_event) : set_event_(std::move(set_event)) {
  // A second board in one process (tests) finds the windows taken and
  // goes without them.
  for (uint64_t base : {0xC000A040ull, 0xC000A080ull}) line_blocks_.push_back(std::make_unique<LineBlock>(base));
  // Pulled up on the board: the amplifier's diagnostic output (open drain)
  // reads high until the amplifier reports a fault by pulling it low.
  lines_[kLineAmpDiag].level = true;
  lines_fd_ = NewSharedMemory("hu-board-lines", sizeof(BoardLinesBlock));
  if (lines_fd_ >= 0) {
    void* p = mmap(nullptr, sizeof(BoardLinesBlock), PROT_READ | PROT_WRITE, MAP_SHARED, lines_fd_, 0);
    if (p != MAP_FAILED) {
      lines_block_ = static_cast<BoardLinesBlock*>(p);
      lines_block_->magic.store(BoardLinesBlock::kMagic, std::memory_order_relaxed);
      PublishLinesLocked();
    }
  }
  // Pulse ends are the board's own time: with a clock that steps when
  // quiet, the thread takes part as its maker does.
  timer_ = StartClockThread([this] { TimerLoop(); });
}

Board::~Board() {
  {
    std::lock_guard<std::mutex> g(lock_);
    // Set under the lock so that the timer thread cannot test the flag, miss the change and then
    // sleep through the notification.
    stopping_ = true;
  }
  timer_cv_.notify_all();
  // The thread publishes lines and writes to watchers, so it must be gone before the descriptors
  // and the mapping are released.
  timer_.join();
  for (int fd : record_watchers_) close(fd);
  for (int fd : lines_readers_) close(fd);
  if (lines_block_) munmap(lines_block_, sizeof(BoardLinesBlock));
  if (lines_fd_ >= 0) close(lines_fd_);
}

// Declared after the lock is taken: the change is published, and then told
// to the record's watchers, before the lock is let go, so a reader never
// sees a line the host would not answer.
struct Board::LinesPublished {
  Board* board;
  ~LinesPublished() {
    board->PublishLinesLocked();
    board->NotifyWatchersLocked();
  }
};

// The count in `seq` is odd while the fields are being written and even when they are whole, for
// example 4, 5, 6. A reader that finds it odd, or changed after reading, has to read again. The
// lock allows one writer at a time, so the first load may be relaxed.
void Board::PublishLinesLocked() {
  if (!lines_block_) return;
  const uint32_t seq = lines_block_->seq.load(std::memory_order_relaxed);
  lines_block_->seq.store(seq + 1, std::memory_order_relaxed);
  // Keeps the field stores below from becoming visible ahead of the odd count.
  std::atomic_thread_fence(std::memory_order_release);
  for (uint32_t i = 0; i < kMaxLine; i++) {
    const Line& l = lines_[i];
    uint32_t bits = (l.output ? BoardLinesBlock::kOutput : 0) | (l.int_enabled ? BoardLinesBlock::kIntEnabled : 0) |
                    (l.pending ? BoardLinesBlock::kPending : 0) | (l.power ? BoardLinesBlock::kPower : 0);
    // A lag makes the level a matter of time, which only the host's clock
    // can settle.
    if (l.stick >= 0) bits |= BoardLinesBlock::kSettled | (l.stick ? BoardLinesBlock::kLevel : 0);
    else if (l.lag_ms == 0) bits |= BoardLinesBlock::kSettled | (l.level ? BoardLinesBlock::kLevel : 0);
    lines_block_->lines[i].bits.store(bits, std::memory_order_relaxed);
    lines_block_->lines[i].edge.store(l.edge, std::memory_order_relaxed);
  }
  // Ports count from 1, so the block needs one slot more than there are ports.
  static_assert(kVideoPorts < BoardLinesBlock::kVideoPorts, "video ports in the block");
  for (uint32_t port = 1; port <= kVideoPorts; port++)
    lines_block_->video[port].store(video_[port], std::memory_order_relaxed);
  lines_block_->seq.store(seq + 2, std::memory_order_release);
}

// On success the caller owns both descriptors: `block` to map the lines, and `alive`, whose other
// end the board keeps. Either side can learn from a hangup on that pair that the other has gone.
bool Board::LinesBlock(int* block, int* alive) {
  if (lines_fd_ < 0 || !lines_block_) return false;
  // The reader gets a descriptor that cannot write: no simulator can
  // change what the others read.
  int ro = open(("/proc/self/fd/" + std::to_string(lines_fd_)).c_str(), O_RDONLY | O_CLOEXEC);
  if (ro < 0) return false;
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
    close(ro);
    return false;
  }
  std::lock_guard<std::mutex> g(lock_);
  // Readers that went away are let go.
  for (size_t i = 0; i < lines_readers_.size();) {
    pollfd p = {lines_readers_[i], 0, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
      close(lines_readers_[i]);
      lines_readers_.erase(lines_readers_.begin() + static_cast<long>(i));
    } else {
      i++;
    }
  }
  lines_readers_.push_back(sv[0]);
  *block = ro;
  *alive = sv[1];
  return true;
}

// Needs lock_ held. It notes that watchers are due but wakes none; NotifyWatchersLocked does that
// later, so several changes under one hold of the lock cost one byte per watcher.
void Board::Log(const Caller& c, std::string text, bool changes) {
  record_.push_back({next_seq_++, NowMs(), c.pid, c.process, std::move(text)});
  if (record_.size() > kMaxRecord) record_.pop_front();
  // Watchers wait for the board to change: a program that reads a line
  // at every tick of its timer wakes none of them. They are told once the
  // change is whole and published (LinesPublished), so that a watcher that
  // reads the lines at once sees it.
  if (changes) notify_pending_ = true;
}

// Runs with lock_ held and takes RecordWatchLock inside it; code that took the two the other way
// round could deadlock with this.
void Board::NotifyWatchersLocked() {
  if (!notify_pending_) return;
  notify_pending_ = false;
  // A watcher of this process that takes part in stepping when quiet gets
  // its byte and its token in one step: woken by the byte alone, it could
  // look and wait again before the token came, and that token would stay
  // out with nothing left to wake it.
  std::lock_guard<std::mutex> g(board::RecordWatchLock());
  // A watcher's full socket already says "look"; one that went away is
  // let go.
  const char one = 1;
  for (size_t i = 0; i < record_watchers_.size();) {
    if (send(record_watchers_[i], &one, 1, MSG_DONTWAIT | MSG_NOSIGNAL) < 0 && errno != EAGAIN &&
        errno != EWOULDBLOCK && errno != EINTR) {
      close(record_watchers_[i]);
      record_watchers_.erase(record_watchers_.begin() + static_cast<long>(i));
    } else {
      i++;
    }
  }
  ClockNotify(board::RecordWatchCv());
}

// What a reader sees, as opposed to the raw level that interrupts follow. A stuck value wins over
// everything else; after that a lag shows the old value for a time: changed at 1000 with a lag of
// 50, the new level appears at 1050.
bool Board::Visible(const Line& l, uint64_t now) const {
  if (l.stick >= 0) return l.stick != 0;
  if (l.lag_ms && now < l.changed_ms + l.lag_ms) return l.before;
  return l.level;
}

int Board::SysintrOf(uint32_t irq) const {
  for (const auto& [id, s] : sysintrs_)
    if (s.irq == irq) return static_cast<int>(id);
  return -1;
}

// Drops the interrupt when the IRQ has no sysintr or no event bound to it. For a line, the caller
// has already set the pending flag.
void Board::Fire(uint32_t irq) {
  int id = SysintrOf(irq);
  if (id < 0) return;
  SysIntr& s = sysintrs_[static_cast<uint32_t>(id)];
  if (!s.event) return;
  if (s.masked) {
    irq_latched_[irq] = true;  // delivered when InterruptDone unmasks it
    return;
  }
  // Line interrupts are held back by the line's pending flag; the others
  // by the mask that InterruptDone lifts.
  if (!LineOfIrq(irq)) s.masked = true;
  Log({0, "board"}, "interrupt irq=" + std::to_string(irq) + " sysintr=" + std::to_string(id));
  // Called with lock_ held, so the callback must not enter the board again on this thread.
  set_event_(s.event);
}

// Raises a level-triggered line that is high. The calls that clear pending or change the line's
// interrupt setup come back here, so a line held high interrupts again after each acknowledgement.
void Board::CheckLine(uint32_t line) {
  Line& l = lines_[line];
  uint32_t irq = IrqOfLine(line);
  if (!irq || !l.int_enabled || l.pending) return;
  // Any edge setting other than the three named ones counts as level-triggered.
  bool level_kind = l.edge != kEdgeFalling && l.edge != kEdgeRising && l.edge != kEdgeBoth;
  if (level_kind && l.level) {
    l.pending = true;
    Fire(irq);
  }
}

// Sets the raw level and raises the interrupt that the transition calls for. An edge that comes
// while the line is pending is not queued.
void Board::Change(uint32_t line, bool high) {
  Line& l = lines_[line];
  bool was = l.level;
  // Must come before the level is overwritten: it keeps what readers see now, even when an earlier
  // lag has not run out.
  l.before = Visible(l, NowMs());
  l.level = high;
  l.changed_ms = NowMs();
  if (was == high) return;
  uint32_t irq = IrqOfLine(line);
  if (!irq || !l.int_enabled || l.pending) return;
  bool edge_hit = (l.edge == kEdgeRising && high) || (l.edge == kEdgeFalling && !high) || l.edge == kEdgeBoth;
  if (edge_hit) {
    l.pending = true;
    Fire(irq);
  } else {
    CheckLine(line);
  }
}

bool Board::KernelIo(const Caller& c, uint32_t code, const uint8_t* in, uint32_t in_size, std::vector<uint8_t>* out,
                     bool has_out, uint32_t* returned, uint32_t* error) {
  // Filled under the lock and reported after it is released, so the receiver is not called with
  // the board locked.
  std::vector<std::pair<uint32_t, bool>> writes;
  bool ok;
  {
    std::lock_guard<std::mutex> g(lock_);
    LinesPublished published{this};
    ok = KernelIoLocked(c, code, in, in_size, out, has_out, returned, error);
    writes.swap(line_writes_);
  }
  for (const auto& [line, level] : writes) hu::board::ReportLineWrite(line, level, NowMs());
  return ok;
}

bool Board::KernelIoLocked(const Caller& c, uint32_t code, const uint8_t* in, uint32_t in_size,
                           std::vector<uint8_t>* out, bool has_out, uint32_t* returned, uint32_t* error) {
  *returned = 0;
  switch (code) {
    case kIoctlHalBoardGpio:
      return Gpio(c, in, in_size, out, has_out, returned, error);
    case kIoctlHalPwmCtrl:
      return PwmCtrl(c, in, in_size, error);
    case IOCTL_HAL_REQUEST_SYSINTR: {
      uint32_t irq = Word(in, in_size, 0);
      if (in_size < 4 || irq >= kMaxIrq || !has_out || out->size() < 4) {
        Log(c, "sysintr request irq=" + std::to_string(irq) + " -> failed");
        *error = ERROR_INVALID_PARAMETER;
        return false;
      }
      // An IRQ that already has a sysintr gets the same one again; otherwise the lowest free id is
      // taken.
      int id = SysintrOf(irq);
      if (id < 0) {
        for (uint32_t s = SYSINTR_FIRMWARE; s < SYSINTR_MAXIMUM; s++) {
          if (!sysintrs_.count(s)) {
            id = static_cast<int>(s);
            sysintrs_[s].irq = irq;
            break;
          }
        }
      }
      if (id < 0) {
        *error = ERROR_NOT_ENOUGH_MEMORY;
        return false;
      }
      uint32_t v = static_cast<uint32_t>(id);
      memcpy(out->data(), &v, 4);
      *returned = 4;
      Log(c, "sysintr request irq=" + std::to_string(irq) + " -> " + std::to_string(v));
      return true;
    }
    case IOCTL_HAL_RELEASE_SYSINTR: {
      uint32_t id = Word(in, in_size, 0);
      auto it = sysintrs_.find(id);
      Log(c, "sysintr release " + std::to_string(id) + (it == sysintrs_.end() ? " -> failed" : ""));
      if (in_size < 4 || it == sysintrs_.end()) {
        *error = ERROR_INVALID_PARAMETER;
        return false;
      }
      if (it->second.event && close_handle) close_handle(it->second.event);
      sysintrs_.erase(it);
      return true;
    }
    default: {
      char buf[64];
      snprintf(buf, sizeof(buf), "kernel ioctl 0x%08X -> not supported", code);
      Log(c, buf);
      *error = ERROR_NOT_SUPPORTED;
      return false;
    }
  }
}

bool Board::Gpio(const Caller& c, const uint8_t* in, uint32_t in_size, std::vector<uint8_t>* out, bool has_out,
                 uint32_t* returned, uint32_t* error) {
  uint32_t op = Word(in, in_size, 0);
  uint32_t line = Word(in, in_size, 1);
  uint32_t value = Word(in, in_size, 2);
  const char* name = OpName(op);
  std::string text = std::string("gpio ") + (name ? name : ("op" + std::to_string(op)).c_str()) +
                     " line=" + std::to_string(line);
  // Clear and the two read operations get by with two words, 8 bytes; the others need the value in
  // a third.
  bool takes_value = op != kGpioIntClear && op != kGpioRead && op != kGpioPowerStatus;
  if (in_size < (takes_value ? 12u : 8u) || !name || line >= kMaxLine) {
    Log(c, text + " -> failed");
    *error = ERROR_INVALID_PARAMETER;
    return false;
  }
  if (takes_value) text += " value=" + std::to_string(value);
  Line& l = lines_[line];
  // The read operations answer in reply word 1; the other words stay as
  // the caller left them.
  auto answer = [&](bool v) {
    if (!has_out || out->size() < 8) {
      Log(c, text + " -> failed (no reply buffer)");
      *error = ERROR_INSUFFICIENT_BUFFER;
      return false;
    }
    uint32_t w = v ? 1 : 0;
    memcpy(out->data() + 4, &w, 4);
    *returned = 8;
    Log(c, text + " -> " + std::to_string(w), false);
    return true;
  };
  switch (op) {
    case kGpioRead:
      return answer(Visible(l, NowMs()));
    case kGpioPowerStatus:
      return answer(l.power);
    case kGpioWrite:
      Log(c, text);
      Change(line, value != 0);
      // KernelIo reports these once the lock is free. Levels set through SetLevel are not queued.
      line_writes_.push_back({line, value != 0});
      return true;
    case kGpioDirection:
      Log(c, text);
      l.output = value != 0;
      return true;
    case kGpioIntEnable:
      Log(c, text);
      l.int_enabled = value != 0;
      CheckLine(line);
      return true;
    case kGpioIntEdge:
      Log(c, text);
      l.edge = value;
      CheckLine(line);
      return true;
    case kGpioIntClear:
      Log(c, text);
      l.pending = false;
      CheckLine(line);
      return true;
    default:  // pin configuration: recorded only
      Log(c, text);
      return true;
  }
}

bool Board::PwmCtrl(const Caller& c, const uint8_t* in, uint32_t in_size, uint32_t* error) {
  uint32_t channel = Word(in, in_size, 1);
  if (in_size < 24 || channel >= kPwmChannels) {
    Log(c, "pwm channel=" + std::to_string(channel) + " -> failed");
    *error = ERROR_INVALID_PARAMETER;
    return false;
  }
  PwmChannel& p = pwm_[channel];
  p.period = Word(in, in_size, 2);
  p.duty = Word(in, in_size, 3);
  p.divider = Word(in, in_size, 4);
  p.enable = Word(in, in_size, 5);
  std::string text = "pwm channel=" + std::to_string(channel) + " period=" + std::to_string(p.period) +
                     " duty=" + std::to_string(p.duty) + " divider=" + std::to_string(p.divider) +
                     " enable=" + std::to_string(p.enable);
  if (channel == 0) text += (p.period == 20 && p.duty == 10) ? " (buzzer on)" : " (buzzer off)";
  Log(c, text);
  return true;
}

// Takes over event_handle in both outcomes: it goes to close_handle when the sysintr is unknown,
// and otherwise replaces the old event, which is closed instead. A level-triggered line that is
// high, or an IRQ still asserted, fires right away, so a request that still holds is not lost for
// having come before the event.
bool Board::IntInit(const Caller& c, uint32_t sysintr, uint32_t event_handle, uint32_t* error) {
  std::lock_guard<std::mutex> g(lock_);
  LinesPublished published{this};
  auto it = sysintrs_.find(sysintr);
  Log(c, "interrupt init sysintr=" + std::to_string(sysintr) + (it == sysintrs_.end() ? " -> failed" : ""));
  if (it == sysintrs_.end()) {
    *error = ERROR_INVALID_PARAMETER;
    if (close_handle) close_handle(event_handle);
    return false;
  }
  SysIntr& s = it->second;
  if (s.event && close_handle) close_handle(s.event);
  s.event = event_handle;
  s.masked = false;
  if (uint32_t line = LineOfIrq(s.irq)) {
    lines_[line].pending = false;
    CheckLine(line);
  } else if (irq_asserted_[s.irq]) {
    Fire(s.irq);
  }
  return true;
}

// Acknowledges an interrupt and lets the next one through. For a line this clears pending and
// tests the level again; for another IRQ it lifts the mask that Fire set.
void Board::IntDone(const Caller& c, uint32_t sysintr) {
  std::lock_guard<std::mutex> g(lock_);
  LinesPublished published{this};
  auto it = sysintrs_.find(sysintr);
  Log(c, "interrupt done sysintr=" + std::to_string(sysintr));
  if (it == sysintrs_.end()) return;
  it->second.masked = false;
  if (uint32_t line = LineOfIrq(it->second.irq)) {
    lines_[line].pending = false;
    CheckLine(line);
  } else if (irq_asserted_[it->second.irq] || irq_latched_[it->second.irq]) {
    // Cleared before Fire, which masks the sysintr again if an event is bound. Requests that came
    // while it was masked collapse into this one.
    irq_latched_[it->second.irq] = false;
    Fire(it->second.irq);  // a level request still held, or one that came while masked
  }
}

// Unbinds the event but keeps the sysintr assigned, so IntInit can bind a new one. Until then Fire
// drops its interrupts.
void Board::IntDisable(const Caller& c, uint32_t sysintr) {
  std::lock_guard<std::mutex> g(lock_);
  LinesPublished published{this};
  auto it = sysintrs_.find(sysintr);
  Log(c, "interrupt disable sysintr=" + std::to_string(sysintr));
  if (it == sysintrs_.end()) return;
  if (it->second.event && close_handle) close_handle(it->second.event);
  it->second.event = 0;
}

bool Board::SetLevel(const Caller& c, uint32_t line, bool high) {
  if (line >= kMaxLine) return false;
  std::lock_guard<std::mutex> g(lock_);
  LinesPublished published{this};
  Log(c, "line " + std::to_string(line) + " level=" + (high ? "1" : "0"));
  Change(line, high);
  return true;
}

bool Board::SetPower(const Caller& c, uint32_t line, bool good) {
  if (line >= kMaxLine) return false;
  std::lock_guard<std::mutex> g(lock_);
  LinesPublished published{this};
  Log(c, "line " + std::to_string(line) + " power=" + (good ? "1" : "0"));
  lines_[line].power = good;
  return true;
}

bool Board::SetLag(const Caller& c, uint32_t line, uint32_t ms) {
  if (line >= kMaxLine) return false;
  std::lock_guard<std::mutex> g(lock_);
  LinesPublished published{this};
  Log(c, "line " + std::to_string(line) + " lag=" + std::to_string(ms));
  // Applies to the last change as well: a line changed at 1000 and given a lag of 500 at 1200
  // shows its old level until 1500.
  lines_[line].lag_ms = ms;
  return true;
}

// -1 frees the line; 0 or 1 fixes what readers see. The raw level keeps changing underneath, and
// interrupts still follow it.
bool Board::SetStick(const Caller& c, uint32_t line, int level) {
  if (line >= kMaxLine || level < -1 || level > 1) return false;
  std::lock_guard<std::mutex> g(lock_);
  LinesPublished published{this};
  Log(c, "line " + std::to_string(line) + (level < 0 ? " free" : " stuck=" + std::to_string(level)));
  lines_[line].stick = level;
  return true;
}

bool Board::Pulse(const Caller& c, uint32_t line, uint32_t ms) {
  if (line >= kMaxLine) return false;
  {
    std::lock_guard<std::mutex> g(lock_);
    LinesPublished published{this};
    Log(c, "line " + std::to_string(line) + " pulse=" + std::to_string(ms));
    Change(line, true);
    falls_.emplace(NowMs() + ms, line);
    // The new fall may be earlier than the one the timer thread waits for, so the thread has to
    // look again.
    ClockNotify(timer_cv_);
  }
  return true;
}

bool Board::RaiseIrq(const Caller& c, uint32_t irq, int kind) {
  if (irq >= kMaxIrq || kind < 0 || kind > 2) return false;
  std::lock_guard<std::mutex> g(lock_);
  LinesPublished published{this};
  static const char* const kKinds[] = {"pulse", "assert", "release"};
  Log(c, "irq " + std::to_string(irq) + " " + kKinds[kind]);
  if (uint32_t line = LineOfIrq(irq)) {
    // A line's IRQ is raised through its level.
    if (kind == 0) {
      // Both changes happen under one hold of the lock, so the lines are published once, after the
      // fall, while rising-edge and level triggers still meet the high level.
      Change(line, true);
      Change(line, false);
    } else {
      Change(line, kind == 1);
    }
    return true;
  }
  // An assert stays recorded, so IntDone fires it again until a release. A pulse fires without
  // being recorded, and a release just clears the flag.
  irq_asserted_[irq] = kind == 1;
  if (kind != 2) Fire(irq);
  return true;
}

bool Board::GetLine(uint32_t line, LineView* v) {
  if (line >= kMaxLine) return false;
  std::lock_guard<std::mutex> g(lock_);
  const Line& l = lines_[line];
  *v = {Visible(l, NowMs()), l.output, l.int_enabled, l.pending, l.power, l.edge};
  return true;
}

std::vector<Board::PwmChannel> Board::Pwm() {
  std::lock_guard<std::mutex> g(lock_);
  return std::vector<PwmChannel>(pwm_, pwm_ + kPwmChannels);
}

bool Board::VideoStatus(uint32_t port, uint32_t* status) {
  if (port < 1 || port > kVideoPorts) return false;
  std::lock_guard<std::mutex> g(lock_);
  *status = video_[port];
  return true;
}

bool Board::SetVideo(const Caller& c, uint32_t port, uint32_t status) {
  if (port < 1 || port > kVideoPorts) return false;
  std::lock_guard<std::mutex> g(lock_);
  LinesPublished published{this};
  char buf[64];
  snprintf(buf, sizeof(buf), "video port=%u status=0x%02X", port, status);
  Log(c, buf);
  video_[port] = status;
  return true;
}

// Returns the entries from `first` on. A caller that passes the last seq it saw plus 1 gets just
// the new ones, less those already dropped from the front.
std::vector<BoardAccess> Board::Record(uint64_t first) {
  std::lock_guard<std::mutex> g(lock_);
  std::vector<BoardAccess> v;
  for (const BoardAccess& a : record_)
    if (a.seq >= first) v.push_back(a);
  return v;
}

// The caller owns the returned descriptor. A byte on it says that there is something new to look
// at, not what it is; Record tells that. -1 means no socket pair could be made.
int Board::WatchRecord() {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return -1;
  shutdown(sv[0], SHUT_RD);
  std::lock_guard<std::mutex> g(lock_);
  record_watchers_.push_back(sv[0]);
  return sv[1];
}

void Board::TimerLoop() {
  std::unique_lock<std::mutex> lk(lock_);
  while (!stopping_) {
    uint64_t deadline = falls_.empty() ? kForever : falls_.begin()->first;
    // Ends for stopping, for a fall that is due, or for one queued ahead of the deadline waited
    // for. With 5000 as the deadline, a pulse that ends at 3000 makes the loop start over with the
    // shorter wait.
    ClockWait(lk, timer_cv_, deadline, [&] {
      return stopping_ || (!falls_.empty() && (falls_.begin()->first < deadline || NowMs() >= falls_.begin()->first));
    });
    while (!falls_.empty() && NowMs() >= falls_.begin()->first) {
      uint32_t line = falls_.begin()->second;
      falls_.erase(falls_.begin());
      Log({0, "board"}, "line " + std::to_string(line) + " level=0 (pulse end)");
      Change(line, false);
      // Called directly for each fall, since no LinesPublished guard stands in this loop and the
      // lock stays held from one fall to the next.
      PublishLinesLocked();
      NotifyWatchersLocked();
    }
  }
}

}  // namespace hu::devhost
