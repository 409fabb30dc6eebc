// `hu card make DIR [--label L]`: an update card in a host folder, for
// `hu card in DIR`.
#pragma once

#include <string>

namespace hu::launcher {

// DIR/Update/ with the built updaters (bootflash.exe, nkflash.exe,
// logoflash.exe), version files reading L, and for every board a loader, an
// MBOOT and an OS image, with the logo, each tagged with L and a CRC-32 that
// `hu sim nand boot` checks. Returns the number of files written.
int MakeCard(const std::string& dir, const std::string& label, const std::string& build);

// What is wrong with a label (it is the version line and the images' tag),
// or "".
std::string CardLabelProblem(const std::string& label);

}  // namespace hu::launcher
