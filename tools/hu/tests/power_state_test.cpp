// `hu power` while the unit's writes count down its cut: what it says is
// the count as the last counted write left it, never the moment a write
// rewrites it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tools/hu/power_cut.h"

namespace {

namespace fs = std::filesystem;

// A wait for a lock on the file of inode `ino` is blocked now.
bool LockWaiter(ino_t ino) {
  std::ifstream locks("/proc/locks");
  const std::string mark = ":" + std::to_string(ino) + " ";
  for (std::string line; std::getline(locks, line);)
    if (line.find("->") != std::string::npos && line.find(mark) != std::string::npos) return true;
  return false;
}

class PowerStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/hu-power-state-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    unit_ = tmpl;
    fs::create_directories(unit_ + "/run");
  }
  void TearDown() override { fs::remove_all(unit_); }
  std::string Cut() const { return unit_ + "/run/power.cut"; }
  std::string unit_;
};

TEST_F(PowerStateTest, TheCountAsItStands) {
  struct Case {
    const char* count;  // power.cut's text; null: none
    bool off;           // power.off left
    const char* said;
  };
  const Case cases[] = {
      {nullptr, false, "on"},
      {"40\n", false, "armed: 40 writes left"},
      {"8 micom\n", false, "armed: 8 micom writes left"},
      // The last write was counted: the power goes at it, the watcher has
      // not yet seen it.
      {"0\n", false, "cut"},
      {nullptr, true, "cut"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count ? c.count : "none");
    fs::remove(Cut());
    fs::remove(unit_ + "/run/power.off");
    if (c.count) std::ofstream(Cut()) << c.count;
    if (c.off) std::ofstream(unit_ + "/run/power.off") << "why\n";
    EXPECT_EQ(c.said, hu::launcher::PowerState(unit_));
  }
}

// A write counted while `hu power` looks: the count is empty between its
// truncation and its new number, under the counter's lock; the look waits
// for the lock and says the new number.
TEST_F(PowerStateTest, ACountBeingRewrittenIsWaitedFor) {
  if (!std::ifstream("/proc/locks")) GTEST_SKIP() << "no /proc/locks to see the look wait";
  std::ofstream(Cut()) << "5\n";
  const int fd = open(Cut().c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct stat st;
  ASSERT_EQ(0, fstat(fd, &st));
  ASSERT_EQ(0, flock(fd, LOCK_EX));
  ASSERT_EQ(0, ftruncate(fd, 0));
  std::atomic<bool> done{false};
  std::string said;
  std::thread look([&] {
    said = hu::launcher::PowerState(unit_);
    done = true;
  });
  while (!done && !LockWaiter(st.st_ino)) std::this_thread::yield();
  ASSERT_EQ(2, pwrite(fd, "4\n", 2, 0));
  flock(fd, LOCK_UN);
  close(fd);
  look.join();
  EXPECT_EQ("armed: 4 writes left", said);
}

}  // namespace
