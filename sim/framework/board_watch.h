// A thread that looks at the board whenever its record grows.
#pragma once

#include <stdint.h>

#include <functional>
#include <thread>

#include "devices/board_control.h"

namespace hu::sim {

// Calls `look` at once and then each time the board's record grows (a line
// written or driven), on a thread of its own, until Stop. The watch is taken
// before each look, so nothing changed in between is missed; without a
// device host to ask, it looks again every 100 ms.
class BoardWatch {
 public:
  BoardWatch() = default;
  BoardWatch(const BoardWatch&) = delete;
  BoardWatch& operator=(const BoardWatch&) = delete;
  ~BoardWatch() { Stop(); }

  bool Start(std::function<void()> look);
  // Hands `seen` each access recorded from now on, oldest first.
  bool Follow(std::function<void(const board::Access&)> seen);
  void Stop();

 private:
  void Run();

  std::function<void()> look_;
  int stop_ = -1;  // an eventfd: the watch ends
  std::thread thread_;
};

}  // namespace hu::sim
