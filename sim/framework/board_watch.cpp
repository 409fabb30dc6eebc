#include "sim/framework/board_watch.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <vector>

namespace hu::sim {

bool BoardWatch::Start(std::function<void()> look) {
  Stop();
  stop_ = eventfd(0, EFD_CLOEXEC);
  if (stop_ < 0) return false;
  look_ = std::move(look);
  thread_ = std::thread([this] { Run(); });
  return true;
}

bool BoardWatch::Follow(std::function<void(const board::Access&)> seen) {
  std::vector<board::Access> rec;
  uint64_t next = 0;
  if (board::Record(0, &rec) && !rec.empty()) next = rec.back().seq + 1;
  return Start([seen = std::move(seen), next]() mutable {
    std::vector<board::Access> grown;
    if (!board::Record(next, &grown)) return;
    for (const board::Access& a : grown) {
      next = a.seq + 1;
      seen(a);
    }
  });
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
  int watch = board::WatchRecord();
  for (;;) {
    look_();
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
