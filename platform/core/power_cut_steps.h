// The unit-wide count of writes left before the power goes (`hu power cut
// N` leaves it in UNIT/run/power.cut). Every simulated chip whose writes
// survive a cut (the NAND, the micom's flash) takes one step per program or
// erase, and every cut-safe save one per file step, from whichever process
// drives it. A cut may name the one kind of write it counts (`hu power cut
// N micom`): a cut aimed into one chip's programming then falls there
// whatever the unit's other programs save meanwhile.
#pragma once

#include <string>

namespace hu {

// Counts one write of `kind` ("nand", "micom", "save"). True when it is
// the write the power goes at: the caller leaves it half done, keeps what
// it wrote and calls MarkPowerOff.
bool TakePowerCutStep(const char* kind);
// Leaves UNIT/run/power.off with `why`: the launcher's watcher then ends
// every process of the unit.
void MarkPowerOff(const std::string& why);

}  // namespace hu
