// The device's object-store/program memory division: a number kept for
// whoever reads it back (a change needs no reboot here).
#include <unistd.h>
#include <windows.h>

#include <atomic>

namespace {

constexpr DWORD kPageSize = 4096;
std::atomic<DWORD> g_store_pages{4096};  // 16 MiB, the device's usual share

}  // namespace

extern "C" BOOL GetSystemMemoryDivision(LPDWORD lpdwStorePages, LPDWORD lpdwRamPages, LPDWORD lpdwPageSize) {
  if (!lpdwStorePages || !lpdwRamPages || !lpdwPageSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  long host_pages = sysconf(_SC_PHYS_PAGES) * (sysconf(_SC_PAGESIZE) / static_cast<long>(kPageSize));
  DWORD total = host_pages > 0 && host_pages < 0x40000000 ? static_cast<DWORD>(host_pages) : 0x10000;
  DWORD store = g_store_pages.load();
  *lpdwStorePages = store;
  *lpdwRamPages = total > store ? total - store : 0;
  *lpdwPageSize = kPageSize;
  return TRUE;
}

extern "C" DWORD SetSystemMemoryDivision(DWORD dwStorePages) {
  g_store_pages.store(dwStorePages);
  return SYSMEM_CHANGED;
}
