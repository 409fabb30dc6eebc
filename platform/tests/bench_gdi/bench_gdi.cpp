// A full screen (800x480, 32 bits) copied by BitBlt, StretchBlt and
// TransparentBlt, with the common raster operations, against a plain memory
// copy of the same bytes, in the same run.
#include <benchmark/benchmark.h>
#include <string.h>
#include <windows.h>

#include <vector>

namespace {

constexpr int kW = 800, kH = 480;

struct Screens {
  HDC src = CreateCompatibleDC(NULL), dst = CreateCompatibleDC(NULL);
  HBITMAP sbmp, dbmp;
  Screens() {
    // A 32-bit DC first, so that the compatible bitmaps are colour ones.
    SelectObject(src, CreateBitmap(1, 1, 1, 32, NULL));
    sbmp = CreateCompatibleBitmap(src, kW, kH);
    dbmp = CreateCompatibleBitmap(src, kW, kH);
    SelectObject(src, sbmp);
    SelectObject(dst, dbmp);
    for (int y = 0; y < kH; y += 7)
      for (int x = 0; x < kW; x += 13) SetPixel(src, x, y, RGB(x & 255, y & 255, 7));
  }
};

void BM_MemcpyScreen(benchmark::State& state) {
  std::vector<uint32_t> a(kW * kH, 0x123456), b(kW * kH);
  for (auto _ : state) {
    memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kW * kH * 4);
}
BENCHMARK(BM_MemcpyScreen);

// One full-screen blit per iteration, bytes counted as the destination's.
template <class Blit>
void BlitScreen(benchmark::State& state, Blit blit) {
  Screens s;
  for (auto _ : state) {
    blit(s);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kW * kH * 4);
}

void BM_BitBltScreen(benchmark::State& state) {
  BlitScreen(state, [](Screens& s) { BitBlt(s.dst, 0, 0, kW, kH, s.src, 0, 0, SRCCOPY); });
}
BENCHMARK(BM_BitBltScreen);

void BM_StretchBltScreenFromHalf(benchmark::State& state) {
  BlitScreen(state, [](Screens& s) { StretchBlt(s.dst, 0, 0, kW, kH, s.src, 0, 0, kW / 2, kH / 2, SRCCOPY); });
}
BENCHMARK(BM_StretchBltScreenFromHalf);

void BM_BitBltScreenSrcInvert(benchmark::State& state) {
  BlitScreen(state, [](Screens& s) { BitBlt(s.dst, 0, 0, kW, kH, s.src, 0, 0, SRCINVERT); });
}
BENCHMARK(BM_BitBltScreenSrcInvert);

void BM_BitBltScreenSrcAnd(benchmark::State& state) {
  BlitScreen(state, [](Screens& s) { BitBlt(s.dst, 0, 0, kW, kH, s.src, 0, 0, SRCAND); });
}
BENCHMARK(BM_BitBltScreenSrcAnd);

void BM_BitBltScreenSrcPaint(benchmark::State& state) {
  BlitScreen(state, [](Screens& s) { BitBlt(s.dst, 0, 0, kW, kH, s.src, 0, 0, SRCPAINT); });
}
BENCHMARK(BM_BitBltScreenSrcPaint);

// The source's background (black) is the key: most of its pixels.
void BM_TransparentBltScreen(benchmark::State& state) {
  BlitScreen(state, [](Screens& s) { TransparentBlt(s.dst, 0, 0, kW, kH, s.src, 0, 0, kW, kH, RGB(0, 0, 0)); });
}
BENCHMARK(BM_TransparentBltScreen);

}  // namespace

namespace {

// A region from many small rectangles, as a mask bitmap gives one: rows of
// rectangles, each row its own band.
void BM_ExtCreateRegionManyRectangles(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<uint8_t> data(sizeof(RGNDATAHEADER) + static_cast<size_t>(n) * sizeof(RECT));
  RGNDATAHEADER h = {};
  h.dwSize = sizeof(h);
  h.iType = RDH_RECTANGLES;
  h.nCount = static_cast<DWORD>(n);
  memcpy(data.data(), &h, sizeof(h));
  for (int i = 0; i < n; i++) {
    RECT r = {(i % 100) * 8, i / 100, (i % 100) * 8 + 5, i / 100 + 1};
    memcpy(data.data() + sizeof(h) + static_cast<size_t>(i) * sizeof(RECT), &r, sizeof(r));
  }
  for (auto _ : state) {
    HRGN r = ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), reinterpret_cast<RGNDATA*>(data.data()));
    benchmark::DoNotOptimize(r);
    DeleteObject(r);
  }
}
BENCHMARK(BM_ExtCreateRegionManyRectangles)->Arg(1000)->Arg(32000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
