/*
 * One thread waits for the front of a map sorted by deadline, takes that task out and runs it
 * without the lock. Adding a task wakes the thread, and stopping empties the map before joining
 * it.
 */
#include "sim/framework/scheduler.h"

#include "core/clock.h"

namespace hu::sim {

// Made by a thread that takes part in stepping when quiet, the scheduler
// takes part too: its tasks are the simulated world's time.
Scheduler::Scheduler() { thread_ = StartClockThread([this] { Loop(); }); }

Scheduler::~Scheduler() { Stop(); }

uint64_t Scheduler::After(uint64_t ms, std::function<void()> fn) {
  uint64_t id;
  {
    std::lock_guard<std::mutex> g(lock_);
    id = next_id_++;
    // The id breaks ties: two tasks due at 500 sort as (500, 1) and (500, 2).
    tasks_.emplace(std::make_pair(NowMs() + ms, id), std::move(fn));
    ClockNotify(cv_);
  }
  return id;
}

// A task already taken out to run is no longer found here and runs to its end.
void Scheduler::Cancel(uint64_t id) {
  std::lock_guard<std::mutex> g(lock_);
  for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
    if (it->first.second == id) {
      tasks_.erase(it);
      return;
    }
  }
}

size_t Scheduler::Pending() const {
  std::lock_guard<std::mutex> g(lock_);
  return tasks_.size();
}

bool Scheduler::CaughtUp() const {
  std::lock_guard<std::mutex> g(lock_);
  return !running_ && (tasks_.empty() || NowMs() < tasks_.begin()->first.first);
}

void Scheduler::Stop() {
  {
    std::lock_guard<std::mutex> g(lock_);
    stopping_ = true;
    tasks_.clear();
  }
  cv_.notify_all();
  // A task may call this on the scheduler's own thread, which cannot join itself.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void Scheduler::Loop() {
  std::unique_lock<std::mutex> lk(lock_);
  while (!stopping_) {
    uint64_t deadline = tasks_.empty() ? kForever : tasks_.begin()->first.first;
    ClockWait(lk, cv_, deadline, [&] {
      return stopping_ || (!tasks_.empty() && (tasks_.begin()->first.first < deadline ||
                                               NowMs() >= tasks_.begin()->first.first));
    });
    if (stopping_) break;
    // The wait can end for a new earlier task not yet due, or at the deadline of a cancelled one;
    // go round with the new front.
    if (tasks_.empty() || NowMs() < tasks_.begin()->first.first) continue;
    auto node = tasks_.extract(tasks_.begin());
    running_ = true;
    // Unlocked, so that the task can itself add or cancel tasks.
    lk.unlock();
    node.mapped()();
    lk.lock();
    running_ = false;
  }
}

}  // namespace hu::sim
