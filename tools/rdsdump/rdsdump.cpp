// rdsdump: what the RDS engine decodes, printed as it changes (PI, PS,
// PTY, TP/TA/MS, RT, CT, the AF list).
//
//   rdsdump [--ber P] [--flip BIT]... [--slip BIT:COUNT]... [--offset BITS] FILE
//       decodes a group file (one group a line, "A B C D" in hexadecimal)
//       through the engine's bit decoder and parser, at the RDS bit rate's
//       time; the file's groups are sent once, with the errors asked for.
//   rdsdump [--unit DIR] --tune FREQ [--af] [--seconds N]
//       runs the engine with its threads and tunerio on the tuner of the
//       unit (--unit DIR, else HU_UNIT's, else hu's default folder; the
//       simulated tuner as RAD1:), tuned to FREQ
//       (FM in 10 kHz: 9780 = 97.80 MHz); --af follows alternatives and
//       other-network announcements.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <string>
#include <vector>

#include "core/client.h"
#include "core/unit.h"
#include "group_file.h"
#include "offline_engine.h"
#include "rds_encoder.h"
#include "rds_snapshot.h"
#include "rdsengine.h"
#include "tunerdef.h"
#include "tunerio.h"

namespace {

uint64_t g_timeMs = 0;

void Print(const std::string& line) { printf("%7.1f s  %s\n", g_timeMs / 1000.0, line.c_str()); }

int OnClock(CT_TIME time, CT_DATE date) {
  Print(rdsdump::FormatClock(time, date));
  return 1;
}

int Usage() {
  fprintf(stderr,
          "usage: rdsdump [--ber P] [--flip BIT]... [--slip BIT:COUNT]... [--offset BITS] FILE\n"
          "       rdsdump [--unit DIR] --tune FREQ [--af] [--seconds N]\n"
          "       (the unit: --unit DIR, else HU_UNIT, else hu's default folder)\n");
  return 2;
}

int DumpFile(const std::string& path, double ber, const std::vector<uint64_t>& flips,
             const std::vector<std::pair<uint64_t, int>>& slips, int offset) {
  std::vector<hu::sim::RdsGroup> groups;
  std::string error;
  if (!hu::sim::ReadGroupFile(path, &groups, &error)) {
    fprintf(stderr, "rdsdump: %s\n", error.c_str());
    return 1;
  }
  hu::sim::RdsBitStream stream(groups, false);
  if (offset > 0) stream.SlipAt(0, offset);
  if (ber > 0) stream.SetBitErrorRate(ber);
  for (uint64_t f : flips) stream.FlipBitAt(f);
  for (const auto& [at, count] : slips) stream.SlipAt(at, count);

  rdsdump::OfflineEngine engine;
  engine.Manager().m_pTransCt->SetCallback(OnClock);
  rdsdump::RdsSnapshot last;
  // The file's groups, then a group's time more so that the last one ends.
  uint64_t total = groups.size() * hu::sim::kRdsGroupBits + hu::sim::kRdsGroupBits + offset;
  while (stream.Position() < total) {
    g_timeMs = engine.TimeMs();
    engine.Feed(stream.NextWord());
    rdsdump::RdsSnapshot now = rdsdump::TakeSnapshot(engine.Manager());
    for (const std::string& line : rdsdump::Changes(last, now)) Print(line);
    last = now;
  }
  g_timeMs = engine.TimeMs();
  printf("%7.1f s  end: %llu of %zu groups received, quality %u/32\n", g_timeMs / 1000.0,
         static_cast<unsigned long long>(engine.Groups()), groups.size(),
         engine.Manager().DecoderQuality());
  return 0;
}

int AfChangeEnd(int) { return TunerApi_AfChangeEnd(); }

int DumpTuner(DWORD freq, bool af, int seconds) {
  if (!TunerApiOpen(0, 0)) {
    fprintf(stderr, "rdsdump: cannot open RAD1: (the unit needs the simulated tuner as its RAD1: driver)\n");
    return 1;
  }
  TunerApi_Tune(TUNER_BAND_FM, freq);
  if (!Rdsengine_Init(RDS_INIT_NO_NETWORK_FILE)) {
    fprintf(stderr, "rdsdump: the RDS engine did not start\n");
    TunerApiClose();
    return 1;
  }
  Rdsengine_RegisterCallBackFuncCtNotification(OnClock);
  Rdsengine_RegisterTunerFuncLevelChk(TunerApi_CheckLevel);
  Rdsengine_RegisterTunerFuncAfChk(TunerApi_AfCheck);
  Rdsengine_RegisterTunerFuncAfSearch(TunerApi_AfSearch);
  Rdsengine_RegisterTunerFuncAfChg(TunerApi_AfChange);
  Rdsengine_RegisterTunerFuncAfChgEnd(AfChangeEnd);
  Rdsengine_ConfigureAf(af, 0, 0, 1, 0);
  Rdsengine_ConfigureTa(af);
  Rdsengine_ConfigureEon(af);
  Rdsengine_RdsStart(freq, af);
  DWORD start = GetTickCount();
  rdsdump::RdsSnapshot last;
  while (GetTickCount() - start < static_cast<DWORD>(seconds) * 1000) {
    Sleep(100);
    g_timeMs = GetTickCount() - start;
    rdsdump::RdsSnapshot now = rdsdump::TakeSnapshot(*g_pRdsMan);
    for (const std::string& line : rdsdump::Changes(last, now)) Print(line);
    last = now;
  }
  Rdsengine_RdsStop();
  Rdsengine_DeInit();
  TunerApiClose();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  double ber = 0;
  std::vector<uint64_t> flips;
  std::vector<std::pair<uint64_t, int>> slips;
  int offset = 0;
  long tune = 0;
  bool af = false;
  int seconds = 30;
  std::string file;
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string option;
  const int given = hu::TakeUnitOption(&args, &option);
  if (given < 0) return Usage();
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& a = args[i];
    bool more = i + 1 < args.size();
    if (a == "--ber" && more) {
      ber = atof(args[++i].c_str());
    } else if (a == "--flip" && more) {
      flips.push_back(strtoull(args[++i].c_str(), nullptr, 10));
    } else if (a == "--slip" && more) {
      std::string v = args[++i];
      size_t colon = v.find(':');
      if (colon == std::string::npos) return Usage();
      slips.emplace_back(strtoull(v.c_str(), nullptr, 10), atoi(v.c_str() + colon + 1));
    } else if (a == "--offset" && more) {
      offset = atoi(args[++i].c_str());
    } else if (a == "--tune" && more) {
      tune = strtol(args[++i].c_str(), nullptr, 10);
    } else if (a == "--af") {
      af = true;
    } else if (a == "--seconds" && more) {
      seconds = atoi(args[++i].c_str());
    } else if (!a.empty() && a[0] != '-' && file.empty()) {
      file = a;
    } else {
      return Usage();
    }
  }
  if (tune > 0 && file.empty()) {
    // The unit as hu takes it: with neither --unit nor HU_UNIT, the one
    // `hu start` started in its default folder.
    std::string unit, error;
    if (!hu::ToolUnitFolder(given > 0 ? &option : nullptr, &unit, &error)) {
      fprintf(stderr, "rdsdump: %s\n", error.c_str());
      return given > 0 && option.empty() ? 2 : 1;
    }
    hu::SetUnitRoot(unit);
    // A person's tool on the unit: served under a flood of strangers.
    hu::BecomeOperatorOf(unit, argv);
    if (!hu::ServerAvailable()) {
      fprintf(stderr, "rdsdump: the unit at %s is not running\n", unit.c_str());
      return 1;
    }
    return DumpTuner(static_cast<DWORD>(tune), af, seconds);
  }
  if (file.empty() || tune > 0 || given > 0) return Usage();
  return DumpFile(file, ber, flips, slips, offset);
}
