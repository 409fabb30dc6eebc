/*
 * Stands in for the mapping of physical memory: a table of windows says which physical ranges
 * exist, and MapPhysical turns one into an address, for MmMapIoSpace and VirtualCopy alike. A
 * register window has no memory behind it: its address is an alias, which the READ_REGISTER_ and
 * WRITE_REGISTER_ accessors look up to call the window's handler. A shared window is a real
 * mapping of a memfd. A range unknown here is sought in the libraries that unit.conf names, then
 * at the device host. One lock guards windows, regions and changes to aliases; the accessors go
 * without it.
 */
#include "devices/mmio.h"

#include <ceddk.h>
#include <fcntl.h>
#include <pkfuncs.h>
#include <sys/mman.h>
#include <unistd.h>
#include <windows.h>

#include <dlfcn.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/shared_fd.h"
#include "core/unit.h"
#include "devices/devhost_client.h"
#include "protocol/device.h"

namespace hu {
namespace {

// `handler` tells the two kinds apart: set for a register window, null for a shared one, whose
// `fd` and `local` UnregisterWindow must release.
struct Window {
  uint64_t base;
  uint32_t size;
  MmioHandler* handler;  // register window
  int fd;                // shared window (memfd), else -1
  void* local;           // shared window: its mapping in this process
};

// Guards Windows(), Regions() and every change to the alias slots. It is not recursive: code that
// holds it must not call MapPhysical or register a window.
std::mutex g_lock;
// Never destroyed: a thread left running may still use it while exit()
// destroys static objects.
std::vector<Window>& Windows() {
  static auto* v = new std::vector<Window>();
  return *v;
}
// Reserved regions and mappings made by VirtualAlloc / MmMapIoSpace, by
// address: their lengths, for the matching free.
// Never destroyed, as the windows.
std::map<uintptr_t, size_t>& Regions() {
  static auto* m = new std::map<uintptr_t, size_t>();
  return *m;
}

// Addresses that stand for register windows. The accessors scan this array
// without a lock: a slot is published by storing `end` last.
struct Alias {
  std::atomic<uintptr_t> start{0};
  // Zero marks a free slot; no address is below it, so AliasOf passes the slot by.
  std::atomic<uintptr_t> end{0};
  // Null once the window is removed: the alias still matches, but reads give 0 and writes are
  // dropped.
  std::atomic<MmioHandler*> handler{nullptr};
  uint64_t phys = 0;  // the window's base
  uint32_t offset = 0;  // offset of `start` in the window
};
// Bounds the register mappings alive at one time; with every slot taken, MapPhysical of a register
// window fails.
constexpr int kMaxAliases = 64;
Alias g_alias[kMaxAliases];
// One past the highest slot used so far, the bound of AliasOf's scan. It never goes down, as a
// freed slot may have others in use above it.
std::atomic<int> g_alias_count{0};

size_t PageSize() {
  static const size_t p = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return p;
}
// Works because a page size is a power of two. With 4096-byte pages, 5000 becomes 8192, while 4096
// and 0 stay as they are.
size_t RoundUp(size_t n) { return (n + PageSize() - 1) & ~(PageSize() - 1); }

// The window holding [phys, phys + size). A register window may be mapped
// by the page (a driver maps a whole page around a few registers); its
// handler sees the offsets that are used.
const Window* FindWindow(uint64_t phys, uint32_t size) {
  for (const Window& w : Windows()) {
    // The start must lie inside the window for both kinds; only a register window may be asked for
    // past its end, since a shared one has no memory there.
    if (phys < w.base || phys >= w.base + w.size) continue;
    if (w.handler || phys + size <= w.base + w.size) return &w;
  }
  return nullptr;
}

// The caller holds g_lock, so two callers cannot pick the same free slot. False when none is free.
bool AddAlias(uintptr_t start, size_t len, const Window& w, uint32_t offset) {
  for (int i = 0; i < kMaxAliases; i++) {
    Alias& a = g_alias[i];
    if (a.end.load() != 0) continue;
    a.handler.store(w.handler);
    a.phys = w.base;
    a.offset = offset;
    a.start.store(start);
    a.end.store(start + len, std::memory_order_release);
    int count = g_alias_count.load();
    // Raises the bound to cover slot i and leaves a higher one alone; a failed exchange reloads
    // `count`. The first use of slot 2 makes it 3.
    while (count < i + 1 && !g_alias_count.compare_exchange_weak(count, i + 1)) {
    }
    return true;
  }
  return false;
}

// Frees the aliases that start in [start, start + len). Call it under g_lock before the range is
// unmapped or reused, else a later mapping at the same address would be taken for registers.
void RemoveAliasesIn(uintptr_t start, size_t len) {
  for (int i = 0; i < kMaxAliases; i++) {
    Alias& a = g_alias[i];
    uintptr_t s = a.start.load();
    if (a.end.load() != 0 && s >= start && s < start + len) {
      a.end.store(0);
      a.start.store(0);
    }
  }
}

// `end` is read first, with acquire, to pair with the release store in AddAlias: a reader that
// sees the new `end` sees the slot's other fields too.
inline Alias* AliasOf(uintptr_t addr) {
  int n = g_alias_count.load(std::memory_order_acquire);
  for (int i = 0; i < n; i++) {
    Alias& a = g_alias[i];
    if (addr < a.end.load(std::memory_order_acquire) && addr >= a.start.load(std::memory_order_relaxed)) return &a;
  }
  return nullptr;
}

// An address without an alias is ordinary memory, such as a shared window, and is read directly.
// For an alias the handler gets the offset from the window's base, and its 32-bit answer is cut to
// the width of T.
template <class T>
T ReadReg(volatile T* p) {
  uintptr_t addr = reinterpret_cast<uintptr_t>(p);
  if (Alias* a = AliasOf(addr)) {
    // Loaded once into a local: UnregisterWindow may clear the slot between the test and the call.
    MmioHandler* h = a->handler.load();
    return h ? static_cast<T>(h->MmioRead(a->offset + static_cast<uint32_t>(addr - a->start.load()), sizeof(T))) : 0;
  }
  return *p;
}

// The counterpart of ReadReg. A write to an alias must never fall through to the store below, as
// the page behind it may have no access.
template <class T>
void WriteReg(volatile T* p, T v) {
  uintptr_t addr = reinterpret_cast<uintptr_t>(p);
  if (Alias* a = AliasOf(addr)) {
    if (MmioHandler* h = a->handler.load())
      h->MmioWrite(a->offset + static_cast<uint32_t>(addr - a->start.load()), sizeof(T), v);
    return;
  }
  *p = v;
}

// unit.conf "mmio.9C000000=LIB": the register window at that base is
// simulated inside every process that maps it (its state kept in the
// unit's folder), by LIB's extern "C" bool HuAttachMmio(uint64_t base),
// which registers the window. Loaded at the first map of the window's page;
// a library that did not attach (its state in use) is tried again at the
// next map. True when a library was attached now.
bool LoadWindowLibrary(uint64_t phys, uint32_t size) {
  static std::mutex lock;
  static std::set<uint64_t> attached_bases;
  // Held while the library attaches, so HuAttachMmio must not map a window that would lead back
  // into this function.
  std::lock_guard<std::mutex> g(lock);
  const std::string root = UnitRoot();
  if (root.empty()) return false;
  bool attached = false;
  const uint64_t page = PageSize();
  for (const std::string& line : UnitConfLines()) {
    if (line.rfind("mmio.", 0) != 0) continue;
    size_t eq = line.find('=');
    // The base is the text between the prefix's 5 characters and the '='. In "mmio.9C000000=LIB"
    // the '=' is at 13, so 8 digits are taken; an empty base or an empty path skips the line.
    if (eq == std::string::npos || eq == 5 || eq + 1 >= line.size()) continue;
    char* end = nullptr;
    const std::string hex = line.substr(5, eq - 5);
    uint64_t base = strtoull(hex.c_str(), &end, 16);
    if (!end || *end) continue;
    // Either the base lies in the range asked for, or it shares the page of `phys`. With 4096-byte
    // pages, a map at 0x9C000010 loads the library of 0x9C000000, as both are page 0x9C000.
    const bool covers = (base >= phys && base < phys + size) || base / page == phys / page;
    if (!covers || attached_bases.count(base)) continue;
    const std::string path = line.substr(eq + 1);
    // Stays loaded after a success, since the handler it registered may live in it. RTLD_LOCAL
    // keeps its symbols from those of other libraries, which export the same entry name.
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto attach = lib ? reinterpret_cast<bool (*)(uint64_t)>(dlsym(lib, "HuAttachMmio")) : nullptr;
    if (!attach) {
      LogText("mmio: cannot load " + path + (lib ? ": no HuAttachMmio" : std::string(": ") + dlerror()));
      continue;
    }
    if (attach(base)) {
      attached_bases.insert(base);
      attached = true;
    } else {
      LogText("mmio: " + path + " did not attach the window at 0x" + hex);
    }
  }
  return attached;
}

// Maps [phys, phys + size) at `fixed` (or anywhere when null). Returns the
// address that stands for `phys`, or nullptr.
void* MapPhysical(uint64_t phys, uint32_t size, void* fixed) {
  std::unique_lock<std::mutex> g(g_lock);
  if (const Window* w = FindWindow(phys, size)) {
    uint32_t offset = static_cast<uint32_t>(phys - w->base);
    if (w->handler) {
      void* p = fixed;
      if (!p) {
        // Only the address range is wanted, as something unique for the accessors to recognise.
        // With PROT_NONE, a plain dereference faults instead of silently reading zeros.
        p = mmap(nullptr, RoundUp(size), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) return nullptr;
        Regions()[reinterpret_cast<uintptr_t>(p)] = RoundUp(size);
      }
      if (!AddAlias(reinterpret_cast<uintptr_t>(p), size, *w, offset)) return nullptr;
      return p;
    }
    // mmap takes only page-aligned file offsets, so the mapping starts at the page and the result
    // is moved forward. With 4096-byte pages, offset 0x1234 maps from 0x1000 and returns the
    // address plus 0x234.
    uint64_t page_off = offset & ~(static_cast<uint64_t>(PageSize()) - 1);
    size_t in_page = offset - page_off;
    size_t len = RoundUp(in_page + size);
    void* p = mmap(fixed, len, PROT_READ | PROT_WRITE, MAP_SHARED | (fixed ? MAP_FIXED : 0), w->fd,
                   static_cast<off_t>(page_off));
    if (p == MAP_FAILED) return nullptr;
    // A fixed address lies in a region that VirtualAlloc has recorded already, and that region's
    // free covers it.
    if (!fixed) Regions()[reinterpret_cast<uintptr_t>(p)] = len;
    return static_cast<uint8_t*>(p) + in_page;
  }
  // Released first because the library registers its window through RegisterMmioWindow, which
  // takes the same lock.
  g.unlock();
  // A window whose simulator lives in each process that maps it?
  if (LoadWindowLibrary(phys, size)) {
    g.lock();
    if (FindWindow(phys, size)) {
      // The nested call takes the lock itself and now finds the window.
      g.unlock();
      return MapPhysical(phys, size, fixed);
    }
    g.unlock();
  }
  // Not here: a shared window of the device host?
  WireWriter req;
  req.Put(phys);
  req.Put(size);
  WireMessage r;
  // Exactly one descriptor must come with a good answer; CloseFds on the other path keeps stray
  // ones from leaking.
  if (!DevhostCall(op::kMapPhysical, req, &r) || r.hdr.status != 0 || r.fds.size() != 1) {
    r.CloseFds();
    return nullptr;
  }
  uint64_t offset = r.reader().Take<uint64_t>();
  uint64_t page_off = offset & ~(static_cast<uint64_t>(PageSize()) - 1);
  size_t in_page = offset - page_off;
  size_t len = RoundUp(in_page + size);
  void* p = mmap(fixed, len, PROT_READ | PROT_WRITE, MAP_SHARED | (fixed ? MAP_FIXED : 0), r.fds[0],
                 static_cast<off_t>(page_off));
  // The mapping keeps the memory alive without the descriptor.
  r.CloseFds();
  if (p == MAP_FAILED) return nullptr;
  if (!fixed) {
    std::lock_guard<std::mutex> lg(g_lock);
    Regions()[reinterpret_cast<uintptr_t>(p)] = len;
  }
  return static_cast<uint8_t*>(p) + in_page;
}

}  // namespace

// Ranges are half-open, so neighbours do not clash: a window at 0x1000 of size 0x1000 leaves
// 0x2000 free for the next.
bool RegisterMmioWindow(uint64_t phys_base, uint32_t size, MmioHandler* handler) {
  if (!handler || !size) return false;
  std::lock_guard<std::mutex> g(g_lock);
  for (const Window& w : Windows())
    if (phys_base < w.base + w.size && w.base < phys_base + size) return false;
  Windows().push_back({phys_base, size, handler, -1, nullptr});
  return true;
}

void* RegisterSharedWindow(uint64_t phys_base, uint32_t size) {
  if (!size) return nullptr;
  std::lock_guard<std::mutex> g(g_lock);
  for (const Window& w : Windows())
    if (phys_base < w.base + w.size && w.base < phys_base + size) return nullptr;
  // Rounded up because mappings are made by whole pages; the window itself keeps the size asked
  // for, which FindWindow checks against.
  int fd = NewSharedMemory("hu-physical", RoundUp(size));
  if (fd < 0) return nullptr;
  void* p = mmap(nullptr, RoundUp(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  Windows().push_back({phys_base, size, nullptr, fd, p});
  return p;
}

void UnregisterWindow(uint64_t phys_base) {
  std::lock_guard<std::mutex> g(g_lock);
  auto& v = Windows();
  for (size_t i = 0; i < v.size(); i++) {
    if (v[i].base != phys_base) continue;
    if (v[i].handler) {
      // The aliases stay, without a handler, until their mapping is freed. Were they dropped here,
      // a driver's next access would go to the bare reserved page and fault.
      for (Alias& a : g_alias)
        if (a.end.load() != 0 && a.phys == phys_base) a.handler.store(nullptr);
    } else {
      // Ends only the view made at registration; views that MapPhysical made hold the memfd's
      // memory on their own.
      munmap(v[i].local, RoundUp(v[i].size));
      close(v[i].fd);
    }
    v.erase(v.begin() + static_cast<long>(i));
    return;
  }
}

// Register windows are refused: their handler is a pointer that means something in this process
// only. The descriptor is duplicated under the lock, before a removal could close the original.
bool FindSharedWindow(uint64_t phys, uint32_t size, int* fd, uint64_t* offset) {
  std::lock_guard<std::mutex> g(g_lock);
  const Window* w = FindWindow(phys, size);
  if (!w || w->handler) return false;
  *fd = fcntl(w->fd, F_DUPFD_CLOEXEC, 0);
  if (*fd < 0) return false;
  *offset = phys - w->base;
  return true;
}

}  // namespace hu

PVOID MmMapIoSpace(PHYSICAL_ADDRESS PhysicalAddress, ULONG NumberOfBytes, BOOLEAN) {
  if (PhysicalAddress.QuadPart < 0 || NumberOfBytes == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return NULL;
  }
  void* p = hu::MapPhysical(static_cast<uint64_t>(PhysicalAddress.QuadPart), NumberOfBytes, nullptr);
  if (!p) SetLastError(ERROR_INVALID_ADDRESS);
  return p;
}

void MmUnmapIoSpace(PVOID BaseAddress, ULONG) {
  if (!BaseAddress) return;
  std::lock_guard<std::mutex> g(hu::g_lock);
  // MapPhysical may return an address inside a page, while Regions() is keyed by the page's start.
  // An address that is not known is ignored.
  uintptr_t addr = reinterpret_cast<uintptr_t>(BaseAddress) & ~(hu::PageSize() - 1);
  auto it = hu::Regions().find(addr);
  if (it == hu::Regions().end()) return;
  hu::RemoveAliasesIn(it->first, it->second);
  munmap(reinterpret_cast<void*>(it->first), it->second);
  hu::Regions().erase(it);
}

LPVOID VirtualAlloc(LPVOID lpAddress, SIZE_T dwSize, DWORD flAllocationType, DWORD flProtect) {
  if (!dwSize || !(flAllocationType & (MEM_RESERVE | MEM_COMMIT))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return NULL;
  }
  // Committed memory is readable and writable whatever protection is asked for, PAGE_NOACCESS
  // apart; reserved memory has no access until it is committed.
  int prot = (flAllocationType & MEM_COMMIT) && flProtect != PAGE_NOACCESS ? PROT_READ | PROT_WRITE : PROT_NONE;
  if (lpAddress && !(flAllocationType & MEM_RESERVE)) {
    // Committing inside a reserved region.
    uintptr_t a = reinterpret_cast<uintptr_t>(lpAddress) & ~(hu::PageSize() - 1);
    if (mprotect(reinterpret_cast<void*>(a), hu::RoundUp(dwSize), prot) != 0) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return NULL;
    }
    return lpAddress;
  }
  // A reservation goes where the system puts it, not at lpAddress, so the caller must use the
  // address returned.
  size_t len = hu::RoundUp(dwSize);
  void* p = mmap(nullptr, len, prot, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return NULL;
  }
  std::lock_guard<std::mutex> g(hu::g_lock);
  hu::Regions()[reinterpret_cast<uintptr_t>(p)] = len;
  return p;
}

BOOL VirtualFree(LPVOID lpAddress, SIZE_T, DWORD dwFreeType) {
  std::lock_guard<std::mutex> g(hu::g_lock);
  // Only the exact start of a region is accepted. Its whole length is freed, as the size argument
  // is not used.
  auto it = hu::Regions().find(reinterpret_cast<uintptr_t>(lpAddress));
  if (it == hu::Regions().end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  hu::RemoveAliasesIn(it->first, it->second);
  if (dwFreeType & MEM_RELEASE) {
    munmap(lpAddress, it->second);
    hu::Regions().erase(it);
  } else {
    // Mapping fresh pages over the old ones drops their contents and any window copied there, yet
    // keeps the range reserved for a later commit.
    mmap(lpAddress, it->second, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0);
  }
  return TRUE;
}

BOOL VirtualCopy(LPVOID lpvDest, LPVOID lpvSrc, DWORD cbSize, DWORD fdwProtect) {
  if (!(fdwProtect & PAGE_PHYSICAL) || !lpvDest || !cbSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  {
    // The destination must lie in space that VirtualAlloc reserved.
    std::lock_guard<std::mutex> g(hu::g_lock);
    uintptr_t d = reinterpret_cast<uintptr_t>(lpvDest);
    // The region before the first one that starts above `d` is the only one that can hold it. For
    // a region at 0x10000 of length 0x2000, d = 0x11000 with 0x1000 bytes just fits; one byte more
    // is refused.
    auto it = hu::Regions().upper_bound(d);
    if (it == hu::Regions().begin() || d + cbSize > std::prev(it)->first + std::prev(it)->second) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
  }
  // With PAGE_PHYSICAL the source is the physical address divided by 256: 0x9C0000 means
  // 0x9C000000. It is widened before the shift so that high bits survive.
  uint64_t phys = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(lpvSrc)) << 8;
  if (!hu::MapPhysical(phys, cbSize, lpvDest)) {
    SetLastError(ERROR_INVALID_ADDRESS);
    return FALSE;
  }
  return TRUE;
}

// There is no mode to switch here, so it reports success and changes nothing.
BOOL SetKMode(BOOL) { return TRUE; }

// The width of the pointer's type picks T, and so the `width` the handler is given.
UCHAR READ_REGISTER_UCHAR(volatile UCHAR* r) { return hu::ReadReg(r); }
USHORT READ_REGISTER_USHORT(volatile USHORT* r) { return hu::ReadReg(r); }
ULONG READ_REGISTER_ULONG(volatile ULONG* r) { return hu::ReadReg(r); }
void WRITE_REGISTER_UCHAR(volatile UCHAR* r, UCHAR v) { hu::WriteReg(r, v); }
void WRITE_REGISTER_USHORT(volatile USHORT* r, USHORT v) { hu::WriteReg(r, v); }
void WRITE_REGISTER_ULONG(volatile ULONG* r, ULONG v) { hu::WriteReg(r, v); }
