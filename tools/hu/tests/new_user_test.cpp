// A unit folder as a new user meets it, and as another user of the machine
// would: the first start under any umask, at any length of its path, and
// nothing in it read that another user could have put there.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "hu/testing.h"

namespace {

namespace fs = std::filesystem;
using Result = hu::test::HuRun;

std::string Hu() { return "'" + hu::test::BuildPath("tools/hu/hu") + "'"; }

// `hu ARGS` in a shell of `umask` with the unit `unit` ("" for none: the
// default folder under `home`).
Result HuAs(const std::string& umask, const std::string& home, const std::string& unit, const std::string& args) {
  std::string env = "env -u HU_UNIT -u XDG_STATE_HOME HOME='" + home + "' ";
  return hu::test::RunShell("umask " + umask + "; " + env + Hu() + (unit.empty() ? "" : " --unit '" + unit + "'") +
                            " " + args);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class NewUserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/hu-new-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    top_ = tmpl;
  }
  void TearDown() override {
    for (const std::string& unit : started_) hu::test::RunShell(Hu() + " --unit '" + unit + "' stop --cut");
    fs::remove_all(top_);
  }
  // A folder of `length` characters in all, in top_, not there yet.
  std::string FolderOfLength(size_t length) const {
    const std::string base = top_ + "/";
    return base + std::string(length - base.size(), 'u');
  }
  std::string top_;
  std::vector<std::string> started_;
};

// The first start of a new user, in his default folder and in folders of
// paths of 60, 90 and 200 characters, under the umask of many desktops
// (002) and the usual one (022): each starts at the first try, with its
// sockets, the audio chips' control among them, and the folders it made
// its user's alone. With 002 each folder made was refused in turn, one a
// try; from 84 characters the sockets passed the 108 bytes an address
// holds, and the start failed or left the chips without their control.
TEST_F(NewUserTest, AFirstStartWorksUnderAnyUmaskAtAnyLengthOfItsPath) {
  const std::string home = top_ + "/home";
  ASSERT_EQ(0, mkdir(home.c_str(), 0755));
  struct Case {
    const char* umask;
    size_t length;  // 0: the default folder
  } cases[] = {{"002", 0}, {"022", 0}, {"002", 60}, {"022", 60}, {"002", 90}, {"022", 90}, {"002", 200}, {"022", 200}};
  for (const Case& k : cases) {
    const std::string unit = k.length ? FolderOfLength(k.length) : home + "/.local/state/headunit/unit";
    const std::string named = k.length ? unit : "";
    const std::string what = std::string("umask ") + k.umask + ", " + std::to_string(unit.size()) + " characters";
    started_.push_back(unit);
    Result r = HuAs(k.umask, home, named, "start --bare --edition BUYERCODE_00_USA_KVO");
    ASSERT_EQ(0, r.code) << what << ": " << r.out;
    EXPECT_NE(std::string::npos, r.out.find("unit running at " + unit + " ")) << what << ": " << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("degraded")) << what << ": " << r.out;
    r = HuAs(k.umask, home, named, "status");
    EXPECT_EQ(0, r.code) << what << ": " << r.out;
    r = HuAs(k.umask, home, named, "sim audiochips state");
    EXPECT_EQ(0, r.code) << what << ": " << r.out;
    EXPECT_NE(std::string::npos, r.out.find("TDA7419 front:")) << what << ": " << r.out;
    r = HuAs(k.umask, home, named, "stop");
    EXPECT_EQ(0, r.code) << what << ": " << r.out;
    for (const std::string& folder : {unit, unit + "/run", unit + "/fs", unit + "/fs/NAND Flash/APP"})
      EXPECT_EQ(0700u, ModeOf(folder)) << what << ": " << folder;
    if (!k.length) {
      for (const std::string& made : {home + "/.local", home + "/.local/state", home + "/.local/state/headunit"})
        EXPECT_EQ(0700u, ModeOf(made)) << what << ": " << made;
    }
    // Started again as it stood: what the unit saved is its user's alone.
    r = HuAs(k.umask, home, named, "start --bare --keep");
    EXPECT_EQ(0, r.code) << what << ": " << r.out;
    EXPECT_EQ(0, HuAs(k.umask, home, named, "stop").code) << what;
    fs::remove_all(k.length ? unit : home + "/.local");
  }
}

// A FIFO in the place of a unit's file, in folders of any length: the
// start says which at once, where it waited for ever with no word.
TEST_F(NewUserTest, AFifoInTheUnitIsRefusedAtOnceNamingIt) {
  for (size_t length : {60, 90, 200}) {
    const std::string unit = FolderOfLength(length);
    started_.push_back(unit);
    ASSERT_EQ(0, HuAs("022", top_, unit, "start --bare").code) << length;
    ASSERT_EQ(0, HuAs("022", top_, unit, "stop").code) << length;
    for (const char* file : {"unit.conf", "clock.txt", "run/unitd.out"}) {
      const std::string path = unit + "/" + file;
      const std::string was = ReadAll(path);
      fs::remove(path);
      ASSERT_EQ(0, mkfifo(path.c_str(), 0600)) << path;
      for (const char* start : {"start --bare --keep", "start --bare"}) {
        Result r = hu::test::RunShell("timeout 30 " + Hu() + " --unit '" + unit + "' " + start);
        EXPECT_EQ(1, r.code) << length << " " << file << " " << start << ": " << r.out;
        EXPECT_EQ("hu: " + path +
                      " in the unit is not a regular file (a FIFO or a device), which would hold the unit's reader: "
                      "remove it\n",
                  r.out)
            << length << " " << file << " " << start;
      }
      fs::remove(path);
      std::ofstream(path) << was;
      ASSERT_EQ(0, chmod(path.c_str(), 0600));
    }
    fs::remove_all(unit);
  }
}

