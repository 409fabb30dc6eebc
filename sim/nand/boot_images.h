// Images for the reserved area made up for the simulated unit, and the boot
// chain that reads them back: each image carries a label and a CRC-32 in a
// 32-byte tag, so that the boot can tell which one it found, or that it is
// broken.
//
//   loader (512 bytes, file offset 4096)  tag at its start
//   MBOOT / OS (.nb0)                     tag at file offset 0x10; the
//                                         ROM-header pointer at 0x48, the
//                                         header at 0x100 (+8 first, +12 last)
//   logo (1,152,000 bytes)                tag at its start
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "sim/nand/nand_chip.h"

namespace hu::sim {

uint32_t Crc32(const uint8_t* data, size_t n);

enum class ImageKind : uint8_t { kLoader = 0, kMboot = 1, kLogo = 2, kOs = 3 };

// The files a card carries.
std::vector<uint8_t> MakeLoaderFile(const std::string& label);
std::vector<uint8_t> MakeNb0(ImageKind kind, const std::string& label, uint32_t length, uint32_t first_address);
std::vector<uint8_t> MakeLogo(const std::string& label);

// The label of a tagged image, "broken" when its tag or CRC is wrong,
// "none" when it carries no tag (an erased area, a picture from a bitmap).
std::string ImageLabel(ImageKind kind, const std::vector<uint8_t>& image);

struct BootReport {
  std::string loader, mboot, logo, os;
  bool args_fit = false;  // the boot arguments describe the OS image found
  uint32_t reserved_mb = 0;
  std::string Text() const;
};

// Plays the boot chain over the chip's reserved area: block 0, MBOOT from
// block 1, the logo and the OS image, taking only blocks marked reserved.
BootReport Boot(const NandChip& chip);

}  // namespace hu::sim
