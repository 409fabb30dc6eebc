// Threads for tests of sends between threads: one that waits for its
// messages in the server and never leaves its wait there, and a send made
// on a thread of its own.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "hu/testing_windows.h"

namespace hu::test {

// A thread with a window that waits for messages in the server and never
// leaves its wait there: sends to it go through the server.
class ServerLoop {
 public:
  explicit ServerLoop(std::function<void(FakeWindow&)> setup = nullptr) {
    t_ = std::thread([this, setup] {
      FakeWindow w(TEXT("HuAnswersPeer"), TEXT("ServerLoop"));
      if (setup) setup(w);
      hwnd_ = w.hwnd();
      ready_ = true;
      while (!stop_) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        PumpMessages();
      }
    });
    while (!ready_) std::this_thread::yield();
  }
  ~ServerLoop() {
    stop_ = true;
    t_.join();
  }
  HWND hwnd() const { return hwnd_; }

 private:
  std::thread t_;
  std::atomic<bool> ready_{false}, stop_{false};
  HWND hwnd_ = nullptr;
};

// A send made on a thread of its own, which has no window and no mailbox:
// it goes through the server. A send that never returns leaves its thread
// behind rather than hang the test at its end.
class SendOnItsOwn {
 public:
  SendOnItsOwn(HWND to, UINT msg, WPARAM wp = 0) : state_(std::make_shared<State>()) {
    auto s = state_;
    std::thread([s, to, msg, wp] {
      s->result = SendMessage(to, msg, wp, 0);
      s->done = true;
    }).detach();
  }
  bool Done() const { return state_->done; }
  LRESULT Result() const { return state_->result; }

 private:
  struct State {
    std::atomic<bool> done{false};
    std::atomic<LRESULT> result{-1};
  };
  std::shared_ptr<State> state_;
};

}  // namespace hu::test
