// scripts/wakeups.sh gives a process's rate over the time that really
// passed between its two reads of /proc, however many threads it reads: a
// process of many sleeping threads and one that wakes every 20 ms: that
// thread comes to about 50 wake-ups a second, not to a multiple of it.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A child with `sleepers` threads that never wake and a main thread that
// wakes every 20 ms.
pid_t StartWaker(int sleepers) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t pid = fork();
  if (pid != 0) {
    close(ready[1]);
    char c;
    ssize_t n = read(ready[0], &c, 1);
    (void)n;
    close(ready[0]);
    return pid;
  }
  close(ready[0]);
  int never[2];
  if (pipe(never) != 0) _exit(1);
  std::vector<std::thread> threads;
  for (int i = 0; i < sleepers; i++)
    threads.emplace_back([fd = never[0]] {
      char c;
      ssize_t n = read(fd, &c, 1);
      (void)n;
    });
  ssize_t w = write(ready[1], "r", 1);
  (void)w;
  for (;;) usleep(20000);
}

std::string Output(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

TEST(WakeupsScript, ARateIsOverTheTimeBetweenTheTwoReadsHoweverManyThreadsThereAre) {
  std::string unit = std::filesystem::temp_directory_path() / ("hu-wakeups-" + std::to_string(getpid()));
  std::filesystem::create_directories(unit + "/run");
  pid_t waker = StartWaker(600);
  ASSERT_GT(waker, 0);
  std::ofstream(unit + "/run/waker.pid") << waker << "\n";

  std::string out = Output("HU_UNIT='" + unit + "' bash '" HU_SOURCE_DIR "/scripts/wakeups.sh' 1 2>/dev/null");
  kill(waker, SIGKILL);
  waitpid(waker, nullptr, 0);
  std::filesystem::remove_all(unit);

  // The waker's main thread's line: the process may have threads of its
  // own runtime besides (a sanitizer's), which wake on their own.
  size_t end = out.find("(" + std::to_string(waker) + ")\n");
  ASSERT_NE(end, std::string::npos) << out;
  size_t at = out.rfind("thread ", end);
  ASSERT_NE(at, std::string::npos) << out;
  double rate = 0;
  ASSERT_EQ(1, sscanf(out.c_str() + at, "thread %lf/s", &rate)) << out;
  // The thread sleeps 20 ms at a time: at most 50 a second, fewer when the
  // machine is busy; a sample that takes as long as the interval doubles it.
  EXPECT_GT(rate, 10.0) << out;
  EXPECT_LT(rate, 70.0) << out;
}

// A unit with nothing running has no rate: it is said so, and the script
// fails, where it printed a rate of 0.0/s and succeeded. Its folder is
// taken as hu takes it.
TEST(WakeupsScript, AUnitThatIsNotRunningHasNoRate) {
  const std::string unit = std::filesystem::temp_directory_path() / ("hu-wakeups-idle-" + std::to_string(getpid()));
  std::filesystem::create_directories(unit + "/run");
  // A pid file a unit that crashed left: its process is gone.
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  std::ofstream(unit + "/run/unitd.pid") << gone << "\n";
  struct Case {
    std::string command;
    int code;
    std::string says;
  } cases[] = {
      {"HU_UNIT='" + unit + "' bash '" HU_SOURCE_DIR "/scripts/wakeups.sh' 1", 1,
       "wakeups: the unit at " + unit + " is not running (no process of it)"},
      {"env -u HU_UNIT bash '" HU_SOURCE_DIR "/scripts/wakeups.sh' --unit '" + unit + "' 1", 1,
       "wakeups: the unit at " + unit + " is not running (no process of it)"},
      {"env -u HU_UNIT -u XDG_STATE_HOME HOME='" + unit + "' bash '" HU_SOURCE_DIR "/scripts/wakeups.sh' 1", 1,
       "wakeups: no unit at " + unit + "/.local/state/headunit/unit"},
      {"bash '" HU_SOURCE_DIR "/scripts/wakeups.sh' --unit '' 1", 2, "wakeups: --unit is given an empty folder name"},
  };
  for (const Case& k : cases) {
    FILE* p = popen((k.command + " 2>&1").c_str(), "r");
    ASSERT_NE(nullptr, p);
    std::string out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof(buf), p)) > 0;) out.append(buf, n);
    const int status = pclose(p);
    EXPECT_EQ(k.code, WIFEXITED(status) ? WEXITSTATUS(status) : -1) << k.command << ": " << out;
    EXPECT_EQ(k.says + "\n", out) << k.command;
  }
  std::filesystem::remove_all(unit);
}

}  // namespace
