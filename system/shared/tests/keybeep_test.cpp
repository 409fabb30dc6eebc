// RequestKeyBeep: backstage's window is found by its class, whatever its
// title, and the beep is sent (handled before the call returns).
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "hu/testing_windows.h"
#include "keybeep.h"

namespace {

TEST(KeyBeep, SentToTheWindowOfBackstagesClass) {
  hu::test::Unit unit;
  // A window titled like backstage but of another class is not it.
  hu::test::FakeWindow impostor(TEXT("KVO_Other"), TEXT("KVO_Backstage"));
  hu::test::FakeWindow backstage(TEXT("KVO_Backstage"), TEXT("Backstage"));
  RequestKeyBeep(KEY_BEEP_BUTTON);
  RequestKeyBeep(2);
  auto got = backstage.Messages(WM_KEY_BEEP);
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ(0x6C1u, got[0].msg);
  EXPECT_EQ(0u, got[0].wParam);
  EXPECT_EQ(0, got[0].lParam);
  EXPECT_EQ(2u, got[1].wParam);
  EXPECT_TRUE(impostor.Messages(WM_KEY_BEEP).empty());
}

TEST(KeyBeep, WaitsForBackstageInAnotherThread) {
  hu::test::Unit unit;
  std::unique_ptr<hu::test::FakeWindow> backstage;
  bool ready = false;
  DWORD owner_thread = 0;
  std::mutex m;
  std::condition_variable cv;
  std::thread owner([&] {
    backstage = std::make_unique<hu::test::FakeWindow>(TEXT("KVO_Backstage"), TEXT(""));
    owner_thread = GetCurrentThreadId();
    {
      std::lock_guard<std::mutex> g(m);
      ready = true;
    }
    cv.notify_all();
    MSG msg;
    // Serves the sent message, then ends when the test says so.
    while (GetMessage(&msg, NULL, 0, 0)) DispatchMessage(&msg);
    backstage.reset();
  });
  {
    std::unique_lock<std::mutex> l(m);
    ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(5), [&] { return ready; }));
  }
  RequestKeyBeep(1);
  // The send returned, so backstage has handled it.
  auto got = backstage->Messages(WM_KEY_BEEP);
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(1u, got[0].wParam);
  EXPECT_TRUE(got[0].from_other_thread);
  PostThreadMessage(owner_thread, WM_QUIT, 0, 0);
  owner.join();
}

TEST(KeyBeep, NothingWhenBackstageIsNotRunning) {
  hu::test::Unit unit;
  RequestKeyBeep(0);  // returns at once; nothing to check but that it does
}

}  // namespace
