// Test support: the engine's objects built without threads on a manual
// clock, fed groups straight into the parser.
#pragma once

#include <windows.h>

#include "RdsManager.h"
#include "hu/testing.h"
#include "rds_groups.h"

namespace rdstest {

struct EngineCore {
  hu::test::Unit unit{hu::test::Unit::Options{.manual_clock = true, .sleep_advances_clock = true}};
  CRdsManager man;

  explicit EngineCore(RDS_INIT_OPTION option = RDS_INIT_NO_NETWORK_FILE) {
    man.Init(option, FALSE);
    g_pRdsMan = &man;
  }
  ~EngineCore() {
    man.DeInit();
    g_pRdsMan = NULL;
  }

  CAfManager& Af() { return *man.m_pAfMan; }

  // Starts decoding; the AF manager takes the start and accepts data.
  void Start(DWORD freq = 9780) {
    man.Start(freq, TRUE);
    Af().RunPass(TRUE);
  }

  void Group(const hu::sim::RdsGroup& g) {
    BYTE bytes[8];
    for (int i = 0; i < 4; i++) {
      bytes[2 * i] = LOBYTE(g.block[i]);
      bytes[2 * i + 1] = HIBYTE(g.block[i]);
    }
    man.m_pRdsParser->Dispatch(bytes);
  }
  void Groups(const std::vector<hu::sim::RdsGroup>& gs, int times = 1) {
    for (int t = 0; t < times; t++) {
      for (const auto& g : gs) Group(g);
    }
  }

  // Manager seconds, as its thread counts them.
  void Seconds(int n) {
    for (int i = 0; i < n * 10; i++) man.Tick();
  }
  void AdvanceMs(uint64_t ms) { unit.Advance(ms); }
};

}  // namespace rdstest
