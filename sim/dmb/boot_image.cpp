/*
 * Builds a fixed-size image of a length word, a CRC-32 and a generated body, and checks a file
 * against the same layout, both in the machine's own byte order.
 */
#include "boot_image.h"

#include <string.h>
#include <zlib.h>

namespace dmbsim {

std::vector<uint8_t> StandinImage() {
  std::vector<uint8_t> f(kStandinImageBytes);
  uint32_t body = kStandinImageBytes - 8;
  // A fixed pseudo-random body, the same in every build.
  uint32_t x = 0x2484F00D;
  for (uint32_t i = 0; i < body; i++) {
    x = x * 1664525u + 1013904223u;
    f[8 + i] = static_cast<uint8_t>(x >> 24);
  }
  uint32_t crc = static_cast<uint32_t>(crc32(0L, f.data() + 8, body));
  memcpy(f.data(), &body, 4);
  memcpy(f.data() + 4, &crc, 4);
  return f;
}

bool StandinImageIntact(const std::vector<uint8_t>& file) {
  // Tested first, since a shorter file has no full header to copy and size() - 8 would wrap.
  if (file.size() < 8) return false;
  uint32_t body, crc;
  memcpy(&body, file.data(), 4);
  memcpy(&crc, file.data() + 4, 4);
  if (body != file.size() - 8) return false;
  return static_cast<uint32_t>(crc32(0L, file.data() + 8, body)) == crc;
}

}  // namespace dmbsim
