// GCC vectorises at -O2 only loops that need no remainder; these rows have
// any length.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic")
#endif

#include "gdi/raster_rows.h"

#include <atomic>

// glibc's memcpy moves 32 bytes a step where the processor can; with the
// base target's 16-byte vectors these loops ran at about half its speed.
// Each loop is built twice, the processor choosing at load time. The
// choice runs while the library is relocated, before ThreadSanitizer's
// runtime is up: builds for it keep the base loops.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define HU_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define HU_WIDE_VECTORS
#endif

namespace hu::gdi {
namespace {

constexpr uint32_t kRgb = 0xFFFFFF;

std::atomic<bool> g_enabled{true};

// One loop per operation, with the operation inlined, so that each compiles
// to straight vector code. Pictures never overlap here: a blit within one
// picture reads a snapshot.
template <uint32_t (*F)(uint32_t p, uint32_t s, uint32_t d)>
HU_WIDE_VECTORS void WithSource(uint32_t* __restrict d, const uint32_t* __restrict s, uint32_t p, int n) {
  for (int i = 0; i < n; i++) d[i] = F(p, s[i], d[i]) & kRgb;
}

template <uint32_t (*F)(uint32_t p, uint32_t s, uint32_t d)>
HU_WIDE_VECTORS void WithoutSource(uint32_t* __restrict d, const uint32_t*, uint32_t p, int n) {
  for (int i = 0; i < n; i++) d[i] = F(p, 0, d[i]) & kRgb;
}

uint32_t SrcCopy(uint32_t, uint32_t s, uint32_t) { return s; }
uint32_t SrcPaint(uint32_t, uint32_t s, uint32_t d) { return s | d; }
uint32_t SrcAnd(uint32_t, uint32_t s, uint32_t d) { return s & d; }
uint32_t SrcInvert(uint32_t, uint32_t s, uint32_t d) { return s ^ d; }
uint32_t NotSrcCopy(uint32_t, uint32_t s, uint32_t) { return ~s; }
uint32_t PatCopy(uint32_t p, uint32_t, uint32_t) { return p; }
uint32_t PatInvert(uint32_t p, uint32_t, uint32_t d) { return p ^ d; }
uint32_t Blackness(uint32_t, uint32_t, uint32_t) { return 0; }
uint32_t Whiteness(uint32_t, uint32_t, uint32_t) { return kRgb; }
uint32_t DstInvert(uint32_t, uint32_t, uint32_t d) { return ~d; }

HU_WIDE_VECTORS void KeyedCopy(uint32_t* __restrict d, const uint32_t* __restrict s, uint32_t key, int n) {
  for (int i = 0; i < n; i++) {
    uint32_t v = s[i] & kRgb;
    d[i] = v == key ? d[i] : v;
  }
}

}  // namespace

void RowBlit::Enable(bool on) { g_enabled.store(on); }

bool RowBlit::Plan(const Setup& s) {
  if (!g_enabled.load()) return false;
  if (s.pattern && !s.pattern->solid) return false;
  dst_ = s.dst;
  src_ = s.src;
  keyed_ = s.key != nullptr;
  key_ = keyed_ ? *s.key : 0;
  pattern_ = s.pattern ? s.pattern->rgb : 0;
  onto_mono_ = false;

  if (dst_->bpp == 1) {
    // A plain copy of colour onto monochrome: each pixel is a match of the
    // source's background or not.
    if (!src_ || !src_->Is32() || !s.to_mono || s.code != 0xCC || keyed_) return false;
    onto_mono_ = true;
    src_bk_ = s.src_bk;
    mono_index_[0] = static_cast<uint8_t>(NearestIndex(dst_->table, 0) & 1);
    mono_index_[1] = static_cast<uint8_t>(NearestIndex(dst_->table, kRgb) & 1);
    return true;
  }
  if (!dst_->Is32()) return false;
  if (!src_) {
    from_ = From::kNone;
  } else if (src_->Is32() && !s.to_colour && !s.to_mono) {
    from_ = From::k32;
  } else if (src_->bpp == 1 && !s.to_mono && !keyed_) {
    from_ = From::kMono;
    for (int b = 0; b < 2; b++) {
      uint32_t raw = b < static_cast<int>(src_->table.size()) ? src_->table[static_cast<size_t>(b)] : 0;
      bit_colour_[b] = s.to_colour ? (raw ? s.one : s.zero) : raw;
    }
  } else {
    return false;
  }
  if (keyed_) return s.code == 0xCC && from_ == From::k32;
  bool source = from_ != From::kNone;
  switch (s.code) {
    case 0xCC: row_ = source ? WithSource<SrcCopy> : nullptr; break;
    case 0xEE: row_ = source ? WithSource<SrcPaint> : nullptr; break;
    case 0x88: row_ = source ? WithSource<SrcAnd> : nullptr; break;
    case 0x66: row_ = source ? WithSource<SrcInvert> : nullptr; break;
    case 0x33: row_ = source ? WithSource<NotSrcCopy> : nullptr; break;
    case 0xF0: row_ = WithoutSource<PatCopy>; break;
    case 0x5A: row_ = WithoutSource<PatInvert>; break;
    case 0x00: row_ = WithoutSource<Blackness>; break;
    case 0xFF: row_ = WithoutSource<Whiteness>; break;
    case 0x55: row_ = WithoutSource<DstInvert>; break;
    default: row_ = nullptr;
  }
  return row_ != nullptr;
}

void RowBlit::Run(int dy, int x0, int x1, int sy, int sx) {
  int n = x1 - x0;
  if (n <= 0) return;
  if (onto_mono_) {
    uint8_t* row = dst_->Row(dy);
    const uint32_t* s = src_->Row32(sy) + sx;
    for (int i = 0; i < n; i++) {
      int x = x0 + i;
      uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
      bool one = mono_index_[(s[i] & kRgb) == src_bk_] != 0;
      row[x >> 3] = static_cast<uint8_t>(one ? row[x >> 3] | bit : row[x >> 3] & ~bit);
    }
    return;
  }
  uint32_t* d = dst_->Row32(dy) + x0;
  const uint32_t* s = nullptr;
  if (from_ == From::k32) {
    s = src_->Row32(sy) + sx;
  } else if (from_ == From::kMono) {
    expanded_.resize(static_cast<size_t>(n));
    const uint8_t* bits = src_->Row(sy);
    for (int i = 0; i < n; i++) {
      int x = sx + i;
      expanded_[static_cast<size_t>(i)] = bit_colour_[(bits[x >> 3] >> (7 - (x & 7))) & 1];
    }
    s = expanded_.data();
  }
  if (keyed_) KeyedCopy(d, s, key_, n);
  else row_(d, s, pattern_, n);
}

}  // namespace hu::gdi
