// Text output shared by ExtTextOut and DrawText.
#pragma once

#include "gdi/fonts.h"

namespace hu::gdi {

// The font selected into `dc`.
Font& DcFont(DcObj& dc);
// One line of text with its cell's top-left at logical (x, top), clipped to
// `clip` (surface coordinates): the background in OPAQUE mode, the glyphs,
// the font's underline and strike-out, and the underline of unit
// `underline_at` (a mnemonic; -1 for none). `dx`: per-unit advances.
void DrawTextLine(DcObj& dc, Font& f, int x, int top, const char16_t* s, int n, const Region& clip, const int* dx,
                  int underline_at);

}  // namespace hu::gdi
