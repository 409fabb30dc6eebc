// The micom simulator: the front-panel microcontroller on COM2 at 115200
// baud, as the head unit's software sees it.
//
// Wire (both ways): 0xCC, sender id, L = 1 + number of data bytes, command,
// data, XOR of every byte before it. The system sends with id 0x01; the
// micom with id 3 (or 4, `sender 4`). The system also writes raw
// vehicle-bus blocks: 0xCC, 0x20, count, count data bytes, no checksum.
//
// Its clock runs on the unit clock, from the host's local time at its start
// or from the time `clock` (or the system) set; it reports the clock (3)
// whenever the minute changes, as the micom does (`clock freeze` stops it).
//
// It answers the system's link check (command 0) with its clock (3),
// key-light colour (2), AV-port byte (13) and version (10) reports, each of
// which can be withheld (`answer`), and sends the same reports unasked at
// the first frame the system sends it, as the micom tells a host that came
// up its state (so the shell has the clock for its first screen); keeps what the system told it (`state`),
// and sends every report a micom sends on command: keys, power and ACC,
// clock, illumination and AV-port byte, learned steering-wheel keys,
// vehicle-bus data, and the service reports. It learns steering-wheel keys
// as the micom does: command 19 (on, 254) switches learning (`swclearn
// toggle`: 254 toggles), (channel, cell) names the cell the next wheel
// press (`wheel`) is learned for, (channel, 255) erases the channel; each
// change is reported as the table (19). Command 22 sets the wheel's
// hardware mode 0-2 unless it is the fixed mode 3, and reports it; 255 only
// reports. Malformed input for the
// system: `raw`, `oversize`, and the serial knobs (junk, badsum, split).
//
// Its boot loader (micom_boot_loader.h) takes over on the programming-mode
// sequence of the board lines (87 high, reset 88 released while 89 is
// pulsed): the flash protocol at 9600, then 115200. Its flash persists in
// UNIT/micom.flash (the factory firmware first). The restart sequence (89
// high, 88 low, 89 low, 87 low), in programming mode or while no program
// holds COM2, resets it: it runs firmware that is whole, else it waits
// silent in its boot loader; and the unit restarts as it stands
// (`hu start --keep`). Running firmware reports the version it carries
// (kMicomVersionAt in its image; the factory firmware 1 0 2 0 7). `flash`
// shows the state; its writes count as steps of `hu power cut`.
#pragma once

#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/framework/board_watch.h"
#include "sim/framework/serial_simulator.h"
#include "sim/micom/micom_boot_loader.h"

namespace hu::sim {

class MicomSimulator : public SerialSimulator {
 public:
  static constexpr int kPort = 2;
  static constexpr uint8_t kStart = 0xCC;
  static constexpr uint8_t kSystemId = 0x01;
  static constexpr uint8_t kBusBlockId = 0x20;

  MicomSimulator();
  ~MicomSimulator() override;

  bool Start(std::string* why) override;
  void Stop() override;

  // A micom frame with the current sender id (3 unless `sender 4`).
  std::vector<uint8_t> Frame(uint8_t command, const std::vector<uint8_t>& data) const;
  // Sends it to the system.
  void Report(uint8_t command, const std::vector<uint8_t>& data);

  // What the system has told the micom, as `state` prints it.
  struct SystemView {
    int link_checks = 0;
    uint8_t link_check_byte = 0;  // edition byte of the last link check
    int led_red = -1, led_green = -1, led_blue = -1;
    int clock_hour = -1, clock_minute = -1;
    int power_state = -1, power_byte = -1;
    std::map<int, int> audio;  // command 5: id -> on
    int deck_a = -1, deck_b = -1;
    int eject_test = -1;
    int etc_flags = -1;
    int swc_key = -1, swc_action = -1;
    int swc_mode = -1;
    std::vector<uint8_t> bus_block;  // last raw vehicle-bus block's data
    int bus_extra = -1;              // command 23
    int bad_frames = 0;              // wrong checksum or unknown command
  };
  SystemView View() const;

