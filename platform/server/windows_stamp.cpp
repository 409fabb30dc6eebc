// The window table's change counter, shared read-only with every process:
// FindWindow reuses an answer while the counter has not moved, instead of
// asking again (a look-up that finds nothing is made over and over).
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "core/shared_fd.h"
#include "server/windows.h"

namespace hu::server {

void WindowService::MakeStamp() {
  int fd = NewSharedMemory("hu:window-stamp", sizeof(op::WindowStamp));
  if (fd < 0) return;
  void* p = mmap(nullptr, sizeof(op::WindowStamp), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // The processes get a descriptor opened for reading only: none can map
  // the block writable and move the counter back.
  int ro = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
  close(fd);
  if (p == MAP_FAILED || ro < 0) {
    if (p != MAP_FAILED) munmap(p, sizeof(op::WindowStamp));
    if (ro >= 0) close(ro);
    server_.Log("window stamp: cannot make it; look-ups always ask");
    return;
  }
  stamp_ = static_cast<op::WindowStamp*>(p);
  stamp_fd_ = ro;
}

void WindowService::TableChanged() {
  if (stamp_) __atomic_add_fetch(&stamp_->changes, 1, __ATOMIC_RELEASE);
  PlacesChanged();
}

void WindowService::PlacesChanged() {
  if (stamp_) __atomic_add_fetch(&stamp_->places, 1, __ATOMIC_RELEASE);
}

void WindowService::SetForeground(uint32_t hwnd) {
  foreground_ = hwnd;
  if (stamp_) __atomic_store_n(&stamp_->foreground, hwnd, __ATOMIC_RELEASE);
}

void WindowService::OnWindowTableStamp(Conn& c, WireReader& r) {
  if (!r.AtEnd()) return server_.Refuse(c, "WindowTableStamp: malformed");
  if (stamp_fd_ < 0) return server_.Reply(c, 50 /* ERROR_NOT_SUPPORTED */);
  server_.Reply(c, 0, WireWriter(), &stamp_fd_, 1);
}

}  // namespace hu::server
