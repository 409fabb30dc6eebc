#include "sim/framework/board_watch.h"

#include <errno.h>
#include <poll.h>
#include <stdint.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "devices/board_control.h"

namespace hu::sim {

bool BoardWatch::Start(std::function<void()> on_change) {
  Stop();
  on_change_ = std::move(on_change);
  stop_ = eventfd(0, EFD_CLOEXEC);
  if (stop_ < 0) return false;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void BoardWatch::Stop() {
  if (thread_.joinable()) {
    uint64_t one = 1;
    ssize_t n = write(stop_, &one, sizeof(one));
    (void)n;
    thread_.join();
  }
  if (stop_ >= 0) close(stop_);
  stop_ = -1;
}

void BoardWatch::Run() {
  // The watch is taken before each look at the board, so that nothing
  // written in between is missed.
  int watch = board::WatchRecord();
  for (;;) {
    on_change_();
    pollfd p[2] = {{stop_, POLLIN, 0}, {watch, POLLIN, 0}};
    if (poll(p, watch >= 0 ? 2 : 1, watch >= 0 ? -1 : 100) < 0 && errno != EINTR) break;
    if (p[0].revents) break;
    bool hung_up = false;
    if (watch >= 0 && board::RecordGrew(watch, &hung_up) && hung_up) {
      close(watch);
      watch = -1;
    }
    if (watch < 0) watch = board::WatchRecord();
  }
  if (watch >= 0) close(watch);
}

}  // namespace hu::sim
