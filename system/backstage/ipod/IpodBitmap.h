// The album artwork file: the iPod's RGB565 pixels as a 16-bit 5-5-5 bitmap
// (a 54-byte header, rows in the order received, no padding). A 55 x 55
// image, whose rows lie 108 bytes apart, becomes 55 x 56.
#pragma once

#include <windows.h>

#include <vector>

// The whole file for `width` x `height` pixels of `pixels` (width x height
// x 2 bytes, little-endian RGB565).
std::vector<BYTE> BuildArtworkBitmap(const BYTE* pixels, WORD width, WORD height);
