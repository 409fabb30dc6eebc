// Fonts: a LOGFONT resolved through fontconfig to the installed faces
// (FreeType) or to the fixed test font, with glyphs cached per size.
//
// The face names the programs ask for map to free faces that take their
// place (fonts.cpp: kAliases); a character the chosen face lacks comes from
// the next face that has it, so Hangul, Arabic and Hebrew are always drawn.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gdi/gdi.h"

namespace hu::gdi {

struct Glyph {
  int advance = 0;
  int left = 0;  // bitmap's left edge from the pen position
  int top = 0;   // bitmap's top row above the baseline
  int width = 0;
  int height = 0;
  std::vector<uint8_t> coverage;  // width * height, 0-255
};

class Font {
 public:
  virtual ~Font() = default;
  int height() const { return ascent + descent; }
  int ascent = 0;
  int descent = 0;
  int internal_leading = 0;
  int ave_width = 0;
  int max_width = 0;
  LOGFONTW lf = {};
  bool test = false;
  // The advance of code point `c` (cached): measuring rasterizes nothing.
  virtual int AdvanceOf(char32_t c) = 0;
  // The glyph of `c` as far as it lies inside `within` (pixels from the pen
  // position, y down from the baseline), valid until the next call: kept
  // whole for the sizes text is drawn at; of a larger glyph only that part
  // is rasterized, so that drawing costs no more than the place drawn on.
  virtual const Glyph& GlyphWithin(char32_t c, const RECT& within) = 0;
  // Width of `n` UTF-16 units (at most INT_MAX); per-unit advances into
  // `advances` if given (a surrogate pair's advance sits on its first unit).
  int Measure(const char16_t* s, int n, std::vector<int>* advances = nullptr);
};

// The font a LOGFONT selects (cached; valid for the process's life).
Font& ResolveFont(const LOGFONTW& lf);
// Whether every font is the test font.
bool TestFontForAll();
// Reads the faces' files for the matcher on a thread of its own, once per
// process: it takes longer than a frame, and a program that makes a font
// draws with it later, when the first text it draws need not wait for it.
void PrepareFaces();

// Draws `n` units at device (x, baseline) in `rgb`, clipped; `dx` gives
// per-unit advances when not null. Returns the width drawn.
int DrawGlyphs(DcObj& dc, Font& f, int x, int baseline, const char16_t* s, int n, uint32_t rgb, const Region& clip,
               const int* dx);

}  // namespace hu::gdi
