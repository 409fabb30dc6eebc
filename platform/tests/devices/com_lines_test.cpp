// The modem-line block of a simulated COM port: whatever a process of the
// unit does to run/com/COMn.lines, neither the port's user nor the
// simulator faults on its next access. The test plays the simulator: it
// publishes a pty as COM5 and the block beside it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <string>

#include "core/unit.h"
#include "devices/com_lines.h"
#include "hu/testing.h"

namespace {

class ComLinesTest : public ::testing::Test {
 protected:
  ComLinesTest() {
    mkdir((hu::UnitRunDir() + "/com").c_str(), 0700);
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128] = {};
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof(name)))
      return;
    lines_ = hu::MapComLines(path_, true);
    symlink(name, hu::ComLinkPath(5).c_str());
  }
  ~ComLinesTest() override {
    hu::UnmapComLines(lines_);
    if (master_ >= 0) close(master_);
  }
  HANDLE OpenPort() {
    return CreateFile(TEXT("COM5:"), GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
  }

  hu::test::Unit unit_;
  const std::string path_ = hu::ComLinkPath(5) + ".lines";
  int master_ = -1;
  hu::ComLines* lines_ = nullptr;
};

TEST_F(ComLinesTest, TruncatingTheBlockFaultsNeitherSide) {
  ASSERT_TRUE(lines_);
  HANDLE port = OpenPort();
  ASSERT_NE(INVALID_HANDLE_VALUE, port);
  EXPECT_EQ(1u, lines_->is_open.load());
  ASSERT_TRUE(EscapeCommFunction(port, SETDTR));
  EXPECT_EQ(1u, lines_->dtr.load());

  // Cut short through its name, or through a descriptor of it: refused.
  EXPECT_NE(0, truncate(path_.c_str(), 0));
  int fd = open(path_.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  EXPECT_NE(0, ftruncate(fd, 0));
  close(fd);
  // Both sides go on sharing it.
  ASSERT_TRUE(EscapeCommFunction(port, CLRDTR));
  EXPECT_EQ(0u, lines_->dtr.load());
  ASSERT_TRUE(EscapeCommFunction(port, SETRTS));
  EXPECT_EQ(1u, lines_->rts.load());

  // A plain file put in its place, empty: the next user of the port maps
  // nothing of it, and the port still works.
  ASSERT_TRUE(CloseHandle(port));
  unlink(path_.c_str());
  fd = open(path_.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(nullptr, hu::MapComLines(path_, false));
  port = OpenPort();
  ASSERT_NE(INVALID_HANDLE_VALUE, port);
  EXPECT_TRUE(EscapeCommFunction(port, SETDTR));
  EXPECT_EQ(0u, lines_->dtr.load());
  EXPECT_TRUE(CloseHandle(port));
  EXPECT_EQ(0u, lines_->is_open.load());
}

}  // namespace
