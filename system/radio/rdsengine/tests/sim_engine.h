// Test support: the engine's objects without threads, on a manual clock,
// in a simulated RF world. The harness plays what the threads and the
// hardware do: the bit buffer fills at the RDS bit rate from the tuned
// station, the decoder and parser drain it, the manager ticks every 100 ms
// and the AF manager makes its passes when its wait ends or a message
// arrives. The tuner callbacks act on the world directly, or through
// whatever a test registers instead.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "core/clock.h"
#include "engine_core.h"
#include "rds_groups.h"
#include "rds_ring.h"
#include "rf_world.h"

namespace rdstest {

struct TunerCall {
  std::string what;
  DWORD freq;
  int flag;
};

class SimEngine : public EngineCore {
 public:
  hu::sim::RfWorld world;
  std::vector<TunerCall> calls;

  explicit SimEngine(RDS_INIT_OPTION option = RDS_INIT_NO_NETWORK_FILE) : EngineCore(option) {
    self_ = this;
    writer_.Begin(hu::NowMs());
    CAfManager& af = Af();
    af.RegisterLevelChk(LevelChk);
    af.RegisterAfChk(AfChk);
    af.RegisterAfSearch(AfSearch);
    af.RegisterAfChg(AfChg);
    af.RegisterAfChgEnd(AfChgEnd);
    af.RegisterPiSearchStart(PiSearchStart);
  }
  ~SimEngine() { self_ = nullptr; }

  void AddStation(DWORD freq, BYTE level, const hu::sim::RdsProgramme& p) {
    world.AddStation(hu::sim::StationOf(freq, level, p));
  }

  // Tunes the world and starts the engine there, as the front-end does.
  void TuneAndStart(DWORD freq, BOOL afAllowed = TRUE) {
    world.Tune(freq);
    man.Start(freq, afAllowed);
    last_pass_ = hu::NowMs();
  }

  // Runs the engine for `ms` of unit time, in 10 ms steps.
  void Run(uint64_t ms) {
    uint64_t end = hu::NowMs() + ms;
    while (hu::NowMs() < end) Step();
  }
  // Runs until `done` holds or `ms` have passed; whether it held.
  template <class Pred>
  bool RunUntil(uint64_t ms, Pred done) {
    uint64_t end = hu::NowMs() + ms;
    while (hu::NowMs() < end) {
      if (done()) return true;
      Step();
    }
    return done();
  }

  int Count(const std::string& what) const {
    int n = 0;
    for (const TunerCall& c : calls) n += c.what == what;
    return n;
  }
  std::vector<DWORD> Changes() const {
    std::vector<DWORD> out;
    for (const TunerCall& c : calls) {
      if (c.what == "change") out.push_back(c.freq);
    }
    return out;
  }

 private:
  void Step() {
    hu::ManualClockAdvance(10);
    uint64_t now = hu::NowMs();
    writer_.Produce(now);
    man.m_pRdsDec->DecodePass(ring_);
    man.m_pRdsParser->Drain();
    if (now - last_tick_ >= 100) {
      last_tick_ = now;
      man.Tick();
    }
    CAfManager& af = Af();
    for (int guard = 0; guard < 100; guard++) {
      BOOL message = af.HasMessage();
      DWORD wait = af.WaitTime();
      BOOL due = wait != INFINITE && now - last_pass_ >= wait;
      if (!message && !due) break;
      af.RunPass(message);
      last_pass_ = now;
      // A callback may have retuned: what the decoder sees changes at once.
      if (af.WaitTime() != 0 && !af.HasMessage()) break;
    }
  }

  static int LevelChk(BYTE* level) {
    *level = self_->world.LevelAt(self_->world.Tuned());
    return 1;
  }
  static int AfChk(DWORD freq, BYTE* level) {
    self_->calls.push_back({"check", freq, 0});
    *level = self_->world.LevelAt(freq);
    return 1;
  }
  static int AfSearch(DWORD* freqs, BYTE count, BYTE* levels, int keep) {
    for (int i = 0; i < count; i++) {
      levels[i] = freqs[i] ? self_->world.LevelAt(freqs[i]) : 0;
      self_->calls.push_back({"search", freqs[i], keep});
    }
    return 1;
  }
  static int AfChg(DWORD freq, int flag) {
    self_->calls.push_back({"change", freq, flag});
    self_->world.Tune(freq);
    return 1;
  }
  static int AfChgEnd(int flag) {
    self_->calls.push_back({"end", 0, flag});
    return 1;
  }
  static int PiSearchStart(WORD pi) {
    self_->calls.push_back({"pisearch", pi, 0});
    return 1;
  }

  static inline SimEngine* self_ = nullptr;
  volatile WORD ring_[hu::sim::kRdsBufferWords] = {};
  hu::sim::RdsRingWriter writer_{ring_, &world};
  uint64_t last_tick_ = 0;
  uint64_t last_pass_ = 0;
};

}  // namespace rdstest
