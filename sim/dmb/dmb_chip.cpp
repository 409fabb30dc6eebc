/*
 * Simulates a receiver chip behind a 4-byte register protocol on SPI. Spi0::Write hands each data
 * byte to Chip::Exchange, which assembles frames, reads or writes registers and then moves at most
 * one due reply into the mailbox. A command passes through TakeCommandLocked and ExecuteLocked;
 * its reply waits in pending_ until PumpLocked finds it due and the mailbox free. Boot and tuning
 * progress are computed from clock_ when asked for, so no thread runs here. Methods ending in
 * Locked expect mu_ to be held, and the interrupt callback is called with it released.
 */
#include "dmb_chip.h"

#include <stdio.h>
#include <string.h>

namespace dmbsim {

namespace {

// Commands whose reply the host waits for, with the reply code.
struct ReplySpec {
  uint16_t cmd;
  uint16_t reply;
};
// The two codes can differ and their ranges overlap: 0x11 is the reply to 0x10 and also a command
// of its own, answered with 0x12.
const ReplySpec kReplies[] = {
    {0xF0, 0xF0},   {0x80, 0x80},   {0x81, 0x81},   {0x82, 0x82},   {0x32, 0x22},
    {0x6A, 0x61},   {0x10, 0x11},   {0x11, 0x12},   {0x12, 0x13},   {0x13, 0x14},
    {0x19, 0x1A},   {0x1A, 0x1B},   {0x100, 0x100}, {0x420, 0x420}, {0x800, 0x800},
    {0x801, 0x801}, {0x802, 0x802},
};

int ReplyCode(uint16_t cmd) {
  for (const ReplySpec& r : kReplies) {
    if (r.cmd == cmd) return r.reply;
  }
  return -1;
}

// 16 label bytes as eight values, high byte first.
std::vector<uint16_t> LabelValues(const std::string& label) {
  uint8_t b[16];
  // Spaces fill a short label and a long one is cut, so there are eight values either way: "TPEG"
  // gives 0x5450, 0x4547 and six of 0x2020.
  memset(b, ' ', sizeof(b));
  memcpy(b, label.data(), label.size() < 16 ? label.size() : 16);
  std::vector<uint16_t> v;
  for (int i = 0; i < 16; i += 2) v.push_back(static_cast<uint16_t>((b[i] << 8) | b[i + 1]));
  return v;
}

const uint32_t kBand3[21] = {205280, 207008, 208736, 181280, 183008, 184736, 211280,
                             213008, 214736, 199280, 201008, 202736, 187280, 189008,
                             190736, 175280, 177008, 178736, 193280, 195008, 196736};

// With no ensemble on the frequency the chip searches this long (ms) before
// it reports nothing: longer than the host's own lock limit, so that a host
// whose polls come late (real time, a busy machine) still sees the search
// and ends it by its count, as with a real chip.
const uint64_t kSearchMs = 2000;
// Application data follow the ensemble data after this long.
const uint64_t kAppAfterDataMs = 60;
// Boot: the two processors report ready this long after the start.
const uint64_t kArReadyMs = 30;
const uint64_t kDvReadyMs = 50;

}  // namespace

// Indexes 0 to 20 come from the table and 22 to 44 from steps of 1712 kHz, so 23 gives 1454672.
// Index 21 and those above 44 give 0.
uint32_t FrequencyKhz(uint32_t index) {
  if (index < 21) return kBand3[index];
  if (index >= 22 && index <= 44) return 1452960 + 1712 * (index - 22);
  return 0;
}

Chip::Chip(Clock clock) : clock_(std::move(clock)), mem_(kMemorySize, 0) {}

void Chip::ViolationLocked(const std::string& what) {
  // The cap keeps a host that repeats a mistake from growing the list without end.
  if (violations_.size() < 1000) violations_.push_back(what);
}

// Takes one byte of a frame and returns the byte that goes back with it. A write is 0, register,
// high, low, so 00 r 12 34 stores 0x1234 in register r. A read is 1, register and two filler
// bytes, during which the value comes back high byte first.
uint8_t Chip::Exchange(uint8_t in) {
  bool raised = false;
  uint8_t out = 0;
  {
    std::lock_guard<std::mutex> l(mu_);
    // The flag is compared before and after the byte, so that the callback goes with its rise and
    // not with each byte while a reply waits.
    bool was = regs_[kAr2ehCmdValid] & 1;
    if (frame_pos_ == 0) {
      frame_thread_ = std::this_thread::get_id();
    } else if (frame_thread_ != std::this_thread::get_id()) {
      ViolationLocked("frame bytes from two threads");
      // The frame passes to the new thread, so one change of thread is noted once and not again
      // for each remaining byte.
      frame_thread_ = std::this_thread::get_id();
    }
    frame_[frame_pos_ < 4 ? frame_pos_ : 3] = in;
    frame_pos_++;
    if (frame_pos_ == 1 && in != 0 && in != 1) {
      char msg[64];
      snprintf(msg, sizeof(msg), "unknown frame op 0x%02x", in);
      ViolationLocked(msg);
      frame_pos_ = 0;
    } else if (frame_[0] == 0 && frame_pos_ == 4) {
      WriteRegLocked(frame_[1], static_cast<uint16_t>((frame_[2] << 8) | frame_[3]));
      frame_pos_ = 0;
    } else if (frame_[0] == 1 && frame_pos_ == 2) {
      // Read once and held for the next two bytes: a read of AR2EH_DATA or SDR_DATA moves on to
      // the next value, so both halves must come from the same one.
      read_value_ = ReadRegLocked(frame_[1]);
    } else if (frame_[0] == 1 && frame_pos_ == 3) {
      out = static_cast<uint8_t>(read_value_ >> 8);
    } else if (frame_[0] == 1 && frame_pos_ == 4) {
      out = static_cast<uint8_t>(read_value_);
      frame_pos_ = 0;
    }
    PumpLocked(clock_());
    raised = !was && (regs_[kAr2ehCmdValid] & 1);
  }
  // Outside the lock, because a handler that goes on to read the chip would block on mu_, which is
  // not recursive.
  if (raised) Fire(true);
  return out;
}

void Chip::Fire(bool raised) {
  if (raised && on_interrupt) on_interrupt();
}

bool Chip::Interrupt() const {
  std::lock_guard<std::mutex> l(mu_);
  return regs_[kAr2ehCmdValid] & 1;
}

void Chip::SetLine(uint32_t line, uint32_t level) {
  std::lock_guard<std::mutex> l(mu_);
  uint64_t now = clock_();
  if (line != 41) return;
  if (!level && !reset_low_) {
    reset_low_ = true;
    reset_low_at_ = now;
  } else if (level && reset_low_) {
    reset_low_ = false;
    if (now - reset_low_at_ < 5) {
      ViolationLocked("reset pulse shorter than 5 ms");
      return;
    }
    ResetLocked();
  }
}

// Memory, volume, faults and the recorded history survive a reset. With running_ false, commands
// are recorded but not taken until the host starts the chip again through the interrupt registers.
void Chip::ResetLocked() {
  resets_++;
  running_ = false;
  dls_on_ = false;
  rx_on_ = false;
  params_.clear();
  reply_values_.clear();
  pending_.clear();
  selections_.clear();
  frame_pos_ = 0;
  sdr_mode_ = 0;
  for (uint8_t r : {kEh2arCmd, kEh2arCmdValid, kEh2arData, kAr2ehCmd, kAr2ehCmdValid, kAr2ehData, kPtStatus0,
                    kPtStatus1, kIntrMask, kIntrEn}) {
    regs_[r] = 0;
  }
  // A hang set with until_reset ends here; one set without it lasts through resets until Unstick.
  if (stuck_until_reset_) {
    stuck_ = false;
    stuck_until_reset_ = false;
  }
  // Counted afresh, so the misses set by DetectMiss happen again after each reset.
  probes_seen_ = 0;
}

// With no image set, any memory content boots. Otherwise the image's whole 32-bit words must lie
// at address 0 with four zero bytes behind them: for a 10-byte image, bytes 0 to 7 are compared
// and 8 to 11 must be zero.
bool Chip::ImageValidLocked() const {
  if (image_.empty()) return true;
  size_t words = image_.size() / 4;
  if (memcmp(mem_.data(), image_.data(), words * 4) != 0) return false;
  for (size_t i = 0; i < 4; i++) {
    if (mem_[words * 4 + i] != 0) return false;
  }
  return true;
}

uint16_t Chip::ReadRegLocked(uint8_t r) {
  uint64_t now = clock_();
  switch (r) {
    case kSdrAddrL: {
      uint16_t v = regs_[r];
      // The detection probes: the first n read back wrong.
      if (probes_seen_ < detect_miss_) v ^= 0x0100;
      probes_seen_++;
      return v;
    }
    case kSdrData: {
      if (sdr_mode_ != 3) {
        ViolationLocked("SDR_DATA read outside a read burst");
        return 0;
      }
      // Memory is low byte first, so 34 12 reads as 0x1234. The address moves on by 2 with each
      // read, and the modulo keeps it inside mem_.
      uint32_t a = sdr_addr_ % kMemorySize;
      uint16_t v = static_cast<uint16_t>(mem_[a] | (mem_[(a + 1) % kMemorySize] << 8));
      sdr_addr_ += 2;
      return v;
    }
    case kSdrDcnt:
      // A read burst reports 16 and a write burst 0, so the host can go on at once. FifoStuck
      // swaps the value for one direction, 'r' or 'w'.
      if (sdr_mode_ == 3) return fifo_stuck_ == 'r' ? 0 : 16;
      if (sdr_mode_ == 1) return fifo_stuck_ == 'w' ? 16 : 0;
      return 0;
    case kSdrCmd:
      return busy_stuck_ ? 1 : 0;
    case kPtStatus0:
      // The ready bit is worked out at the read, not stored: without extra delay it shows from 30
      // ms after the start. An 'a' in boot_fail_ holds back both processors, a 'd' only the
      // second.
      if (running_ && boot_fail_ != 'a' && now - start_ms_ >= kArReadyMs + boot_delay_ms_) return regs_[r] | 0x2;
      return regs_[r];
    case kPtStatus1:
      if (running_ && boot_fail_ != 'a' && boot_fail_ != 'd' && now - start_ms_ >= kDvReadyMs + boot_delay_ms_) return regs_[r] | 0x4;
      return regs_[r];
    case kAr2ehData: {
      if (reply_values_.empty()) {
        ViolationLocked("AR2EH_DATA read past the reply");
        return 0;
      }
      uint16_t v = reply_values_.front();
      reply_values_.pop_front();
      return v;
    }
    default:
      return regs_[r];
  }
}

void Chip::WriteRegLocked(uint8_t r, uint16_t v) {
  uint64_t now = clock_();
  switch (r) {
    case kEh2arData:
      // Parameters gather until a command code is written, which takes them all, so the host has
      // to write them first.
      params_.push_back(v);
      return;
    case kEh2arCmd:
      if (regs_[kEh2arCmdValid] & 1) ViolationLocked("command written while the last one is not taken");
      regs_[kEh2arCmd] = v;
      regs_[kEh2arCmdValid] = 1;
      TakeCommandLocked(now);
      return;
    case kAr2ehCmdValid:
      // Clearing bit 0 releases the reply. Unread values are dropped so that they cannot mix with
      // the next reply, which PumpLocked may post within the same Exchange call.
      if ((regs_[kAr2ehCmdValid] & 1) && !(v & 1)) {
        if (!reply_values_.empty()) {
          char msg[80];
          snprintf(msg, sizeof(msg), "reply 0x%x released with %zu values unread", regs_[kAr2ehCmd],
                   reply_values_.size());
          ViolationLocked(msg);
        }
        reply_values_.clear();
      }
      regs_[r] = v;
      return;
    case kSdrCmd:
      if (v == 1 || v == 3) {
        // Latched once per burst, so both address registers must be set before the command.
        sdr_addr_ = (static_cast<uint32_t>(regs_[kSdrAddrH]) << 16) | regs_[kSdrAddrL];
        sdr_mode_ = v;
        // Tuning state, level and time reach memory only here, so they are as old as the start of
        // the burst.
        if (v == 3) RefreshStatusLocked(now);
      } else if (v == 0 || v == 2) {
        if (v == 0 && sdr_mode_ == 1 && boot_corrupt_ >= 0 && sdr_addr_ > static_cast<uint32_t>(boot_corrupt_) &&
            regs_[kSdrAddrH] == 0) {
          mem_[boot_corrupt_] ^= 0xFF;
        }
        sdr_mode_ = 0;
      }
      regs_[r] = v;
      return;
    case kSdrData:
      if (sdr_mode_ != 1) {
        ViolationLocked("SDR_DATA written outside a write burst");
        return;
      }
      mem_[sdr_addr_ % kMemorySize] = static_cast<uint8_t>(v);
      mem_[(sdr_addr_ + 1) % kMemorySize] = static_cast<uint8_t>(v >> 8);
      sdr_addr_ += 2;
      return;
    case kIntrEn:
      regs_[r] = v;
      // This is the start signal, so the mask must be written first. Memory is checked at this
      // moment alone: a wrong image leaves running_ false and the ready bits off, without a
      // violation.
      if (v == 1 && regs_[kIntrMask] == 0xFFFE) {
        running_ = ImageValidLocked();
        start_ms_ = now;
      }
      return;
    case kPtConfig:
      pt_config_.push_back(v);
      regs_[r] = v;
      return;
    default:
      regs_[r] = v;
      return;
  }
}

// Records the command whether or not it is taken. One that is not taken leaves its valid flag at
// 1, which is all the host sees of a halted or stuck chip.
void Chip::TakeCommandLocked(uint64_t now) {
  uint16_t code = regs_[kEh2arCmd];
  std::vector<uint16_t> p;
  // Emptied even when the command is then ignored, so that its parameters do not run into those of
  // the next one.
  p.swap(params_);
  commands_.push_back({now, code, p});
  if (!running_ || stuck_) return;  // nobody takes it
  auto f = faults_.find(code);
  if (f != faults_.end() && f->second.kind == CommandFault::kNever) {
    // A positive count runs down, so 2 spoils two commands; a negative one lasts until the fault
    // is taken back.
    if (f->second.count > 0 && --f->second.count == 0) faults_.erase(f);
    return;
  }
  regs_[kEh2arCmdValid] = 0;
  ExecuteLocked(code, p, now);
}

void Chip::PostLocked(uint16_t code, std::vector<uint16_t> values, uint64_t due) {
  pending_.push_back({code, std::move(values), due});
}

// The mailbox holds one reply, so nothing moves until the host releases the last. The first due
// entry goes, in posting order, and those not yet due are passed over: a reply due at 500 does not
// hold up a later notice due at 200.
void Chip::PumpLocked(uint64_t now) {
  if (regs_[kAr2ehCmdValid] & 1) return;
  for (auto it = pending_.begin(); it != pending_.end(); ++it) {
    if (it->due_ms > now) continue;
    regs_[kAr2ehCmd] = it->code;
    reply_values_.assign(it->values.begin(), it->values.end());
    regs_[kAr2ehCmdValid] = 1;
    pending_.erase(it);
    return;
  }
}

// Cases that return send no answer; those that break go on to the common path below, where faults
// and garbage are applied to v.
void Chip::ExecuteLocked(uint16_t code, const std::vector<uint16_t>& p, uint64_t now) {
  // A parameter the host left out reads as 0, so a short command cannot index past p.
  auto param = [&](size_t i) -> uint16_t { return i < p.size() ? p[i] : 0; };
  std::vector<uint16_t> v;
  const Ensemble* e = TunedLocked();
  switch (code) {
    case 0xF0:
      v = {sdk_hi_, sdk_lo_, 0, 0, 0, 0, 0, 0};
      break;
    case 0x33:
      volume_ = param(0);
      volumes_.push_back(volume_);
      return;
    case 0x32:
      v = {volume_};
      break;
    case 0x00:
      // Only stored; 0x01 applies them and does nothing with fewer than four. Values 2 and 3 are
      // the frequency, high word first: 0x0002 and 0xC420 make 181280 kHz.
      rx_params_ = p;
      return;
    case 0x01:
      if (rx_params_.size() >= 4) {
        rx_khz_ = (static_cast<uint32_t>(rx_params_[2]) << 16) | rx_params_[3];
        rx_on_ = true;
        // Tuning progress is timed from here, so a repeated 0x01 starts the search again even on
        // the same frequency.
        rx_start_ms_ = now;
      }
      return;
    case 0x02:
      rx_on_ = false;
      rx_khz_ = 0;
      return;
    case 0x10:
      // Bit 0x100 appears once data_ms has passed since tuning; until then the answer is five
      // zeros.
      if (e && TuningStateLocked(now) & 0x100) {
        v = {e->id, static_cast<uint16_t>(e->services.size()), static_cast<uint16_t>(e->label.size() < 16 ? e->label.size() : 16),
             e->charset, e->sequence};
      } else {
        v = {0, 0, 0, 0, 0};
      }
      break;
    case 0x11:
      v = LabelValues(e ? e->label : "");
      break;
    case 0x12:
    case 0x13:
    case 0x19:
    case 0x1A: {
      // 0x12 and 0x13 name the service by index, 0x19 and 0x1A by its id in two words, high first.
      // It stays null when none matches.
      const Service* s = nullptr;
      if (e && (code == 0x12 || code == 0x13)) {
        if (param(0) < e->services.size()) s = &e->services[param(0)];
      } else if (e) {
        uint32_t sid = (static_cast<uint32_t>(param(0)) << 16) | param(1);
        for (const Service& x : e->services) {
          if (x.sid == sid) s = &x;
        }
      }
      if (code == 0x12) {
        if (s) {
          v = {static_cast<uint16_t>(s->sid >> 16), static_cast<uint16_t>(s->sid),
               static_cast<uint16_t>(s->components.size()), s->primary_sc_type,
               static_cast<uint16_t>(s->label.size() < 16 ? s->label.size() : 16), s->flag_charset, s->svc_info};
        } else {
          v = {0, 0, 0, 0, 0, 0, 0};
        }
      } else if (code == 0x13) {
        v = LabelValues(s ? s->label : "");
      } else if (code == 0x19) {
        const Component* c = s && param(2) < s->components.size() ? &s->components[param(2)] : nullptr;
        v = {static_cast<uint16_t>(c && c->present ? 0x11 : 0)};
      } else {
        const Component* c = s && param(2) < s->components.size() ? &s->components[param(2)] : nullptr;
        // Polls are counted per service and component: id 0x1101 with component 2 has the key
        // 0x110102.
        uint64_t key = (static_cast<uint64_t>(s ? s->sid : 0) << 8) | param(2);
        int polls = userapp_polls_[key]++;
        uint16_t len = c ? c->len & 0x1F : 0;
        // With complete_after at 2, the first two polls lack bit 0x100 and the third has it. A
        // component that does not exist is complete at once.
        bool complete = !c || polls >= c->complete_after;
        v = {static_cast<uint16_t>(c ? c->app_type : 0), static_cast<uint16_t>(len | (complete ? 0x100 : 0))};
        // Two data bytes go to a value, rounded up: a length of 5 adds three zero values.
        if (len) v.resize(v.size() + (len - 1) / 2 + 1, 0);
      }
      break;
    }
    case 0x20: {
      uint16_t mode = param(1);
      uint32_t sid = (static_cast<uint32_t>(param(2)) << 16) | param(3);
      // A mode of 36 or more clears the slot; a lower one replaces whatever the slot held.
      if (mode >= 36) {
        selections_.erase(param(0));
      } else {
        selections_[param(0)] = {mode, sid};
      }
      return;
    }
    case 0x100:
      dls_on_ = param(0) != 0;
      break;
    case 0x6A:
    case 0x80:
    case 0x81:
    case 0x82:
    case 0x420:
    case 0x801:
    case 0x802:
      break;
    case 0x800:
      v = {0};
      break;
    default: {
      char msg[48];
      snprintf(msg, sizeof(msg), "unknown command 0x%x", code);
      ViolationLocked(msg);
      return;
    }
  }
  int reply = ReplyCode(code);
  if (reply < 0) return;
  uint64_t due = now;
  // These faults act after the command has done its work: with kNoReply on 0x100, dls_on_ has
  // changed although no answer comes. kNever was handled before the command was taken.
  auto f = faults_.find(code);
  if (f != faults_.end()) {
    // Copied, because the erase below would leave f dangling.
    CommandFault fault = f->second;
    if (f->second.count > 0 && --f->second.count == 0) faults_.erase(f);
    if (fault.kind == CommandFault::kNoReply) return;
    if (fault.kind == CommandFault::kLate) due = now + fault.late_ms;
    if (fault.kind == CommandFault::kWrong) reply ^= 0x5A;
  }
  if (garbage_ > 0) {
    garbage_--;
    // Each value is inverted, 0x0011 to 0xFFEE, and three are added, while the reply code is left
    // alone.
    for (uint16_t& x : v) x = static_cast<uint16_t>(0xFFFF - x);
    v.resize(v.size() + 3, 0xFFFF);
  }
  PostLocked(static_cast<uint16_t>(reply), std::move(v), due);
  PumpLocked(now);
}

// The pointer leads into world_, which SetWorld replaces, so it must not be kept once mu_ is
// released.
const Ensemble* Chip::TunedLocked() const {
  if (!rx_on_) return nullptr;
  for (const Ensemble& e : world_) {
    if (e.khz == rx_khz_) return &e;
  }
  return nullptr;
}

// Derives the state from the time since tuning. With a valid level, search_ms 100, lock_ms 300 and
// data_ms 500, it is 0x1 at 200 ms, 0x000C at 400 and 0x430C at 600, the application bit coming 60
// ms after the data. An ensemble with flap set stays at 0x4 after the search, and one without lock
// at 0.
uint16_t Chip::TuningStateLocked(uint64_t now) const {
  if (!rx_on_ || !running_) return 0;
  uint64_t t = now - rx_start_ms_;
  const Ensemble* e = TunedLocked();
  if (t < (e ? e->search_ms : kSearchMs)) return 0x1;
  if (!e || !e->lock) return 0;
  if (e->flap) return 0x4;
  uint16_t s = 0x0C;
  if (!e->level_valid) s |= 0x80;
  if (t < e->lock_ms) return 0x1;
  if (t >= e->data_ms) s |= 0x300;
  if (t >= e->data_ms + kAppAfterDataMs) s |= 0x4000;
  return s;
}

void Chip::RefreshStatusLocked(uint64_t now) {
  uint16_t st = TuningStateLocked(now);
  // State and level are stored high byte first, the time words low byte first. State 0x030C lies
  // as 03 0C, so SDR_DATA gives it as 0x0C03.
  mem_[kTuningStateAddr] = static_cast<uint8_t>(st >> 8);
  mem_[kTuningStateAddr + 1] = static_cast<uint8_t>(st);
  const Ensemble* e = TunedLocked();
  uint32_t level = 0;
  // Thousandths, with the top bit marking the level as valid: 55 becomes 0x8000D6D8. Without a
  // lock the word is 0.
  if (e && (st & 0x0C) == 0x0C && e->level_valid) level = 0x80000000u | static_cast<uint32_t>(e->level * 1000);
  for (int i = 0; i < 4; i++) mem_[kLevelAddr + i] = static_cast<uint8_t>(level >> (24 - 8 * i));
  // A running clock gains the whole seconds since SetClockTime; a block given to SetTime stays as
  // it is.
  if (clock_time_) time_ = EncodeTime(clock_utc_ + static_cast<int64_t>((now - clock_set_ms_) / 1000), clock_offset_);
  for (int w = 0; w < 3; w++) {
    for (int i = 0; i < 4; i++) mem_[kTimeBlockAddr + 4 * w + i] = static_cast<uint8_t>(time_.w[w] >> (8 * i));
  }
}

void Chip::Dls(uint16_t charset, const std::string& text) {
  std::lock_guard<std::mutex> l(mu_);
  // Only notices still in pending_ count, not one already in the mailbox. At the limit the new
  // text is dropped before it takes a slot.
  size_t notices = 0;
  for (const Reply& r : pending_) notices += r.code == 0x101;
  if (notices >= kNoticeSlots) {
    notices_dropped_++;
    return;
  }
  // Sixteen slots of 256 bytes are used in turn, so the seventeenth text takes the place of the
  // first.
  uint32_t addr = kDlsTextAddr + (dls_slot_++ % 16) * 256;
  size_t n = text.size() < 255 ? text.size() : 255;
  memcpy(&mem_[addr], text.data(), n);
  PostLocked(0x101, {0, charset, static_cast<uint16_t>(addr >> 16), static_cast<uint16_t>(addr), static_cast<uint16_t>(text.size())},
             clock_());
  bool was = regs_[kAr2ehCmdValid] & 1;
  PumpLocked(clock_());
  bool raised = !was && (regs_[kAr2ehCmdValid] & 1);
  if (raised && on_interrupt) {
    // The handler may read the chip and so needs mu_ free. It is locked again afterwards because
    // the guard unlocks it on leaving.
    auto cb = on_interrupt;
    mu_.unlock();
    cb();
    mu_.lock();
  }
}

void Chip::SetWorld(std::vector<Ensemble> world) {
  std::lock_guard<std::mutex> l(mu_);
  world_ = std::move(world);
}
std::vector<Ensemble> Chip::World() const {
  std::lock_guard<std::mutex> l(mu_);
  return world_;
}
// Sets what memory is compared with at the next start; nothing is loaded, as that is the host's
// part. An empty file turns the comparison off.
void Chip::SetImage(std::vector<uint8_t> file) {
  std::lock_guard<std::mutex> l(mu_);
  image_ = std::move(file);
}
void Chip::SetTime(const TimeBlock& t) {
  std::lock_guard<std::mutex> l(mu_);
  time_ = t;
  clock_time_ = false;
}
void Chip::SetClockTime(int64_t utc_seconds, int offset_half_hours) {
  std::lock_guard<std::mutex> l(mu_);
  clock_time_ = true;
  clock_utc_ = utc_seconds;
  clock_offset_ = offset_half_hours;
  clock_set_ms_ = clock_();
}

// Lets a due reply appear while the host leaves the bus idle. The result is the level, true as
// long as a reply waits, whereas the callback goes with the rise alone.
bool Chip::Tick() {
  bool raised;
  bool level;
  {
    std::lock_guard<std::mutex> l(mu_);
    bool was = regs_[kAr2ehCmdValid] & 1;
    PumpLocked(clock_());
    level = regs_[kAr2ehCmdValid] & 1;
    raised = !was && level;
  }
  if (raised) Fire(true);
  return level;
}

TimeBlock EncodeTime(int64_t utc_seconds, int offset_half_hours) {
  // A negative time would give negative remainders, which turn into huge unsigned fields.
  if (utc_seconds < 0) utc_seconds = 0;
  TimeBlock t;
  uint32_t mjd = static_cast<uint32_t>(utc_seconds / 86400);
  uint32_t sec = static_cast<uint32_t>(utc_seconds % 86400);
  uint32_t neg = offset_half_hours < 0 ? 1 : 0;
  uint32_t half = static_cast<uint32_t>(neg ? -offset_half_hours : offset_half_hours);
  // Sign in bit 5, whole hours in bits 1 to 4, the half hour in bit 0: -7 half hours give 0x27.
  uint32_t lto = (neg << 5) | (((half / 2) & 0xF) << 1) | (half & 1);
  t.w[0] = lto << 16;
  t.w[1] = mjd;
  // Hours start at bit 22, minutes at 16 and seconds at 10. The hour, at most 23, needs five bits
  // and so stays below the fixed bit 27.
  t.w[2] = ((sec / 3600) << 22) | (((sec / 60) % 60) << 16) | (1u << 27) | ((sec % 60) << 10);
  return t;
}
// Leaves volumes_ alone, so VolumeHistory shows only what the host sent with 0x33.
void Chip::SetVolume(uint16_t v) {
  std::lock_guard<std::mutex> l(mu_);
  volume_ = v;
}
void Chip::SetSdkVersion(uint16_t hi, uint16_t lo) {
  std::lock_guard<std::mutex> l(mu_);
  sdk_hi_ = hi;
  sdk_lo_ = lo;
}
void Chip::DetectMiss(int n) {
  std::lock_guard<std::mutex> l(mu_);
  detect_miss_ = n;
  probes_seen_ = 0;
}
void Chip::FaultCommand(uint16_t code, CommandFault f) {
  std::lock_guard<std::mutex> l(mu_);
  // A count of 0 takes the fault back ("cmd CODE off").
  if (f.count == 0) faults_.erase(code);
  else faults_[code] = f;
}
void Chip::Stuck(bool until_reset) {
  std::lock_guard<std::mutex> l(mu_);
  stuck_ = true;
  stuck_until_reset_ = until_reset;
}
void Chip::Unstick() {
  std::lock_guard<std::mutex> l(mu_);
  stuck_ = false;
}
void Chip::Garbage(int n) {
  std::lock_guard<std::mutex> l(mu_);
  garbage_ = n;
}
void Chip::FifoStuck(char dir) {
  std::lock_guard<std::mutex> l(mu_);
  fifo_stuck_ = dir;
}
void Chip::BusyStuck(bool on) {
  std::lock_guard<std::mutex> l(mu_);
  busy_stuck_ = on;
}
void Chip::BootFail(char cpu) {
  std::lock_guard<std::mutex> l(mu_);
  boot_fail_ = cpu;
}
void Chip::BootCorrupt(int64_t offset) {
  std::lock_guard<std::mutex> l(mu_);
  boot_corrupt_ = offset;
}
void Chip::BootDelay(uint32_t ms) {
  std::lock_guard<std::mutex> l(mu_);
  boot_delay_ms_ = ms;
}
std::string Chip::PlayingVideoLabel() const {
  std::lock_guard<std::mutex> l(mu_);
  const Ensemble* e = running_ ? TunedLocked() : nullptr;
  if (!e || !e->lock) return "";  // no signal, no picture
  // The first match in slot order wins. A type of 0xB0 shifted right by 7 is 1 and counts as
  // video; other selected services are passed over.
  for (const auto& [slot, sel] : selections_)
    for (const Service& s : e->services)
      if (s.sid == sel.second && (s.primary_sc_type >> 7) == 1) return s.label;
  return "";
}
std::vector<CommandRecord> Chip::Commands() const {
  std::lock_guard<std::mutex> l(mu_);
  return commands_;
}
std::vector<std::string> Chip::Violations() const {
  std::lock_guard<std::mutex> l(mu_);
  return violations_;
}
std::vector<uint16_t> Chip::VolumeHistory() const {
  std::lock_guard<std::mutex> l(mu_);
  return volumes_;
}
std::vector<uint16_t> Chip::PtConfigWrites() const {
  std::lock_guard<std::mutex> l(mu_);
  return pt_config_;
}
// Bytes beyond the end of memory are left out, so the result can be shorter than n.
std::vector<uint8_t> Chip::Memory(uint32_t addr, uint32_t n) const {
  std::lock_guard<std::mutex> l(mu_);
  std::vector<uint8_t> out;
  for (uint32_t i = 0; i < n && addr + i < kMemorySize; i++) out.push_back(mem_[addr + i]);
  return out;
}
uint16_t Chip::Reg(uint8_t r) const {
  std::lock_guard<std::mutex> l(mu_);
  return regs_[r];
}
bool Chip::Booted() const {
  std::lock_guard<std::mutex> l(mu_);
  return running_;
}
int Chip::Resets() const {
  std::lock_guard<std::mutex> l(mu_);
  return resets_;
}
bool Chip::HasPending() const {
  std::lock_guard<std::mutex> l(mu_);
  return !pending_.empty();
}
size_t Chip::Pending() const {
  std::lock_guard<std::mutex> l(mu_);
  return pending_.size();
}
int Chip::NoticesDropped() const {
  std::lock_guard<std::mutex> l(mu_);
  return notices_dropped_;
}
std::map<int, std::pair<uint16_t, uint32_t>> Chip::Selections() const {
  std::lock_guard<std::mutex> l(mu_);
  return selections_;
}
uint32_t Chip::TunedKhz() const {
  std::lock_guard<std::mutex> l(mu_);
  return rx_on_ ? rx_khz_ : 0;
}
// Only the history goes; the receiver, the mailbox and the counts of resets and dropped notices
// carry on.
void Chip::ClearRecord() {
  std::lock_guard<std::mutex> l(mu_);
  commands_.clear();
  violations_.clear();
  volumes_.clear();
  pt_config_.clear();
}

// One lock covers the whole line, so its values belong to one moment. The public getters would
// lock mu_ a second time and cannot be used here.
std::string Chip::State() const {
  std::lock_guard<std::mutex> l(mu_);
  char buf[320];
  uint64_t now = clock_();
  snprintf(buf, sizeof(buf),
           "running=%d dls=%d rx_khz=%u tuning_state=0x%04x mailbox cmd=0x%x valid=%d reply=0x%x valid=%d "
           "pending=%zu dropped=%d resets=%d commands=%zu violations=%zu",
           running_ ? 1 : 0, dls_on_ ? 1 : 0, rx_on_ ? rx_khz_ : 0, TuningStateLocked(now), regs_[kEh2arCmd],
           regs_[kEh2arCmdValid] & 1, regs_[kAr2ehCmd], regs_[kAr2ehCmdValid] & 1, pending_.size(), notices_dropped_, resets_,
           commands_.size(), violations_.size());
  return buf;
}

uint32_t Spi0::Read(uint32_t offset) {
  std::lock_guard<std::mutex> l(mu_);
  if (offset == 0x04) return rx_;
  if (offset == 0x06) return regs_[3] & ~1u;  // never busy: the exchange is done when written
  // Registers lie two bytes apart, so offsets below 0x48 cover 36 of them.
  if (offset < 0x48) return regs_[offset / 2];
  return 0;
}

void Spi0::Write(uint32_t offset, uint32_t value) {
  if (offset == 0x04) {
    // Runs before mu_ is taken, since it may fire the interrupt callback and a handler using this
    // bus would block. The answer stays in rx_ for a later read of 0x04.
    uint8_t out = chip_->Exchange(static_cast<uint8_t>(value));
    std::lock_guard<std::mutex> l(mu_);
    rx_ = out;
    return;
  }
  std::lock_guard<std::mutex> l(mu_);
  setup_.push_back({offset, value});
  if (offset < 0x48) regs_[offset / 2] = value;
}

std::vector<std::pair<uint32_t, uint32_t>> Spi0::SetupWrites() const {
  return setup_;
}

// Covers cases a host must tell apart: ensembles with a video and an audio service, one with a
// single service whose component is present, and one with no services.
std::vector<Ensemble> DefaultWorld() {
  auto video = [](uint32_t sid, const char* label) {
    Service s;
    s.sid = sid;
    s.label = label;
    s.primary_sc_type = static_cast<uint16_t>((1 << 7) | (24 << 1));
    s.components = {Component{}};
    s.components[0].present = false;
    return s;
  };
  auto audio = [](uint32_t sid, const char* label) {
    Service s;
    s.sid = sid;
    s.label = label;
    s.primary_sc_type = 0;
    s.components = {Component{}};
    s.components[0].present = false;
    return s;
  };
  Service tpeg;
  // This id does not fit 16 bits, so a lookup by 0x19 or 0x1A needs both of its words.
  tpeg.sid = 0xF1E00448;
  tpeg.label = "TPEG";
  tpeg.primary_sc_type = static_cast<uint16_t>(3 << 7);
  tpeg.components = {Component{4, 4, 2, true}};

  std::vector<Ensemble> w(4);
  // The table is not in order of frequency: indexes 3, 7, 12 and 18 give 181280, 213008, 187280
  // and 193280 kHz.
  w[0].khz = FrequencyKhz(3);
  w[0].id = 0x1001;
  w[0].label = "KBS Korea";
  w[0].services = {video(0x1101, "KBS1 TV"), audio(0x1102, "KBS Music")};
  w[1].khz = FrequencyKhz(7);
  w[1].id = 0x1002;
  w[1].label = "MBC Seoul";
  w[1].level = 55;
  w[1].services = {video(0x1201, "MBC TV"), audio(0x1202, "MBC Radio")};
  w[2].khz = FrequencyKhz(12);
  w[2].id = 0x1003;
  w[2].label = "TPEG Traffic";
  w[2].services = {tpeg};
  w[3].khz = FrequencyKhz(18);
  w[3].id = 0x1004;
  w[3].label = "Empty Mux";
  return w;
}

}  // namespace dmbsim
