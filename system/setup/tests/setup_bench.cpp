// setup's start to its first frame painted with the conductor's records,
// a tab switch's repaint, and the switch to the Bluetooth page (it reads the
// pairing file at each paint) against the photo page.
#include <benchmark/benchmark.h>

#include <fstream>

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
  // Six paired phones in the pairing file, as backstage writes it.
  void PairFile() {
    std::filesystem::create_directories(unit_->fs() + "/NAND Flash/APP/Appls");
    std::ofstream f(unit_->fs() + "/NAND Flash/APP/Appls/PairInfoList.lst", std::ios::binary);
    std::u16string text = u"<Pair Info>\n\n";
    for (int i = 0; i < 6; i++) text += u"0012:34:56789A\nPhone of the family\n";
    for (char16_t ch : text) f.put(static_cast<char>(ch & 0xFF)).put(static_cast<char>(ch >> 8));
  }
  void Send(ULONG_PTR code, const void* data, DWORD size) { Record(hwnd_, code, data, size); }
  // Between a page of the SYSTEM tab and the first page, painted each time.
  void SystemPage(int page, bool there) {
    CSystemTab& sys = g_SetupFrm.m_SystemTab;
    sys.ShowPage(there ? page : 0);
    UpdateWindow(sys.Page(there ? page : 0)->GetSafeHwnd());
    hu::test::PumpMessages();
  }
};

// page 1 Bluetooth, 2 photo.
void BM_SystemPageSwitch(benchmark::State& state) {
  Bench b;
  b.Begin();
  b.PairFile();
  b.StartOnce();
  b.Tab(SETUP_TAB_SYSTEM);
  BT_STATUS status = {};
  status.linkState = 2;
  status.pairedCount = 6;
  b.Send(CD_BT_STATUS, &status, sizeof(status));
  bool there = false;
  for (auto _ : state) {
    there = !there;
    b.SystemPage(static_cast<int>(state.range(0)), there);
  }
  b.Stop();
  b.End();
}
BENCHMARK(BM_SystemPageSwitch)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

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
