// The simulated air: stations on their frequencies, each with a field
// strength, a PI and an RDS programme that it keeps sending whether or not
// it is tuned, and the one frequency the tuner listens to.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "rds_encoder.h"
#include "rds_groups.h"

namespace hu::sim {

struct Station {
  uint32_t freq = 0;     // tuner units: FM in 10 kHz, MW and LW in kHz
  uint8_t level = 0;     // field strength as the tuner reports it
  uint16_t pi = 0;       // for the record; the programme carries the PI on air
  bool stereo = true;
  uint8_t detector = 0;  // the tuner's detector value (0-15) on this station
  uint8_t quality = 0;   // two 4-bit quality values (high and low nibble), 0 best
  std::vector<RdsGroup> programme;
};

// A station on `freq` sending the programme built from `p`.
Station StationOf(uint32_t freq, uint8_t level, const RdsProgramme& p);

class RfWorld {
 public:
  RfWorld();

  // Adds a station, or replaces the one on its frequency.
  void AddStation(const Station& station);
  bool RemoveStation(uint32_t freq);
  bool HasStation(uint32_t freq) const;
  Station StationAt(uint32_t freq) const;
  std::vector<Station> Stations() const;
  bool SetLevel(uint32_t freq, uint8_t level);
  // The station sends this programme from now on.
  bool SetProgramme(uint32_t freq, std::vector<RdsGroup> programme);
  // Errors and slips on a station's stream (positions are that stream's bits).
  bool WithStream(uint32_t freq, const std::function<void(RdsBitStream&)>& fn);

  // Field strength at a frequency: the station's, else the noise floor.
  uint8_t LevelAt(uint32_t freq) const;
  void SetNoiseLevel(uint8_t level);
  // Below this level a station's RDS is lost in the noise.
  void SetRdsMinLevel(uint8_t level);

  void Tune(uint32_t freq);
  uint32_t Tuned() const;
  // Called after every Tune, outside the world's lock.
  void SetTuneObserver(std::function<void()> fn);
  // The next 16 received bits at the tuned frequency (first in bit 0);
  // every station moves on by as much.
  uint16_t NextWord();
  uint64_t WordsSent() const;

 private:
  struct OnAir {
    Station station;
    RdsBitStream stream;
    uint64_t origin = 0;  // air bit at which the stream began
  };

  mutable std::mutex lock_;
  std::map<uint32_t, OnAir> stations_;
  uint32_t tuned_ = 0;
  std::function<void()> on_tune_;
  uint64_t words_ = 0;
  uint8_t noise_level_ = 5;
  uint8_t rds_min_level_ = 15;
  RdsNoise noise_;
};

}  // namespace hu::sim
