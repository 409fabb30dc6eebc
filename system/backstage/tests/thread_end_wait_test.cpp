// A link's close waits for its threads while it handles what they send to
// its window thread. Run from a timer's handler, the thread's message wait
// left with the server, as the close is run from the shell's timers: a
// thread that sent to it and then ends is waited for to its end, not for
// the whole time the close allows.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ThreadEndWait.h"
#include "core/client.h"
#include "hu/testing.h"
#include "hu/testing_windows.h"

namespace {

struct Sender {
  HWND to;
  HANDLE go;
  std::atomic<LRESULT> answer{0};
};

DWORD WINAPI SendsThenEnds(LPVOID p) {
  auto* s = static_cast<Sender*>(p);
  WaitForSingleObject(s->go, INFINITE);
  s->answer = SendMessage(s->to, WM_APP, 0, 0);
  return 0;
}

TEST(ThreadEndWait, AThreadThatSendsToItsWaiterIsWaitedForToItsEnd) {
  hu::test::Unit unit;  // the real clock: a message loop leaves its wait with the server
  constexpr DWORD kLimitMs = 5000;
  std::atomic<bool> parked{false}, taken{false};
  std::atomic<BOOL> ended{FALSE};
  std::atomic<DWORD> spent{kLimitMs};
  Sender sender;
  std::thread owner([&] {
    hu::test::FakeWindow w(TEXT("HuLinkOwner"), TEXT("LinkOwner"));
    w.Answer(WM_APP, 5);
    sender.to = w.hwnd();
    sender.go = CreateEvent(NULL, TRUE, FALSE, NULL);
    // Made before: making a thread is a call, which would take the wait back.
    HANDLE thread = CreateThread(NULL, 0, SendsThenEnds, &sender, 0, NULL);
    w.OnMessage(WM_TIMER, [&](HWND h, UINT, WPARAM, LPARAM) -> LRESULT {
      KillTimer(h, 1);
      parked = hu::ServerParked();
      SetEvent(sender.go);
      // Its message is on its way: the wait left with the server takes it.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!hu::ServerParkedAnswered() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
      taken = hu::ServerParkedAnswered();
      const DWORD start = GetTickCount();
      ended = WaitForThreadEnd(thread, start, kLimitMs);
      spent = GetTickCount() - start;
      CloseHandle(thread);
      PostQuitMessage(0);
      return 0;
    });
    SetTimer(w.hwnd(), 1, 10, NULL);
    MSG m;
    while (GetMessage(&m, NULL, 0, 0) > 0) DispatchMessage(&m);
    CloseHandle(sender.go);
  });
  owner.join();
  ASSERT_TRUE(parked) << "the handler runs with its wait left with the server";
  ASSERT_TRUE(taken);
  EXPECT_TRUE(ended);
  EXPECT_LT(spent, kLimitMs / 2);
  EXPECT_EQ(5, sender.answer);
}

}  // namespace
