// The display driver's escapes: each one recorded, checked and acted on.
// A short or out-of-range record fails (result 0) and changes nothing.
#include <string.h>

#include "server/display.h"

namespace hu::server {

namespace {

// Input longer than `n` words is accepted and the rest ignored; on failure `w` is left as it was.
// `w` must have room for `n` words.
bool Words(const std::vector<uint8_t>& in, size_t n, uint32_t* w) {
  if (in.size() < n * 4) return false;
  memcpy(w, in.data(), n * 4);
  return true;
}

void PutWord(std::vector<uint8_t>& out, size_t index, uint32_t v) {
  if (out.size() >= (index + 1) * 4) memcpy(out.data() + index * 4, &v, 4);
}

}  // namespace

// Relies on `allocations_` being sorted by offset: `at` is the lowest free page-aligned address
// after the blocks passed so far. Zero can mean failure because no block starts below
// kFirstAllocation.
uint32_t DisplayService::Allocate(uint32_t bytes, uint32_t pid) {
  uint32_t at = kFirstAllocation;
  auto it = allocations_.begin();
  for (; it != allocations_.end(); ++it) {
    if (static_cast<uint64_t>(at) + bytes <= it->offset) break;
    // The next candidate is rounded up to 4096 bytes: after 100 bytes at 0x200000 it is 0x201000.
    at = (it->offset + it->bytes + 4095) & ~4095u;
  }
  if (static_cast<uint64_t>(at) + bytes > kDisplayMemoryBytes) return 0;
  // `it` is the first block past the gap, or the end, so inserting before it keeps the order.
  allocations_.insert(it, Allocation{at, bytes, pid});
  return at;
}

int32_t DisplayService::Escape(uint32_t pid, uint32_t code, const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
  uint32_t w[12] = {};
  switch (code) {
    case op::kEscBrightContrast:
      if (!Words(in, 3, w)) return 0;
      // The word is read as signed, so 0xFFFFFFF6 is -10, and then clamped.
      state_.brightness = std::min(127, std::max(-128, static_cast<int32_t>(w[0])));
      state_.contrast = w[1];
      return 1;
    case op::kEscColorMatrix:
      if (!Words(in, 5, w)) return 0;
      for (int i = 0; i < 5; i++) state_.color_matrix[i] = static_cast<int32_t>(w[i]);
      return 1;
    case op::kEscAlphaBlend:
      // The limit matches the fifteenths that the front composition mixes in.
      if (!Words(in, 4, w) || w[1] > 15) return 0;
      state_.blend_level = w[1];
      state_.blend_on = w[2] ? 1 : 0;
      return 1;
    case op::kEscCvbsOutFormat:
      // Formats 0, 2, 3 and 6 are the 480-line systems, 1, 4 and 5 the
      // 576-line ones.
      if (!Words(in, 1, w) || w[0] > 6) return 0;
      state_.cvbs_format = w[0];
      // RearSize reads this height, so it changes both the composed output and the bounds that
      // kEscRgbControl2 accepts.
      state_.rear_height = (w[0] == 0 || w[0] == 2 || w[0] == 3 || w[0] == 6) ? 480 : kRearMaxHeight;
      return 1;
    case op::kEscRearSignal:
      if (!Words(in, 3, w)) return 0;
      state_.rear_key = w[0];
      state_.rear_signal = w[2] ? 1 : 0;
      return 1;
    case op::kEscFramebufferInfo:
      if (out.size() < 76 || !memory_.px) return 0;
      PutWord(out, 0, op::kScreenWidth);
      PutWord(out, 1, op::kScreenHeight);
      PutWord(out, 2, 32);
      PutWord(out, 3, op::kScreenWidth * 4);
      PutWord(out, 5, op::kScreenWidth * op::kScreenHeight * 4);
      PutWord(out, 6, kDisplayPhysBase);  // +24; the client fills +28 with its mapping
      return 1;
    case op::kEscMemoryAlloc: {
      if (!Words(in, 12, w) || out.size() < 48) return 0;
      uint32_t line = w[6], lines = w[7];
      // These limits keep line * lines at 64 MB or less, so the 32-bit product cannot overflow;
      // Allocate then refuses what does not fit.
      if (!line || !lines || line > 16384 || lines > 4096) return 0;
      uint32_t at = Allocate(line * lines, pid);
      if (!at) return 0;
      // The request is echoed first, and the id and the physical address then overwrite their
      // words in it.
      memcpy(out.data(), in.data(), 48);
      PutWord(out, 0, ++allocation_ids_);
      PutWord(out, 8, kDisplayPhysBase + at);  // +32
      return 1;
    }
    case op::kEscRgbControl2: {
      if (!Words(in, 11, w) || !memory_.px) return 0;
      uint32_t phys = w[1], x0 = w[2], y0 = w[3], x1 = w[4], y1 = w[5], line = w[8];
      uint32_t rear_w, rear_h;
      RearSize(&rear_w, &rear_h);
      // x1 is bounded before x1 * 3 is computed, so that product cannot wrap. A line at least that
      // long keeps rows from overlapping.
      if (phys < kDisplayPhysBase + kFirstAllocation || phys >= kDisplayPhysBase + kDisplayMemoryBytes || x0 > x1 ||
          y0 > y1 || x1 > rear_w || y1 > rear_h || line < x1 * 3)
        return 0;
      uint32_t offset = phys - kDisplayPhysBase;
      // The last row needs only x1 * 3 bytes, not a whole line. An empty rectangle skips the test,
      // as y1 - 1 would wrap for y1 = 0; it succeeds and stores nothing.
      if (y1 > y0 && offset + static_cast<uint64_t>(y1 - 1) * line + x1 * 3 > kDisplayMemoryBytes) return 0;
      // The pixels are copied now, so later writes to display memory do not reach the rear output
      // until this escape is sent again.
      StoreRgbLines(reinterpret_cast<const uint8_t*>(memory_.px), memory_.bytes, offset, line, x0, y0, x1, y1,
                    &rear_layer_);
      return 1;
    }
    case op::kEscLayerTpColor:
      // Only the low byte selects the layer here, while kEscDeviceEnable checks and uses the whole
      // word.
      if (!Words(in, 4, w) || (w[0] & 0xFF) >= op::kDisplayLayers) return 0;
      state_.layers[w[0] & 0xFF].tp_color = w[1] & 0xFFFFFF;
      state_.layers[w[0] & 0xFF].tp_enabled = w[2] ? 1 : 0;
      return 1;
    case op::kEscDeviceEnable:
      if (!Words(in, 3, w) || w[0] >= op::kDisplayLayers) return 0;
      state_.layers[w[0]].enabled = w[1] ? 1 : 0;
      return 1;
  }
  return 0;  // an escape this driver does not know
}

}  // namespace hu::server
