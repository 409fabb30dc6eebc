// The Bluetooth module's firmware version, kept with the unit in
// UNIT/bt.firmware so that it lasts across starts: what the module
// reports when backstage asks for its version (and backstage keeps in
// \NAND Flash\BTVer.dat). The module's updater rewrites it.
#pragma once

#include <string>

namespace hu::sim {

// What the module runs before any update.
inline constexpr char kBtFactoryFirmware[] = "BTM-2.1.7";
// The version report's field holds 15 characters with the terminator.
inline constexpr size_t kBtFirmwareMax = 14;

// The unit's module version; the factory one when none was written or the
// file holds no valid version.
std::string BtFirmware();
// False (and nothing written) unless `version` is 1 to kBtFirmwareMax
// printable ASCII characters.
bool SetBtFirmware(const std::string& version);

}  // namespace hu::sim
