// Runs of bytes at the ends of a buffer, a word at a time: an I/O-control
// buffer of 64 KiB, polled every millisecond, crosses to the device host as
// its used part and comes back as the stretch the driver changed, and
// finding those ends byte by byte cost more than the crossing.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace hu {

// How many bytes at the start of `a` and `b` are the same.
inline size_t SameBytesAtStart(const uint8_t* a, const uint8_t* b, size_t n) {
  size_t i = 0;
  for (uint64_t x, y; i + 8 <= n; i += 8) {
    memcpy(&x, a + i, 8);
    memcpy(&y, b + i, 8);
    if (x != y) break;
  }
  while (i < n && a[i] == b[i]) i++;
  return i;
}

// How many bytes at the end of `a` and `b` are the same.
inline size_t SameBytesAtEnd(const uint8_t* a, const uint8_t* b, size_t n) {
  size_t left = n;
  for (uint64_t x, y; left >= 8; left -= 8) {
    memcpy(&x, a + left - 8, 8);
    memcpy(&y, b + left - 8, 8);
    if (x != y) break;
  }
  while (left > 0 && a[left - 1] == b[left - 1]) left--;
  return n - left;
}

// How many bytes at the start of `a` are zero.
inline size_t ZeroBytesAtStart(const uint8_t* a, size_t n) {
  size_t i = 0;
  for (uint64_t x; i + 8 <= n; i += 8) {
    memcpy(&x, a + i, 8);
    if (x) break;
  }
  while (i < n && !a[i]) i++;
  return i;
}

// The length of `a` up to its last byte that is not zero.
inline size_t BytesUpToLastNonZero(const uint8_t* a, size_t n) {
  for (uint64_t x; n >= 8; n -= 8) {
    memcpy(&x, a + n - 8, 8);
    if (x) break;
  }
  while (n > 0 && !a[n - 1]) n--;
  return n;
}

}  // namespace hu
