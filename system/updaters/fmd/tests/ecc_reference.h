// The code word straight from its definition, one data bit at a time: the
// yardstick for the fast routine.
#pragma once

#include <stdint.h>

inline void EccBitByBit(const uint8_t* data, uint8_t* ecc) {
  uint32_t p = 0, o[9] = {}, c[3] = {};
  for (uint32_t i = 0; i < 512; i++) {
    for (uint32_t b = 0; b < 8; b++) {
      uint32_t v = (data[i] >> b) & 1;
      p ^= v;
      for (int k = 0; k < 9; k++)
        if (i & (1u << k)) o[k] ^= v;
      for (int m = 0; m < 3; m++)
        if (b & (1u << m)) c[m] ^= v;
    }
  }
  uint32_t code = 0;
  for (int k = 0; k < 9; k++) code |= (o[k] << (2 * k + 1)) | ((o[k] ^ p) << (2 * k));
  for (int m = 0; m < 3; m++) code |= (c[m] << (19 + 2 * m)) | ((c[m] ^ p) << (18 + 2 * m));
  code = ~code;
  ecc[0] = static_cast<uint8_t>(code);
  ecc[1] = static_cast<uint8_t>(code >> 8);
  ecc[2] = static_cast<uint8_t>(code >> 16);
}
