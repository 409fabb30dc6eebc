// Composing the front screen and the rear output.
#include <string.h>

#include "server/display.h"
#include "server/registry.h"
#include "server/window_table.h"

namespace hu::server {
namespace {

// Colour bars: what the rear output shows until a source fills it. The
// front video layer shows nothing (black) without a source: a program's key
// colour lets a picture through only once its renderer sends one.
constexpr uint32_t kBars[8] = {0xC0C0C0, 0xC0C000, 0x00C0C0, 0x00C000, 0xC000C0, 0xC00000, 0x0000C0, 0x101010};

// The low bits of each channel are dropped, not rounded: 0x090909 becomes 0x0841, and so does
// 0x080808.
uint16_t To565(uint32_t rgb) {
  return static_cast<uint16_t>((((rgb >> 19) & 0x1F) << 11) | (((rgb >> 10) & 0x3F) << 5) | ((rgb >> 3) & 0x1F));
}

// The top bits of each channel are repeated in its low ones, so a full channel widens to 255 and
// zero stays zero. The trip through To565 is still lossy: 0x090909 comes back as 0x080808.
uint32_t From565(uint16_t v) {
  uint32_t r = (v >> 11) & 0x1F, g = (v >> 5) & 0x3F, b = v & 0x1F;
  return (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
}

// Each channel is clamped on its own, so an overflow never carries into its neighbour: 250 plus 10
// gives 255.
uint32_t Brighten(uint32_t rgb, int delta) {
  if (!delta) return rgb;
  uint32_t out = 0;
  for (int sh = 0; sh <= 16; sh += 8) {
    int c = static_cast<int>((rgb >> sh) & 0xFF) + delta;
    out |= static_cast<uint32_t>(c < 0 ? 0 : c > 255 ? 255 : c) << sh;
  }
  return out;
}

// Level 15 gives `ui` alone and 0 gives `video` alone; the 7 rounds to the nearest value. With 200
// over 50 at level 6, (1200 + 450 + 7) / 15 is 110. The level must not exceed 15, or the unsigned
// 15 - level wraps.
uint32_t Mix(uint32_t ui, uint32_t video, uint32_t level) {
  uint32_t out = 0;
  for (int sh = 0; sh <= 16; sh += 8) {
    uint32_t a = (ui >> sh) & 0xFF, b = (video >> sh) & 0xFF;
    out |= ((a * level + b * (15 - level) + 7) / 15) << sh;
  }
  return out;
}

}  // namespace

// Looked up again for each front composition, so a changed registry value takes effect without a
// restart.
uint32_t DisplayService::KeyColor() {
  uint32_t key = 0x090909;  // COLORREF
  if (RegistryService* reg = server_.Find<RegistryService>()) {
    int root = reg::RootIndex(u"HKEY_LOCAL_MACHINE");
    const reg::Value* v =
        root < 0 ? nullptr
                 : reg->Query(static_cast<size_t>(root), u"Software\\Microsoft\\DirectShow\\VideoRenderer", u"KeyColor");
    // A value of another type or size is ignored and the default stands.
    if (v && v->type == 4 /* REG_DWORD */ && v->data.size() == 4) memcpy(&key, v->data.data(), 4);
  }
  // A COLORREF keeps red in its low byte, so red and blue swap places: 0x0000FF becomes 0xFF0000.
  return ((key & 0xFF) << 16) | (key & 0xFF00) | ((key >> 16) & 0xFF);
}

void DisplayService::RearSize(uint32_t* w, uint32_t* h) const {
  *w = kRearWidth;
  *h = state_.rear_height;
}

void DisplayService::ComposeFront(std::vector<uint32_t>* out) {
  const uint32_t W = op::kScreenWidth, H = op::kScreenHeight;
  out->assign(static_cast<size_t>(W) * H, 0);
  if (desktop_.buf.px)
    for (size_t i = 0; i < out->size(); i++) (*out)[i] = desktop_.buf.px[i] & 0xFFFFFF;
  // This comes before the lookups below, so that a window that is gone has no surface left to be
  // drawn.
  Prune();
  WindowTable* table = server_.Find<WindowTable>();
  std::vector<WindowView> tops;
  if (table) tops = table->TopLevelsInZOrder();
  // Walked in reverse so that windows nearer the top are painted later and cover the ones below.
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    const WindowView& v = *it;
    auto s = surfaces_.find(v.hwnd);
    if (!v.visible || s == surfaces_.end() || !s->second.buf.px) continue;
    const Surface& surf = s->second;
    std::vector<RECT> parts = v.region;
    // An empty region means the whole window. Regions are relative to the window's corner, hence
    // the offsets added below.
    if (parts.empty()) parts.push_back(RECT{0, 0, v.rect.right - v.rect.left, v.rect.bottom - v.rect.top});
    for (RECT p : parts) {
      // The part is cut to the window, the screen and the surface, whose size may differ from the
      // window's. For a window at left -10, a part starting at 0 gives l = 0, and the copy reads
      // from surface column 10.
      LONG l = std::max<LONG>({p.left + v.rect.left, v.rect.left, 0});
      LONG t = std::max<LONG>({p.top + v.rect.top, v.rect.top, 0});
      LONG r = std::min<LONG>({p.right + v.rect.left, v.rect.right, static_cast<LONG>(W),
                               v.rect.left + static_cast<LONG>(surf.width)});
      LONG b = std::min<LONG>({p.bottom + v.rect.top, v.rect.bottom, static_cast<LONG>(H),
                               v.rect.top + static_cast<LONG>(surf.height)});
      for (LONG y = t; y < b; y++)
        for (LONG x = l; x < r; x++)
          (*out)[static_cast<size_t>(y) * W + x] =
              surf.buf.px[static_cast<size_t>(y - v.rect.top) * surf.width + (x - v.rect.left)] & 0xFFFFFF;
    }
  }
  uint32_t key = KeyColor();
  // With blending off, level 15 leaves every pixel but the key-coloured ones untouched.
  uint32_t level = state_.blend_on ? std::min<uint32_t>(state_.blend_level, 15) : 15;
  const Frame& f = VideoFrame(op::kScreenFront);
  for (uint32_t y = 0; y < H; y++)
    for (uint32_t x = 0; x < W; x++) {
      uint32_t& p = (*out)[static_cast<size_t>(y) * W + x];
      if (p != key && level == 15) continue;
      uint32_t video = 0;
      // Nearest-pixel scaling to the whole screen: with a 400-pixel-wide frame, column 799 reads
      // 799 * 400 / 800 = 399, the last one.
      if (!f.px.empty())
        video = Brighten(f.px[static_cast<size_t>(y * f.height / H) * f.width + x * f.width / W], state_.brightness);
      // Key pixels take the video at full strength whatever the level. The test is on the composed
      // colour, so desktop pixels of that colour count too.
      p = p == key ? video : Mix(p, video, level);
    }
}

void DisplayService::ComposeRear(std::vector<uint32_t>* out, uint32_t* width, uint32_t* height) {
  uint32_t W, H;
  RearSize(&W, &H);
  *width = W;
  *height = H;
  out->assign(static_cast<size_t>(W) * H, 0);
  if (!state_.rear_signal) return;  // no signal: a black output
  const Frame& f = VideoFrame(op::kScreenRear);
  for (uint32_t y = 0; y < H; y++)
    for (uint32_t x = 0; x < W; x++) {
      // Each bar is 90 pixels wide: column 89 gives bar 0 and column 90 gives bar 1.
      uint32_t video = f.px.empty() ? kBars[x * 8 / W] : f.px[static_cast<size_t>(y * f.height / H) * f.width + x * f.width / W];
      (*out)[static_cast<size_t>(y) * W + x] = Brighten(video, state_.brightness);
    }
  const op::DisplayLayerState& layer = state_.layers[op::kRearTextLayer];
  if (!layer.enabled) return;
  // Both sides are compared after reduction to RGB565, so shades that differ only in the dropped
  // bits are transparent as well.
  uint16_t tp = To565(layer.tp_color);
  for (uint32_t y = 0; y < H; y++)
    for (uint32_t x = 0; x < W; x++) {
      uint16_t v = rear_layer_[static_cast<size_t>(y) * kRearWidth + x];
      if (layer.tp_enabled && v == tp) continue;
      (*out)[static_cast<size_t>(y) * W + x] = From565(v);
    }
}

// `offset` is the address of pixel (0, 0), not of the rectangle's corner: x and y index the source
// and the layer alike. The layer is not bounds-checked here, so the caller must keep x1 and y1
// within it.
void StoreRgbLines(const uint8_t* memory, size_t memory_bytes, uint32_t offset, uint32_t line, uint32_t x0,
                   uint32_t y0, uint32_t x1, uint32_t y1, std::vector<uint16_t>* layer) {
  for (uint32_t y = y0; y < y1; y++)
    for (uint32_t x = x0; x < x1; x++) {
      size_t at = offset + static_cast<size_t>(y) * line + static_cast<size_t>(x) * 3;
      if (at + 3 > memory_bytes) return;
      uint32_t rgb = (uint32_t(memory[at + 2]) << 16) | (uint32_t(memory[at + 1]) << 8) | memory[at];
      (*layer)[static_cast<size_t>(y) * kRearWidth + x] = To565(rgb);
    }
}

}  // namespace hu::server
