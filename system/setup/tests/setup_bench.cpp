// setup's start to its first frame painted with the conductor's records,
// and a tab switch's repaint.
#include <benchmark/benchmark.h>

#include "setup_fixture.h"

namespace {

class Bench : public setuptest::SetupTest {
 public:
  void TestBody() override {}
  void Begin() { SetUp(); }
  void End() { TearDown(); }
  void StartOnce() {
    WriteEdition(setuptest::kEurope);
    if (!conductor_) MakeConductor();
    StartSetup(GetModuleHandle(NULL), TEXT(""), &mutex_);
    hwnd_ = g_SetupFrm.GetSafeHwnd();
    UpdateWindow(hwnd_);
    hu::test::PumpMessages();
  }
  void Stop() {
    DestroyWindow(hwnd_);
    hwnd_ = NULL;
    hu::test::PumpMessages();
    setuptest::Renew(g_SetupFrm);
    UnregisterClass(SETUP_WND, GetModuleHandle(NULL));
    CloseHandle(mutex_);
    mutex_ = NULL;
  }
  void Tab(int tab) { SwitchTo(tab); UpdateWindow(hwnd_); hu::test::PumpMessages(); }
};

void BM_StartToFirstFrame(benchmark::State& state) {
  Bench b;
  b.Begin();
  for (auto _ : state) {
    b.StartOnce();
    state.PauseTiming();
    b.Stop();
    state.ResumeTiming();
  }
  b.End();
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond);

void BM_TabSwitchRepaint(benchmark::State& state) {
  Bench b;
  b.Begin();
  b.StartOnce();
  int tab = 0;
  for (auto _ : state) {
    tab = tab == 0 ? 1 : 0;
    b.Tab(tab);
  }
  b.Stop();
  b.End();
}
BENCHMARK(BM_TabSwitchRepaint)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
