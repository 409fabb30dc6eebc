// The broadcast side of RDS: groups of four 16-bit blocks become 26-bit
// blocks (information word, then its checkword XOR the block's offset word)
// sent most significant bit first, 104 bits a group, at 1187.5 bit/s.
//
// Written from the RDS standard on its own, apart from the engine's
// decoder, so that a misreading on either side shows up in the tests.
#pragma once

#include <stdint.h>

#include <random>
#include <string>
#include <vector>

namespace hu::sim {

enum class RdsOffset { A, B, C, Cp, D };

constexpr int kRdsBlockBits = 26;
constexpr int kRdsGroupBits = 104;
// 1187.5 bit/s: one 16-bit word of the bit buffer every 13.47 ms.
constexpr uint64_t kRdsBitsPerSecondX2 = 2375;

// One group as four information words. `bad` marks blocks that were not
// received ("----" in a group file): they are sent with a wrong checkword.
struct RdsGroup {
  uint16_t block[4] = {0, 0, 0, 0};
  uint8_t bad = 0;  // bit i: block i
};

uint16_t RdsCheckwordOf(uint16_t info);
uint16_t RdsOffsetWord(RdsOffset offset);
uint32_t RdsEncodeBlock(uint16_t info, RdsOffset offset);
// The offsets of a group's four blocks: C' in the third place for version B groups.
RdsOffset RdsOffsetOfBlock(const RdsGroup& g, int block);

// The bits of a looping programme of groups, with errors and sync losses
// placed on request at positions of the transmitted stream.
class RdsBitStream {
 public:
  RdsBitStream() = default;
  explicit RdsBitStream(std::vector<RdsGroup> programme, bool loop = true);

  // Inverts the bit sent at `position`.
  void FlipBitAt(uint64_t position);
  // Sends `count` extra noise bits before the bit at `position`: the block
  // boundaries move and the receiver loses sync.
  void SlipAt(uint64_t position, int count);
  // Random bit errors with probability `p` per bit.
  void SetBitErrorRate(double p, uint32_t seed = 1);

  // The next transmitted bit; after the end of a programme that does not
  // loop, noise.
  uint32_t NextBit();
  // 16 bits, the first in bit 0 (the bit buffer's order).
  uint16_t NextWord();
  // Moves on without sending, as a station that is on air but not tuned.
  void Skip(uint64_t bits);

  uint64_t Position() const { return pos_; }
  bool Ended() const;
  const std::vector<RdsGroup>& Programme() const { return programme_; }

 private:
  uint32_t DataBit();

  std::vector<RdsGroup> programme_;
  bool loop_ = true;
  uint64_t pos_ = 0;       // bits sent
  uint64_t data_pos_ = 0;  // bits of the programme sent
  std::vector<uint64_t> flips_;
  std::vector<std::pair<uint64_t, int>> slips_;
  int slip_left_ = 0;
  double ber_ = 0;
  std::mt19937 rng_{1};
};

// Noise: what the receiver hears without a station.
class RdsNoise {
 public:
  explicit RdsNoise(uint32_t seed = 7) : rng_(seed) {}
  uint16_t NextWord() { return static_cast<uint16_t>(rng_()); }

 private:
  std::mt19937 rng_;
};

}  // namespace hu::sim
