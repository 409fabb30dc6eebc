// Reaching simulators by name: the simulators of a process, and the control
// sockets (run/sim/NAME.sock) through which `hu sim NAME ...` gives them
// commands.
//
// Wire: one request per connection, in the platform's framing (op 1): u32
// argc, argc x str8, then optionally str8 the caller's working folder
// (absolute), which relative file names in the command are in. Reply:
// status 0 (done) or 1 (refused), str8 text.
#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sim/framework/simulator.h"

namespace hu::sim {

// The simulators this process runs (the simulator hosts fill it from their
// plugins; a plugin's HuRegisterSimulators adds its simulators here).
void AddSimulator(std::shared_ptr<Simulator> s);
std::vector<std::shared_ptr<Simulator>> Simulators();
void ClearSimulators();

// Serves the control sockets of `sims` on a thread of its own.
class ControlServer {
 public:
  ControlServer() = default;
  ~ControlServer();
  ControlServer(const ControlServer&) = delete;
  ControlServer& operator=(const ControlServer&) = delete;

  // False with the reason in *why when a socket cannot be made.
  bool Start(std::vector<std::shared_ptr<Simulator>> sims, std::string* why);
  void Stop();

 private:
  void Loop();
  std::vector<std::shared_ptr<Simulator>> sims_;
  std::vector<int> fds_;
  std::vector<std::string> paths_;
  int stop_fd_ = -1;
  std::thread thread_;
};

// The client side, for the command line: runs `args` on simulator `name` of
// the unit at `unit_root`. False when it cannot be reached (*reply says
// why); otherwise *ok tells whether the simulator took the command.
bool SendSimCommand(const std::string& unit_root, const std::string& name, const std::vector<std::string>& args,
                    std::string* reply, bool* ok);
// Names of the simulators with a control socket in the unit.
std::vector<std::string> ListSimulators(const std::string& unit_root);

}  // namespace hu::sim
