// `hu card make DIR [--label L]`: an update card in a host folder, for
// `hu card in DIR`.
#pragma once

#include <string>

namespace hu::launcher {

// DIR/Update/ with the built updaters (upgrader.exe, bootflash.exe,
// nkflash.exe, logoflash.exe, bundlecopy.exe, mcuflash.exe and the module
// updaters' stand-ins), version files reading L, and for every board a
// loader, an MBOOT and an OS image, with the logo, each tagged with L and a
// CRC-32 that `hu sim nand boot` checks; the micom's firmware (Micom.bin,
// tagged with L and carrying the version the micom then reports: major L
// when L is a whole number 0-99, the rest the factory firmware's, see
// MicomLabelVersion; MicomVer.bin, what the upgrader compares with
// MicomVersion.dat, reads L); and APP\ with the edition's files: the built programs
// under their names, stand-ins for the rest, the edition file naming
// `edition`. Returns the number of files written.
int MakeCard(const std::string& dir, const std::string& label, const std::string& build, const std::string& edition);

// The micom firmware's size on a card: the flash of the simulated micom.
constexpr size_t kCardMicomBytes = 0x10000;

// The DVB-T module's version on a card with `label` (DVBTVer.bin), as the
// module reports it and backstage keeps it in DVBTVersion.dat, without a
// line end: "DVBT-MOD-L.0.0" for a whole number 0-255, else "L-0.0.0".
std::string CardDvbtFirmware(const std::string& label);

// What is wrong with a label (it is the version line and the images' tag),
// or "".
std::string CardLabelProblem(const std::string& label);

}  // namespace hu::launcher
