// A simulator's eye on the board: a thread that calls back at its start and
// whenever the board's record grows (a line written or driven), and, with
// no device host to ask, every 100 ms.
#pragma once

#include <functional>
#include <thread>

namespace hu::sim {

class BoardWatch {
 public:
  BoardWatch() = default;
  ~BoardWatch() { Stop(); }
  BoardWatch(const BoardWatch&) = delete;
  BoardWatch& operator=(const BoardWatch&) = delete;

  // False when the thread cannot be had.
  bool Start(std::function<void()> on_change);
  // Ends the thread; safe to call twice.
  void Stop();

 private:
  void Run();

  std::function<void()> on_change_;
  int stop_ = -1;  // an eventfd: the thread ends
  std::thread thread_;
};

}  // namespace hu::sim
