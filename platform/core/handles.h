// The process's handle table. A HANDLE is a small multiple of 4 indexing
// it; each entry is one open thing: a server object, a file, a port, a
// device. CloseHandle closes any of them.
#pragma once

#include <windef.h>

#include <memory>

namespace hu {

class HandleObject {
 public:
  virtual ~HandleObject() = default;
  // The server's handle number for objects that live in the server; 0 for
  // the rest.
  virtual uint32_t ServerHandle() const { return 0; }
  // Called once, by CloseHandle. Returns FALSE with the last error set when
  // closing fails.
  virtual BOOL Close() { return TRUE; }

  // File-like operations, for the kinds that have them (files, ports,
  // devices). The defaults fail with ERROR_INVALID_HANDLE.
  virtual BOOL Read(void* buf, DWORD n, DWORD* got);
  virtual BOOL Write(const void* buf, DWORD n, DWORD* put);
  // Returns the new position's low part, or 0xFFFFFFFF with the last error set.
  virtual DWORD SetPointer(LONG distance, LONG* distance_high, DWORD move_method);
  virtual DWORD GetSize(DWORD* size_high);
  virtual BOOL Flush();
  virtual BOOL IoControl(DWORD code, void* in, DWORD in_size, void* out, DWORD out_size, DWORD* returned);
};

// An object held by the unit server. Closing it closes the server handle.
class ServerObject : public HandleObject {
 public:
  explicit ServerObject(uint32_t server_handle) : server_handle_(server_handle) {}
  uint32_t ServerHandle() const override { return server_handle_; }
  BOOL Close() override;

 private:
  uint32_t server_handle_;
};

HANDLE AddHandle(std::shared_ptr<HandleObject> obj);
std::shared_ptr<HandleObject> LookupHandle(HANDLE h);
template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE h) {
  return std::dynamic_pointer_cast<T>(LookupHandle(h));
}
// Takes the entry out of the table (so no other thread finds it) and returns it.
std::shared_ptr<HandleObject> TakeHandle(HANDLE h);

// Server handle numbers of the pseudo handles.
constexpr uint32_t kServerCurrentProcess = 0xFFFFFFFFu;
constexpr uint32_t kServerCurrentThread = 0xFFFFFFFEu;

// The server handle behind `h` (pseudo handles included), or 0 with
// ERROR_INVALID_HANDLE set.
uint32_t ServerHandleOf(HANDLE h);

// Wraps a server handle just returned by the server into a HANDLE.
HANDLE AddServerHandle(uint32_t server_handle);

}  // namespace hu
