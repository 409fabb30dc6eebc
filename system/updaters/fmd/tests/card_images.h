// Image files as a card carries them, made up for the tests: a boot-loader
// file with its 512 bytes at 4096, .nb0 images with their ROM header, a
// logo of 800 x 480 x 3 bytes.
#pragma once

#include <stdint.h>

#include <random>
#include <vector>

namespace cardtest {

inline std::vector<uint8_t> Random(size_t n, uint32_t seed) {
  std::vector<uint8_t> d(n);
  std::mt19937 rng(seed);
  for (uint8_t& b : d) b = static_cast<uint8_t>(rng());
  return d;
}

inline void Put32(std::vector<uint8_t>* d, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) (*d)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline std::vector<uint8_t> Loader(uint32_t seed, size_t size = 4608) { return Random(size, seed); }

// An .nb0 of `length` image bytes whose ROM header sits at `header`.
inline std::vector<uint8_t> Nb0(uint32_t length, uint32_t seed, uint32_t header = 0x100, uint32_t first = 0x80001000,
                                size_t file_size = 0) {
  std::vector<uint8_t> d = Random(file_size ? file_size : length, seed);
  Put32(&d, 0x48, header);
  if (header + 16 <= d.size()) {
    Put32(&d, header + 8, first);
    Put32(&d, header + 12, first + length);
  }
  return d;
}

inline std::vector<uint8_t> Logo(uint32_t seed, size_t size = 1152000) { return Random(size, seed); }

}  // namespace cardtest
