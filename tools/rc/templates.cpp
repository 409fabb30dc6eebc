// Binary resources in the layouts the platform reads: dialog templates,
// string blocks and region data.
#include <string.h>

#include "script.h"

namespace rc {
namespace {

struct Out {
  std::vector<uint8_t> b;
  void U8(uint8_t v) { b.push_back(v); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
  }
  void Str(const std::u16string& s) {
    for (char16_t c : s) U16(c);
    U16(0);
  }
  void Align(size_t n) {
    while (b.size() % n) U8(0);
  }
};

constexpr uint32_t kDsSetFont = 0x40;

}  // namespace

// The in-memory DLGTEMPLATE (not the extended form): WORD-aligned,
// UTF-16 strings; menu and class 0; the title; with DS_SETFONT the point
// size and face; then each DLGITEMTEMPLATE DWORD-aligned.
std::vector<uint8_t> DialogTemplate(const Dialog& d) {
  Out o;
  uint32_t style = d.style | (d.has_font ? kDsSetFont : 0);
  o.U32(style);
  o.U32(d.exstyle);
  o.U16(static_cast<uint16_t>(d.controls.size()));
  o.U16(static_cast<uint16_t>(d.x));
  o.U16(static_cast<uint16_t>(d.y));
  o.U16(static_cast<uint16_t>(d.cx));
  o.U16(static_cast<uint16_t>(d.cy));
  o.U16(0);  // no menu
  o.U16(0);  // the dialog class
  o.Str(d.caption);
  if (style & kDsSetFont) {
    o.U16(d.font_points);
    o.Str(d.font_face);
  }
  for (const Control& c : d.controls) {
    o.Align(4);
    o.U32(c.style);
    o.U32(c.exstyle);
    o.U16(static_cast<uint16_t>(c.x));
    o.U16(static_cast<uint16_t>(c.y));
    o.U16(static_cast<uint16_t>(c.cx));
    o.U16(static_cast<uint16_t>(c.cy));
    o.U16(c.id);
    if (c.atom) {
      o.U16(0xFFFF);
      o.U16(c.atom);
    } else {
      o.Str(c.cls);
    }
    o.Str(c.text);
    o.U16(0);  // no creation data
  }
  return o.b;
}

// Sixteen counted strings; the absent ones have length 0.
std::vector<uint8_t> StringBlock(const std::vector<std::pair<uint16_t, std::u16string>>& strings) {
  Out o;
  for (uint16_t i = 0; i < 16; i++) {
    const std::u16string* s = nullptr;
    for (auto& e : strings)
      if ((e.first & 15) == i) s = &e.second;
    o.U16(static_cast<uint16_t>(s ? s->size() : 0));
    if (s)
      for (char16_t c : *s) o.U16(c);
  }
  return o.b;
}

std::vector<uint8_t> RegionData(const std::vector<int32_t>& c) {
  Out o;
  size_t n = c.size() / 4;
  int32_t l = 0, t = 0, r = 0, b = 0;
  for (size_t i = 0; i < n; i++) {
    if (i == 0 || c[i * 4] < l) l = c[i * 4];
    if (i == 0 || c[i * 4 + 1] < t) t = c[i * 4 + 1];
    if (i == 0 || c[i * 4 + 2] > r) r = c[i * 4 + 2];
    if (i == 0 || c[i * 4 + 3] > b) b = c[i * 4 + 3];
  }
  o.U32(32);  // header size
  o.U32(1);   // RDH_RECTANGLES
  o.U32(static_cast<uint32_t>(n));
  o.U32(static_cast<uint32_t>(n * 16));
  for (int32_t v : {l, t, r, b}) o.U32(static_cast<uint32_t>(v));
  for (int32_t v : c) o.U32(static_cast<uint32_t>(v));
  return o.b;
}

}  // namespace rc
