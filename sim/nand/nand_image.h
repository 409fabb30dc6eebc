// The unit's NAND chip in its folder: UNIT/nand.img holds the contents,
// UNIT/run/nand.faults the fault knobs that `hu sim nand` sets for whichever
// process drives the chip, UNIT/run/nand.record what that process did.
//
// A new image carries a factory set: loader, MBOOT, logo and OS labelled
// "factory", boot arguments that fit the OS, the reserved area of 28 MB
// marked reserved.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "sim/nand/nand_chip.h"

namespace hu::sim {

constexpr uint32_t kFactoryReservedMb = 28;

// The geometry of an image file of `size` bytes; false when it is neither.
bool GeometryOfImage(uint64_t size, NandGeometry* g);

// Stores whole pages from `first_page` on as the flash driver would write
// them: the data, the sector info (the first page of each block marked
// reserved when `reserved`) and the ECC of every 512 bytes.
void StorePages(NandChip& chip, uint32_t first_page, const uint8_t* data, size_t bytes, bool reserved);

// Writes the factory set into an erased chip.
void WriteFactorySet(NandChip& chip);

// Creates `path` (sparse) with the factory set; false with errno when it
// cannot be written.
bool CreateImage(const std::string& path, const NandGeometry& g);

// The boot arguments' reserved size, and setting it (block 0 rewritten in
// place with its ECC).
uint32_t ReservedMb(const NandChip& chip);
void SetReservedMb(NandChip& chip, uint32_t mb);

// Applies the lasting knobs of a faults file ("bad B", "failprog PAGE",
// "failerase B", "busy N|never", as NandChip::Faults() lists them) to a
// chip; other or malformed lines are skipped. A flip is not a lasting knob:
// it is made in the image once. Returns the lines applied.
int ApplyFaults(NandChip& chip, const std::string& text);

}  // namespace hu::sim
