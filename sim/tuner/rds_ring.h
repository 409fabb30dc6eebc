// The radio bit buffer as the hardware fills it: word 0 is the write index
// (the next ring position it will fill), words 1-800 the ring, 16 received
// bits a word, first bit in bit 0. The hardware raises its interrupt every
// few words; the received bits come from the tuned frequency of the world.
#pragma once

#include <stdint.h>

#include <functional>

#include "rf_world.h"

namespace hu::sim {

constexpr int kRdsRingWords = 800;
constexpr int kRdsBufferWords = kRdsRingWords + 1;
// Four words take 53.9 ms: the interrupt stays slower than the engine's
// 52 ms storm limit.
constexpr int kRdsWordsPerInterrupt = 4;

class RdsRingWriter {
 public:
  RdsRingWriter(volatile uint16_t* buffer, RfWorld* world);

  void SetInterrupt(std::function<void()> fire, int words_per_interrupt = kRdsWordsPerInterrupt);
  // Air time starts at `now_ms`.
  void Begin(uint64_t now_ms);
  // Writes what the world sent until `now_ms` (1187.5 bit/s); the words written.
  int Produce(uint64_t now_ms);
  // Writes one word at the write index and moves the index on.
  void WriteWord(uint16_t word);
  // Writes `count` words of the world at once.
  void WriteWords(int count);

 private:
  volatile uint16_t* buffer_;
  RfWorld* world_;
  std::function<void()> fire_;
  int words_per_interrupt_ = kRdsWordsPerInterrupt;
  int since_interrupt_ = 0;
  uint64_t begin_ms_ = 0;
  uint64_t produced_ = 0;
};

}  // namespace hu::sim
