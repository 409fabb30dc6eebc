// The DVB-T module simulator on COM6 at 115200 baud, as backstage sees it.
//
// Wire (both ways): STX 0x02, sequence, code high, code low (bit 7 set in
// replies), LEN, ~LEN, data, ETX 0x03, XOR of the bytes from the sequence to
// the last data byte. Numbers are big-endian.
//
// It answers the unit's state, version, service-count, list, list-changed,
// current-LCN, UI-state and 0x0701 commands, tunes on a service change, and
// keeps what the unit asked. Its firmware version is kept with the unit
// (module_firmware.h): dvbtflash rewrites it. Services come from a text file, one a line:
//   tv|radio|fav LCN NAME [TYPE]
// and go out at most 10 a list page. Faults: `badstx`, `badlen`,
// `overcount N`, `mute CODE` (a command left unanswered), and the serial
// knobs (`silence on` makes it mute).
#pragma once

#include <stdint.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "sim/framework/serial_simulator.h"

namespace hu::sim {

class DvbtSimulator : public SerialSimulator {
 public:
  static constexpr int kPort = 6;

  struct Service {
    uint8_t type = 1;
    uint16_t lcn = 0;
    std::string name;
  };

  DvbtSimulator();

  static std::vector<uint8_t> Frame(uint8_t seq, uint16_t code, const std::vector<uint8_t>& data);
  // A reply to the unit (bit 7 of the low byte set).
  void Reply(uint16_t code, const std::vector<uint8_t>& data);
  bool LoadText(const std::string& text, std::string* why);

  struct View {
    int ready = 1;
    int ui = 0;
    uint16_t lcn = 0;
    int changes = 0;  // 0x0200 commands taken
    std::vector<uint8_t> screen;  // data of the last 0x0800
  };
  View state() const;

 protected:
  long SplitFrame(const uint8_t* data, size_t n) override;
  void OnFrame(const std::vector<uint8_t>& frame) override;
  bool OnCommand(const std::vector<std::string>& args, std::string* reply) override;
  std::string Help() const override;

 private:
  void SendList(uint8_t group);

  mutable std::mutex lock_;
  std::vector<Service> groups_[3];
  uint8_t seq_ = 0;
  View view_;
  uint16_t v0701_ = 0;
  bool changed_[3] = {};
  bool bad_stx_ = false, bad_len_ = false;
  int overcount_ = -1;
  std::set<uint16_t> muted_;  // commands it does not answer
};

}  // namespace hu::sim
