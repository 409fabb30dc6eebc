// A rear-zone key to the driver's select: the unit time from the key-up to
// the select command (the second of debounce and whatever the step itself
// waits, reported as "unit_ms"), and the real time of the selection step
// (mute, select, unmute through the device host) beside as many bare
// socket round trips.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <thread>

#include "DmbwatchDlg.h"
#include "core/utf.h"
#include "devhost/device_host.h"
#include "dmbfake.h"
#include "hu/testing.h"
#include "hu/testing_windows.h"

namespace {

struct Bench {
  hu::test::Unit unit{{.manual_clock = true, .start_ms = 1000}};
  std::unique_ptr<hu::devhost::DeviceHost> host = std::make_unique<hu::devhost::DeviceHost>();
  std::thread run;
  CDmbwatchDlg dlg;

  Bench() {
    DmbFakeScript& f = *DmbFakeControl();
    {
      std::lock_guard<std::mutex> g(f.lock);
      f.sys_flag = 0x40000Du;  // detected, booted, locked, serving
      f.levels = {{0x80000000u | 500, 0x40000Du, 0}};
      f.replies[{DMB_IOCTL(22), 0}] = {{1, 0, 0, 0, 0, 0, 0, 0}};
      f.replies[{DMB_IOCTL(17), 1}] = {{100, 0, 0, 0}};
    }
    host->Start();
    run = std::thread([this] { host->Run(); });
    uint32_t error = 0;
    host->drivers().Load(u"DMB", 0, hu::ToUtf16(hu::test::BuildPath("system/dmb/tests/libdmbfake.so")), u"", nullptr,
                         false, &error, true);
    dlg.Create(IDD_DMBWATCH);
    hu::test::RunFor(unit, 40);
  }
  ~Bench() {
    dlg.DestroyWindow();
    hu::test::PumpMessages();
    host->Stop();
    run.join();
  }
  size_t Selects() {
    DmbFakeScript& f = *DmbFakeControl();
    std::lock_guard<std::mutex> g(f.lock);
    size_t n = 0;
    for (const auto& c : f.calls) n += c.code == DMB_IOCTL(29);
    return n;
  }
};

void BM_RearKeyToSelect(benchmark::State& state) {
  Bench b;
  DWORD unit_ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    size_t before = b.Selects();
    b.dlg.SendMessage(WM_KEYDOWN, VK_DOWN, 1);
    b.dlg.SendMessage(WM_KEYUP, VK_DOWN, static_cast<LPARAM>(0xC0000001u));
    DWORD t0 = GetTickCount();
    hu::test::RunFor(b.unit, 999);
    state.ResumeTiming();
    // The last millisecond: timer 6 fires and its step runs.
    hu::test::RunFor(b.unit, 1);
    state.PauseTiming();
    if (b.Selects() != before + 1) state.SkipWithError("no selection");
    unit_ms = GetTickCount() - t0;
    state.ResumeTiming();
  }
  state.counters["unit_ms"] = unit_ms;
}
BENCHMARK(BM_RearKeyToSelect)->Unit(benchmark::kMicrosecond);

// Three bare round trips over a socket pair, the floor of three calls into
// another thread.
void BM_ThreeSocketRoundTrips(benchmark::State& state) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) {
    state.SkipWithError("socketpair");
    return;
  }
  std::thread echo([fd = sv[1]] {
    char c;
    while (read(fd, &c, 1) == 1) {
      if (write(fd, &c, 1) != 1) break;
    }
  });
  for (auto _ : state) {
    for (int i = 0; i < 3; i++) {
      char c = 'k';
      if (write(sv[0], &c, 1) != 1 || read(sv[0], &c, 1) != 1) state.SkipWithError("round trip");
    }
  }
  close(sv[0]);
  echo.join();
  close(sv[1]);
}
BENCHMARK(BM_ThreeSocketRoundTrips)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
