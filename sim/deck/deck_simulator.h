// The deck simulator: the DVD/CD deck on COM3 at 19200 baud, as the head
// unit's software sees it.
//
// Wire (both ways): L, code, data, NOT of the 8-bit sum of the bytes before
// it; L + 1 bytes in all. The system's commands (1-191) carry as many data
// bytes as the command takes (L = n + 2); the deck's status frames
// (0xC1-0xDF) carry their status's fixed size, 0xD5 a variable count.
//
// It answers every command with status 0xC1 (result 0, or 4, or nothing:
// `ack`), reports its groups (0xC3/0xC4/0xC6, written by commands 3, 4 and
// 6) and its version (0xCA) on command 130, plays, pauses, stops and steps
// through items on the play keys, and reports the disc state every 5 s
// (and when the port opens) or the play position every second while it
// plays. While board line 91 is high the deck is held in reset: it neither
// hears nor speaks.
#pragma once

#include <stdint.h>

#include <mutex>
#include <string>
#include <vector>

#include "sim/framework/serial_simulator.h"

namespace hu::sim {

class DeckSimulator : public SerialSimulator {
 public:
  static constexpr int kPort = 3;
  static constexpr uint32_t kResetLine = 91;

  DeckSimulator();
  ~DeckSimulator() override;

  bool Start(std::string* why) override;
  void Stop() override;

  // A status frame with its length and sum.
  static std::vector<uint8_t> Status(uint8_t code, const std::vector<uint8_t>& data);
  // The number of data bytes of a system command; -1 for 192 and above.
  static int ParamCount(int command);
  void Report(uint8_t code, const std::vector<uint8_t>& data);

  // What the system has sent, as `state` prints it.
  struct SystemView {
    std::vector<int> commands;  // every accepted command, oldest first
    int bad_frames = 0;
    int disc = 0;       // last disc state reported (0xCB)
    int play = 1;       // last play state reported (0xCC)
    int item = 1;
    bool held_in_reset = false;
    int resets = 0;     // command 102
  };
  SystemView View() const;

 protected:
  long SplitFrame(const uint8_t* data, size_t n) override;
  void OnFrame(const std::vector<uint8_t>& frame) override;
  bool OnCommand(const std::vector<std::string>& args, std::string* reply) override;
  std::string Help() const override;

 private:
  void Tick();
  bool InReset() const;
  void Reset();  // command 102: the groups back to their defaults
  std::string StateText() const;

  mutable std::mutex lock_;
  enum class Ack { kOk, kError, kNone } ack_ = Ack::kOk;
  uint8_t version_[4] = {0, '3', '1', '0'};
  uint8_t group3_[7], group4_[9], group6_[7];
  uint8_t disc_type_ = 0;
  int seconds_ = 0;
  int ticks_ = 0;
  bool was_open_ = false;
  bool stopping_ = false;
  SystemView view_;
};

}  // namespace hu::sim
