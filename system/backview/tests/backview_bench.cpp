// Time to the camera's picture: what backview itself adds on the real clock
// to the waits the system prescribes between the reverse line and the
// first camera frame on the front screen.
//   BM_ReverseToPicture/extern:0|1
//                             backview.exe started as backstage starts it,
//                             with the home screen or with Extern.exe in
//                             front holding port 1, until its mirrored
//                             picture is on the composed front screen. The
//                             counters split it: process start and window
//                             (launch -> the first WM_REAR_CAM_INFO), the
//                             hand-over and VideoinInit(2) (-> backstage
//                             asked for the settings), the rest of the
//                             start (-> timers set, WM_SOURCE_STATE), the
//                             poll that finds the signal -> the frame
//                             composed (its 300 ms wait taken off; one
//                             camera frame's wait left in)
//   BM_LaunchToTimers/home    in this process: the window made (hand-over
//                             broadcast with no video program, VideoinInit(2),
//                             timers set)
//   BM_LaunchToTimers/extern  the same while a window of this process holds
//                             port 1 and lets it go inside the broadcast
//   BM_SyncToFrame            in this process: the poll that finds the
//                             signal (mirror, start, size, render, controls)
//                             until the renderer has received the first frame
// The counters give the prescribed waits beside it (backstage's detector:
// two 250 ms ticks; the 300 ms poll, which the signal waits up to; one NTSC
// frame) and the total against FMVSS 111's 2.0 s; with Extern also the
// total when reverse is engaged again within 2.5 s of the last camera and
// backstage's 2500 ms hold-off for a video program applies.
// Built with the tree, run by hand (not by ctest): ./backview_bench
#include <benchmark/benchmark.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "BackviewFrm.h"
#include "LoaderDef.h"
#include "board_unit.h"
#include "devices/board_control.h"
#include "gdi/display_control.h"
#include "hu/dshow_testing.h"
#include "hu/testing_windows.h"
#include "sim/video/video_simulator.h"
#include "videoin.h"

