// A COM port whose simulator runs in this process, on a unit clock that
// steps when quiet: bytes on their way to the simulator hold the clock,
// and a purge of the port's output lets it go again. The test plays the
// simulator: it publishes a pty as COM6 and never reads what comes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "core/clock.h"
#include "core/unit.h"
#include "devices/com_lines.h"
#include "devices/line_clock.h"
#include "hu/testing.h"

namespace {

constexpr uint64_t kStart = 1000;

class LineClockTest : public ::testing::Test {
 protected:
  LineClockTest() {
    mkdir((hu::UnitRunDir() + "/com").c_str(), 0700);
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128] = {};
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof(name)))
      return;
    struct stat st = {};
    if (stat(name, &st) != 0) return;
    line_ = st.st_rdev;
    lines_ = hu::MapComLines(hu::ComLinkPath(6) + ".lines", true);
    symlink(name, hu::ComLinkPath(6).c_str());
    hu::LineServedHere(line_, true);
  }
  ~LineClockTest() override {
    hu::LineServedHere(line_, false);
    hu::UnmapComLines(lines_);
    if (master_ >= 0) close(master_);
  }

  hu::test::Unit unit_{{.manual_clock = true, .steps_when_quiet = true, .start_ms = kStart}};
  int master_ = -1;
  dev_t line_ = 0;
  hu::ComLines* lines_ = nullptr;
};

TEST_F(LineClockTest, APurgeOfTheOutputLetsTheClockStepAgain) {
  ASSERT_TRUE(lines_);
  HANDLE port = CreateFile(TEXT("COM6:"), GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
  ASSERT_NE(INVALID_HANDLE_VALUE, port);
  const char frame[] = "a frame the simulator never reads";
  DWORD put = 0;
  ASSERT_TRUE(WriteFile(port, frame, sizeof(frame), &put, NULL));
  ASSERT_EQ(sizeof(frame), put);
  ASSERT_TRUE(PurgeComm(port, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR));

  // Held by bytes nobody will take, the clock would never reach the end
  // of this sleep: a hang is told as a failure, not waited out.
  std::atomic<bool> slept{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 1000 && !slept; i++) usleep(10000);
    if (!slept) {
      fprintf(stderr, "Sleep(10) did not end in 10 s: the purged bytes still hold the clock\n");
      abort();
    }
  });
  Sleep(10);
  slept = true;
  watchdog.join();
  EXPECT_EQ(kStart + 10, hu::NowMs());
  CloseHandle(port);
}

}  // namespace
