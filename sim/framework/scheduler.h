// Work a simulator does later, on the unit clock: replies after a delay,
// paced bytes, periodic reports. One thread per scheduler runs the tasks in
// deadline order (ties in the order they were added); in tests on a manual
// clock they run as the test advances time.
#pragma once

#include <stdint.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace hu::sim {

class Scheduler {
 public:
  Scheduler();
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Runs `fn` on the scheduler's thread once `ms` have passed. Returns an id.
  uint64_t After(uint64_t ms, std::function<void()> fn);
  void Cancel(uint64_t id);
  // Number of tasks not yet run.
  size_t Pending() const;
  // No task is running and none is due: what the time reached so far
  // asked for is done (tests on a manual clock wait for it).
  bool CaughtUp() const;
  // Ends the thread; tasks not yet run are dropped.
  void Stop();

 private:
  void Loop();
  mutable std::mutex lock_;
  std::condition_variable cv_;
  std::map<std::pair<uint64_t, uint64_t>, std::function<void()>> tasks_;  // (deadline, id)
  uint64_t next_id_ = 1;
  bool stopping_ = false;
  bool running_ = false;
  std::thread thread_;
};

}  // namespace hu::sim
