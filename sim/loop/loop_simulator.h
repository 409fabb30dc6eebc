// The loop simulator: a peer on COM9 that answers every line it receives
// with the same line. It exists to exercise the serial path and the
// simulator framework end to end (tests, `hu sim loop ...`).
//   say TEXT...   sends TEXT and a line feed
#pragma once

#include "sim/framework/serial_simulator.h"

namespace hu::sim {

class LoopSimulator : public SerialSimulator {
 public:
  static constexpr int kPort = 9;
  LoopSimulator() : SerialSimulator("loop", kPort, 115200) {}

 protected:
  long SplitFrame(const uint8_t* data, size_t n) override;
  void OnFrame(const std::vector<uint8_t>& frame) override { Send(frame); }
  bool OnCommand(const std::vector<std::string>& args, std::string* reply) override;
  std::string Help() const override;
};

}  // namespace hu::sim
