/*
 * Cuts what arrives into lines that end in a line feed, for the header's OnFrame to send back, and
 * adds a command that sends a line unasked.
 */
#include "sim/loop/loop_simulator.h"

#include <string.h>

#include "sim/framework/control.h"

namespace hu::sim {

// The frame includes its line feed: "ab\ncd" gives 3, and the "cd" that remains gives 0 until its
// own line feed comes.
long LoopSimulator::SplitFrame(const uint8_t* data, size_t n) {
  const void* nl = memchr(data, '\n', n);
  return nl ? static_cast<const uint8_t*>(nl) - data + 1 : 0;
}

bool LoopSimulator::OnCommand(const std::vector<std::string>& args, std::string* reply) {
  if (args[0] == "say") {
    std::string text;
    for (size_t i = 1; i < args.size(); i++) text += (i > 1 ? " " : "") + args[i];
    text += "\n";
    Send(std::vector<uint8_t>(text.begin(), text.end()));
    return true;
  }
  return SerialSimulator::OnCommand(args, reply);
}

std::string LoopSimulator::Help() const { return "say TEXT...     send TEXT and a line feed\n" + SerialSimulator::Help(); }

}  // namespace hu::sim

extern "C" __attribute__((visibility("default"))) void HuRegisterSimulators() {
  hu::sim::AddSimulator(std::make_shared<hu::sim::LoopSimulator>());
}
