// Small BMP images built byte by byte for the TDib tests.
#pragma once

#include <string.h>
#include <windows.h>

#include <vector>

namespace bmp_fixture {

inline void Put16(std::vector<BYTE>& v, size_t at, WORD x) { memcpy(&v[at], &x, 2); }
inline void Put32(std::vector<BYTE>& v, size_t at, DWORD x) { memcpy(&v[at], &x, 4); }

// A packed DIB: 40-byte header, 2^bits colours for bits <= 8 (grey ramp),
// rows bottom-up padded to 4 bytes, pixel bytes i & 0xFF.
inline std::vector<BYTE> PackedDib(int width, int height, int bits) {
  int colors = bits <= 8 ? 1 << bits : 0;
  int line = ((width * bits + 31) & ~31) / 8;
  std::vector<BYTE> v(40 + colors * 4 + line * height, 0);
  Put32(v, 0, 40);
  Put32(v, 4, static_cast<DWORD>(width));
  Put32(v, 8, static_cast<DWORD>(height));
  Put16(v, 12, 1);
  Put16(v, 14, static_cast<WORD>(bits));
  for (int i = 0; i < colors; i++) {
    BYTE g = static_cast<BYTE>(i * 255 / (colors - 1));
    v[40 + i * 4] = g;
    v[40 + i * 4 + 1] = g;
    v[40 + i * 4 + 2] = g;
  }
  for (size_t i = 40 + colors * 4; i < v.size(); i++) v[i] = static_cast<BYTE>(i & 0xFF);
  return v;
}

// The BMP file of a packed DIB; offBits 0 computes the right one.
inline std::vector<BYTE> BmpFile(const std::vector<BYTE>& dib, DWORD offBits = 0) {
  DWORD headerSize;
  memcpy(&headerSize, &dib[0], 4);
  WORD bits;
  memcpy(&bits, &dib[14], 2);
  DWORD colors = bits <= 8 ? 1u << bits : 0;
  std::vector<BYTE> f(14 + dib.size(), 0);
  Put16(f, 0, 0x4D42);
  Put32(f, 2, static_cast<DWORD>(14 + dib.size()));
  Put32(f, 10, offBits ? offBits : 14 + headerSize + colors * 4);
  if (!dib.empty()) memcpy(&f[14], dib.data(), dib.size());
  return f;
}

}  // namespace bmp_fixture
