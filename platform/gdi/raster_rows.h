// Whole-row loops for the raster operations that programs use most: plain
// word loops the compiler can vectorise, instead of the per-pixel ternary
// table. They serve blits at the same scale, not mirrored, onto 32-bit
// pictures (and colour onto monochrome for a plain copy); everything else
// takes the per-pixel path, which also defines what these loops must give.
#pragma once

#include <stdint.h>

#include <vector>

#include "gdi/gdi.h"

namespace hu::gdi {

class RowBlit {
 public:
  // What Blit knows of one operation. `to_colour`/`one`/`zero` and
  // `to_mono`/`src_bk` are the colour/monochrome conversion rules.
  struct Setup {
    const Pixels* dst = nullptr;
    const Pixels* src = nullptr;  // null when the operation reads no source
    uint8_t code = 0;             // the ternary raster code
    const uint32_t* key = nullptr;
    const Paint* pattern = nullptr;  // null when the operation reads none
    bool to_colour = false, to_mono = false;
    uint32_t one = 0, zero = 0, src_bk = 0;
  };

  // False when this operation needs the per-pixel path.
  bool Plan(const Setup& s);
  // Destination columns x0 .. x1 - 1 of row `dy`, from source row `sy`
  // starting at column `sx` (unused without a source).
  void Run(int dy, int x0, int x1, int sy, int sx);

  // Tests compare the two paths: false sends every blit per pixel.
  static void Enable(bool on);

 private:
  using Row = void (*)(uint32_t* d, const uint32_t* s, uint32_t p, int n);
  enum class From { kNone, k32, kMono };

  const Pixels* dst_ = nullptr;
  const Pixels* src_ = nullptr;
  From from_ = From::kNone;
  Row row_ = nullptr;
  bool keyed_ = false, onto_mono_ = false;
  uint32_t key_ = 0, pattern_ = 0;
  uint32_t bit_colour_[2] = {0, 0};  // a 1-bit source's two values, converted
  uint8_t mono_index_[2] = {0, 0};   // onto monochrome: index for no match / match
  uint32_t src_bk_ = 0;
  std::vector<uint32_t> expanded_;  // one row of a 1-bit source as 32-bit values
};

}  // namespace hu::gdi
