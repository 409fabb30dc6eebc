// `hu power cut N [KIND]|off`: the running unit loses its power at its N-th
// write from now: a NAND or micom-flash program or erase, which the chip
// leaves half done, or a step of a cut-safe save (a settings file, the
// registry, the clock), after which the disk holds what that step left;
// every process of the unit then ends at once. `hu start --keep` brings it
// back as it stands. A KIND (nand, micom, save) counts its writes alone.
#pragma once

#include <string>

namespace hu::launcher {

// Arms the cut (UNIT/run/power.cut holds the writes left; the chip's process
// leaves run/power.off when it goes) and leaves a watcher that ends the
// unit's processes then. The watcher ends with the unit, or when disarmed.
// `kind` empty: every write counts.
void ArmPowerCut(const std::string& unit, long writes, const std::string& kind);
void DisarmPowerCut(const std::string& unit);
// The kinds of write a cut may count alone.
bool IsPowerCutKind(const std::string& kind);
// "armed: N writes left" ("armed: N micom writes left"), "cut", or "on".
std::string PowerState(const std::string& unit);

}  // namespace hu::launcher
