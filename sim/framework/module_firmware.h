// A simulated module's firmware version, kept with the unit in a file of its
// own (UNIT/bt.firmware, UNIT/dvbt.firmware) so that it lasts across starts:
// what the module reports when backstage asks for its version, which
// backstage keeps in its version file on NAND. The module's updater (the
// btflash and dvbtflash stand-ins) rewrites it with the card's version.
#pragma once

#include <stdint.h>

#include <string>

namespace hu::sim {

struct ModuleFirmwareKind {
  const char* file;     // under the unit's root
  const char* factory;  // what the module runs before any update
  // True when the module can report `version` as it stands.
  bool (*valid)(const std::string& version);
};

// The Bluetooth module reports its version as text; the report's field
// holds 15 characters with the terminator.
extern const ModuleFirmwareKind kBtModule;
inline constexpr char kBtFactoryFirmware[] = "BTM-2.1.7";
inline constexpr size_t kBtFirmwareMax = 14;

// The DVB-T module reports a name of at most 20 characters and three
// numbers, which backstage writes as "NAME-A.B.C": its version is kept so.
extern const ModuleFirmwareKind kDvbtModule;
inline constexpr char kDvbtFactoryFirmware[] = "DVBT-MOD-1.4.2";
inline constexpr size_t kDvbtNameMax = 20;
// Splits "NAME-A.B.C" as the module reports it; false unless backstage
// would write exactly `version` from the parts (no leading zeros, 0-255).
bool SplitDvbtFirmware(const std::string& version, std::string* name, uint8_t numbers[3]);

// The unit's module version; the factory one when none was written or the
// file holds no valid version.
std::string ModuleFirmware(const ModuleFirmwareKind& kind);
// False (and nothing written) unless `kind.valid(version)`.
bool SetModuleFirmware(const ModuleFirmwareKind& kind, const std::string& version);

}  // namespace hu::sim
