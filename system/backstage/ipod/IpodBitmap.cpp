/*
 * Builds an artwork bitmap in memory: pixel bytes are copied behind a 54-byte header area,
 * converted in place to 5-5-5, and the header is filled in last.
 */
#include "IpodBitmap.h"

#include <string.h>

namespace {

void Le(BYTE* p, DWORD v, int bytes) {
  for (int i = 0; i < bytes; i++) p[i] = static_cast<BYTE>(v >> (8 * i));
}

}  // namespace

std::vector<BYTE> BuildArtworkBitmap(const BYTE* image, WORD width, WORD height) {
  DWORD w = width, h = height;
  const DWORD received = w * h * 2;
  if (w == 55 && h == 55) h = 56;
  std::vector<BYTE> file(54 + w * h * 2, 0);
  BYTE* pixels = file.data() + 54;
  if (h == 56 && w == 55) {
    for (DWORD r = 0; r < 56; r++) {
      const DWORD at = r * 108;
      // For a 55 x 55 image the last row, r = 55, starts at byte 5940 and takes 110, ending
      // exactly at the 6050 received.
      const DWORD take = at >= received ? 0 : (received - at < 110 ? received - at : 110);
      memcpy(pixels + r * 110, image + at, take);
    }
  } else {
    memcpy(pixels, image, received);
  }
  for (size_t i = 54; i + 1 < file.size(); i += 2) {
    const WORD p = static_cast<WORD>(file[i] | file[i + 1] << 8);
    // Red and green move down one bit and green loses its lowest: 0xFFFF becomes 0x7FFF.
    const WORD q = static_cast<WORD>(((p >> 1) & 0x7C00) | ((p >> 1) & 0x03E0) | (p & 0x001F));
    file[i] = static_cast<BYTE>(q);
    file[i + 1] = static_cast<BYTE>(q >> 8);
  }
  const DWORD size = static_cast<DWORD>(file.size() - 54);
  file[0] = 'B';
  file[1] = 'M';
  Le(&file[2], size + 54, 4);
  Le(&file[10], 54, 4);
  Le(&file[14], 40, 4);
  Le(&file[18], w, 4);
  Le(&file[22], h, 4);
  Le(&file[26], 1, 2);
  Le(&file[28], 16, 2);
  Le(&file[34], size, 4);
  return file;
}
