// Test support for drawing: a record of the drawing calls a window made, so
// that a test checks a screen by its calls (rectangles, colours, texts,
// fonts, bitmap ids) instead of by glyph pixels; and the fixed test font.
//
//   hu::test::StartGdiRecording();
//   ... the window paints ...
//   for (const hu::test::GdiCall& c : hu::test::GdiCalls(hwnd)) ...
#pragma once

#include <stdint.h>
#include <windows.h>

#include <string>
#include <vector>

namespace hu::test {

struct GdiCall {
  std::string op;              // the API name: "BitBlt", "FillRect", "DrawText", ...
  HWND hwnd = nullptr;         // the window of a window DC; NULL for memory and screen DCs
  HDC hdc = nullptr;
  RECT rect = {0, 0, 0, 0};    // where it drew, in the DC's logical coordinates
                               // (window coordinates for a window DC)
  RECT src = {0, 0, 0, 0};     // blits: the source rectangle
  COLORREF color = 0;          // the brush, pen, pixel or transparent-key colour
  COLORREF pen_color = 0;     // the selected pen
  COLORREF text_color = 0;
  COLORREF bk_color = 0;
  int bk_mode = 0;
  DWORD rop = 0;               // blits: the raster operation
  std::u16string text;         // text calls: the text as passed
  UINT format = 0;             // DrawText format, ExtTextOut options
  std::u16string font_face;    // text calls: the selected font
  LONG font_height = 0;
  LONG font_weight = 0;
  HMODULE bitmap_module = nullptr;  // blits from a bitmap that LoadBitmap gave:
  UINT bitmap_id = 0;               // its module and resource id
};

// Recording is off until started; starting clears the record.
void StartGdiRecording();
void StopGdiRecording();
// The calls made on DCs of `hwnd`, in order (NULL: memory and screen DCs).
std::vector<GdiCall> GdiCalls(HWND hwnd);
std::vector<GdiCall> AllGdiCalls();
void ClearGdiCalls();

// Makes every font the fixed test font ("HuTestFont"): each character is a
// box of a fixed advance, so measured layouts do not depend on the
// installed faces. The test font's metrics for a cell height h: advance
// (h + 1) / 2, ascent h - h / 5, descent h / 5.
void UseTestFont(bool on);

// Glyph pixels this process has rasterized so far: measuring text makes
// none, and drawing a glyph of a large font no more than the part of it
// that lies where it can be drawn.
uint64_t GlyphPixelsRasterized();

}  // namespace hu::test
