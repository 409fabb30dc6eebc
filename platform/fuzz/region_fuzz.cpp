// Region data as ExtCreateRegion takes it (from resources and files), with a
// translation, then combined, moved and read back.
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <windows.h>

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  XFORM x = {1, 0, 0, 1, 0, 0};
  int32_t move[2] = {0, 0};
  if (size >= sizeof(move)) {
    memcpy(move, data, sizeof(move));
    data += sizeof(move);
    size -= sizeof(move);
  }
  x.eDx = static_cast<float>(move[0]);
  x.eDy = static_cast<float>(move[1]) * 4096.0f;
  std::vector<uint8_t> copy(data, data + size);  // RGNDATA is read aligned
  HRGN r = ExtCreateRegion(&x, static_cast<DWORD>(copy.size()), reinterpret_cast<RGNDATA*>(copy.data()));
  if (!r) return 0;
  HRGN other = CreateRectRgn(move[0], move[1], move[1], move[0]);
  for (int mode = RGN_AND; mode <= RGN_COPY; mode++) CombineRgn(other, r, other, mode);
  OffsetRgn(r, move[1], move[0]);
  DWORD need = GetRegionData(r, 0, nullptr);
  std::vector<uint8_t> out(need);
  GetRegionData(r, need, reinterpret_cast<RGNDATA*>(out.data()));
  RECT box;
  GetRgnBox(other, &box);
  DeleteObject(r);
  DeleteObject(other);
  return 0;
}
