// A simulator's line read: from the block the device host publishes,
// against the round trip to the host that answers the same.
// Built with the tree, run by hand: ./board_line_bench
#include <benchmark/benchmark.h>

#include <memory>

#include "device_host_fixture.h"
#include "devices/board_control.h"

namespace {

std::unique_ptr<hu::test::DeviceUnit> g_unit;

void BM_LineFromTheBlock(benchmark::State& state) {
  hu::board::LineState s;
  for (auto _ : state) {
    if (!hu::board::GetLine(91, &s)) state.SkipWithError("no answer");
    benchmark::DoNotOptimize(s);
  }
}

void BM_LineFromTheHost(benchmark::State& state) {
  hu::board::LineState s;
  for (auto _ : state) {
    if (!hu::board::GetLineFromHost(91, &s)) state.SkipWithError("no answer");
    benchmark::DoNotOptimize(s);
  }
}

BENCHMARK(BM_LineFromTheBlock);
BENCHMARK(BM_LineFromTheHost);

}  // namespace

int main(int argc, char** argv) {
  g_unit = std::make_unique<hu::test::DeviceUnit>();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_unit.reset();
  return 0;
}
