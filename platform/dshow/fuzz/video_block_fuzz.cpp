// The video block as another process may leave it: any header, any pixels.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "hu/video_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<uint8_t> block(hu::video::kBlockSize);
  memset(block.data(), 0, sizeof(hu::video::BlockHeader));
  memcpy(block.data(), data, size < block.size() ? size : block.size());
  auto* h = reinterpret_cast<const hu::video::BlockHeader*>(block.data());
  uint32_t w = 0, ht = 0;
  std::vector<uint32_t> px;
  if (hu::video::CopyFrame(h, &w, &ht, &px) && px.size() != size_t{w} * ht) __builtin_trap();
  return 0;
}
