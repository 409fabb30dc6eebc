// `hu power cut N|off`: the running unit loses its power at its N-th write
// from now: a NAND or micom-flash program or erase, which the chip leaves
// half done, or a step of a cut-safe save (a settings file, the registry,
// the clock), after which the disk holds what that step left; every process
// of the unit then ends at once. `hu start --keep` brings it back as it
// stands.
#pragma once

#include <string>

namespace hu::launcher {

// Arms the cut (UNIT/run/power.cut holds the writes left; the chip's process
// leaves run/power.off when it goes) and leaves a watcher that ends the
// unit's processes then. The watcher ends with the unit, or when disarmed.
void ArmPowerCut(const std::string& unit, long writes);
void DisarmPowerCut(const std::string& unit);
// "armed: N writes left", "cut", or "on".
std::string PowerState(const std::string& unit);

}  // namespace hu::launcher
