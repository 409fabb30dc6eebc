/*
 * Keeps at most one callback per board line in a map under a lock, and runs it when a write to
 * that line is reported. The lock and condition variable for record watchers are separate, made at
 * first use and never destroyed.
 */
#include "devices/board_watch.h"

#include <map>
#include <mutex>

namespace hu::board {
namespace {

std::mutex g_lock;
// Never destroyed: a thread left running may still use it while exit()
// destroys static objects.
std::map<uint32_t, LineWriteWatch>& Watches() {
  static auto* m = new std::map<uint32_t, LineWriteWatch>();
  return *m;
}

}  // namespace

void WatchLineWrites(uint32_t line, LineWriteWatch watch) {
  std::lock_guard<std::mutex> g(g_lock);
  if (watch) Watches()[line] = std::move(watch);
  else Watches().erase(line);
}

std::mutex& RecordWatchLock() {
  static std::mutex* m = new std::mutex();
  return *m;
}
std::condition_variable& RecordWatchCv() {
  static std::condition_variable* cv = new std::condition_variable();
  return *cv;
}

void ReportLineWrite(uint32_t line, bool level, uint64_t unit_ms) {
  // Copied under the lock but called without it, so a callback may change watches itself. One that
  // is removed meanwhile can still run once.
  LineWriteWatch w;
  {
    std::lock_guard<std::mutex> g(g_lock);
    auto it = Watches().find(line);
    if (it == Watches().end()) return;
    w = it->second;
  }
  w(line, level, unit_ms);
}

}  // namespace hu::board
