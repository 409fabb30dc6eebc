/*
 * Models the tuner's registers and EEPROM behind device control codes. A group record that covers
 * registers 0-5 is stored, decoded to a frequency and carried out by Command, which either retunes
 * the world or only measures. Status reads then look up the station at that frequency. The public
 * calls take lock_; the helpers that IoControl calls rely on it being held already.
 */
#include "tuner_chip.h"

#include <string.h>

namespace hu::sim {

namespace {

// FM frequencies lie on 50 kHz steps: the nearest one.
uint32_t RoundTo5(uint32_t f10) { return (f10 + 2) / 5 * 5; }

}  // namespace

TunerChip::TunerChip(RfWorld* world) : world_(world) {}

void TunerChip::SetEeprom(uint16_t address, uint8_t value) {
  std::lock_guard<std::mutex> g(lock_);
  if (address < sizeof(eeprom_)) eeprom_[address] = value;
}

uint8_t TunerChip::Eeprom(uint16_t address) const {
  std::lock_guard<std::mutex> g(lock_);
  return address < sizeof(eeprom_) ? eeprom_[address] : 0;
}

std::vector<TunerChip::Write> TunerChip::Writes() const {
  std::lock_guard<std::mutex> g(lock_);
  return writes_;
}

void TunerChip::ClearWrites() {
  std::lock_guard<std::mutex> g(lock_);
  writes_.clear();
}

uint8_t TunerChip::Register(uint8_t reg) const {
  std::lock_guard<std::mutex> g(lock_);
  return reg < sizeof(regs_) ? regs_[reg] : 0;
}

uint32_t TunerChip::Tuned() const {
  std::lock_guard<std::mutex> g(lock_);
  return tuned_;
}

uint32_t TunerChip::Measured() const {
  std::lock_guard<std::mutex> g(lock_);
  return measured_;
}

int TunerChip::StatusReads() const {
  std::lock_guard<std::mutex> g(lock_);
  return status_reads_;
}

void TunerChip::FailNext(int n) {
  std::lock_guard<std::mutex> g(lock_);
  fail_next_ = n;
}

void TunerChip::SetReadyAfterReads(int reads) {
  std::lock_guard<std::mutex> g(lock_);
  ready_after_ = reads;
}

bool TunerChip::IoControl(uint32_t code, const uint8_t* in, uint32_t in_size, uint8_t* out, uint32_t out_size,
                          uint32_t* returned) {
  std::lock_guard<std::mutex> g(lock_);
  if (returned) *returned = 0;
  // Checked before the code is looked at, so a request of any kind uses up one failure and changes
  // nothing else.
  if (fail_next_ > 0) {
    fail_next_--;
    return false;
  }
  switch (code) {
    case kIoctlTunerRegSet:
      return RegSet(in, in_size);
    case kIoctlTunerGroupRegSet:
      return GroupRegSet(in, in_size);
    case kIoctlTunerRegGet:
      if (!RegGet(out, out_size)) return false;
      if (returned) *returned = 7;
      return true;
    case kIoctlEepromRegGet:
      // The request travels in the output bytes: page, address, value.
      if (!EepromGet(out ? out : in, out, out_size)) return false;
      if (returned) *returned = 3;
      return true;
    default:
      return false;
  }
}

// Stores and logs one register. It does not tune, even for registers 0-5: only a group record
// leads to Command.
bool TunerChip::RegSet(const uint8_t* in, uint32_t size) {
  if (!in || size < 3) return false;
  uint8_t mode = in[0], reg = in[1], value = in[2];
  if (reg >= sizeof(regs_)) return false;
  regs_[reg] = value;
  writes_.push_back({mode, reg, value});
  return true;
}

bool TunerChip::GroupRegSet(const uint8_t* in, uint32_t size) {
  if (!in || size < 35) return false;
  uint8_t mode = in[0], start = in[1], count = in[34];
  // The values occupy bytes 2-33 with the count behind them, so 32 is the most a record can hold;
  // the second test keeps the run inside the register file.
  if (count > 32 || start + count > sizeof(regs_)) return false;
  for (int i = 0; i < count; i++) {
    regs_[start + i] = in[2 + i];
    writes_.push_back({mode, static_cast<uint8_t>(start + i), in[2 + i]});
  }
  // A record over registers 0-5 names a frequency: tune, measure or jump there.
  if (start == 0 && count >= 6 && mode != kModeWrite) Command(mode);
  return true;
}

uint32_t TunerChip::FrequencyOfRegisters() const {
  uint32_t n_fm = (static_cast<uint32_t>(regs_[1] & 0x7F) << 8) | regs_[2];
  switch (regs_[5]) {
    case kBandCodeFm:  // N = 2 (f + 1070) / 10
      // N = 2170 gives 10850 - 1070 = 9780.
      return n_fm * 5 - 1070;
    case kBandCodeFmV5:  // N = 3 (f - 1070) / 10
      // N was truncated when encoded, so the result can fall between steps: 2917 gives 32380 / 3 =
      // 10793, rounded to 10795.
      return RoundTo5((n_fm * 10 + 3210) / 3);
    case kBandCodeLowFm:  // N = (3 f - 3210) / 2
      return RoundTo5((n_fm * 2 + 3210) / 3);
    case kBandCodeAm:  // N = f + 10700
      // AM uses all eight bits of register 1, without the mask: 0x2DBC = 11708 gives 1008.
      return ((static_cast<uint32_t>(regs_[1]) << 8) | regs_[2]) - 10700;
    default:
      return 0;
  }
}

void TunerChip::Command(uint8_t mode) {
  uint32_t f = FrequencyOfRegisters();
  measured_ = f;
  // Modes other than measure also move the tuner. A measurement leaves tuned_ and the world alone,
  // so reception continues where it was.
  measuring_ = mode == kModeMeasure;
  if (!measuring_) {
    tuned_ = f;
    // The world's tune observer runs inside this call while lock_ is held, so it must not call the
    // chip.
    world_->Tune(f);
  }
  // Each command restarts the countdown that RegGet works through.
  not_ready_left_ = ready_after_;
}

bool TunerChip::RegGet(uint8_t* out, uint32_t size) {
  if (!out || size < 7) return false;
  status_reads_++;
  memset(out, 0, 7);
  uint32_t f = measuring_ ? measured_ : tuned_;
  // While settling, the level is already reported but byte 0 stays zero, so neither ready bit is
  // set. Each read counts as one step.
  if (not_ready_left_ > 0) {
    not_ready_left_--;
    out[1] = world_->LevelAt(f);
    out[3] = 0x01;  // not settled
    return true;
  }
  bool present = world_->HasStation(f);
  Station s = world_->StationAt(f);
  uint8_t ready = measuring_ ? 0x80 : 0x40;
  // Bit 4 means no station: detector 3 gives 0x43 after a tune, an empty frequency 0x5F.
  out[0] = static_cast<uint8_t>(ready | (present ? (s.detector & 0x0F) : 0x1F));
  out[1] = world_->LevelAt(f);
  out[2] = present ? s.quality : 0xFF;
  out[3] = static_cast<uint8_t>(0x03 | (present && s.stereo ? 0x04 : 0));
  return true;
}

bool TunerChip::EepromGet(const uint8_t* in, uint8_t* out, uint32_t size) {
  if (!in || !out || size < 3) return false;
  // Any nonzero page byte adds 256: page 1, byte 16 is address 272.
  uint16_t address = static_cast<uint16_t>((in[0] ? 256 : 0) + in[1]);
  // Only the value byte is written; page and address stay as the caller left them.
  out[2] = eeprom_[address];
  return true;
}

}  // namespace hu::sim
