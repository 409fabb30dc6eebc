// One application's call that waits (for the main task, for the chip) holds
// up no other application's status: DMB0: in the test's device host over
// the simulated chip, the waiting call made on a thread of its own, and the
// status asked meanwhile, all on the manual clock. A status call that had to
// wait for the other one would answer only as much unit time later.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "clocked_driver.h"
#include "core/clock.h"
#include "dmb_ioctl.h"
#include "dmb_records.h"
#include "hu/testing.h"

namespace {

// A call made on a thread of its own, which takes part in the clock.
struct Beside {
  std::atomic<bool> done{false};
  std::atomic<BOOL> result{FALSE};
  std::atomic<DWORD> ended_at{0};
  std::thread t;
  Beside(DWORD i, std::vector<DWORD> in) {
    t = hu::StartClockThread([this, i, in]() mutable {
      HANDLE h = ClockedDriver::Open();
      DWORD ret = 0;
      result = DeviceIoControl(h, DMB_IOCTL(i), in.empty() ? nullptr : in.data(), static_cast<DWORD>(in.size() * 4),
                               nullptr, 0, &ret, nullptr);
      ended_at = GetTickCount();
      CloseHandle(h);
      done = true;
    });
  }
  ~Beside() { t.join(); }
};

// Whether the chip has taken a command of that code.
bool Took(ClockedDriver& d, const std::string& code) {
  std::istringstream in(d.Sim({"commands"}));
  for (std::string line; std::getline(in, line);) {
    std::istringstream f(line);
    std::string at, c;
    if (f >> at >> c && c == code) return true;
  }
  return false;
}

// Unit time a status call takes.
DWORD StatusMs(ClockedDriver& d) {
  DWORD t0 = GetTickCount();
  DWORD st[2] = {};
  EXPECT_TRUE(d.Io(15, {}, st, 8));
  return GetTickCount() - t0;
}

TEST(DriverEntryWaits, StatusAnswersWhileAnotherCallOrTheMainTaskWaits) {
  struct Case {
    const char* name;
    // Brings the driver where the main task is slow: a chip command it
    // sends is answered late.
    std::function<void(ClockedDriver&)> start;
    std::string slow;  // the command the chip answers late
    // The call made beside, which waits for the main task (none: the main
    // task itself is what the status could wait for).
    DWORD code;
    std::vector<DWORD> in;
  } cases[] = {
      // The ensemble of 8A is read while the scan is cancelled: the cancel
      // waits for the read to end.
      {"scan cancel",
       [](ClockedDriver& d) { ASSERT_TRUE(d.Io(33, {0x1234})); }, "0x12", 35, {}},
      // Level reporting switched on: the main task sends the chip command.
      {"level reporting", [](ClockedDriver& d) { ASSERT_TRUE(d.Io(40, {0, 1})); }, "0x420", 0, {}},
      // A selection waits for the stop of the playing service, queued
      // behind that level command.
      {"selection",
       [](ClockedDriver& d) {
         ASSERT_TRUE(d.Io(29, {1, 0}));
         ASSERT_TRUE(d.RunUntil([&] { return (d.Flag() & DMB_SF_SERVICE) != 0; }, 5000, 1));
         ASSERT_TRUE(d.Io(40, {0, 1}));
       },
       "0x420", 29, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClockedDriver d(true);
    ASSERT_TRUE(d.Load());
    ASSERT_TRUE(d.Booted()) << d.Sim({"state"});
    ASSERT_EQ("", d.Sim({"cmd", c.slow, "late", "1500"}));
    c.start(d);
    ASSERT_TRUE(d.RunUntil([&] { return Took(d, c.slow); }, 20000, 5)) << d.Sim({"commands"});
    std::unique_ptr<Beside> beside;
    if (c.code) {
      beside = std::make_unique<Beside>(c.code, c.in);
      d.RunUntil([] { return false; }, 50, 1);
      ASSERT_FALSE(beside->done);
    }
    DWORD asked_at = GetTickCount();
    EXPECT_LT(StatusMs(d), 100u);
    if (beside) {
      ASSERT_TRUE(d.RunUntil([&] { return beside->done.load(); }, 30000, 5));
      EXPECT_TRUE(beside->result);
      // The status did not wait for it.
      EXPECT_GT(beside->ended_at - asked_at, 100u);
    }
    EXPECT_EQ("", d.Sim({"cmd", c.slow, "off"}));
  }
}

}  // namespace
