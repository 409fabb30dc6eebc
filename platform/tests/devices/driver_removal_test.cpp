// Removing a device while calls into its driver are in flight: XXX_Deinit
// waits for them and never frees the device under one; a call that never
// returns holds neither the removal nor the host's Stop for ever, and a
// thread's first call during the shutdown fails instead of waiting.
//
// The unit runs on a manual clock: the removal's wait ends only when the
// test moves the clock.
#include <devload.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "device_host_fixture.h"
#include "device_io.h"

namespace {

using hu::test::Ioctl;

constexpr DWORD kIoctlIncrement = 0x4, kIoctlHold = 0x7;

// Polls `done` in real time for up to 5 s.
template <class Pred>
bool Eventually(Pred done) {
  for (int i = 0; i < 5000; i++) {
    if (done()) return true;
    usleep(1000);
  }
  return done();
}

bool IsSet(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

bool DeviceGone() {
  HANDLE h = hu::test::Open(u"TST1:");
  if (h == INVALID_HANDLE_VALUE) return true;
  CloseHandle(h);
  return false;
}

// Opens TST1: from a new thread, so that it is the thread's first call to
// the device host: 1 when the open failed, 0 when it succeeded, -1 when no
// answer came within 5 s (the thread is then left waiting).
int FirstCallFromANewThread() {
  auto result = std::make_shared<std::atomic<int>>(-1);
  std::thread([result] {
    HANDLE h = hu::test::Open(u"TST1:");
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    *result = h == INVALID_HANDLE_VALUE ? 1 : 0;
  }).detach();
  Eventually([&] { return *result >= 0; });
  return *result;
}

class DriverRemovalTest : public ::testing::Test {
 protected:
  DriverRemovalTest() : du_(hu::test::Unit::Options{.manual_clock = true}) {
    std::filesystem::copy_file(hu::test::BuildPath("platform/tests/devices/libtest_driver.so"),
                               du_.unit().fs() + "/NAND Flash/TSTDRV.DLL");
    deinit_ = CreateEvent(NULL, TRUE, FALSE, TEXT("TST_DEINIT"));
    under_call_ = CreateEvent(NULL, TRUE, FALSE, TEXT("TST_DEINIT_UNDER_CALL"));
    held_ = CreateEvent(NULL, TRUE, FALSE, TEXT("TST_HELD"));
    release_ = CreateEvent(NULL, TRUE, FALSE, TEXT("TST_RELEASE"));
    dev_ = RegisterDevice(TEXT("TST"), 1, TEXT("\\Nand Flash\\tstdrv.dll"), 0);
  }
  ~DriverRemovalTest() override {
    SetEvent(release_);  // no call stays held past the test
    if (holder_.joinable()) holder_.join();
    for (HANDLE e : {deinit_, under_call_, held_, release_}) CloseHandle(e);
  }

  // A call that stays inside the driver, made by another thread, until
  // release_ is set.
  void HoldACall() {
    HANDLE h = hu::test::Open(u"TST1:");
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    holder_ = std::thread([this, h] {
      held_ok_ = Ioctl(h, kIoctlHold, nullptr, 0, nullptr, 0, nullptr) != FALSE;
      CloseHandle(h);
    });
    ASSERT_TRUE(Eventually([&] { return IsSet(held_); }));
  }
  void ReleaseTheCall() {
    SetEvent(release_);
    holder_.join();
  }
  bool Logged(const std::string& text) {
    for (const std::string& line : du_.unit().LogLines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  hu::test::DeviceUnit du_;
  HANDLE deinit_, under_call_, held_, release_;
  HANDLE dev_ = NULL;
  std::thread holder_;
  std::atomic<bool> held_ok_{false};
};

TEST_F(DriverRemovalTest, DeinitWaitsForTheCallsInFlight) {
  ASSERT_NE(nullptr, dev_);
  HANDLE other = hu::test::Open(u"TST1:");
  ASSERT_NE(INVALID_HANDLE_VALUE, other);
  HoldACall();
  std::atomic<int> deactivated{-1};
  std::thread remover([&] { deactivated = DeactivateDevice(dev_) ? 1 : 0; });

  // The device is gone at once: no new open, no new call on its handles...
  EXPECT_TRUE(Eventually(DeviceGone));
  DWORD v = 0;
  EXPECT_FALSE(Ioctl(other, kIoctlIncrement, nullptr, 0, &v, 4, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  // ...but its Deinit waits for the call still inside.
  EXPECT_FALSE(IsSet(deinit_));
  EXPECT_EQ(-1, deactivated.load());

  ReleaseTheCall();
  remover.join();
  EXPECT_TRUE(held_ok_);
  EXPECT_EQ(1, deactivated.load());
  EXPECT_TRUE(IsSet(deinit_));
  EXPECT_FALSE(IsSet(under_call_));
  CloseHandle(other);
}

TEST_F(DriverRemovalTest, ACallThatNeverReturnsHoldsTheRemovalOnlySoLong) {
  ASSERT_NE(nullptr, dev_);
  HoldACall();
  std::atomic<int> deactivated{-1};
  std::thread remover([&] { deactivated = DeregisterDevice(dev_) ? 1 : 0; });
  EXPECT_TRUE(Eventually(DeviceGone));
  EXPECT_EQ(-1, deactivated.load());
  EXPECT_TRUE(Eventually([&] {
    du_.unit().Advance(hu::devhost::kDriverCallWaitMs);
    return deactivated >= 0;
  }));
  remover.join();
  EXPECT_EQ(1, deactivated.load());

  // Deinit is put off, not run under the call, and the log names the device.
  EXPECT_FALSE(IsSet(deinit_));
  EXPECT_TRUE(Logged("devhost: TST1: a call is still inside the driver"));
  // Once the call returns, Deinit runs.
  ReleaseTheCall();
  EXPECT_TRUE(held_ok_);
  EXPECT_TRUE(Eventually([&] { return IsSet(deinit_); }));
  EXPECT_FALSE(IsSet(under_call_));
}

TEST_F(DriverRemovalTest, StopEndsDespiteAStuckCallAndRefusesNewConnections) {
  ASSERT_NE(nullptr, dev_);
  HoldACall();
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    du_.host().Stop();
    stopped = true;
  });

  // A thread whose first call comes during the shutdown is refused at
  // once rather than left waiting for an answer.
  int first = 0;
  for (int i = 0; i < 100 && first == 0; i++) first = FirstCallFromANewThread();
  EXPECT_EQ(1, first);
  // Stop waits for the call inside the driver, then ends without it.
  EXPECT_FALSE(stopped.load());
  EXPECT_TRUE(Eventually([&] {
    du_.unit().Advance(hu::devhost::kDriverCallWaitMs);
    return stopped.load();
  }));
  EXPECT_FALSE(IsSet(deinit_));
  EXPECT_TRUE(Logged("devhost: TST1: a call is still inside the driver"));

  // The call returns later: Deinit runs then, not before.
  ReleaseTheCall();
  stopper.join();
  EXPECT_TRUE(Eventually([&] { return IsSet(deinit_); }));
  EXPECT_FALSE(IsSet(under_call_));
}

}  // namespace
