// The RDS engine's decoder and parser run without threads over a stream of
// received words, on the process's manual clock: each word moves it by the
// 13.47 ms that 16 bits take at 1187.5 bit/s, and the manager ticks every
// 100 ms of that time. Nothing of it needs a unit.
#pragma once

#include <stdint.h>

#include "RdsManager.h"

namespace rdsdump {

class OfflineEngine {
 public:
  OfflineEngine();
  ~OfflineEngine();
  OfflineEngine(const OfflineEngine&) = delete;
  OfflineEngine& operator=(const OfflineEngine&) = delete;

  // Decodes one word (first bit in bit 0); the groups it completed.
  int Feed(uint16_t word);
  // Stream time in ms.
  uint64_t TimeMs() const { return words_ * 32000 / 2375; }
  uint64_t Groups() const { return groups_; }
  CRdsManager& Manager() { return man_; }

 private:
  CRdsManager man_;
  uint64_t words_ = 0;
  uint64_t groups_ = 0;
  uint64_t next_tick_ms_ = 100;
};

}  // namespace rdsdump
