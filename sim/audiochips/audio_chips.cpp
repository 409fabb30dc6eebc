/*
 * Keeps the registers of the simulated audio chips in plain arrays and logs each driver request
 * made on them, failed or not. A request enters through IoControl, which may first park the caller
 * on an armed hold, then uses up an injected fault or lets Apply check the bytes and touch the
 * registers. OnCommand turns text commands into calls of the same methods that set faults, status
 * replies and holds. Two locks split the state: hold_lock_ guards the hold alone, lock_ guards
 * registers, faults and the access log, and the code here never holds both at once.
 */
#include "sim/audiochips/audio_chips.h"

#include <stdio.h>

#include "core/clock.h"

namespace hu::sim {

using namespace audio;

namespace {

constexpr size_t kMaxAccesses = 200000;
constexpr uint32_t kErrorBadParameter = 87;   // ERROR_INVALID_PARAMETER
constexpr uint32_t kErrorNotSupported = 50;   // ERROR_NOT_SUPPORTED

// Bytes 0A and FF give "0A FF". The four-byte buffer just fits a space, two digits and the
// terminator.
std::string HexBytes(const uint8_t* b, size_t n) {
  std::string s;
  char buf[4];
  for (size_t i = 0; i < n; i++) {
    snprintf(buf, sizeof(buf), i ? " %02X" : "%02X", b[i]);
    s += buf;
  }
  return s;
}

// {first register, values..., count}: the values land from the first
// register on; a group that would leave the chip's registers is refused.
template <size_t N>
bool Group(std::array<uint8_t, N>& regs, const uint8_t* in, uint32_t in_size, uint32_t max_values) {
  uint32_t first = in[0], count = in[in_size - 1];
  // Callers have checked in_size already, so in_size - 2 cannot wrap. Everything is checked before
  // the first write, so a refused group changes no register. A count of 0 passes and writes
  // nothing.
  if (count > max_values || count > in_size - 2 || first + count > N) return false;
  for (uint32_t i = 0; i < count; i++) regs[first + i] = in[1 + i];
  return true;
}

}  // namespace

// No other thread can have the object yet, so ResetLocked may run here without the lock.
AudioChips::AudioChips() : Simulator("audiochips") { ResetLocked(); }

// A code outside the list still gets a readable name in the logs: 5 becomes "0x00000005".
std::string AudioChips::CodeName(uint32_t code) {
  switch (code) {
    case kTda7419FrontSet: return "TDA7419_F_REG_SET";
    case kTda7419FrontGroup: return "TDA7419_F_GROUPREG_SET";
    case kTda7419RearSet: return "TDA7419_R_REG_SET";
    case kTda7419RearGroup: return "TDA7419_R_GROUPREG_SET";
    case kTef6901Set: return "TEF6901_S_REG_SET";
    case kTef6901Group: return "TEF6901_S_GROUPREG_SET";
    case kNjw1109Set: return "NJW1109_REG_SET";
    case kTda8595Set: return "TDA8595_REG_SET";
    case kTda8595Get: return "TDA8595_REG_GET";
    case kCxa2069qSet: return "CXA2069Q_REG_SET";
    default: {
      char buf[16];
      snprintf(buf, sizeof(buf), "0x%08X", code);
      return buf;
    }
  }
}

// Outside the constructor the caller must hold lock_. The hold's state is left alone, since it
// belongs to hold_lock_.
void AudioChips::ResetLocked() {
  for (auto& chip : tda7419_) chip.fill(0);
  tef6901_.fill(0);
  njw1109_.fill(0);
  cxa2069q_.fill(0);
  tda8595_.fill(0);
  status_.fill(0);
  status_queue_.clear();
  short_status_ = 0;
  fail_count_ = 0;
  fail_code_ = 0;
  fail_error_ = kDefaultError;
  accesses_.clear();
}

// Release takes and drops hold_lock_ before lock_ is taken, which keeps the two locks from
// nesting.
void AudioChips::Reset() {
  Release();
  std::lock_guard<std::mutex> g(lock_);
  ResetLocked();
  record().Clear();
}

// The caller holds lock_. False means nothing was changed: sizes and register numbers are checked
// before a write, and the output buffer before a queued reply is used up. Only the status read
// accepts a null `in`; the other codes read from it.
bool AudioChips::Apply(uint32_t code, const uint8_t* in, uint32_t in_size, uint8_t* out, uint32_t out_size,
                       uint32_t* returned) {
  switch (code) {
    case kTda7419FrontSet:
    case kTda7419RearSet: {
      // A single write is a pair of register and value: {2, 1} puts 1 into register 2.
      if (in_size != 2 || in[0] >= kTda7419Regs) return false;
      tda7419_[code == kTda7419FrontSet ? 0 : 1][in[0]] = in[1];
      return true;
    }
    case kTda7419FrontGroup:
    case kTda7419RearGroup:
      // Of the 20 bytes, one is the first register and one the count, which leaves room for at
      // most 18 values.
      return in_size == 20 && Group(tda7419_[code == kTda7419FrontGroup ? 0 : 1], in, in_size, kTda7419Regs);
    case kTef6901Set:
      if (in_size != 2 || in[0] >= kTef6901Regs) return false;
      tef6901_[in[0]] = in[1];
      return true;
    case kTef6901Group:
      // Ten bytes carry up to 8 values: {0x10, eight values, 8} fills registers 0x10 to 0x17.
      return in_size == 10 && Group(tef6901_, in, in_size, 8);
    case kNjw1109Set:
      if (in_size != 2 || in[0] >= kNjw1109Regs) return false;
      njw1109_[in[0]] = in[1];
      return true;
    case kTda8595Set:
      if (in_size != 3) return false;
      for (int i = 0; i < 3; i++) tda8595_[i] = in[i];
      return true;
    case kTda8595Get: {
      if (!out || out_size < 4) return false;
      // Queued replies go out first, one for each read; the steady status answers once the queue
      // is empty.
      std::array<uint8_t, 4> status = status_;
      if (!status_queue_.empty()) {
        status = status_queue_.front();
        status_queue_.pop_front();
      }
      uint32_t n = 4;
      // A short read also uses up its queued reply. It fills out[0] to out[2], leaves out[3]
      // untouched and reports 3 bytes.
      if (short_status_) {
        short_status_--;
        n = 3;
      }
      for (uint32_t i = 0; i < n; i++) out[i] = status[i];
      *returned = n;
      return true;
    }
    case kCxa2069qSet:
      if (in_size != 3) return false;
      for (int i = 0; i < 3; i++) cxa2069q_[i] = in[i];
      return true;
    default:
      return false;
  }
}

bool AudioChips::IoControl(uint32_t code, const uint8_t* in, uint32_t in_size, uint8_t* out, uint32_t out_size,
                           uint32_t* returned, uint32_t* error) {
  {
    // The hold comes before lock_ is taken, so other accesses, queries and commands go on while
    // this caller waits.
    std::unique_lock<std::mutex> h(hold_lock_);
    if (hold_code_ && hold_code_ == code) {
      // Disarmed before the wait, so one HoldNext stops one access and later ones with the same
      // code pass.
      hold_code_ = 0;
      holding_ = true;
      hold_cv_.notify_all();
      // There is no timeout: the caller's thread stays here until Release, Reset or Stop.
      hold_cv_.wait(h, [&] { return !holding_; });
    }
  }
  std::lock_guard<std::mutex> g(lock_);
  ChipAccess a;
  // Read after any hold, so a held access carries the time it went on, not the time it arrived.
  a.time_ms = NowMs();
  a.code = code;
  if (in && in_size) a.bytes.assign(in, in + in_size);
  const bool reading = code == kTda8595Get;
  // A fault is taken before the input is looked at, so the failed access changes no register and
  // uses up no status reply. A fail_code_ of 0 matches every code; with another value, accesses of
  // other codes leave the count as it is.
  if (fail_count_ && (fail_code_ == 0 || fail_code_ == code)) {
    fail_count_--;
    a.failed = true;
    *error = fail_error_;
    record().Add('!', a.bytes, CodeName(code) + " failed (fault)");
  } else if (!reading && (!in || in_size == 0)) {
    a.failed = true;
    *error = kErrorBadParameter;
  } else {
    uint32_t n = 0;
    // Tells a known code with bad input (87) from a code the chips do not have (50). A code added
    // to Apply must be added here too, or its bad input is reported as not supported.
    bool known = code == kTda7419FrontSet || code == kTda7419RearSet || code == kTda7419FrontGroup ||
                 code == kTda7419RearGroup || code == kTef6901Set || code == kTef6901Group || code == kNjw1109Set ||
                 code == kTda8595Set || code == kTda8595Get || code == kCxa2069qSet;
    if (!Apply(code, in, in_size, out, out_size, &n)) {
      a.failed = true;
      *error = known ? kErrorBadParameter : kErrorNotSupported;
      record().Add('!', a.bytes, CodeName(code) + " refused");
    } else {
      *returned = n;
      // For a read the log shows the bytes handed back, not the input.
      if (reading) a.bytes.assign(out, out + n);
      record().Add(reading ? '>' : '<', a.bytes, CodeName(code));
    }
  }
  // At 200000 entries the oldest 20000 go in one step, so the costly shift of the vector is not
  // paid on each access.
  if (accesses_.size() >= kMaxAccesses) accesses_.erase(accesses_.begin(), accesses_.begin() + kMaxAccesses / 10);
  const bool failed = a.failed;
  accesses_.push_back(std::move(a));
  return !failed;
}

// 0 is the front chip, any other number the rear. The copy is made under the lock, so a group
// write is never seen half done.
std::array<uint8_t, kTda7419Regs> AudioChips::Tda7419(int chip) const {
  std::lock_guard<std::mutex> g(lock_);
  return tda7419_[chip ? 1 : 0];
}
std::array<uint8_t, kTef6901Regs> AudioChips::Tef6901() const {
  std::lock_guard<std::mutex> g(lock_);
  return tef6901_;
}
std::array<uint8_t, kNjw1109Regs> AudioChips::Njw1109() const {
  std::lock_guard<std::mutex> g(lock_);
  return njw1109_;
}
std::array<uint8_t, 3> AudioChips::Cxa2069q() const {
  std::lock_guard<std::mutex> g(lock_);
  return cxa2069q_;
}
std::array<uint8_t, 3> AudioChips::Tda8595() const {
  std::lock_guard<std::mutex> g(lock_);
  return tda8595_;
}
std::vector<ChipAccess> AudioChips::Accesses() const {
  std::lock_guard<std::mutex> g(lock_);
  return accesses_;
}
void AudioChips::ClearAccesses() {
  std::lock_guard<std::mutex> g(lock_);
  accesses_.clear();
}

// Replaces a pending fault rather than adding to it; a count of 0 cancels it.
void AudioChips::FailNext(uint32_t count, uint32_t code, uint32_t error) {
  std::lock_guard<std::mutex> g(lock_);
  fail_count_ = count;
  fail_code_ = code;
  fail_error_ = error;
}
void AudioChips::SetStatus(const std::array<uint8_t, 4>& status) {
  std::lock_guard<std::mutex> g(lock_);
  status_ = status;
}
void AudioChips::QueueStatus(const std::array<uint8_t, 4>& status) {
  std::lock_guard<std::mutex> g(lock_);
  status_queue_.push_back(status);
}
void AudioChips::ShortStatus(uint32_t count) {
  std::lock_guard<std::mutex> g(lock_);
  short_status_ = count;
}

// Only arms the hold and returns at once. A caller can then start the access on another thread,
// use WaitHeld to see it stopped, and let it go with Release.
void AudioChips::HoldNext(uint32_t code) {
  std::lock_guard<std::mutex> h(hold_lock_);
  hold_code_ = code;
}
// Returns true at once if an access is already held, false if none is by the end of the timeout.
bool AudioChips::WaitHeld(int timeout_ms) {
  std::unique_lock<std::mutex> h(hold_lock_);
  return hold_cv_.wait_for(h, std::chrono::milliseconds(timeout_ms), [&] { return holding_; });
}
// Clearing hold_code_ also cancels a hold that no access has reached yet.
void AudioChips::Release() {
  std::lock_guard<std::mutex> h(hold_lock_);
  hold_code_ = 0;
  holding_ = false;
  hold_cv_.notify_all();
}
void AudioChips::Stop() {
  // Done first, so that a held caller is not left waiting after the simulator stops.
  Release();
  Simulator::Stop();
}

std::string AudioChips::StateText() const {
  std::lock_guard<std::mutex> g(lock_);
  std::string s;
  // Register 2's bit 0 clear is the soft mute.
  for (int chip = 0; chip < 2; chip++)
    s += std::string(chip ? "TDA7419 rear:  " : "TDA7419 front: ") + HexBytes(tda7419_[chip].data(), kTda7419Regs) +
         ((tda7419_[chip][2] & 1) ? "  soft mute off" : "  soft mute on") + "\n";
  // Nine registers from offset 0x10 are shown, 0x10 to 0x18.
  s += "TEF6901 10-18: " + HexBytes(tef6901_.data() + 0x10, 9) + "\n";
  s += "NJW1109:       " + HexBytes(njw1109_.data(), kNjw1109Regs) + "\n";
  s += "TDA8595:       " + HexBytes(tda8595_.data(), 3) + "  status " + HexBytes(status_.data(), 4) + "\n";
  s += "CXA2069Q:      " + HexBytes(cxa2069q_.data(), 3) + "\n";
  char buf[96];
  snprintf(buf, sizeof(buf), "faults: %u pending (%s), %zu status replies queued, %zu accesses\n", fail_count_,
           fail_code_ ? CodeName(fail_code_).c_str() : "any", status_queue_.size(), accesses_.size());
  s += buf;
  return s;
}

namespace {

// args[0] is the command word, so four bytes make five words. On failure `out` may be partly
// filled and must not be used.
bool ParseStatus(const std::vector<std::string>& args, std::array<uint8_t, 4>* out) {
  if (args.size() != 5) return false;
  for (int i = 0; i < 4; i++) {
    long long v;
    if (!ParseNumber(args[1 + i], 0, 255, &v)) return false;
    (*out)[i] = static_cast<uint8_t>(v);
  }
  return true;
}

}  // namespace

bool AudioChips::OnCommand(const std::vector<std::string>& args, std::string* reply) {
  // `args` must hold at least the command word. lock_ must not be held here, because the methods
  // called below take it themselves and it is not recursive.
  const std::string& cmd = args[0];
  if (cmd == "state" && args.size() == 1) {
    *reply = StateText();
    return true;
  }
  if (cmd == "accesses" && args.size() <= 2) {
    long long n = -1;
    if (args.size() == 2 && !ParseNumber(args[1], 0, 1000000, &n)) {
      *reply = "accesses [N]";
      return false;
    }
    std::vector<ChipAccess> all = Accesses();
    // With 5 accesses, N of 2 starts at index 3, N of 10 shows all 5 and N of 0 shows none.
    // Without N, n stays -1 and all are shown.
    size_t from = (n >= 0 && static_cast<size_t>(n) < all.size()) ? all.size() - static_cast<size_t>(n) : 0;
    for (size_t i = from; i < all.size(); i++) {
      char head[64];
      snprintf(head, sizeof(head), "%8llu %-24s", static_cast<unsigned long long>(all[i].time_ms),
               CodeName(all[i].code).c_str());
      *reply += std::string(head) + HexBytes(all[i].bytes.data(), all[i].bytes.size()) +
                (all[i].failed ? "  FAILED" : "") + "\n";
    }
    return true;
  }
  if (cmd == "fail" && args.size() >= 2 && args.size() <= 4) {
    // Without CODE the fault hits any access. ERROR starts at 1, since 0 is the Windows code for
    // success.
    long long n, code = 0, error = kDefaultError;
    if (!ParseNumber(args[1], 0, 1000000, &n) || (args.size() >= 3 && !ParseNumber(args[2], 0, 0xFFFFFFFFll, &code)) ||
        (args.size() == 4 && !ParseNumber(args[3], 1, 0xFFFFFFFFll, &error))) {
      *reply = "fail N [CODE [ERROR]]";
      return false;
    }
    FailNext(static_cast<uint32_t>(n), static_cast<uint32_t>(code), static_cast<uint32_t>(error));
    return true;
  }
  if (cmd == "status" || cmd == "status-next") {
    std::array<uint8_t, 4> st;
    if (!ParseStatus(args, &st)) {
      *reply = cmd + " B0 B1 B2 B3";
      return false;
    }
    if (cmd == "status") SetStatus(st);
    else QueueStatus(st);
    return true;
  }
  if (cmd == "short-status" && args.size() == 2) {
    long long n;
    if (!ParseNumber(args[1], 0, 1000000, &n)) {
      *reply = "short-status N";
      return false;
    }
    ShortStatus(static_cast<uint32_t>(n));
    return true;
  }
  if (cmd == "hold" && args.size() == 2) {
    long long code;
    // 0 is refused because a hold_code_ of 0 means that no hold is armed.
    if (!ParseNumber(args[1], 1, 0xFFFFFFFFll, &code)) {
      *reply = "hold CODE";
      return false;
    }
    HoldNext(static_cast<uint32_t>(code));
    return true;
  }
  if (cmd == "release" && args.size() == 1) {
    Release();
    return true;
  }
  if (cmd == "reset" && args.size() == 1) {
    Reset();
    return true;
  }
  // Unknown commands end here, as do most known ones with a wrong number of words; the reply is
  // then left as it was.
  return false;
}

std::string AudioChips::Help() const {
  return "state           the chips' registers\n"
         "accesses [N]    the last N accesses (all without N)\n"
         "fail N [CODE [ERROR]]  fail the next N accesses (of CODE)\n"
         "status B0 B1 B2 B3     the amplifier's steady status bytes\n"
         "status-next B0 B1 B2 B3  one status reply before the steady ones\n"
         "short-status N  the next N status reads return 3 bytes\n"
         "hold CODE       the next access of CODE waits, its caller with it\n"
         "release         lets a held access go on\n"
         "reset           power-on registers, no faults, no record\n";
}

}  // namespace hu::sim
