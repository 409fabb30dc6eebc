// The AM/FM tuner chip behind RAD1: as its driver presents it: register
// writes (plain and in groups, each with a mode), a 7-byte status read and
// the alignment EEPROM. Tuning and measuring act on the RF world.
#pragma once

#include <stdint.h>

#include <mutex>
#include <vector>

#include "rf_world.h"

namespace hu::sim {

constexpr uint32_t kIoctlTunerRegSet = 0xE0082200;
constexpr uint32_t kIoctlTunerRegGet = 0xE0082204;
constexpr uint32_t kIoctlEepromRegGet = 0xE0082208;
constexpr uint32_t kIoctlTunerGroupRegSet = 0xE0082210;

// Modes of a register write.
constexpr uint8_t kModeWrite = 0;
constexpr uint8_t kModeTune = 1;
constexpr uint8_t kModeMeasure = 3;
constexpr uint8_t kModeJump = 4;
constexpr uint8_t kModeCheck = 5;
constexpr uint8_t kModeJumpEnd = 7;

// Band codes of register 5 in a tune record.
constexpr uint8_t kBandCodeFm = 0x20;
constexpr uint8_t kBandCodeFmV5 = 0x42;
constexpr uint8_t kBandCodeLowFm = 0x4E;
constexpr uint8_t kBandCodeAm = 0xEC;

class TunerChip {
 public:
  explicit TunerChip(RfWorld* world);

  // One I/O control of the driver; false when it fails.
  bool IoControl(uint32_t code, const uint8_t* in, uint32_t in_size, uint8_t* out, uint32_t out_size,
                 uint32_t* returned);

  void SetEeprom(uint16_t address, uint8_t value);
  uint8_t Eeprom(uint16_t address) const;

  struct Write {
    uint8_t mode;
    uint8_t reg;
    uint8_t value;
  };
  // Every register written, in order (a group write gives one entry per register).
  std::vector<Write> Writes() const;
  void ClearWrites();
  uint8_t Register(uint8_t reg) const;

  // The frequency the chip is tuned to, and the one it measured last.
  uint32_t Tuned() const;
  uint32_t Measured() const;
  int StatusReads() const;

  // Faults: the next `n` I/O controls fail.
  void FailNext(int n);
  // Status reads that answer "not ready" after each command.
  void SetReadyAfterReads(int reads);

 private:
  bool RegSet(const uint8_t* in, uint32_t size);
  bool GroupRegSet(const uint8_t* in, uint32_t size);
  bool RegGet(uint8_t* out, uint32_t size);
  bool EepromGet(const uint8_t* in, uint8_t* out, uint32_t size);
  void Command(uint8_t mode);
  uint32_t FrequencyOfRegisters() const;

  mutable std::mutex lock_;
  RfWorld* world_;
  uint8_t eeprom_[512] = {};
  uint8_t regs_[64] = {};
  std::vector<Write> writes_;
  uint32_t tuned_ = 0;
  uint32_t measured_ = 0;
  bool measuring_ = false;  // the last command was a measurement
  int not_ready_left_ = 0;
  int ready_after_ = 0;
  int fail_next_ = 0;
  int status_reads_ = 0;
};

}  // namespace hu::sim
