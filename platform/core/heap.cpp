// Local and global memory. A block carries its size in a header in front
// of it, so that LocalSize answers and LocalFree takes the block's address.
#include <malloc.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

namespace {

struct alignas(16) Header {
  SIZE_T size;
  uint64_t magic;
};
constexpr uint64_t kMagic = 0x4C4F43414C4D454DULL;  // "LOCALMEM"

Header* HeaderOf(HLOCAL h) {
  if (!h) return nullptr;
  Header* header = static_cast<Header*>(h) - 1;
  return header->magic == kMagic ? header : nullptr;
}

HLOCAL Alloc(UINT flags, SIZE_T bytes) {
  if (bytes > (SIZE_MAX >> 1)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return NULL;
  }
  Header* header = static_cast<Header*>((flags & LMEM_ZEROINIT) ? calloc(1, sizeof(Header) + bytes)
                                                                 : malloc(sizeof(Header) + bytes));
  if (!header) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return NULL;
  }
  header->size = bytes;
  header->magic = kMagic;
  return header + 1;
}

HLOCAL ReAlloc(HLOCAL h, SIZE_T bytes, UINT flags) {
  Header* header = HeaderOf(h);
  if (!header || bytes > (SIZE_MAX >> 1)) {
    SetLastError(header ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_HANDLE);
    return NULL;
  }
  if (flags & LMEM_MODIFY) return h;
  SIZE_T old = header->size;
  // Without LMEM_MOVEABLE the block must stay where it is.
  if (!(flags & LMEM_MOVEABLE) && sizeof(Header) + bytes > malloc_usable_size(header)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return NULL;
  }
  Header* moved = static_cast<Header*>(realloc(header, sizeof(Header) + bytes));
  if (!moved) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return NULL;
  }
  moved->size = bytes;
  if ((flags & LMEM_ZEROINIT) && bytes > old) memset(reinterpret_cast<char*>(moved + 1) + old, 0, bytes - old);
  return moved + 1;
}

HLOCAL Free(HLOCAL h) {
  if (!h) return NULL;
  Header* header = HeaderOf(h);
  if (!header) {
    SetLastError(ERROR_INVALID_HANDLE);
    return h;
  }
  header->magic = 0;
  free(header);
  return NULL;
}

SIZE_T Size(HLOCAL h) {
  Header* header = HeaderOf(h);
  if (!header) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return header->size;
}

}  // namespace

HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes) { return Alloc(uFlags, uBytes); }
HLOCAL LocalReAlloc(HLOCAL hMem, SIZE_T uBytes, UINT uFlags) { return ReAlloc(hMem, uBytes, uFlags); }
HLOCAL LocalFree(HLOCAL hMem) { return Free(hMem); }
SIZE_T LocalSize(HLOCAL hMem) { return Size(hMem); }
LPVOID LocalLock(HLOCAL hMem) { return hMem; }
BOOL LocalUnlock(HLOCAL) { return FALSE; }  // FALSE: the block is not locked any more

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) { return Alloc(uFlags, dwBytes); }
HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) { return ReAlloc(hMem, dwBytes, uFlags); }
HGLOBAL GlobalFree(HGLOBAL hMem) { return Free(hMem); }
SIZE_T GlobalSize(HGLOBAL hMem) { return Size(hMem); }
LPVOID GlobalLock(HGLOBAL hMem) { return hMem; }
BOOL GlobalUnlock(HGLOBAL) { return FALSE; }

// The board has 128 MB: the kernel and the object store keep part of it,
// programs see 90 MB, about two thirds free after start-up, in a 32 MB
// process slot. No page file. The figures are fixed so that screens
// showing them stay the same from run to run.
void GlobalMemoryStatus(LPMEMORYSTATUS lpBuffer) {
  if (!lpBuffer) return;
  lpBuffer->dwLength = sizeof(MEMORYSTATUS);
  lpBuffer->dwMemoryLoad = 33;
  lpBuffer->dwTotalPhys = 90u * 1024 * 1024;
  lpBuffer->dwAvailPhys = 60u * 1024 * 1024;
  lpBuffer->dwTotalPageFile = 0;
  lpBuffer->dwAvailPageFile = 0;
  lpBuffer->dwTotalVirtual = 32u * 1024 * 1024;
  lpBuffer->dwAvailVirtual = 26u * 1024 * 1024;
}
