// File mappings and their views. The server holds the memory; a mapping
// handle here keeps the memory's descriptor, and each view keeps a server
// handle of its own so that the mapping outlives its handles while mapped.
#include <sys/mman.h>
#include <unistd.h>
#include <windows.h>

#include <map>
#include <mutex>

#include "core/client.h"
#include "core/handles.h"
#include "core/utf.h"
#include "protocol/kernel.h"
#include "protocol/shared.h"

namespace {

class MappingHandle : public hu::ServerObject {
 public:
  MappingHandle(uint32_t sh, int fd, uint64_t size) : ServerObject(sh), fd_(fd), size_(size) {}
  ~MappingHandle() override { close(fd_); }
  int fd() const { return fd_; }
  uint64_t size() const { return size_; }

 private:
  int fd_;
  uint64_t size_;
};

struct View {
  void* map_base;
  size_t map_len;
  uint32_t server_handle;
};

std::mutex g_views_lock;
// Never destroyed: a thread left running may still map or unmap a view
// while exit() destroys static objects.
std::map<uintptr_t, View>& Views() {
  static auto* views = new std::map<uintptr_t, View>();
  return *views;
}

HANDLE MappingFromReply(hu::WireMessage& r, bool with_last_error) {
  if (r.hdr.status != 0) {
    r.CloseFds();
    SetLastError(static_cast<DWORD>(r.hdr.status));
    return NULL;
  }
  hu::WireReader rd = r.reader();
  uint32_t h = rd.Take<uint32_t>();
  uint32_t last_error = with_last_error ? rd.Take<uint32_t>() : 0;
  uint64_t size = rd.Take<uint64_t>();
  if (!rd.ok() || r.fds.size() != 1) {
    r.CloseFds();
    SetLastError(ERROR_INVALID_DATA);
    return NULL;
  }
  int fd = r.fds[0];
  r.fds.clear();
  HANDLE local = hu::AddHandle(std::make_shared<MappingHandle>(h, fd, size));
  SetLastError(last_error);
  return local;
}

void CloseServerHandle(uint32_t h) {
  hu::WireWriter w;
  w.Put(h);
  hu::ServerCall(hu::op::kCloseHandle, w);
}

}  // namespace

HANDLE CreateFileMapping(HANDLE hFile, LPSECURITY_ATTRIBUTES, DWORD flProtect, DWORD dwMaximumSizeHigh,
                         DWORD dwMaximumSizeLow, LPCWSTR lpName) {
  // Mappings of files are not made here: nothing of the system maps a file.
  if (hFile != INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return NULL;
  }
  if ((flProtect & 0xFF) != PAGE_READWRITE && (flProtect & 0xFF) != PAGE_READONLY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return NULL;
  }
  if (lpName && hu::Str16Len(lpName) > hu::op::kMaxObjectName) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return NULL;
  }
  hu::WireWriter w;
  w.PutStr(hu::Str16(lpName));
  w.Put((static_cast<uint64_t>(dwMaximumSizeHigh) << 32) | dwMaximumSizeLow);
  hu::WireMessage r = hu::ServerCall(hu::op::kMappingCreate, w);
  return MappingFromReply(r, true);
}

HANDLE OpenFileMapping(DWORD, BOOL, LPCWSTR lpName) {
  if (!lpName || !*lpName || hu::Str16Len(lpName) > hu::op::kMaxObjectName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return NULL;
  }
  hu::WireWriter w;
  w.PutStr(hu::Str16(lpName));
  hu::WireMessage r = hu::ServerCall(hu::op::kMappingOpen, w);
  return MappingFromReply(r, false);
}

LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                     DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap) {
  auto m = hu::LookupHandleAs<MappingHandle>(hFileMappingObject);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return NULL;
  }
  uint64_t offset = (static_cast<uint64_t>(dwFileOffsetHigh) << 32) | dwFileOffsetLow;
  uint64_t bytes = dwNumberOfBytesToMap ? dwNumberOfBytesToMap : (offset < m->size() ? m->size() - offset : 0);
  if (offset >= m->size() || bytes > m->size() - offset) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return NULL;
  }
  uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  uint64_t start = offset & ~(page - 1);
  size_t len = static_cast<size_t>(offset - start + bytes);
  int prot = PROT_READ;
  int flags = MAP_SHARED;
  // FILE_MAP_ALL_ACCESS shares its low bit with FILE_MAP_COPY: a copy is
  // asked only by FILE_MAP_COPY alone.
  if (dwDesiredAccess == FILE_MAP_COPY) {
    prot |= PROT_WRITE;
    flags = MAP_PRIVATE;
  } else if (dwDesiredAccess & FILE_MAP_WRITE) {
    prot |= PROT_WRITE;
  }
  void* base = mmap(nullptr, len, prot, flags, m->fd(), static_cast<off_t>(start));
  if (base == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return NULL;
  }
  // The view's own reference to the mapping.
  hu::WireWriter w;
  w.Put(m->ServerHandle());
  w.Put(0u);
  hu::WireMessage r = hu::ServerCall(hu::op::kDuplicateHandle, w);
  uint32_t dup = r.hdr.status == 0 ? r.reader().Take<uint32_t>() : 0;
  if (!dup) {
    munmap(base, len);
    SetLastError(r.hdr.status ? static_cast<DWORD>(r.hdr.status) : ERROR_INVALID_HANDLE);
    return NULL;
  }
  auto* view = static_cast<uint8_t*>(base) + (offset - start);
  std::lock_guard<std::mutex> g(g_views_lock);
  Views()[reinterpret_cast<uintptr_t>(view)] = View{base, len, dup};
  return view;
}

BOOL UnmapViewOfFile(LPCVOID lpBaseAddress) {
  View v;
  {
    std::lock_guard<std::mutex> g(g_views_lock);
    auto it = Views().find(reinterpret_cast<uintptr_t>(lpBaseAddress));
    if (it == Views().end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    v = it->second;
    Views().erase(it);
  }
  munmap(v.map_base, v.map_len);
  CloseServerHandle(v.server_handle);
  return TRUE;
}

BOOL FlushViewOfFile(LPCVOID lpBaseAddress, SIZE_T) {
  // Memory mappings are shared as they are written; there is no file to flush to.
  std::lock_guard<std::mutex> g(g_views_lock);
  if (!Views().count(reinterpret_cast<uintptr_t>(lpBaseAddress))) {
    SetLastError(ERROR_INVALID_ADDRESS);
    return FALSE;
  }
  return TRUE;
}
