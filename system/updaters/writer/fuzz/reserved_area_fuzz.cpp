// A card's image file against the checks of every kind, geometry and
// reserved size: a plan that passes must stay inside its region and file.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "reserved_area.h"

namespace {

class MemorySource : public ImageSource {
 public:
  MemorySource(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  DWORD Size() override { return static_cast<DWORD>(n_); }
  BOOL ReadAt(DWORD offset, void* buf, DWORD n) override {
    if (offset > n_ || n > n_ - offset) return FALSE;
    memcpy(buf, d_ + offset, n);
    return TRUE;
  }

 private:
  const uint8_t* d_;
  size_t n_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int kind = data[0] & 3;
  const bool large = data[0] & 4;
  const DWORD reserved = data[1];
  MemorySource src(data + 2, size - 2);
  ReservedArea area = large ? ReservedArea{2048, 64, 1024} : ReservedArea{512, 32, 4096};
  ImagePlan plan;
  if (CheckImage(kind, src, area, reserved, &plan) != IMAGE_OK) return 0;
  if (kind == IMAGE_BOOTLOADER) return 0;
  const DWORD pageEnd = area.dwFlashSize() / area.dwPageSize;
  if (plan.dwRegionEnd > pageEnd) abort();
  if (plan.dwImageLength > size - 2) abort();
  if (plan.dwPages > plan.dwDonePages + (plan.dwRegionEnd - plan.dwFirstPage)) abort();
  return 0;
}
