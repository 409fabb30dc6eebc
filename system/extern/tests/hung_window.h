// A program window that never takes its messages, as a hung program's: made
// on a thread of its own that never pumps, until the object goes.
#pragma once

#include <windows.h>

#include <atomic>
#include <thread>

#include "hu/testing_windows.h"

namespace auxtest {

class HungWindow {
 public:
  explicit HungWindow(LPCWSTR title) {
    thread_ = std::thread([this, title] {
      hu::test::FakeWindow w(TEXT("HungWindow"), title);
      hwnd_ = w.hwnd();
      while (!release_) std::this_thread::yield();
    });
    while (!hwnd_) std::this_thread::yield();
  }
  ~HungWindow() {
    release_ = true;
    thread_.join();
  }
  HungWindow(const HungWindow&) = delete;
  HungWindow& operator=(const HungWindow&) = delete;

 private:
  std::thread thread_;
  std::atomic<HWND> hwnd_{NULL};
  std::atomic<bool> release_{false};
};

}  // namespace auxtest