  // The steering-wheel learning, as `state` prints it.
  struct WheelView {
    bool learning = false;
    int pending_channel = -1, pending_cell = -1;  // the cell the next wheel press learns
    std::vector<uint8_t> cells[2];                // learned cells per channel, in order
    uint8_t mode = 2;
  };
  WheelView Wheel() const;

  // What the micom runs: its firmware, its boot loader waiting after a
  // reset without whole firmware, or the boot loader in programming mode.
  enum class Mode { kRunning, kWaiting, kProgramming };
  Mode mode() const { return mode_.load(); }
  // `hu sim micom flash`: "state running|boot loader|programming mode",
  // then "flash whole LABEL|blank|partial" and its size.
  std::string FlashText() const;
  // Waiting in its boot loader after a reset (no whole firmware): the
  // panel keys, the clock and the power states, which the shell's
  // power-off needs, are dead; and why.
  std::string Health() const override;

 protected:
  long SplitFrame(const uint8_t* data, size_t n) override;
  void OnFrame(const std::vector<uint8_t>& frame) override;
  bool OnCommand(const std::vector<std::string>& args, std::string* reply) override;
  std::string Help() const override;

 private:
  void AnswerLinkCheck();
  // Command 19 and 22 from the system; lock_ held. The reports to send
  // after the lock is let go are added to `out`.
  void OnWheelLearnLocked(uint8_t b0, uint8_t b1, std::vector<std::vector<uint8_t>>* out);
  void OnWheelModeLocked(uint8_t mode, std::vector<std::vector<uint8_t>>* out);
  std::vector<uint8_t> WheelTableLocked() const;
  std::string StateText() const;
  // The clock, minute of the day, from its base; lock_ held.
  int ClockMinuteLocked() const;
  // Sets it to `minute` of the day, `into_ms` into that minute, and plans
  // the next minute's report; lock_ held.
  void SetClockLocked(int minute, uint64_t into_ms);
  void PlanMinuteReportLocked();
  void OnMinute(uint64_t generation);
  // The board lines 87-89, from the device host's record.
  void OnLine(int line, int value);
  // After a reset: the firmware if whole, else the waiting boot loader.
  void ResetLocked();

  // The version the firmware in its flash carries becomes the reported one.
  void TakeFirmwareVersionLocked();
  std::string VersionTextLocked() const;
  void RestartUnit();
  bool LoaderCommand(const std::vector<std::string>& a, std::string* reply);

  std::unique_ptr<MicomBootLoader> loader_;  // under lock_
  std::atomic<Mode> mode_{Mode::kRunning};
  int line87_ = 0, line88_ = 1, line89_ = 0;  // under lock_
  bool restart_unit_ = true;                   // `restart off`: the unit is left running
  BoardWatch board_watch_;

  mutable std::mutex lock_;
  uint8_t sender_ = 3;
  // The micom's own values, reported on the link check and on command.
  int clock_minute_ = 12 * 60;   // minute of the day at clock_base_ms_
  uint64_t clock_base_ms_ = 0;    // unit clock
  bool clock_running_ = false;    // from Start until `clock freeze`
  uint64_t clock_generation_ = 0;  // a report planned for an older setting is dropped
  uint64_t clock_task_ = 0;
  bool told_state_ = false;  // its state told unasked to the host's first frame
  uint8_t red_ = 0, green_ = 64, blue_ = 144;
  uint8_t av_port_ = 0x04;  // illumination off, no video lock, phone mute inactive
  uint8_t version_[5] = {1, 0, 2, 0, 7};
  bool answer_clock_ = true, answer_led_ = true, answer_avport_ = true, answer_version_ = true;
  SystemView view_;
  WheelView wheel_;
  bool wheel_toggles_ = false;  // `swclearn toggle`: command 19's 254 toggles learning
};

}  // namespace hu::sim
