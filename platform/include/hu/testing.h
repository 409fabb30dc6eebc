// Test support: a temporary unit whose server runs on a thread of the test
// process, on a real or a manual clock.
//
//   hu::test::Unit unit({.manual_clock = true});
//   HANDLE ev = CreateEvent(NULL, FALSE, FALSE, NULL);
//   EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(ev, 0));
//   unit.Advance(1000);   // fires server-side time-outs in deadline order
//
// Helper executables started by a test join the same unit through HU_UNIT.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

namespace hu::test {

class Unit {
 public:
  struct Options {
    bool manual_clock = false;
    // With a manual clock: Sleep() advances the clock itself.
    bool sleep_advances_clock = false;
    // With a manual clock: time steps by itself, to the next deadline,
    // whenever every thread that takes part waits on the clock; the thread
    // that makes the unit takes part, and so do the threads it makes
    // (CreateThread, a simulator's scheduler) and the device host's
    // threads while they serve it. Code on several threads (a driver's
    // sleeps, a simulator, a dialog's timers) then runs in one order,
    // whatever the load; RunFor lets `ms` of it pass.
    bool steps_when_quiet = false;
    uint64_t start_ms = 0;
    // Runs the unit in this folder (made when missing) and keeps it
    // afterwards, so that a test can restart a unit on its saved state.
    std::string root = {};
  };

  Unit();
  explicit Unit(Options opts);
  ~Unit();
  Unit(const Unit&) = delete;
  Unit& operator=(const Unit&) = delete;

  // Host paths of the unit.
  const std::string& root() const { return root_; }
  std::string fs() const { return root_ + "/fs"; }

  // Manual clock: moves it forward by `ms`, stopping at each server deadline
  // on the way so that time-outs and timers fire in order.
  void Advance(uint64_t ms);
  // The server's next deadline in unit ms (~0 when none): a test can wait
  // for another thread's time-out to be armed before advancing.
  uint64_t NextDeadline() const;
  // Waits (in real time, up to 5 s) until the server has a deadline.
  bool WaitForDeadline() const;

  // The lines this process wrote to the debug output since the unit began.
  std::vector<std::string> LogLines() const;
  // The same from line `first` on: a test that looks for a line at every
  // step reads only what is new.
  std::vector<std::string> LogLinesFrom(size_t first) const;

  // Environment for a child process of the test that should join this unit.
  std::vector<std::string> ChildEnv() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string root_;
};

// Path of a file of the build tree: under HU_BUILD_DIR, else under the
// build tree that holds the running executable.
std::string BuildPath(const std::string& relative);

// A shell command's exit status (-1 when it did not exit) and what it wrote
// to stdout and stderr.
struct HuRun {
  int code;
  std::string out;
};
HuRun RunShell(const std::string& command);
// `hu --unit UNIT ARGS` (ARGS: words, quoted by the caller).
HuRun RunHu(const std::string& unit, const std::string& args);

// A unit folder of a test's own (empty at first), driven through the `hu`
// tool as a person drives it; its end stops the unit and removes the folder.
class ToolUnit {
 public:
  ToolUnit();
  ~ToolUnit();
  ToolUnit(const ToolUnit&) = delete;
  ToolUnit& operator=(const ToolUnit&) = delete;
  // `hu --unit FOLDER ARGS`, its output dropped; the exit status.
  int Hu(const std::string& args) const;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Starts `path` with `args` in this unit's environment; returns its pid, or
// -1 when it cannot be started (no such program).
int SpawnChild(const std::string& path, const std::vector<std::string>& args);
// Waits for a child started by SpawnChild; returns its exit status (or -1).
int WaitChild(int pid, int timeout_ms = 10000);

}  // namespace hu::test
