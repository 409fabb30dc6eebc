// The ECC of one 512-byte chunk, beside the bit-by-bit definition.
#include <benchmark/benchmark.h>

#include <vector>

#include "ecc_reference.h"
#include "nand_ecc.h"

namespace {

// A fixed pattern keeps runs comparable. Since 37 is odd, all 256 byte values turn up before it
// repeats: byte 0 is 11, byte 1 is 48 and byte 7 is 270, cut down to 14.
std::vector<BYTE> Data() {
  std::vector<BYTE> d(512);
  for (size_t i = 0; i < d.size(); i++) d[i] = static_cast<BYTE>(i * 37 + 11);
  return d;
}

void BM_NandEccCompute(benchmark::State& state) {
  std::vector<BYTE> d = Data();
  BYTE ecc[3];
  for (auto _ : state) {
    NandEccCompute(d.data(), ecc);
    // Without this use of the result the optimizer could drop the work being timed.
    benchmark::DoNotOptimize(ecc);
  }
  state.SetBytesProcessed(state.iterations() * 512);
}
BENCHMARK(BM_NandEccCompute);

void BM_EccBitByBit(benchmark::State& state) {
  std::vector<BYTE> d = Data();
  BYTE ecc[3];
  for (auto _ : state) {
    EccBitByBit(d.data(), ecc);
    benchmark::DoNotOptimize(ecc);
  }
  state.SetBytesProcessed(state.iterations() * 512);
}
BENCHMARK(BM_EccBitByBit);

}  // namespace

BENCHMARK_MAIN();
