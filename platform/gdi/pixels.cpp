// Reading and writing one pixel of any stored format.
#include <string.h>

#include "gdi/gdi.h"

namespace hu::gdi {
namespace {

// A zero mask must return early: with no set bit to stop at, the loop would never end.
int ShiftOf(uint32_t mask) {
  if (!mask) return 0;
  int s = 0;
  while (!(mask & 1)) {
    mask >>= 1;
    s++;
  }
  return s;
}

int BitsOf(uint32_t mask) {
  int n = 0;
  // Each pass clears the lowest set bit, so the loop runs once per set bit.
  for (; mask; mask &= mask - 1) n++;
  return n;
}

// A field value scaled to 8 bits, replicating high bits into the low ones so
// that full-scale reads back as 255.
uint32_t Expand(uint32_t v, int bits) {
  // Fields wider than 8 bits keep only their top 8.
  if (bits >= 8) return v >> (bits - 8);
  if (bits == 0) return 0;
  uint32_t out = 0;
  int have = 0;
  // For the 5-bit value 10101, two passes give 1010110101 with have = 10; dropping the 2 surplus
  // low bits leaves 10101101, or 0xAD.
  while (have < 8) {
    out = (out << bits) | v;
    have += bits;
  }
  return out >> (have - 8);
}

uint32_t FromFields(uint32_t v, const uint32_t m[3]) {
  uint32_t rgb = 0;
  for (int c = 0; c < 3; c++) {
    int sh = ShiftOf(m[c]), n = BitsOf(m[c]);
    uint32_t f = Expand((v & m[c]) >> sh, n);
    rgb |= f << (16 - 8 * c);
  }
  return rgb;
}

uint32_t ToFields(uint32_t rgb, const uint32_t m[3]) {
  uint32_t v = 0;
  for (int c = 0; c < 3; c++) {
    int sh = ShiftOf(m[c]), n = BitsOf(m[c]);
    uint32_t f = (rgb >> (16 - 8 * c)) & 0xFF;
    // Narrowing truncates rather than rounds: 0x87 in 5 bits becomes 16, which Expand reads back
    // as 0x84.
    f = n >= 8 ? f << (n - 8) : f >> (8 - n);
    v |= (f << sh) & m[c];
  }
  return v;
}

// Field masks in red, green, blue order, used for 16-bit pixels whenever masks[0] is zero.
constexpr uint32_t k555[3] = {0x7C00, 0x03E0, 0x001F};

}  // namespace

// Rounds a row up to whole alignment units. Five 24-bit pixels take 120 bits, so with 4-byte
// alignment (120 + 31) / 32 = 4 units, or 16 bytes. The product is formed in 64 bits so that a
// large width cannot overflow it.
int StrideFor(int width, int bpp, int align_bytes) {
  int64_t bits = static_cast<int64_t>(width) * bpp;
  int64_t align_bits = align_bytes * 8;
  return static_cast<int>((bits + align_bits - 1) / align_bits * align_bytes);
}

// Picks the smallest squared RGB distance. On a tie the lowest index wins, and an empty table
// yields 0, so callers that index the table must check for that first.
int NearestIndex(const std::vector<uint32_t>& table, uint32_t rgb) {
  int best = 0;
  int64_t best_d = INT64_MAX;
  for (size_t i = 0; i < table.size(); i++) {
    if (table[i] == rgb) return static_cast<int>(i);
    int dr = static_cast<int>((table[i] >> 16) & 0xFF) - static_cast<int>((rgb >> 16) & 0xFF);
    int dg = static_cast<int>((table[i] >> 8) & 0xFF) - static_cast<int>((rgb >> 8) & 0xFF);
    int db = static_cast<int>(table[i] & 0xFF) - static_cast<int>(rgb & 0xFF);
    int64_t d = dr * dr + dg * dg + db * db;
    if (d < best_d) {
      best_d = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

uint32_t Pixels::Get(int x, int y) const {
  const uint8_t* row = Row(y);
  switch (bpp) {
    case 32: {
      uint32_t v;
      memcpy(&v, row + x * 4, 4);
      // A zero masks[0] means plain 0xRRGGBB, and the unused top byte is dropped so that colours
      // compare equal.
      return masks[0] ? FromFields(v, masks) : (v & 0xFFFFFF);
    }
    case 24:
      return (uint32_t(row[x * 3 + 2]) << 16) | (uint32_t(row[x * 3 + 1]) << 8) | row[x * 3];
    case 16: {
      uint16_t v;
      memcpy(&v, row + x * 2, 2);
      return FromFields(v, masks[0] ? masks : k555);
    }
    case 8:
    case 4:
    case 1: {
      int per = 8 / bpp;
      // The leftmost pixel sits in the highest bits: at 1 bpp, x = 10 is in byte 1 with shift 5.
      int shift = (per - 1 - x % per) * bpp;
      int idx = (row[x / per] >> shift) & ((1 << bpp) - 1);
      // An index beyond a short table reads as black instead of running past its end.
      return idx < static_cast<int>(table.size()) ? table[idx] : 0;
    }
  }
  return 0;
}

void Pixels::Set(int x, int y, uint32_t rgb) {
  uint8_t* row = Row(y);
  switch (bpp) {
    case 32: {
      uint32_t v = masks[0] ? ToFields(rgb, masks) : (rgb & 0xFFFFFF);
      memcpy(row + x * 4, &v, 4);
      return;
    }
    case 24:
      row[x * 3] = rgb & 0xFF;
      row[x * 3 + 1] = (rgb >> 8) & 0xFF;
      row[x * 3 + 2] = (rgb >> 16) & 0xFF;
      return;
    case 16: {
      uint16_t v = static_cast<uint16_t>(ToFields(rgb, masks[0] ? masks : k555));
      memcpy(row + x * 2, &v, 2);
      return;
    }
    case 8:
    case 4:
    case 1: {
      int per = 8 / bpp;
      int shift = (per - 1 - x % per) * bpp;
      int idx = NearestIndex(table, rgb);
      uint8_t mask = static_cast<uint8_t>(((1 << bpp) - 1) << shift);
      // Neighbouring pixels share this byte, so only the bits under the mask change.
      row[x / per] = static_cast<uint8_t>((row[x / per] & ~mask) | ((idx << shift) & mask));
      return;
    }
  }
}

// Applies the loss of Set and the widening of Get without touching any pixel, so that a requested
// colour can be compared with colours read back.
uint32_t Pixels::Stored(uint32_t rgb) const {
  switch (bpp) {
    case 32:
      return masks[0] ? FromFields(ToFields(rgb, masks), masks) : (rgb & 0xFFFFFF);
    case 24:
      return rgb & 0xFFFFFF;
    case 16:
      return FromFields(ToFields(rgb, masks[0] ? masks : k555), masks[0] ? masks : k555);
    default:
      return table.empty() ? 0 : table[NearestIndex(table, rgb)];
  }
}

}  // namespace hu::gdi
