// Modules: the program, the libraries linked with it, and the libraries
// loaded at run time from the unit's file system. An HMODULE is a module's
// load base (core/modules.h).
#include <dlfcn.h>
#include <link.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <windows.h>

#include <map>
#include <mutex>
#include <string>

#include "core/log.h"
#include "core/modules.h"
#include "core/paths.h"
#include "core/program_image.h"
#include "core/utf.h"

namespace {

struct Loaded {
  void* dl = nullptr;
  int refs = 0;
};

// Recursive: a DllMain may load another library.
std::recursive_mutex g_lock;
// Never destroyed: a thread left running may still ask for a module while
// exit() destroys static objects.
std::map<HMODULE, Loaded>& LoadedModules() {
  static auto* loaded = new std::map<HMODULE, Loaded>();
  return *loaded;
}

// Set by a DllMain that refused its attach during this thread's dlopen.
thread_local bool t_attach_refused = false;

HMODULE PlatformModule() { return hu::ModuleOfAddress(reinterpret_cast<const void*>(&LoadLibrary)); }

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

bool IsCoreDll(const std::string& name) {
  std::string base = BaseName(name);
  return SameName(base, "coredll.dll") || SameName(base, "coredll");
}

bool IsFile(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The module's name for the program: its CE path, or its host path when it
// lies outside the unit.
std::u16string ModuleName(HMODULE module) {
  if (module == hu::MainModule()) {
    if (const char* ce = getenv("HU_CE_PATH"); ce && *ce) return hu::ToUtf16(ce);
  }
  std::string host = hu::ModuleHostPath(module);
  if (host.empty()) return std::u16string();
  std::u16string ce = hu::HostPathToCe(host);
  return ce.empty() ? hu::ToUtf16(host) : ce;
}

// Where a library name leads on the host, or "".
std::string FindLibrary(const std::u16string& name) {
  std::string host;
  if (name.find_first_of(u"\\/") != std::u16string::npos) {
    return hu::CePathToHost(name, &host) && IsFile(host) ? host : std::string();
  }
  // A bare name: the program's folder first, then the system's.
  std::u16string program = ModuleName(hu::MainModule());
  std::vector<std::u16string> folders;
  size_t cut = program.find_last_of(u"\\/");
  if (cut != std::u16string::npos && !program.empty() && program[0] == u'\\') folders.push_back(program.substr(0, cut));
  folders.push_back(u"\\NAND Flash\\APP");
  folders.push_back(u"\\Windows");
  std::vector<std::u16string> names = {name};
  if (name.find(u'.') == std::u16string::npos) names.push_back(name + u".dll");
  for (const std::u16string& n : names) {
    if (cut != std::u16string::npos && program[0] != u'\\') {
      // A program outside the unit (a test) looks beside itself on the host.
      std::string beside = hu::ToUtf8(program.substr(0, cut)) + "/" + hu::ToUtf8(n);
      if (IsFile(beside)) return beside;
    }
    for (const std::u16string& f : folders) {
      if (hu::CePathToHost(f + u"\\" + n, &host) && IsFile(host)) return host;
    }
  }
  return std::string();
}

HMODULE BaseOf(void* dl) {
  link_map* map = nullptr;
  if (dlinfo(dl, RTLD_DI_LINKMAP, &map) != 0 || !map) return NULL;
  return hu::ModuleOfAddress(map->l_ld);
}

}  // namespace

void HuDllAttach(const void* address_in_module, PDLL_MAIN dll_main) {
  HINSTANCE self = hu::ModuleOfAddress(address_in_module);
  if (!dll_main(self, DLL_PROCESS_ATTACH, nullptr)) {
    t_attach_refused = true;
    hu::LogText("platform: DllMain of " + hu::ModuleHostPath(self) + " refused its attach\n");
  }
}

void HuDllDetach(const void* address_in_module, PDLL_MAIN dll_main) {
  dll_main(hu::ModuleOfAddress(address_in_module), DLL_PROCESS_DETACH, nullptr);
}

HMODULE LoadLibrary(LPCWSTR lpLibFileName) {
  std::u16string name = hu::Str16(lpLibFileName);
  if (name.empty() || name.size() >= MAX_PATH) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return NULL;
  }
  if (IsCoreDll(hu::ToUtf8(name))) return PlatformModule();
  std::string host = FindLibrary(name);
  if (host.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return NULL;
  }
  // What the loader cannot map is refused before it is mapped: a library
  // cut short is no library, as a program cut short is no program.
  if (uint32_t problem = hu::ImageProblem(host)) {
    hu::LogText("platform: LoadLibrary " + hu::ToUtf8(name) + ": not an image of this board\n");
    SetLastError(problem);
    return NULL;
  }
  std::lock_guard<std::recursive_mutex> g(g_lock);
  t_attach_refused = false;
  void* dl = dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!dl) {
    hu::LogText("platform: LoadLibrary " + hu::ToUtf8(name) + ": " + dlerror() + "\n");
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return NULL;
  }
  if (t_attach_refused) {
    t_attach_refused = false;
    dlclose(dl);
    SetLastError(ERROR_DLL_INIT_FAILED);
    return NULL;
  }
  HMODULE base = BaseOf(dl);
  Loaded& l = LoadedModules()[base];
  l.dl = dl;
  l.refs++;
  return base;
}

