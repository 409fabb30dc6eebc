// The simulated tuner with RDS, as one simulator ("tuner"): the RF world,
// the tuner chip that the RAD1: stream driver serves, and the radio bit
// buffer at 0x01F00000 filled from the tuned station at the RDS bit rate,
// with its interrupt (IRQ 62) every four words.
//
// It runs in the device host, beside the driver (the library is both the
// driver "RAD1:" and a device-host plugin). Commands (`hu sim tuner ...`,
// or Command in-process):
//   load FILE                    stations from a file (lines "FREQ LEVEL PI [GROUPFILE]")
//   station FREQ LEVEL PI [FILE] adds or replaces a station
//   remove FREQ                  takes a station off the air
//   level FREQ LEVEL             its field strength
//   rds FREQ FILE                its RDS programme, from a group file
//   ber FREQ P                   random bit errors on its RDS (P per bit)
//   slip FREQ BITS               its RDS slips by BITS bits now: sync is lost
//   stations                     lists the stations
//   tuned                        the frequency the tuner listens to
//   eeprom ADDR VALUE            an alignment byte of the tuner's EEPROM
//   fail N                       the next N driver calls fail
//   ready N                      status reads that say "not ready" after a command
// Frequencies are in the tuner's units: FM in 10 kHz (9780 = 97.80 MHz).
#pragma once

#include <stdint.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rds_ring.h"
#include "rf_world.h"
#include "sim/framework/simulator.h"
#include "tuner_chip.h"

namespace hu::sim {

constexpr uint64_t kRdsBufferPhys = 0x01F00000;
constexpr uint32_t kRdsBufferSize = 0x100000;
constexpr uint32_t kRdsIrq = 62;
constexpr uint64_t kRdsWriteIntervalMs = 54;  // about four words

class TunerSimulator : public Simulator {
 public:
  TunerSimulator();
  ~TunerSimulator() override;

  bool Start(std::string* why) override;
  void Stop() override;

  RfWorld& world() { return world_; }
  TunerChip& chip() { return chip_; }
  // The radio bit buffer's write index (word 0).
  uint16_t RingWriteIndex() const {
    return ring_ ? __atomic_load_n(const_cast<uint16_t*>(ring_), __ATOMIC_ACQUIRE) : 0;
  }

  // Stations of a file: "FREQ LEVEL PI [GROUPFILE]" a line, '#' comments;
  // group files are found beside the stations file.
  bool LoadStations(const std::string& path, std::string* why);

  // The simulator of this process, started on first use (by the driver or
  // the device-host plugin); Shutdown stops it and forgets it.
  static std::shared_ptr<TunerSimulator> Current();
  static std::shared_ptr<TunerSimulator> Ensure();
  static void Shutdown();

 protected:
  bool OnCommand(const std::vector<std::string>& args, std::string* reply) override;
  std::string Help() const override;

 private:
  void StartWriting();
  void WriteTick();
  bool AddStation(uint32_t freq, uint8_t level, uint16_t pi, const std::string& group_file, std::string* why);

  RfWorld world_;
  TunerChip chip_{&world_};
  volatile uint16_t* ring_ = nullptr;
  std::unique_ptr<RdsRingWriter> writer_;
  bool started_ = false;
  std::mutex write_lock_;
  bool writing_ = false;  // a write round is planned
};

// The alignment bytes a factory-aligned tuner carries in its EEPROM.
void LoadDefaultEeprom(TunerChip* chip);

}  // namespace hu::sim
