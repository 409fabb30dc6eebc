// The stand-in boot image of the simulated chip (the build installs it as
// \NAND Flash\APP\dv_dmb.bin): 256 KB of u32 body length, u32 CRC-32 of the
// body, and the body. The simulated firmware runs only from this image.
#pragma once

#include <stdint.h>

#include <vector>

namespace dmbsim {

constexpr uint32_t kStandinImageBytes = 256 * 1024;

std::vector<uint8_t> StandinImage();
// True when `file` is framed as a stand-in image: its length word and
// CRC-32 match the body.
bool StandinImageIntact(const std::vector<uint8_t>& file);

}  // namespace dmbsim
