/*
 * Keeps the process's open objects in a table and turns HANDLE values into its slots. AddHandle
 * fills a freed slot or appends one, LookupHandle shares the object so that it outlives a
 * concurrent TakeHandle, and TakeHandle empties the slot for reuse. One lock guards the table and
 * the free list together, and is not held while an object's own methods run.
 */
#include "core/handles.h"

#include <winbase.h>

#include <mutex>
#include <vector>

#include "core/client.h"
#include "protocol/kernel.h"

namespace hu {
namespace {

std::mutex g_lock;
// Never destroyed: made at a process's first handle, after the program's
// static objects, they would go before them at exit(), while a static
// object's destructor may still close its handles.
std::vector<std::shared_ptr<HandleObject>>& Table() {
  static auto* t = new std::vector<std::shared_ptr<HandleObject>>();
  return *t;
}
std::vector<size_t>& FreeSlots() {
  static auto* f = new std::vector<size_t>();
  return *f;
}

// Handle 4 is slot 0 and 12 is slot 2; zero, values not divisible by 4 and values above 1 << 30
// are refused. The slot may still be empty or past the end, which the callers allow for.
bool IndexOf(HANDLE h, size_t& index) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  if (v == 0 || (v & 3) || v > (1u << 30)) return false;
  index = v / 4 - 1;
  return true;
}

}  // namespace

BOOL HandleObject::Read(void*, DWORD, DWORD*) {
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}
BOOL HandleObject::Write(const void*, DWORD, DWORD*) {
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}
DWORD HandleObject::SetPointer(LONG, LONG*, DWORD) {
  SetLastError(ERROR_INVALID_HANDLE);
  return 0xFFFFFFFFu;
}
DWORD HandleObject::GetSize(DWORD*) {
  SetLastError(ERROR_INVALID_HANDLE);
  return 0xFFFFFFFFu;
}
BOOL HandleObject::Flush() {
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}
BOOL HandleObject::IoControl(DWORD, void*, DWORD, void*, DWORD, DWORD*) {
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

BOOL ServerObject::Close() {
  WireWriter w;
  w.Put(server_handle_);
  WireMessage r = ServerCall(op::kCloseHandle, w);
  if (r.hdr.status != 0) {
    SetLastError(static_cast<DWORD>(r.hdr.status));
    return FALSE;
  }
  return TRUE;
}

HANDLE AddHandle(std::shared_ptr<HandleObject> obj) {
  std::lock_guard<std::mutex> g(g_lock);
  auto& t = Table();
  size_t index;
  if (!FreeSlots().empty()) {
    index = FreeSlots().back();
    FreeSlots().pop_back();
    t[index] = std::move(obj);
  } else {
    index = t.size();
    t.push_back(std::move(obj));
  }
  // The + 1 keeps slot 0 from becoming a null HANDLE.
  return reinterpret_cast<HANDLE>((index + 1) * 4);
}

std::shared_ptr<HandleObject> LookupHandle(HANDLE h) {
  size_t index;
  if (!IndexOf(h, index)) return nullptr;
  std::lock_guard<std::mutex> g(g_lock);
  auto& t = Table();
  return index < t.size() ? t[index] : nullptr;
}

std::shared_ptr<HandleObject> TakeHandle(HANDLE h) {
  size_t index;
  if (!IndexOf(h, index)) return nullptr;
  std::lock_guard<std::mutex> g(g_lock);
  auto& t = Table();
  if (index >= t.size() || !t[index]) return nullptr;
  std::shared_ptr<HandleObject> obj = std::move(t[index]);
  t[index] = nullptr;
  // The next AddHandle reuses this slot, so a HANDLE value kept after this may come to name
  // another object.
  FreeSlots().push_back(index);
  return obj;
}

uint32_t ServerHandleOf(HANDLE h) {
  // Pseudo handles have no table entry, so they are matched before the lookup.
  if (h == GetCurrentProcess()) return kServerCurrentProcess;
  if (h == GetCurrentThread()) return kServerCurrentThread;
  std::shared_ptr<HandleObject> obj = LookupHandle(h);
  uint32_t sh = obj ? obj->ServerHandle() : 0;
  if (!sh) SetLastError(ERROR_INVALID_HANDLE);
  return sh;
}

HANDLE AddServerHandle(uint32_t server_handle) {
  return AddHandle(std::make_shared<ServerObject>(server_handle));
}

}  // namespace hu
