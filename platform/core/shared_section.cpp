// Shared sections of libraries (hu/shared.h): one block per name for the
// whole unit, made by the server with its initial contents.
#include <hu/shared.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <windows.h>

#include <map>
#include <mutex>
#include <string>

#include "core/client.h"
#include "core/log.h"
#include "core/unit.h"
#include "protocol/shared.h"

namespace {

// A section as mapped in this process, with the unit generation it was fetched in; it is reused
// only while that generation is current.
struct Mapped {
  uint32_t generation;
  void* block;
  size_t size;
};

// Held through the server call and the mapping too, so that two threads asking for one name at
// once end up with one block.
std::mutex g_lock;
// Never destroyed, as the views of shared memory.
std::map<std::string, Mapped>& Sections() {
  static auto* sections = new std::map<std::string, Mapped>();
  return *sections;
}

void* Fail(const std::string& why, DWORD error) {
  hu::LogText(why);
  SetLastError(error);
  return nullptr;
}

}  // namespace

// The first request for a name in a generation asks the server and maps the descriptor it returns;
// later ones get the same address from the map. `created` becomes true only in the call whose
// reply says so, and stays false on a cached hit or a failure.
void* HuSharedSection(const char* name, size_t size, const void* initial, size_t initial_size, bool* created) {
  if (created) *created = false;
  if (!name || !*name || strlen(name) > hu::op::kSectionMaxName || size == 0 || size > hu::op::kMappingMaxSize ||
      initial_size > size || (initial_size && !initial)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::mutex> g(g_lock);
  auto it = Sections().find(name);
  if (it != Sections().end()) {
    if (it->second.generation == hu::UnitGeneration()) {
      // A block mapped with 4096 bytes and asked for again with 8192 would let the caller run past
      // its end.
      if (it->second.size != size) {
        return Fail("platform: shared section " + std::string(name) + " asked with another size; refused\n",
                    ERROR_INVALID_PARAMETER);
      }
      return it->second.block;
    }
    // A block of a unit this process has left.
    munmap(it->second.block, it->second.size);
    // Pointers handed out for the older generation are invalid from here on; the name is fetched
    // again below.
    Sections().erase(it);
  }
  hu::WireWriter w;
  w.PutStr8(name);
  w.Put(static_cast<uint64_t>(size));
  w.PutBytes(initial, static_cast<uint32_t>(initial_size));
  hu::WireMessage r = hu::ServerCall(hu::op::kSharedSection, w);
  // Success must bring exactly one descriptor; any other number is reported as ERROR_INVALID_DATA.
  if (r.hdr.status != 0 || r.fds.size() != 1) {
    r.CloseFds();
    return Fail("platform: shared section " + std::string(name) + " refused by the unit (see its log)\n",
                r.hdr.status ? static_cast<DWORD>(r.hdr.status) : ERROR_INVALID_DATA);
  }
  bool made = r.reader().Take<uint8_t>() != 0;
  void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, r.fds[0], 0);
  // The mapping holds the memory by itself, so the descriptor can go whether or not mmap
  // succeeded.
  r.CloseFds();
  if (block == MAP_FAILED) return Fail("platform: shared section " + std::string(name) + " cannot be mapped\n",
                                       ERROR_NOT_ENOUGH_MEMORY);
  Sections()[name] = Mapped{hu::UnitGeneration(), block, size};
  if (created) *created = made;
  return block;
}
