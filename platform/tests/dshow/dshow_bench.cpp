// A 720x480 frame from the video simulator's shared block onto the 800x480
// front plane (the source's read and the renderer's scaling, then also its
// hand-over to the display), beside a plain copy of the same bytes. Run by
// hand: ./dshow_bench
#include <benchmark/benchmark.h>
#include <string.h>

#include <vector>

#include <filesystem>

#include "dshow/media_decoder.h"
#include "dshow/mes_filters_impl.h"
#include "mediagen.h"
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

// One 720x480 frame of a generated AVI movie decoded, converted to
// 0x00RRGGBB and handed to the rear plane: against the 33 ms a frame lasts.
void BM_MovieFrameToRearPlane(benchmark::State& state) {
  hu::test::Unit unit;
  std::filesystem::create_directories(unit.fs() + "/MUL_SD");
  std::string why;
  if (!mediagen::MakeMovie(unit.fs() + "/MUL_SD/bench.avi", {.width = 720, .height = 480, .seconds = 2, .fps = 30},
                           &why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  std::unique_ptr<hu::dshow::MediaDecoder> decoder = hu::dshow::MediaDecoder::Make();
  if (!decoder || decoder->Open(u"\\MUL_SD\\bench.avi") != hu::dshow::MediaDecoder::Opened::kOk) {
    state.SkipWithError("cannot open the movie");
    return;
  }
  std::vector<uint32_t> px;
  uint32_t w = 0, h = 0;
  int64_t t = 0;
  bool failed = false;
  for (auto _ : state) {
    if (!decoder->NextFrame(&px, &w, &h, &t, &failed)) {
      decoder->Seek(0);
      decoder->NextFrame(&px, &w, &h, &t, &failed);
    }
    hu::SetVideoFrame(hu::Screen::kRear, w, h, px.data());
  }
}
BENCHMARK(BM_MovieFrameToRearPlane)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
