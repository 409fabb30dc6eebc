#include "sim/framework/board_watch.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <vector>

#include "core/clock.h"
#include "devices/board_watch.h"

namespace hu::sim {
namespace {

// A watcher that takes part in stepping when quiet gives its token up while
// it waits; the board of this process hands one back as it tells its
// watchers. The look under the lock sees what the board sent before.
int WaitForChange(pollfd* p, nfds_t n, int timeout_ms) {
  if (!ClockCounted()) return poll(p, n, timeout_ms);
  std::unique_lock<std::mutex> lk(board::RecordWatchLock());
  ClockWaitScope scope(*lk.mutex(), board::RecordWatchCv());
  int r = poll(p, n, 0);
  if (r != 0) return r;
  scope.Idle(kForever);
  lk.unlock();
  r = poll(p, n, timeout_ms);
  int e = errno;
  lk.lock();
  scope.Resume();
  errno = e;
  return r;
}

}  // namespace

bool BoardWatch::Start(std::function<void()> look) {
  Stop();
  stop_ = eventfd(0, EFD_CLOEXEC);
  if (stop_ < 0) return false;
  look_ = std::move(look);
  // Made by a thread that takes part in stepping when quiet, the watch
  // does too: what the simulator does on a change happens at its time.
  thread_ = StartClockThread([this] { Run(); });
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
    if (WaitForChange(p, watch >= 0 ? 2 : 1, watch >= 0 ? -1 : 100) < 0 && errno != EINTR) break;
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
