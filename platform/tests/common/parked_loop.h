// A thread with a window and a message loop on the real clock, for tests
// of what happens while a thread's message wait is left with the server.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "core/client.h"
#include "hu/testing_windows.h"
#include "protocol/window.h"
#include "win/control.h"

namespace hu::test {

// True once `done` holds, within `seconds` of real time.
inline bool Until(const std::function<bool()>& done, int seconds = 10) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

// Until every thread with windows sleeps in its wait (its mailbox open).
inline void UntilIdle() { Until([] { return !(hu::win::IdleState() & hu::op::kBusyThread); }); }

// A thread with a window and a message loop on the real clock, whose wait
// is left with the server. Work given to Run() runs in a timer's handler
// with that wait still left there, as a program's timer that sends does;
// without a timer the thread sleeps until something comes.
class ParkedLoop {
 public:
  ParkedLoop(bool with_timer, std::function<void(hu::test::FakeWindow&)> setup = nullptr) {
    t_ = std::thread([this, with_timer, setup] {
      hu::test::FakeWindow w(TEXT("HuMailboxPeer"), TEXT("MailboxPeer"));
      if (setup) setup(w);
      w.OnMessage(WM_TIMER, [this](HWND, UINT, WPARAM id, LPARAM) -> LRESULT {
        if (id != 77 || !hu::ServerParked()) return 0;
        std::function<void()> work;
        {
          std::lock_guard<std::mutex> g(m_);
          if (work_.empty()) return 0;
          work = std::move(work_.front());
          work_.pop_front();
        }
        work();
        std::lock_guard<std::mutex> g(m_);
        done_++;
        cv_.notify_all();
        return 0;
      });
      if (with_timer) SetTimer(w.hwnd(), 77, 1, NULL);
      hwnd_ = w.hwnd();
      tid_ = GetCurrentThreadId();
      ready_ = true;
      MSG msg;
      while (GetMessage(&msg, NULL, 0, 0) > 0) DispatchMessage(&msg);
    });
    while (!ready_) std::this_thread::yield();
  }
  ~ParkedLoop() { Stop(); }
  void Stop() {
    if (!t_.joinable()) return;
    PostThreadMessage(tid_, WM_QUIT, 0, 0);
    t_.join();
  }
  HWND hwnd() const { return hwnd_; }
  DWORD tid() const { return tid_; }
  // Runs `work` on the thread; true once it ran, within 10 s.
  bool Run(std::function<void()> work) {
    std::unique_lock<std::mutex> lk(m_);
    const int want = done_ + static_cast<int>(work_.size()) + 1;
    work_.push_back(std::move(work));
    return cv_.wait_for(lk, std::chrono::seconds(10), [&] { return done_ >= want; });
  }

 private:
  std::thread t_;
  std::atomic<bool> ready_{false};
  HWND hwnd_ = nullptr;
  DWORD tid_ = 0;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> work_;
  int done_ = 0;
};

}  // namespace hu::test