BOOL FreeLibrary(HMODULE hLibModule) {
  if (hLibModule && (hLibModule == PlatformModule() || hLibModule == hu::MainModule())) return TRUE;
  std::lock_guard<std::recursive_mutex> g(g_lock);
  auto it = LoadedModules().find(hLibModule);
  if (it == LoadedModules().end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  void* dl = it->second.dl;
  if (--it->second.refs == 0) LoadedModules().erase(it);
  dlclose(dl);
  return TRUE;
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  if (!hModule || !lpProcName || IS_INTRESOURCE(lpProcName)) {
    SetLastError(hModule ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_HANDLE);
    return NULL;
  }
  // A handle on the module's file; dlopen of a loaded module only counts up.
  std::string path = hModule == hu::MainModule() ? std::string() : hu::ModuleHostPath(hModule);
  if (hModule != hu::MainModule() && path.empty()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return NULL;
  }
  void* dl = dlopen(path.empty() ? nullptr : path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  void* sym = dl ? dlsym(dl, lpProcName) : nullptr;
  if (dl) dlclose(dl);
  // Only what the module itself exports, not what its own libraries do.
  if (!sym || hu::ModuleOfAddress(sym) != hModule) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return NULL;
  }
  return reinterpret_cast<FARPROC>(sym);
}

FARPROC GetProcAddress(HMODULE hModule, LPCWSTR lpProcName) {
  if (!lpProcName || IS_INTRESOURCE(lpProcName)) return GetProcAddress(hModule, static_cast<LPCSTR>(nullptr));
  return GetProcAddress(hModule, hu::ToUtf8(hu::Str16(lpProcName)).c_str());
}

FARPROC GetProcAddressW(HMODULE hModule, LPCWSTR lpProcName) { return GetProcAddress(hModule, lpProcName); }
FARPROC GetProcAddressA(HMODULE hModule, LPCSTR lpProcName) { return GetProcAddress(hModule, lpProcName); }

HMODULE GetModuleHandle(LPCWSTR lpModuleName) {
  if (!lpModuleName) return hu::MainModule();
  std::string name = BaseName(hu::ToUtf8(hu::Str16(lpModuleName)));
  if (IsCoreDll(name)) return PlatformModule();
  if (SameName(name, BaseName(hu::ToUtf8(ModuleName(hu::MainModule()))))) return hu::MainModule();
  struct Search {
    std::string name;
    HMODULE found = NULL;
  } search{name};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) -> int {
        auto* s = static_cast<Search*>(data);
        if (!info->dlpi_name || !*info->dlpi_name) return 0;
        std::string host = info->dlpi_name;
        std::u16string ce = hu::HostPathToCe(host);
        if (SameName(BaseName(host), s->name) || (!ce.empty() && SameName(BaseName(hu::ToUtf8(ce)), s->name))) {
          for (int i = 0; i < info->dlpi_phnum; i++) {
            if (info->dlpi_phdr[i].p_type == PT_LOAD) {
              s->found = hu::ModuleOfAddress(reinterpret_cast<const void*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr));
              return 1;
            }
          }
        }
        return 0;
      },
      &search);
  if (!search.found) SetLastError(ERROR_MOD_NOT_FOUND);
  return search.found;
}

DWORD GetModuleFileName(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  std::u16string name = ModuleName(hModule ? hModule : hu::MainModule());
  if (name.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (!lpFilename || nSize == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (name.size() + 1 > nSize) {
    memcpy(lpFilename, name.data(), (nSize - 1) * sizeof(WCHAR));
    lpFilename[nSize - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
  }
  memcpy(lpFilename, name.data(), name.size() * sizeof(WCHAR));
  lpFilename[name.size()] = 0;
  return static_cast<DWORD>(name.size());
}

BOOL DisableThreadLibraryCalls(HMODULE) { return TRUE; }
