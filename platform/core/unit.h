// Where this process's unit lives on the host, and the unit's settings.
#pragma once

#include <stdint.h>

#include <string>

namespace hu {

// The unit folder named by HU_UNIT (or set by an in-process test unit);
// empty when the process belongs to no unit.
std::string UnitRoot();
std::string UnitFsRoot();   // UnitRoot() + "/fs": "\" of every CE path
std::string UnitRunDir();   // UnitRoot() + "/run"
std::string UnitLogPath();  // UnitRoot() + "/unit.log"

// Makes this process belong to another unit. Connections to the old unit
// are dropped lazily (each thread reconnects at its next call).
void SetUnitRoot(const std::string& root);
uint32_t UnitGeneration();

// A "key=value" setting from UnitRoot()/unit.conf, or `def`.
std::string UnitSetting(const std::string& key, const std::string& def);

// This process's name as logs and snapshots show it (the executable's file
// name, or HU_PROCESS_NAME).
const std::string& ProcessName();

}  // namespace hu
