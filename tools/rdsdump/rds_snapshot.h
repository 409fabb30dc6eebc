// What the engine has decoded at one moment, and the lines that tell how it
// changed since the last moment.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "RdsManager.h"

namespace rdsdump {

struct RdsSnapshot {
  int pi = -1;  // -1: none confirmed
  int pty = -1;
  int tp = -1;
  int ta = -1;
  int ms = -1;
  std::string ps;  // empty: none
  std::string rt;
  std::vector<uint32_t> afs;
  bool eon = false;
};

RdsSnapshot TakeSnapshot(CRdsManager& man);
// One line per value that changed ("PI    C201").
std::vector<std::string> Changes(const RdsSnapshot& before, const RdsSnapshot& now);
std::string FormatClock(const CT_TIME& time, const CT_DATE& date);

}  // namespace rdsdump
