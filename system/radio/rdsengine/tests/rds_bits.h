// Test support: RDS bit streams made with the simulator's encoder, packed
// into bit-buffer words (16 bits, first in bit 0).
#pragma once

#include <windows.h>

#include <vector>

#include "rds_encoder.h"

namespace rdstest {

class BitPacker {
 public:
  void Bit(uint32_t b) { bits_.push_back(b & 1); }
  void Zeros(int n) {
    for (int i = 0; i < n; i++) Bit(0);
  }
  void Block(uint16_t info, hu::sim::RdsOffset offset) {
    uint32_t b = hu::sim::RdsEncodeBlock(info, offset);
    for (int i = hu::sim::kRdsBlockBits - 1; i >= 0; i--) Bit(b >> i);
  }
  void Group(const hu::sim::RdsGroup& g) {
    for (int i = 0; i < 4; i++) {
      uint32_t b = hu::sim::RdsEncodeBlock(g.block[i], hu::sim::RdsOffsetOfBlock(g, i));
      if (g.bad & (1u << i)) b ^= 1;
      for (int j = hu::sim::kRdsBlockBits - 1; j >= 0; j--) Bit(b >> j);
    }
  }
  void Flip(size_t position) { bits_.at(position) ^= 1; }
  size_t Size() const { return bits_.size(); }
  // Whole words; the bits of an unfinished last word are padded with 0.
  std::vector<WORD> Words() const {
    std::vector<WORD> w((bits_.size() + 15) / 16, 0);
    for (size_t i = 0; i < bits_.size(); i++) w[i / 16] |= static_cast<WORD>(bits_[i] << (i % 16));
    return w;
  }

 private:
  std::vector<uint32_t> bits_;
};

inline hu::sim::RdsGroup G(uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint8_t bad = 0) {
  hu::sim::RdsGroup g;
  g.block[0] = a;
  g.block[1] = b;
  g.block[2] = c;
  g.block[3] = d;
  g.bad = bad;
  return g;
}

}  // namespace rdstest
