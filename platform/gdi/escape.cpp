// ExtEscape: the display driver's escapes go to the unit's display, which
// records and acts on them. The frame-buffer answer gets the address at
// which this process sees display memory, mapped below 4 GiB because the
// driver's records carry addresses in 32-bit words.
#include <string.h>
#include <sys/mman.h>

#include "core/client.h"
#include "core/unit.h"
#include "gdi/gdi.h"
#include "protocol/display.h"

namespace {

// Mapped once per unit; the mapping of a unit the process has left goes.
uint32_t DisplayMemoryAddress() {
  static std::mutex lock;
  static uint32_t address = 0, size = 0, unit = 0;
  std::lock_guard<std::mutex> g(lock);
  if (address && unit == hu::UnitGeneration()) return address;
  if (address) munmap(reinterpret_cast<void*>(static_cast<uintptr_t>(address)), size);
  address = 0;
  hu::WireMessage r = hu::ServerCall(hu::op::kDisplayGetMemory, hu::WireWriter());
  hu::WireReader rd = r.reader();
  size = rd.Take<uint32_t>();
  rd.Take<uint32_t>();
  if (r.hdr.status != 0 || !rd.AtEnd() || r.fds.size() != 1 || !size) {
    r.CloseFds();
    return 0;
  }
  void* m = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_32BIT, r.fds[0], 0);
  r.CloseFds();
  if (m == MAP_FAILED) return 0;
  if (reinterpret_cast<uintptr_t>(m) > 0xFFFFFFFFu - size) {
    munmap(m, size);
    return 0;
  }
  address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m));
  unit = hu::UnitGeneration();
  return address;
}

}  // namespace

int ExtEscape(HDC hdc, int nEscape, int cbInput, LPCSTR lpszInData, int cbOutput, LPSTR lpszOutData) {
  {
    std::lock_guard<std::recursive_mutex> g(hu::gdi::Lock());
    if (!hu::gdi::FindDc(hdc)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
  }
  if (!lpszOutData) cbOutput = 0;
  if (cbInput < 0 || cbOutput < 0 || static_cast<uint32_t>(cbInput) > hu::op::kMaxEscapeBytes ||
      static_cast<uint32_t>(cbOutput) > hu::op::kMaxEscapeBytes || (cbInput && !lpszInData)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  hu::WireWriter w;
  w.Put(static_cast<int32_t>(nEscape));
  w.PutBytes(lpszInData, static_cast<uint32_t>(cbInput));
  w.Put(static_cast<uint32_t>(cbOutput));
  hu::WireMessage r = hu::ServerCall(hu::op::kDisplayEscape, w);
  hu::WireReader rd = r.reader();
  int32_t result = rd.Take<int32_t>();
  std::vector<uint8_t> out;
  if (r.hdr.status != 0 || !rd.GetBytes(out, hu::op::kMaxEscapeBytes) || !rd.AtEnd()) return 0;
  if (static_cast<uint32_t>(nEscape) == hu::op::kEscFramebufferInfo && result && out.size() >= 32) {
    uint32_t virt = DisplayMemoryAddress();
    if (!virt) return 0;
    memcpy(out.data() + 28, &virt, 4);
  }
  if (cbOutput) memcpy(lpszOutData, out.data(), std::min<size_t>(out.size(), static_cast<size_t>(cbOutput)));
  return result;
}
