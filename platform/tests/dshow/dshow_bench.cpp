// A 720x480 frame from the video simulator's shared block onto the 800x480
// front plane (the source's read and the renderer's scaling, then also its
// hand-over to the display), beside a plain copy of the same bytes. Run by
// hand: ./dshow_bench
#include <benchmark/benchmark.h>
#include <string.h>

#include <vector>

#include "dshow/mes_filters_impl.h"
#include "gdi/display_control.h"
#include "hu/testing.h"
#include "hu/video_block.h"

namespace {

// `show`: the composed plane also goes to the display, as the renderer's
// every new picture does.
void FrameFromBlock(benchmark::State& state, bool show) {
  hu::test::Unit unit;
  hu::video::BlockWriter writer;
  if (!writer.Publish(2)) {
    state.SkipWithError("no block");
    return;
  }
  std::vector<uint32_t> picture(720 * 480, 0x336699);
  writer.Write(720, 480, picture.data());
  hu::video::BlockReader reader;
  hu::dshow::test::RendererState s;
  s.owner = 1;
  s.visible = true;
  s.display[1] = true;
  s.destination = {-24, -8, 836, 492};
  hu::dshow::Frame f;
  std::vector<uint32_t> plane;
  for (auto _ : state) {
    reader.Read(2, &f.width, &f.height, &f.px);
    hu::dshow::ComposeFront(s, &f, {0, 0}, &plane);
    if (show) hu::SetVideoFrame(hu::Screen::kFront, 800, 480, plane.data());
    benchmark::DoNotOptimize(plane.data());
  }
}
void BM_FrameFromBlockToPlane(benchmark::State& state) { FrameFromBlock(state, false); }
BENCHMARK(BM_FrameFromBlockToPlane);
void BM_FrameFromBlockToDisplay(benchmark::State& state) { FrameFromBlock(state, true); }
BENCHMARK(BM_FrameFromBlockToDisplay);

void BM_PlainCopyOfTheFrame(benchmark::State& state) {
  std::vector<uint32_t> from(720 * 480, 0x336699), to(720 * 480);
  for (auto _ : state) {
    memcpy(to.data(), from.data(), from.size() * 4);
    benchmark::DoNotOptimize(to.data());
  }
}
BENCHMARK(BM_PlainCopyOfTheFrame);

}  // namespace

BENCHMARK_MAIN();
