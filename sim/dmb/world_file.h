// The air a simulated DMB chip receives, as a text file (`hu sim dmb load`):
//
//   # comment
//   ensemble BLOCK|KHZ ID "LABEL" [level=N|invalid] [search=MS] [lock=MS|no|flap] [data=MS]
//   service SID "LABEL" audio|video|data [dls=FILE]
//   component APPTYPE [len=N] [complete=K]
//   time YYYY-MM-DD HH:MM:SS +H[:30]|-H[:30]
//
// A service belongs to the ensemble above it, a component to the service
// above it. BLOCK is a Band-III block (7A .. 13C); ID and SID are numbers
// (0x hex or decimal). A DLS script (dls=FILE, beside the world file) holds
// "MS [cs=N] TEXT" lines: the text is sent MS after the one before while the
// service plays, and the script starts over at its end.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dmb_chip.h"

namespace dmbsim {

struct DlsStep {
  uint32_t after_ms = 0;
  uint16_t charset = 0;
  std::string text;
};

struct World {
  std::vector<Ensemble> ensembles;
  std::map<uint32_t, std::vector<DlsStep>> dls;  // by service id
  bool has_time = false;
  int64_t utc_seconds = 0;                      // from MJD 0
  int offset_half_hours = 0;
};

// Parses a world file's text; `dls_files` reads a script by the name the
// file gives (nullptr: scripts are refused). False with "line N: why".
bool ParseWorld(const std::string& text, World* out, std::string* why,
                const std::function<bool(const std::string& name, std::string* text)>* dls_files = nullptr);
bool ParseDlsScript(const std::string& text, std::vector<DlsStep>* out, std::string* why);
// Loads a world file from a host path, its DLS scripts beside it.
bool LoadWorld(const std::string& path, World* out, std::string* why);

// kHz of a Band-III block name ("7A" .. "13C"), 0 for another name.
uint32_t BlockKhz(const std::string& block);
// "YYYY-MM-DD" "HH:MM:SS" "+H[:30]" as UTC seconds from MJD 0 (the local
// time less the offset) and the offset in half hours.
bool ParseBroadcastTime(const std::string& date, const std::string& time, const std::string& offset,
                        int64_t* utc_seconds, int* offset_half_hours);

}  // namespace dmbsim
