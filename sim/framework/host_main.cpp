// hu-sim: the simulator host of one unit.
//   hu-sim UNIT_DIR
// Loads the simulator libraries that unit.conf names (lines "sim=PATH";
// each defines extern "C" void HuRegisterSimulators()), starts their
// simulators, serves their control sockets, and runs until SIGTERM or SIGINT.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "core/client.h"
#include "core/log.h"
#include "core/unit.h"
#include "core/unit_folder_check.h"
#include "sim/framework/control.h"

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') {
    fprintf(stderr, "usage: hu-sim UNIT_DIR\n");
    return 2;
  }
  // The launcher checked the folder; a daemon started by other means
  // checks it again before it reads a line of it.
  if (const std::string problem = hu::UnitFolderProblem(argv[1]); !problem.empty()) {
    fprintf(stderr, "hu-sim: %s\n", problem.c_str());
    return 1;
  }
  hu::SetUnitRoot(argv[1]);
  signal(SIGPIPE, SIG_IGN);
  // Known to the unit server from the start, which watches it: the unit is
  // degraded without its simulators.
  if (!hu::ServerAvailable()) hu::LogText("hu-sim: the unit server does not answer");
  // The stop signals are taken by sigwait at the end: blocked before any
  // simulator's thread exists, so that none of them takes one instead.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  for (const std::string& line : hu::UnitConfLines()) {
    if (line.rfind("sim=", 0) != 0) continue;
    std::string path = line.substr(4);
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto reg = lib ? reinterpret_cast<void (*)()>(dlsym(lib, "HuRegisterSimulators")) : nullptr;
    if (!reg) {
      hu::LogText("cannot load " + path + (lib ? "" : std::string(": ") + dlerror()));
      continue;
    }
    reg();
  }
  std::vector<std::shared_ptr<hu::sim::Simulator>> running;
  for (auto& s : hu::sim::Simulators()) {
    std::string why;
    if (s->Start(&why)) {
      running.push_back(s);
      hu::LogText(s->name() + " started");
    } else {
      hu::LogText(s->name() + " did not start: " + why);
    }
  }
  hu::sim::ControlServer control;
  std::string why;
  if (!control.Start(running, &why)) {
    fprintf(stderr, "hu-sim: %s\n", why.c_str());
    return 1;
  }
  // The launcher waits for this before it goes on.
  int ready = open((std::string(argv[1]) + "/run/sim.ready").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (ready >= 0) close(ready);
  int sig = 0;
  sigwait(&stop, &sig);
  control.Stop();
  for (auto& s : running) s->Stop();
  hu::sim::ClearSimulators();
  return 0;
}
