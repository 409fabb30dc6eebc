// A temporary unit with the simulated board: the unit server and the device
// host on threads of the test process, and the board's record of accesses.
#pragma once

#include <string>
#include <thread>
#include <vector>

#include "core/utf.h"
#include "devhost/device_host.h"
#include "devices/board_control.h"
#include "hu/testing.h"

namespace hu::test {

class BoardUnit {
 public:
  explicit BoardUnit(Unit::Options opts = {}) : unit_(opts) {
    if (!host_.Start()) abort();
    thread_ = std::thread([this] { host_.Run(); });
  }
  ~BoardUnit() {
    host_.Stop();
    thread_.join();
  }
  Unit& unit() { return unit_; }
  hu::devhost::Board& board() { return host_.board(); }

  // Loads a driver library of the build as PREFIX<index>: (the simulated
  // audio chips as "ADD", 1). False when it does not load.
  bool LoadDriver(const char16_t* prefix, uint32_t index, const std::string& build_path) {
    uint32_t error = 0;
    return host_.drivers().Load(prefix, index, hu::ToUtf16(BuildPath(build_path)), u"", nullptr, false, &error,
                                true) != 0;
  }

  // The board accesses since the last call, as texts ("gpio write line=69
  // value=1", "pwm channel=0 period=20 duty=10 divider=64 enable=1 ...").
  std::vector<std::string> TakeRecord() {
    std::vector<hu::board::Access> rec;
    hu::board::Record(next_, &rec);
    std::vector<std::string> texts;
    for (const auto& a : rec) {
      texts.push_back(a.text);
      next_ = a.seq + 1;
    }
    return texts;
  }

 private:
  Unit unit_;
  devhost::DeviceHost host_;
  std::thread thread_;
  uint64_t next_ = 0;
};

}  // namespace hu::test
