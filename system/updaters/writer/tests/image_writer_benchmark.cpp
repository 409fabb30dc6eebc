// One block of an image written, tested and verified on the simulated chip.
#include <benchmark/benchmark.h>

#include "writer_fixture.h"

namespace {

void BM_WriteOneBlock(benchmark::State& state) {
  writertest::WriterFixture f(state.range(0) != 0);
  f.Start();
  f.FactoryBlock0(28);
  const uint32_t block = f.nand_.g().page_size * f.nand_.g().pages_per_block;
  f.Card(IMAGE_OS, "NK.nb0", cardtest::Nb0(block, 1));
  for (auto _ : state) {
    f.writer_.WriteImage(IMAGE_OS);
    if (f.writer_.m_bFail) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(state.iterations() * block);
}
BENCHMARK(BM_WriteOneBlock)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
