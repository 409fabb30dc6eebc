// Decoding throughput: groups per second through the engine's bit decoder
// and group parser, over a long group file (written and read back here).
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "group_file.h"
#include "offline_engine.h"
#include "rds_encoder.h"
#include "rds_groups.h"

namespace {

struct Stream {
  size_t groups = 0;
  std::vector<uint16_t> words;
};

// Three stations' programmes (name, AF list, radiotext, clock, other
// networks), one after the other, to 20000 groups.
const Stream& LongStream() {
  // The initializer runs once, at the first call, so both benchmarks replay the same words and the
  // file work stays outside their timed loops.
  static Stream s = [] {
    std::vector<hu::sim::RdsGroup> cycle;
    const char* names[3] = {"RADIO 1 ", "JAZZ FM ", "TRAFFIC "};
    for (int st = 0; st < 3; st++) {
      hu::sim::RdsProgramme p;
      p.pi = static_cast<uint16_t>(0xC201 + st);
      p.pty = static_cast<uint8_t>(5 + st);
      p.tp = st == 2;
      p.ps = names[st];
      p.rt = "Now playing: a long radiotext that fills all sixteen segments of 2A...";
      p.afs = {9780, 10150, 10400, 8900, 9310};
      p.clock = true;
      p.mjd = hu::sim::Mjd(2024, 3, 3);
      p.hour = 12;
      p.minute = st;
      p.eon = {hu::sim::OtherNetwork{0xD301, {10400, 10550}, true, false}};
      auto g = hu::sim::BuildProgramme(p);
      cycle.insert(cycle.end(), g.begin(), g.end());
    }
    char path[] = "/tmp/rdsdump-bench-XXXXXX";
    int fd = mkstemp(path);
    {
      // The inner scope closes the stream, which flushes it, before ReadGroupFile opens the same
      // path.
      std::ofstream out(path);
      size_t n = 0;
      // Whole cycles are written, so the count stops at the first multiple of the cycle's size
      // that is 20000 or more.
      while (n < 20000) {
        for (const auto& g : cycle) out << hu::sim::FormatGroup(g) << "\n";
        n += cycle.size();
      }
    }
    std::vector<hu::sim::RdsGroup> groups;
    std::string error;
    hu::sim::ReadGroupFile(path, &groups, &error);
    close(fd);
    unlink(path);
    Stream out;
    out.groups = groups.size();
    hu::sim::RdsBitStream bits(groups, false);
    // Rounds up so that the last group's bits are all sent: at RDS's 104 bits a group, 3 groups
    // are 312 bits, and (312 + 15) / 16 gives 20 words, 8 bits more than needed.
    size_t total = (groups.size() * hu::sim::kRdsGroupBits + 15) / 16;
    for (size_t i = 0; i < total; i++) out.words.push_back(bits.NextWord());
    return out;
  }();
  return s;
}

void BM_DecoderAndParser(benchmark::State& state) {
  const Stream& s = LongStream();
  // One engine serves all iterations, so the decoder's state carries over from the end of one pass
  // into the next, and its construction is not timed.
  rdsdump::OfflineEngine engine;
  CRdsManager& man = engine.Manager();
  int64_t groups = 0;
  for (auto _ : state) {
    for (uint16_t w : s.words) {
      man.m_pRdsDec->DecodeWord(w);
      groups += man.m_pRdsParser->Drain();
    }
  }
  state.counters["groups"] = benchmark::Counter(static_cast<double>(groups));
  // kIsRate divides the total over all iterations by the elapsed time; the plain counter above
  // reports the total itself.
  state.counters["groups/s"] = benchmark::Counter(static_cast<double>(groups), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecoderAndParser)->Unit(benchmark::kMillisecond);

// The same through the offline engine: with the clock and the manager's ticks.
void BM_OfflineEngine(benchmark::State& state) {
  const Stream& s = LongStream();
  int64_t groups = 0;
  for (auto _ : state) {
    // Built anew in each iteration, so every pass starts from manual clock 0 with an empty
    // decoder; construction and teardown count in the measured time.
    rdsdump::OfflineEngine engine;
    for (uint16_t w : s.words) groups += engine.Feed(w);
  }
  state.counters["groups/s"] = benchmark::Counter(static_cast<double>(groups), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OfflineEngine)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
