// FindWindow that finds nothing (the navigation-window look-up tries every
// title) and one that finds a window, each beside the yardstick: a look-up
// of the same title in a local hash map. Each benchmark reports the server
// calls it made per look-up ("calls").
#include <benchmark/benchmark.h>
#include <windows.h>

#include <string>
#include <unordered_map>

#include "core/client.h"
#include "hu/testing.h"
#include "hu/testing_windows.h"

namespace {

void LocalHashMapLookup(benchmark::State& state) {
  std::unordered_map<std::u16string, HWND> table;
  for (int i = 0; i < 40; i++) table[u"KVO_Window_" + std::u16string(1, static_cast<char16_t>(u'A' + i))] = nullptr;
  const std::u16string missing = u"KVO_Navi_Missing";
  for (auto _ : state) {
    auto it = table.find(missing);
    benchmark::DoNotOptimize(it);
  }
}
BENCHMARK(LocalHashMapLookup);

void FindWindowThatFindsNothing(benchmark::State& state) {
  hu::test::Unit unit;
  hu::test::FakeWindow shell(TEXT("HuShell"), TEXT("KVO_Shell"));
  uint64_t before = hu::ServerCallCount();
  for (auto _ : state) benchmark::DoNotOptimize(FindWindow(NULL, TEXT("KVO_Navi_Missing")));
  state.counters["calls"] = benchmark::Counter(static_cast<double>(hu::ServerCallCount() - before),
                                               benchmark::Counter::kAvgIterations);
}
BENCHMARK(FindWindowThatFindsNothing);

void FindWindowThatFindsOne(benchmark::State& state) {
  hu::test::Unit unit;
  hu::test::FakeWindow shell(TEXT("HuShell"), TEXT("KVO_Shell"));
  uint64_t before = hu::ServerCallCount();
  for (auto _ : state) benchmark::DoNotOptimize(FindWindow(NULL, TEXT("KVO_Shell")));
  state.counters["calls"] = benchmark::Counter(static_cast<double>(hu::ServerCallCount() - before),
                                               benchmark::Counter::kAvgIterations);
}
BENCHMARK(FindWindowThatFindsOne);

// What every look-up cost before answers were reused: a change of the
// table between two look-ups (a window moved in the z-order) makes each
// one ask the server.
void FindWindowAfterEachChange(benchmark::State& state) {
  hu::test::Unit unit;
  hu::test::FakeWindow shell(TEXT("HuShell"), TEXT("KVO_Shell"));
  for (auto _ : state) {
    state.PauseTiming();
    SetWindowPos(shell.hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    state.ResumeTiming();
    benchmark::DoNotOptimize(FindWindow(NULL, TEXT("KVO_Navi_Missing")));
  }
}
BENCHMARK(FindWindowAfterEachChange);

}  // namespace

BENCHMARK_MAIN();
