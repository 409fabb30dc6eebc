// Test support for windows: fake peer windows that record what they get,
// and pumping the test thread's messages on a manual clock.
//
//   hu::test::Unit unit({.manual_clock = true});
//   hu::test::FakeWindow setup(TEXT("KVO_Setup"), TEXT("KVO_Setup"));
//   setup.Answer(WM_USER + 5, 1);
//   ... run the code under test ...
//   hu::test::RunFor(unit, 500);
//   auto got = setup.Messages(WM_COPYDATA);
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "hu/testing.h"

namespace hu::test {

struct RecordedMessage {
  HWND hwnd = nullptr;
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  bool from_other_thread = false;  // sent by another thread or process
  // WM_COPYDATA: the record's dwData and bytes (copied).
  ULONG_PTR data_word = 0;
  std::vector<uint8_t> data;
};

// A window of class `cls` titled `title`, made on the calling thread (the
// class is registered for it unless this process has one by that name):
// top-level, or a child of `parent` with WS_CHILD. It records every message
// it gets, in order, and answers with the scripted result, or as the class's
// procedure (DefWindowProc for a class of its own) does.
class FakeWindow {
 public:
  using Handler = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

  FakeWindow(LPCWSTR cls, LPCWSTR title, DWORD style = WS_POPUP, DWORD exstyle = 0, HWND parent = NULL);
  ~FakeWindow();
  FakeWindow(const FakeWindow&) = delete;
  FakeWindow& operator=(const FakeWindow&) = delete;

  HWND hwnd() const;
  std::vector<RecordedMessage> Messages() const;
  std::vector<RecordedMessage> Messages(UINT msg) const;
  void Clear();

  // Answers `msg` with `result`.
  void Answer(UINT msg, LRESULT result);
  // Answers `msg` by calling `handler` (recorded first): it may send back to
  // the caller inside the call, post, or send on its own.
  void OnMessage(UINT msg, Handler handler);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Handles the calling thread's waiting messages until none is left (at most
// `limit`). Returns how many were dispatched.
int PumpMessages(int limit = 10000);

// Manual clock: moves it forward by `ms`, stopping at every deadline of the
// server and of the multimedia timers on the way and pumping this thread's
// messages at each, so that chains of timers run in order. A unit that
// steps when quiet lets `ms` pass while this thread handles its messages.
void RunFor(Unit& unit, uint64_t ms);

}  // namespace hu::test
