// For tests that write raw bytes to a socket and must know the other end
// has read them before they go on.
#pragma once

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <chrono>
#include <thread>

namespace hu::test {

// Waits (real time, up to 5 s) until the peer has taken every byte written
// to `fd`.
inline bool UntilTaken(int fd) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int queued = 1;
  while (ioctl(fd, SIOCOUTQ, &queued) == 0 && queued > 0) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return queued == 0;
}

}  // namespace hu::test
