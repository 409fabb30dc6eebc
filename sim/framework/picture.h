// A simulator's picture painted with the unit's GDI: a top-down 32-bit DIB
// of the given size that `paint` draws on (its pixels at `bits`), copied
// out as 0x00RRGGBB.
#pragma once

#include <stdint.h>
#include <windows.h>

#include <functional>
#include <vector>

namespace hu::sim {

// False, with *px as it was, when the DIB cannot be made.
bool PaintPicture(uint32_t width, uint32_t height, const std::function<void(HDC dc, uint32_t* bits)>& paint,
                  std::vector<uint32_t>* px);

}  // namespace hu::sim
