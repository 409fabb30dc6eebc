// The unit's programs that ended by a signal or an error code outside a
// shutdown, as the unit server keeps them.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace hu {

struct ProcessDeath {
  uint32_t pid;
  std::string name;  // the program's file name
  std::string how;   // "killed by signal 9 (SIGKILL)", "exited with code 3"
  bool started_again = false;  // a program of its name was started since
};

// Empty when none died or the server does not answer.
std::vector<ProcessDeath> ProcessDeaths();

}  // namespace hu