// Writes `text` to `path` as user `uid`, in a child of that user's.
bool WriteAsUser(uid_t uid, const std::string& path, const std::string& text) {
  const pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) _exit(2);
    umask(0);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) _exit(3);
    const ssize_t w = write(fd, text.data(), text.size());
    close(fd);
    _exit(w == static_cast<ssize_t>(text.size()) ? 0 : 4);
  }
  int status = -1;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A unit folder once open to another user: he left a unit.conf naming his
// library, and a program in the unit's place. Made private again (the
// remedy the folder's refusal names), the folder is still refused, naming
// what he left, and nothing of his is read: the device host loaded his
// library, as the unit's user.
TEST_F(NewUserTest, WhatAnotherUserLeftInAFolderOnceOpenToHimIsNeverRead) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can write as another user";
  constexpr uid_t kOther = 65534;
  for (size_t length : {60, 90, 200}) {
    const std::string unit = FolderOfLength(length);
    started_.push_back(unit);
    ASSERT_EQ(0, HuAs("002", top_, unit, "start --bare").code) << length;
    ASSERT_EQ(0, HuAs("002", top_, unit, "stop").code) << length;
    // Open to others above it, then in it.
    ASSERT_EQ(0, chmod(top_.c_str(), 0777));
    Result r = HuAs("002", top_, unit, "start --bare --keep");
    EXPECT_EQ(1, r.code) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("(chmod go-w '" + top_ + "', or give --unit or HU_UNIT a folder elsewhere)"))
        << r.out;
    ASSERT_EQ(0, chmod(unit.c_str(), 0777));
    const std::string library = top_ + "/theirs.so";
    ASSERT_EQ(0, unlink((unit + "/unit.conf").c_str()));
    ASSERT_TRUE(WriteAsUser(kOther, unit + "/unit.conf", "plugin=" + library + "\nline.134=1\n"));
    ASSERT_TRUE(WriteAsUser(kOther, unit + "/unit.conf.tmp", ""));
    // The remedies as named.
    ASSERT_EQ(0, chmod(top_.c_str(), 0700));
    r = HuAs("002", top_, unit, "status");
    EXPECT_EQ(1, r.code);
    EXPECT_NE(std::string::npos, r.out.find("(chmod go-w '" + unit + "'; the start then refuses")) << r.out;
    ASSERT_EQ(0, chmod(unit.c_str(), 0700));
    for (const char* start : {"start --bare --keep", "start --bare"}) {
      r = HuAs("002", top_, unit, start);
      EXPECT_EQ(1, r.code) << start << ": " << r.out;
      EXPECT_EQ(0u, r.out.find("hu: " + unit + "/unit.conf in the unit is owned by another user (uid 65534), who may "
                               "have put it there, and the unit would read or run it as its own: remove it (and 1 more: "))
          << start << ": " << r.out;
      EXPECT_EQ(1, HuAs("002", top_, unit, "status").code);
    }
    EXPECT_EQ(std::string::npos, ReadAll(unit + "/unit.log").find(library)) << "his library was loaded";
    // Gone, the unit starts.
    ASSERT_EQ(0, unlink((unit + "/unit.conf").c_str()));
    ASSERT_EQ(0, unlink((unit + "/unit.conf.tmp").c_str()));
    r = HuAs("002", top_, unit, "start --bare");
    EXPECT_EQ(0, r.code) << r.out;
    EXPECT_EQ(0, HuAs("002", top_, unit, "stop").code);
    fs::remove_all(unit);
  }
}

// A daemon that did not start is told with what it said: the start read
// run/hu-unitd.out, where the daemon writes run/unitd.out, and said nothing
// more than that it did not start.
TEST_F(NewUserTest, ADaemonThatDidNotStartIsToldWithItsOwnOutput) {
  const std::string build = top_ + "/build";
  fs::create_directories(build + "/platform");
  std::ofstream(build + "/platform/hu-unitd") << "#!/bin/sh\necho 'hu-unitd: cannot listen: the reason' >&2\nexit 3\n";
  ASSERT_EQ(0, chmod((build + "/platform/hu-unitd").c_str(), 0755));
  const std::string unit = top_ + "/unit";
  Result r = hu::test::RunShell("HU_BUILD_DIR='" + build + "' " + Hu() + " --unit '" + unit +
                                "' start --bare --edition BUYERCODE_00_USA_KVO");
  EXPECT_EQ(1, r.code) << r.out;
  EXPECT_EQ("hu: hu-unitd did not start (exit 3): hu-unitd: cannot listen: the reason\n", r.out);
}

}  // namespace
