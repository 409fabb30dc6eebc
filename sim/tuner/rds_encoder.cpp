/*
 * Produces the bits a station transmits, with noise and errors mixed in on request. NextWord
 * gathers bits from NextBit, which sends pending slip noise first and otherwise asks DataBit,
 * which encodes the current block anew for each bit. pos_ counts every bit sent, data_pos_ just
 * those of the programme, so a slip delays the programme while pos_ runs on. Noise and random
 * errors draw on one generator, so the same seed and calls repeat the same stream.
 */
#include "rds_encoder.h"

#include <algorithm>

namespace hu::sim {

namespace {

// g(x) = x^10 + x^8 + x^7 + x^5 + x^4 + x^3 + 1
constexpr uint32_t kGenerator = (1u << 10) | (1u << 8) | (1u << 7) | (1u << 5) | (1u << 4) | (1u << 3) | 1u;

}  // namespace

uint16_t RdsCheckwordOf(uint16_t info) {
  // Long division of info(x) * x^10 by g(x), one bit at a time.
  uint32_t r = static_cast<uint32_t>(info) << 10;
  // Clears bits 25 to 10 from the top, leaving a ten-bit remainder. For info 1, r starts as 0x400
  // and one XOR with 0x5B9 gives 0x1B9.
  for (int bit = 25; bit >= 10; bit--) {
    if (r & (1u << bit)) r ^= kGenerator << (bit - 10);
  }
  return static_cast<uint16_t>(r);
}

uint16_t RdsOffsetWord(RdsOffset offset) {
  switch (offset) {
    case RdsOffset::A:
      return 0x0FC;
    case RdsOffset::B:
      return 0x198;
    case RdsOffset::C:
      return 0x168;
    case RdsOffset::Cp:
      return 0x350;
    case RdsOffset::D:
      return 0x1B4;
  }
  return 0;
}

uint32_t RdsEncodeBlock(uint16_t info, RdsOffset offset) {
  return (static_cast<uint32_t>(info) << 10) | (RdsCheckwordOf(info) ^ RdsOffsetWord(offset));
}

RdsOffset RdsOffsetOfBlock(const RdsGroup& g, int block) {
  switch (block) {
    case 0:
      return RdsOffset::A;
    case 1:
      return RdsOffset::B;
    case 2:
      return (g.block[1] & 0x0800) ? RdsOffset::Cp : RdsOffset::C;
    default:
      return RdsOffset::D;
  }
}

RdsBitStream::RdsBitStream(std::vector<RdsGroup> programme, bool loop)
    : programme_(std::move(programme)), loop_(loop) {}

void RdsBitStream::FlipBitAt(uint64_t position) { flips_.push_back(position); }

void RdsBitStream::SlipAt(uint64_t position, int count) { slips_.emplace_back(position, count); }

void RdsBitStream::SetBitErrorRate(double p, uint32_t seed) {
  ber_ = p;
  rng_.seed(seed);
}

bool RdsBitStream::Ended() const {
  return programme_.empty() || (!loop_ && data_pos_ >= programme_.size() * kRdsGroupBits);
}

uint32_t RdsBitStream::DataBit() {
  // Has to come before the modulo: an empty programme makes total 0.
  if (Ended()) return rng_() & 1;
  uint64_t total = programme_.size() * kRdsGroupBits;
  uint64_t p = data_pos_ % total;
  data_pos_++;
  const RdsGroup& g = programme_[p / kRdsGroupBits];
  int in_group = static_cast<int>(p % kRdsGroupBits);
  // Position 130 is bit 26 of group 1, hence block 1, bit 0.
  int block = in_group / kRdsBlockBits;
  int bit = in_group % kRdsBlockBits;
  uint32_t word = RdsEncodeBlock(g.block[block], RdsOffsetOfBlock(g, block));
  if (g.bad & (1u << block)) word ^= 0x001;  // a checkword that fails
  return (word >> (kRdsBlockBits - 1 - bit)) & 1;
}

uint32_t RdsBitStream::NextBit() {
  for (auto it = slips_.begin(); it != slips_.end();) {
    // Slips at the same position add up. One placed at a position already passed, or jumped over
    // by Skip, never matches.
    if (it->first == pos_) {
      slip_left_ += it->second;
      it = slips_.erase(it);
    } else {
      ++it;
    }
  }
  uint32_t b;
  if (slip_left_ > 0) {
    slip_left_--;
    b = rng_() & 1;
  } else {
    b = DataBit();
  }
  if (std::find(flips_.begin(), flips_.end(), pos_) != flips_.end()) b ^= 1;
  // The rate is tested first, so a stream without random errors draws no numbers for them.
  if (ber_ > 0 && std::uniform_real_distribution<double>(0, 1)(rng_) < ber_) b ^= 1;
  pos_++;
  return b;
}

uint16_t RdsBitStream::NextWord() {
  uint16_t w = 0;
  for (int i = 0; i < 16; i++) w |= static_cast<uint16_t>(NextBit() << i);
  return w;
}

void RdsBitStream::Skip(uint64_t bits) {
  pos_ += bits;
  data_pos_ += bits;
}

}  // namespace hu::sim
