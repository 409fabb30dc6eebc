// The simulated audio chips behind the ADD1: stream driver: two TDA7419
// processors (front, rear), a TEF6901 and an NJW1109 processor, the TDA8595
// amplifier and the CXA2069Q source switch. Each chip keeps its registers
// as written; every access is recorded in order, failed ones too.
//
// Fault knobs: the next N accesses (of one I/O control, or any) fail with
// a given error; the amplifier's status read returns scripted bytes (a
// queue of one-shot replies, then a steady value).
//
// Commands (hu sim audiochips ...):
//   state                      the chips' registers
//   accesses [N]               the last N accesses (all without N)
//   fail N [CODE [ERROR]]      fail the next N accesses (of CODE)
//   status B0 B1 B2 B3         the amplifier's steady status bytes
//   status-next B0 B1 B2 B3    one status reply before the steady ones
//   short-status N             the next N status reads return 3 bytes
//   hold CODE                  the next access of CODE waits in the chip,
//                              its caller with it, until `release`
//   release                    lets a held access go on (or drops the hold)
//   reset                      power-on registers, no faults, no record
#pragma once

#include <stdint.h>

#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "sim/framework/simulator.h"

namespace hu::sim {

namespace audio {
constexpr uint32_t kTda7419FrontSet = 0xE0072800;
constexpr uint32_t kTda7419FrontGroup = 0xE0072808;
constexpr uint32_t kTda7419RearSet = 0xE007280C;
constexpr uint32_t kTda7419RearGroup = 0xE0072814;
constexpr uint32_t kTef6901Set = 0xE0072818;
constexpr uint32_t kTef6901Group = 0xE0072820;
constexpr uint32_t kNjw1109Set = 0xE0072850;
constexpr uint32_t kTda8595Set = 0xE0072E00;
constexpr uint32_t kTda8595Get = 0xE0072E04;
constexpr uint32_t kCxa2069qSet = 0xE0072200;

constexpr size_t kTda7419Regs = 18;
constexpr size_t kTef6901Regs = 32;
constexpr size_t kNjw1109Regs = 2;
constexpr uint32_t kDefaultError = 0x45D;  // ERROR_IO_DEVICE
}  // namespace audio

struct ChipAccess {
  uint64_t time_ms = 0;
  uint32_t code = 0;
  std::vector<uint8_t> bytes;  // what the system sent (or, for a read, what it got)
  bool failed = false;
};

class AudioChips : public Simulator {
 public:
  AudioChips();

  // The driver's I/O control. True with *returned set; false with *error.
  bool IoControl(uint32_t code, const uint8_t* in, uint32_t in_size, uint8_t* out, uint32_t out_size,
                 uint32_t* returned, uint32_t* error);

  std::array<uint8_t, audio::kTda7419Regs> Tda7419(int chip) const;  // 0 front, 1 rear
  std::array<uint8_t, audio::kTef6901Regs> Tef6901() const;
  std::array<uint8_t, audio::kNjw1109Regs> Njw1109() const;
  std::array<uint8_t, 3> Cxa2069q() const;   // front, rear, auxiliary
  std::array<uint8_t, 3> Tda8595() const;    // the last control bytes
  std::vector<ChipAccess> Accesses() const;
  void ClearAccesses();

  void FailNext(uint32_t count, uint32_t code = 0, uint32_t error = audio::kDefaultError);
  void SetStatus(const std::array<uint8_t, 4>& status);
  void QueueStatus(const std::array<uint8_t, 4>& status);
  void ShortStatus(uint32_t count);
  // The next access of `code` waits inside the chip until Release: two
  // threads of the system that meet only now and then meet there.
  void HoldNext(uint32_t code);
  // Waits (real time, bounded) until an access is held.
  bool WaitHeld(int timeout_ms = 5000);
  void Release();
  void Reset();
  void Stop() override;

  std::string StateText() const;
  static std::string CodeName(uint32_t code);

 protected:
  bool OnCommand(const std::vector<std::string>& args, std::string* reply) override;
  std::string Help() const override;

 private:
  bool Apply(uint32_t code, const uint8_t* in, uint32_t in_size, uint8_t* out, uint32_t out_size,
             uint32_t* returned);
  void ResetLocked();

  mutable std::mutex lock_;
  std::array<uint8_t, audio::kTda7419Regs> tda7419_[2] = {};
  std::array<uint8_t, audio::kTef6901Regs> tef6901_ = {};
  std::array<uint8_t, audio::kNjw1109Regs> njw1109_ = {};
  std::array<uint8_t, 3> cxa2069q_ = {};
  std::array<uint8_t, 3> tda8595_ = {};
  std::array<uint8_t, 4> status_ = {};
  std::deque<std::array<uint8_t, 4>> status_queue_;
  uint32_t short_status_ = 0;
  uint32_t fail_count_ = 0;
  uint32_t fail_code_ = 0;
  uint32_t fail_error_ = audio::kDefaultError;
  std::vector<ChipAccess> accesses_;
  // The hold: its own lock, as the held access must not keep the chips'.
  std::mutex hold_lock_;
  std::condition_variable hold_cv_;
  uint32_t hold_code_ = 0;
  bool holding_ = false;
};

// The chips of the ADD1: driver loaded in this process (NULL when none).
AudioChips* CurrentAudioChips();

}  // namespace hu::sim