namespace {

namespace dt = hu::dshow::test;

constexpr double kDetectorMs = 500, kHoldOffMs = 2500, kPollMs = 300, kFrameMs = 1000.0 / 29.97, kLimitMs = 2000;

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// The unit on the real clock, with the video simulator: reverse gear
// engaged (the camera on port 2 locked), port 1 locked.
hu::test::BoardUnit& Board() {
  static hu::test::BoardUnit board;
  static hu::sim::VideoSimulator sim;
  static bool started = [] {
    std::filesystem::create_directories(board.unit().fs() + "/NAND Flash/APP/Appls");
    std::string why;
    if (!sim.Start(&why)) return false;
    hu::board::SetVideo(1, true, false);
    hu::board::SetLine(49, true);
    return true;
  }();
  (void)started;
  return board;
}

// `videoProgram`: with a video program in front, reverse engaged again
// within 2.5 s of the last camera waits for backstage's hold-off, in which
// its detector ticks fall.
void Waits(benchmark::State& state, double measuredMs, bool videoProgram = false) {
  state.counters["detector_ms"] = kDetectorMs;
  state.counters["poll_ms"] = kPollMs;
  state.counters["frame_ms"] = kFrameMs;
  state.counters["limit_ms"] = kLimitMs;
  state.counters["total_ms"] = kDetectorMs + kPollMs + kFrameMs + measuredMs;
  if (videoProgram) state.counters["total_holdoff_ms"] = kHoldOffMs + kPollMs + kFrameMs + measuredMs;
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

// --- backview.exe in a process of its own --------------------------------------------------------

// The colour bars' last bar, where the mirrored camera shows its first.
constexpr uint32_t kBarX = 40, kBarY = 150, kLastBar = 0x101010;

bool CameraOnFront() {
  hu::ScreenImage img;
  return hu::ReadScreen(hu::Screen::kFront, &img) && img.width == 800 && img.At(kBarX, kBarY) == kLastBar;
}

// Waits for `pred`, asked every `everyMs` (real time, up to 10 s). A look
// at the screen costs the unit's server a composition: not too often.
template <class Pred>
bool Until(Pred pred, int everyMs = 1) {
  auto end = Clock::now() + std::chrono::seconds(10);
  while (!pred()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
  }
  return true;
}

bool DecoderHeld() {
  HANDLE m = OpenMutex(SYNCHRONIZE, FALSE, TEXT("VIDEC_MANAGER"));
  if (m) CloseHandle(m);
  return m != NULL;
}

// The conductor and backstage, on a thread of their own that waits in
// GetMessage as the real programs do, so that backview's sends to them are
// answered at once. They note when each step of backview's start reaches
// them.
class Peers {
 public:
  Peers() {
    thread_ = std::thread([this] { Run(); });
    Until([this] { return tid_ != 0; });
  }
  ~Peers() {
    PostThreadMessage(tid_, WM_QUIT, 0, 0);
    thread_.join();
  }
  void Clear() { cam = settings = timers = 0; }
  static Clock::time_point At(const std::atomic<int64_t>& t) { return Clock::time_point(Clock::duration(t.load())); }

  std::atomic<int64_t> cam{0}, settings{0}, timers{0};

 private:
  static int64_t Now() { return Clock::now().time_since_epoch().count(); }
  void Run() {
    hu::test::FakeWindow conductor(CONDUCTOR_WND, CONDUCTOR_WND);
    conductor.OnMessage(WM_REAR_CAM_INFO, [this](HWND, UINT, WPARAM on, LPARAM) -> LRESULT {
      if (on) cam = Now();
      return 0;
    });
    conductor.OnMessage(WM_SOURCE_STATE, [this](HWND, UINT, WPARAM source, LPARAM on) -> LRESULT {
      if (source == BACKVIEW_SOURCE && on) timers = Now();
      return 0;
    });
    hu::test::FakeWindow backstage(TEXT("KVO_Backstage"), TEXT("KVO_Backstage"));
    backstage.OnMessage(WM_CAMERA_SETTINGS, [this](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
      settings = Now();
      SendMessage(FindWindow(NULL, BACKVIEW_WND), WM_CAMERA_SETTINGS, CAMERA_MIRROR, 0);
      return 0;
    });
    MSG m;
    PeekMessage(&m, NULL, 0, 0, PM_NOREMOVE);  // the queue exists before the first post
    tid_ = GetCurrentThreadId();
    while (GetMessage(&m, NULL, 0, 0) > 0) DispatchMessage(&m);
  }
  std::thread thread_;
  std::atomic<DWORD> tid_{0};
};

void BM_ReverseToPicture(benchmark::State& state) {
  Board();
  const bool withExtern = state.range(0) == 1;
  Peers peers;
  int externPid = 0;
  if (withExtern) {
    externPid = hu::test::SpawnChild(hu::test::BuildPath("system/extern/Extern"), {});
    if (externPid < 0) {
      state.SkipWithError(("cannot start " + hu::test::BuildPath("system/extern/Extern")).c_str());
      return;
    }
    if (!Until([] {
          HWND w = FindWindow(NULL, EXTERN_WND);
          return w && GetForegroundWindow() == w && DecoderHeld();
        }))
      state.SkipWithError("Extern did not take port 1");
  }
  double startWindow = 0, handover = 0, rest = 0, pollToFrame = 0, launchToFrame = 0;
  for (auto _ : state) {
    peers.Clear();
    const Clock::time_point t0 = Clock::now();
    int pid = hu::test::SpawnChild(hu::test::BuildPath("system/backview/backview"), {});
    if (pid < 0) {
      state.SkipWithError(("cannot start " + hu::test::BuildPath("system/backview/backview")).c_str());
      break;
    }
    if (!Until([&] { return peers.timers != 0; }) || !Until(CameraOnFront, 5)) {
      state.SkipWithError("no camera picture");
      PostMessage(FindWindow(NULL, BACKVIEW_WND), WM_CLOSE, 0, 0);
      hu::test::WaitChild(pid, 10000);  // ended, or killed at the end of the wait
      break;
    }
    const Clock::time_point frame = Clock::now();
    startWindow += Ms(t0, Peers::At(peers.cam));
    handover += Ms(Peers::At(peers.cam), Peers::At(peers.settings));
    rest += Ms(Peers::At(peers.settings), Peers::At(peers.timers));
    pollToFrame += Ms(Peers::At(peers.timers), frame) - kPollMs;
    launchToFrame += Ms(t0, frame);
    state.PauseTiming();
    // Off again, as the camera's end brings it: the decoder back to Extern.
    PostMessage(FindWindow(NULL, BACKVIEW_WND), WM_CLOSE, 0, 0);
    hu::test::WaitChild(pid, 10000);
    if (withExtern && !Until(DecoderHeld)) state.SkipWithError("Extern did not take port 1 back");
    Until([] { return !CameraOnFront(); }, 5);
    state.ResumeTiming();
  }
  if (externPid) {
    PostMessage(FindWindow(NULL, EXTERN_WND), WM_CLOSE, 0, 0);
    hu::test::WaitChild(externPid, 10000);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["start_window_ms"] = startWindow / n;
  state.counters["handover_init_ms"] = handover / n;
  state.counters["to_timers_ms"] = rest / n;
  state.counters["poll_to_frame_ms"] = pollToFrame / n;
  // Beyond the 300 ms poll; the wait for one camera frame and up to 5 ms
  // of this program's looks at the screen are still in it.
  state.counters["beyond_waits_ms"] = launchToFrame / n - kPollMs;
  Waits(state, launchToFrame / n - kPollMs - kFrameMs, withExtern);
}
BENCHMARK(BM_ReverseToPicture)->Arg(0)->Arg(1)->ArgName("extern")->Iterations(8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
