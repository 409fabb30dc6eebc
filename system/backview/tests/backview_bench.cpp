// Time to the camera's picture: what backview itself adds on the real clock
// to the waits the system prescribes between the reverse line and the
// first camera frame on the front screen.
//   BM_LaunchToTimers/home    the window made (hand-over broadcast with no
//                             video program, VideoinInit(2), timers set)
//   BM_LaunchToTimers/extern  the same while Extern holds port 1 and lets
//                             it go inside the broadcast
//   BM_SyncToFrame            the poll that finds the signal (mirror,
//                             start, size, render, controls) until the
//                             renderer has received the first frame
// The counters give the prescribed waits beside it (backstage's detector:
// two 250 ms ticks; its hold-off: up to 2500 ms only when reverse is
// engaged again within 2.5 s of the last camera; the 300 ms poll, which the
// signal waits up to; one NTSC frame) and the total against FMVSS 111's
// 2.0 s. The process start of backview.exe is not in it.
// Built with the tree, run by hand (not by ctest): ./backview_bench
#include <benchmark/benchmark.h>
#include <windows.h>

#include <chrono>

#include "BackviewFrm.h"
#include "LoaderDef.h"
#include "board_unit.h"
#include "hu/dshow_testing.h"
#include "hu/testing_windows.h"
#include "videoin.h"

namespace {

namespace dt = hu::dshow::test;

constexpr double kDetectorMs = 500, kPollMs = 300, kFrameMs = 1000.0 / 29.97, kLimitMs = 2000;

hu::test::BoardUnit& Board() {
  static hu::test::BoardUnit board;
  return board;
}

void Waits(benchmark::State& state, double measuredMs) {
  state.counters["detector_ms"] = kDetectorMs;
  state.counters["poll_ms"] = kPollMs;
  state.counters["frame_ms"] = kFrameMs;
  state.counters["limit_ms"] = kLimitMs;
  state.counters["total_ms"] = kDetectorMs + kPollMs + kFrameMs + measuredMs;
}

void End(CBackviewFrm& b) {
  // The end's 400 ms wait is prescribed, not measured.
  DestroyWindow(b.GetSafeHwnd());
  UnregisterClass(BACKVIEW_WND, GetModuleHandle(NULL));
  MSG m;
  while (PeekMessage(&m, NULL, 0, 0, PM_REMOVE)) {
  }
}

void BM_LaunchToTimers(benchmark::State& state) {
  Board();
  const bool withExtern = state.range(0) == 1;
  hu::test::FakeWindow conductor(TEXT("BenchConductor"), CONDUCTOR_WND);
  std::unique_ptr<hu::test::FakeWindow> ext;
  if (withExtern) {
    ext = std::make_unique<hu::test::FakeWindow>(TEXT("BenchExtern"), EXTERN_WND, WS_POPUP | WS_VISIBLE);
    ext->OnMessage(WM_REAR_CAM_INFO, [](HWND, UINT, WPARAM on, LPARAM) -> LRESULT {
      if (on) VideoinDeInit();
      return 0;
    });
  }
  hu::board::SetVideo(1, true, false);
  hu::board::SetVideo(2, true, false);
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (withExtern) VideoinInit(ext->hwnd(), 1);
    auto b = std::make_unique<CBackviewFrm>();
    state.ResumeTiming();
    auto t0 = std::chrono::steady_clock::now();
    b->Create(WS_EX_NOANIMATION, BACKVIEW_WND, BACKVIEW_WND, WS_VISIBLE, 0, 0, 800, 480, NULL, NULL,
              GetModuleHandle(NULL));
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    state.PauseTiming();
    if (!b->m_bVideoOk) state.SkipWithError("VideoinInit(2) failed");
    End(*b);
    VideoinDeInit();
    state.ResumeTiming();
  }
  Waits(state, total / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_LaunchToTimers)->Arg(0)->Arg(1)->ArgName("extern")->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_SyncToFrame(benchmark::State& state) {
  Board();
  hu::board::SetVideo(2, true, false);
  CBackviewFrm b;
  b.Create(WS_EX_NOANIMATION, BACKVIEW_WND, BACKVIEW_WND, WS_VISIBLE, 0, 0, 800, 480, NULL, NULL,
           GetModuleHandle(NULL));
  b.m_dwCameraSettings = CAMERA_MIRROR;
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    b.Video().Stop();
    b.m_nLastSync = 0;
    const uint64_t frames = dt::Renderer().frames;
    state.ResumeTiming();
    auto t0 = std::chrono::steady_clock::now();
    SendMessage(b.GetSafeHwnd(), WM_TIMER, TIMER_AUX_POLL, 0);
    dt::PushFrames();
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (dt::Renderer().frames <= frames) state.SkipWithError("no frame reached the renderer");
  }
  Waits(state, total / static_cast<double>(state.iterations()));
  End(b);
}
BENCHMARK(BM_SyncToFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
