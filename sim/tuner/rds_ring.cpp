/*
 * Copies words from the world into the ring buffer that a reader shares. Produce turns elapsed
 * time into a number of words due and passes each through WriteWord, which stores it, publishes
 * the index and counts towards the next interrupt. Begin sets the time origin, so it comes before
 * Produce.
 */
#include "rds_ring.h"

namespace hu::sim {

RdsRingWriter::RdsRingWriter(volatile uint16_t* buffer, RfWorld* world) : buffer_(buffer), world_(world) {}

void RdsRingWriter::SetInterrupt(std::function<void()> fire, int words_per_interrupt) {
  fire_ = std::move(fire);
  words_per_interrupt_ = words_per_interrupt > 0 ? words_per_interrupt : 1;
}

void RdsRingWriter::Begin(uint64_t now_ms) {
  begin_ms_ = now_ms;
  produced_ = 0;
}

void RdsRingWriter::WriteWord(uint16_t word) {
  // The index is published after the word it covers: a reader that loads
  // the index with acquire sees every word before it.
  uint16_t* words = const_cast<uint16_t*>(buffer_);
  uint16_t idx = __atomic_load_n(&words[0], __ATOMIC_RELAXED);
  if (idx >= kRdsRingWords) idx = 0;
  __atomic_store_n(&words[1 + idx], word, __ATOMIC_RELAXED);
  __atomic_store_n(&words[0], static_cast<uint16_t>((idx + 1) % kRdsRingWords), __ATOMIC_RELEASE);
  if (++since_interrupt_ >= words_per_interrupt_) {
    since_interrupt_ = 0;
    if (fire_) fire_();
  }
}

void RdsRingWriter::WriteWords(int count) {
  for (int i = 0; i < count; i++) WriteWord(world_->NextWord());
}

int RdsRingWriter::Produce(uint64_t now_ms) {
  if (now_ms < begin_ms_) return 0;
  // Counted from Begin, not from the last call, so rounding losses do not add up: 1000 ms gives
  // 2375000 / 32000 = 74 words.
  uint64_t due = (now_ms - begin_ms_) * kRdsBitsPerSecondX2 / 32000;
  int n = 0;
  while (produced_ < due) {
    WriteWord(world_->NextWord());
    produced_++;
    n++;
  }
  return n;
}

}  // namespace hu::sim
