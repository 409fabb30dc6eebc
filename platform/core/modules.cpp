/*
 * Turns addresses into module handles and handles back into file paths. A handle is a load base
 * address, so handles can be compared directly and the dynamic loader can be asked about them
 * again. The executable's base is found once and then reused.
 */
#include "core/modules.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

namespace hu {

HMODULE ModuleOfAddress(const void* addr) {
  Dl_info info;
  if (!addr || !dladdr(addr, &info)) return NULL;
  return reinterpret_cast<HMODULE>(info.dli_fbase);
}

HMODULE MainModule() {
  static HMODULE main_module = [] {
    HMODULE found = NULL;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
          // The first object is the executable; its first loadable segment is its base.
          for (int i = 0; i < info->dlpi_phnum; i++) {
            if (info->dlpi_phdr[i].p_type == PT_LOAD) {
              *static_cast<HMODULE*>(data) =
                  reinterpret_cast<HMODULE>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr - info->dlpi_phdr[i].p_offset);
              return 1;
            }
          }
          return 1;
        },
        &found);
    return found;
  }();
  return main_module;
}

std::string ModuleHostPath(HMODULE module) {
  Dl_info info;
  if (!module || !dladdr(reinterpret_cast<const void*>(module), &info) || !info.dli_fname) return std::string();
  if (module == MainModule()) {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    // readlink adds no terminator, so the length comes from n; if it fails, the loader's name
    // serves.
    if (n > 0) return std::string(buf, static_cast<size_t>(n));
  }
  return info.dli_fname;
}

}  // namespace hu
