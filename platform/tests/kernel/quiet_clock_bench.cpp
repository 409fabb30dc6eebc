// What a millisecond of unit time costs in real time on the clock that steps
// when quiet, for a thread that polls with a 1 ms time-out (a link's reader)
// and one that sleeps 1 ms at a time. Run by hand: ./quiet_clock_bench
#include <benchmark/benchmark.h>
#include <windows.h>

#include <atomic>

#include "hu/testing.h"
#include "hu/testing_windows.h"

namespace {

struct Poller {
  HANDLE stop;
  bool sleep;
  static DWORD WINAPI Run(LPVOID p) {
    auto* self = static_cast<Poller*>(p);
    for (;;) {
      if (self->sleep) {
        Sleep(1);
        if (WaitForSingleObject(self->stop, 0) == WAIT_OBJECT_0) return 0;
      } else if (WaitForSingleObject(self->stop, 1) == WAIT_OBJECT_0) {
        return 0;
      }
    }
  }
};

void RunPoller(benchmark::State& state, bool sleep) {
  hu::test::Unit unit({.manual_clock = true, .steps_when_quiet = true, .start_ms = 1000});
  Poller poller{CreateEvent(NULL, TRUE, FALSE, NULL), sleep};
  HANDLE t = CreateThread(NULL, 0, Poller::Run, &poller, 0, NULL);
  constexpr uint64_t kUnitMs = 100;
  for (auto _ : state) hu::test::RunFor(unit, kUnitMs);
  SetEvent(poller.stop);
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  CloseHandle(poller.stop);
  state.counters["unit_ms"] = benchmark::Counter(static_cast<double>(state.iterations() * kUnitMs),
                                                 benchmark::Counter::kIsRate);
}

void BM_WaitWithOneMsTimeOut(benchmark::State& state) { RunPoller(state, false); }
BENCHMARK(BM_WaitWithOneMsTimeOut)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SleepOneMs(benchmark::State& state) { RunPoller(state, true); }
BENCHMARK(BM_SleepOneMs)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
