// Simulators' board watches on a unit clock that steps when quiet: the
// board hands a waiting watch a clock token as it tells it of a change, and
// the watch gives it back once it has looked and waits again. A token
// handed to a watch that has already looked would stay out for good, and
// the clock would never step again.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "devhost/device_host.h"
#include "devices/board_control.h"
#include "hu/testing.h"
#include "sim/framework/board_watch.h"

namespace {

class BoardWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.Start());
    serving_ = std::thread([this] { host_.Run(); });
  }
  void TearDown() override {
    watches_.clear();
    host_.Stop();
    if (serving_.joinable()) serving_.join();
  }

  hu::test::Unit unit_{{.manual_clock = true, .steps_when_quiet = true, .start_ms = 1000}};
  hu::devhost::DeviceHost host_;
  std::thread serving_;
  std::vector<std::unique_ptr<hu::sim::BoardWatch>> watches_;
};

// Several simulators of one process each watch the board, as the iPod's,
// the Bluetooth module's and the DVB-T module's do in backstage's tests.
TEST_F(BoardWatchTest, AfterEveryChangeTheClockIsQuietOnceTheWatchesHaveLooked) {
  std::atomic<int> looks{0};
  for (int i = 0; i < 4; i++) {
    watches_.push_back(std::make_unique<hu::sim::BoardWatch>());
    // Made by a thread that takes part, so each watch takes part too.
    ASSERT_TRUE(watches_.back()->Start([&] {
      hu::board::LineState st;
      hu::board::GetLine(41, &st);
      looks++;
    }));
  }
  // The test's thread stands aside: the clock is quiet exactly when every
  // watch waits.
  hu::ClockLeave();
  // A bound on real time only so that a token left out fails the test
  // instead of hanging it.
  for (int i = 0; i < 2000; i++) {
    ASSERT_TRUE(hu::board::SetLine(41, i % 2 == 0));
    ASSERT_TRUE(hu::ClockWaitQuiet(5000)) << "a token stayed out after change " << i << " (" << looks.load()
                                          << " looks)";
  }
}

}  // namespace
