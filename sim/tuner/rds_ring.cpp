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
  uint16_t idx = buffer_[0];
  if (idx >= kRdsRingWords) idx = 0;
  buffer_[1 + idx] = word;
  __atomic_thread_fence(__ATOMIC_RELEASE);
  buffer_[0] = static_cast<uint16_t>((idx + 1) % kRdsRingWords);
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
