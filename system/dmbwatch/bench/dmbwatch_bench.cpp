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
#include "chip_fixture.h"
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
  bool loaded = false;  // the fake driver is DMB0:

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
    loaded = host->drivers().Load(u"DMB", 0, hu::ToUtf16(hu::test::BuildPath("system/dmb/tests/libdmbfake.so")), u"",
                                  nullptr, false, &error, true) != 0;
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
  if (!b.loaded) {
    state.SkipWithError(("cannot load " + hu::test::BuildPath("system/dmb/tests/libdmbfake.so")).c_str());
    return;
  }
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

// The same key over the real driver and the simulated chip, on the clock
// that steps when quiet: "unit_ms" is the unit time from the key-up to the
// chip's volume back at its level (1 s of debounce, then the driver's
// soft-mute ramp down, the select, and the ramp up); "past_debounce_ms"
// what of it comes after the debounce; "select_ms" the unit time from the
// key-up to the first command of the new service after the ramp down. The
// timed part is timer 6's step in real time: mute, select and unmute
// through the device host, with the driver's ramp sleeps on the manual
// clock.
void BM_RearKeyToChipSelect(benchmark::State& state) {
  dmbwatch_test::OnTheChip c;
  if (!c.broken.empty() || !c.Start() ||
      !c.RunUntil([&] { return (c.dlg->State() & ST_DMB_SERVICE) != 0; }, 5000)) {
    state.SkipWithError("the chip fixture does not run a service");
    return;
  }
  c.Run(3000);
  uint64_t unit_ms = 0, past_ms = 0, select_ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const size_t before = c.Commands().size();
    c.Key(WM_KEYDOWN, VK_DOWN);
    c.Key(WM_KEYUP, VK_DOWN);
    const uint64_t t0 = c.Now();
    c.Run(999);
    state.ResumeTiming();
    // The last millisecond: timer 6 fires and its step runs.
    c.Run(1);
    state.PauseTiming();
    // The new service up again before the next key.
    c.Run(3000);
    std::vector<dmbwatch_test::OnTheChip::Command> cmds = c.Commands();
    bool down = false;
    uint64_t up_at = 0, select_at = 0;
    for (size_t i = before; i < cmds.size(); i++) {
      if (cmds[i].code == "0x33" && cmds[i].param == 0) down = true;
      else if (down && !select_at && cmds[i].code != "0x33") select_at = cmds[i].at;
      if (down && cmds[i].code == "0x33" && cmds[i].param == 64 && !up_at) up_at = cmds[i].at;
    }
    if (!up_at || !select_at) {
      state.SkipWithError("no mute ramp around a selection");
      break;
    }
    unit_ms = up_at - t0;
    past_ms = unit_ms - 1000;
    select_ms = select_at - t0;
    state.ResumeTiming();
  }
  state.counters["unit_ms"] = static_cast<double>(unit_ms);
  state.counters["past_debounce_ms"] = static_cast<double>(past_ms);
  state.counters["select_ms"] = static_cast<double>(select_ms);
}
BENCHMARK(BM_RearKeyToChipSelect)->Unit(benchmark::kMillisecond)->Iterations(5);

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
