// The simulated DMB/DAB baseband chip behind the SoC's SPI0 port: its SPI
// frames, registers, memory window, command mailbox and firmware, the reset
// and interrupt lines, and the air it receives. Time is the unit's clock;
// states that evolve (boot, acquisition) are worked out when read.
//
// The chip keeps a record (commands taken, register writes of note, reset
// pulses) and a list of protocol violations a test expects to stay empty.
#pragma once

#include <stdint.h>

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace dmbsim {

// Registers of the chip the host uses.
enum : uint8_t {
  kEh2arCmd = 0x00,
  kEh2arCmdValid = 0x01,
  kEh2arData = 0x02,
  kAr2ehCmd = 0x03,
  kAr2ehCmdValid = 0x04,
  kAr2ehData = 0x05,
  kPtConfig = 0x10,
  kPtStatus0 = 0x11,
  kPtStatus1 = 0x12,
  kIntrMask = 0x21,
  kIntrEn = 0x22,
  kSdrAddrH = 0x30,
  kSdrAddrL = 0x31,
  kSdrCmd = 0x32,
  kSdrData = 0x33,
  kSdrDcnt = 0x34,
};

// Status words in chip memory.
constexpr uint32_t kTimeBlockAddr = 0x7FDF10;
constexpr uint32_t kLevelAddr = 0x7FDF20;
constexpr uint32_t kTuningStateAddr = 0x7FDF46;
constexpr uint32_t kMemorySize = 0x800000;
// Where the firmware keeps DLS texts.
constexpr uint32_t kDlsTextAddr = 0x700000;
// Notices the firmware keeps while the host holds the mailbox; one more is
// lost (and counted).
constexpr size_t kNoticeSlots = 8;

struct Component {
  uint16_t app_type = 0;
  uint8_t len = 0;              // user-application data length, 0..31
  int complete_after = 0;       // info replies before "complete" is set
  bool present = true;          // user applications present (flag bit 4)
};

struct Service {
  uint32_t sid = 0;
  std::string label;
  uint16_t primary_sc_type = 0;
  uint16_t flag_charset = 0;
  uint16_t svc_info = 0;
  std::vector<Component> components;
};

struct Ensemble {
  uint32_t khz = 0;
  uint16_t id = 0;
  std::string label;
  uint16_t charset = 0;
  uint16_t sequence = 0;
  int level = 40;
  bool lock = true;     // false: searched but never locked
  bool flap = false;    // only one of the two lock bits
  bool level_valid = true;
  // Acquisition after Start_Rx: searching until search_ms, locked from
  // lock_ms, ensemble data from data_ms, application data 60 ms later.
  uint32_t search_ms = 60;
  uint32_t lock_ms = 100;
  uint32_t data_ms = 160;
  std::vector<Service> services;
};

// The broadcast date and time block, three little-endian words.
struct TimeBlock {
  uint32_t w[3] = {0, 0, 0};
};

struct CommandFault {
  enum Kind { kNever, kNoReply, kLate, kWrong } kind = kNever;
  uint32_t late_ms = 0;
  int count = -1;  // -1: every time
};

struct CommandRecord {
  uint64_t at_ms;
  uint16_t code;
  std::vector<uint16_t> params;
};

class Chip {
 public:
  using Clock = std::function<uint64_t()>;
  explicit Chip(Clock clock);

  // --- the host's side --------------------------------------------------
  // One full-duplex byte exchange on SPI0: the byte the chip clocks out.
  uint8_t Exchange(uint8_t in);
  // Board lines: 41 reset (low active), 76 control; others recorded only.
  void SetLine(uint32_t line, uint32_t level);
  // Line 81: high while a reply or notice is pending.
  bool Interrupt() const;
  // Lets due replies and notices reach the mailbox now; the line's level.
  bool Tick();
  // Called (outside the chip's lock) whenever line 81 goes high.
  std::function<void()> on_interrupt;

  // --- the world --------------------------------------------------------
  void SetWorld(std::vector<Ensemble> world);
  std::vector<Ensemble> World() const;
  // The boot image the firmware accepts (empty: any image).
  void SetImage(std::vector<uint8_t> file);
  void SetTime(const TimeBlock& t);
  // A broadcast clock that runs on with the unit clock: UTC as seconds
  // from MJD 0, the local offset in half hours (-24..24).
  void SetClockTime(int64_t utc_seconds, int offset_half_hours);
  void SetVolume(uint16_t v);
  void SetSdkVersion(uint16_t hi, uint16_t lo);
  // Queues a DLS notice for the running service (charset, text bytes).
  void Dls(uint16_t charset, const std::string& text);

  // --- fault knobs ------------------------------------------------------
  void DetectMiss(int n);              // n of the detection probes read back wrong
  void FaultCommand(uint16_t code, CommandFault f);
  void Stuck(bool until_reset);        // no command is taken
  void Unstick();
  void Garbage(int n);                 // the next n replies carry garbage values
  void FifoStuck(char dir);            // 'r', 'w' or 0
  void BusyStuck(bool on);
  void BootFail(char cpu);             // 'a' (AR never ready), 'd' (DV), 0
  void BootCorrupt(int64_t offset);    // memory byte changed after each load; -1 off
  void BootDelay(uint32_t ms);         // both processors report ready this much later

  // --- watch ------------------------------------------------------------
  std::vector<CommandRecord> Commands() const;
  std::vector<std::string> Violations() const;
  std::vector<uint16_t> VolumeHistory() const;
  std::vector<uint16_t> PtConfigWrites() const;
  std::string State() const;
  std::vector<uint8_t> Memory(uint32_t addr, uint32_t n) const;
  uint16_t Reg(uint8_t r) const;
  bool Booted() const;
  int Resets() const;
  // Selections per channel slot: {mode, sid}.
  std::map<int, std::pair<uint16_t, uint32_t>> Selections() const;
  // Replies or notices still wait for the mailbox.
  bool HasPending() const;
  size_t Pending() const;
  // Notices lost because the firmware's notice slots were full.
  int NoticesDropped() const;
  uint32_t TunedKhz() const;
  // The label of the video service that plays while the firmware runs;
  // empty when none does.
  std::string PlayingVideoLabel() const;
  void ClearRecord();

 private:
  struct Reply {
    uint16_t code;
    std::vector<uint16_t> values;
    uint64_t due_ms;
  };

  uint16_t ReadRegLocked(uint8_t r);
  void WriteRegLocked(uint8_t r, uint16_t v);
  void TakeCommandLocked(uint64_t now);
  void ExecuteLocked(uint16_t code, const std::vector<uint16_t>& p, uint64_t now);
  void PostLocked(uint16_t code, std::vector<uint16_t> values, uint64_t due);
  void PumpLocked(uint64_t now);
  void RefreshStatusLocked(uint64_t now);
  bool ImageValidLocked() const;
  const Ensemble* TunedLocked() const;
  uint16_t TuningStateLocked(uint64_t now) const;
  void ResetLocked();
  void ViolationLocked(const std::string& what);
  void Fire(bool raised);

  Clock clock_;
  mutable std::mutex mu_;
  uint16_t regs_[256] = {};
  std::vector<uint8_t> mem_;

  // SPI framing.
  int frame_pos_ = 0;
  uint8_t frame_[4] = {};
  uint16_t read_value_ = 0;
  std::thread::id frame_thread_;

  // Memory window.
  uint32_t sdr_addr_ = 0;
  int sdr_mode_ = 0;  // 0 idle, 1 write, 3 read

  // Mailbox and firmware.
  std::vector<uint16_t> params_;
  std::deque<uint16_t> reply_values_;
  std::deque<Reply> pending_;  // replies and notices waiting for the mailbox
  bool running_ = false;
  uint64_t start_ms_ = 0;
  bool dls_on_ = false;
  uint16_t volume_ = 64;
  uint16_t sdk_hi_ = 0x0102, sdk_lo_ = 0x0304;
  std::map<uint64_t, int> userapp_polls_;  // (sid, comp) -> info replies given
  std::map<int, std::pair<uint16_t, uint32_t>> selections_;
  uint32_t dls_slot_ = 0;
  int notices_dropped_ = 0;

  // Reception.
  uint32_t rx_khz_ = 0;
  uint64_t rx_start_ms_ = 0;
  bool rx_on_ = false;
  std::vector<uint16_t> rx_params_;

  // Lines.
  bool reset_low_ = false;
  uint64_t reset_low_at_ = 0;
  int resets_ = 0;

  // World.
  std::vector<Ensemble> world_;
  std::vector<uint8_t> image_;
  TimeBlock time_;
  bool clock_time_ = false;
  int64_t clock_utc_ = 0;
  uint64_t clock_set_ms_ = 0;
  int clock_offset_ = 0;

  // Knobs.
  int detect_miss_ = 0;
  int probes_seen_ = 0;
  std::map<uint16_t, CommandFault> faults_;
  bool stuck_ = false;
  bool stuck_until_reset_ = false;
  int garbage_ = 0;
  char fifo_stuck_ = 0;
  bool busy_stuck_ = false;
  char boot_fail_ = 0;
  int64_t boot_corrupt_ = -1;
  uint32_t boot_delay_ms_ = 0;

  // Record.
  std::vector<CommandRecord> commands_;
  std::vector<std::string> violations_;
  std::vector<uint16_t> volumes_;
  std::vector<uint16_t> pt_config_;
};

// The SoC's SPI0 controller in front of the chip: 16-bit registers at +0x00
// (control), +0x02, +0x04 (data), +0x06 (status), 32-bit at +0x40, +0x44.
class Spi0 {
 public:
  explicit Spi0(Chip* chip) : chip_(chip) {}
  uint32_t Read(uint32_t offset);
  void Write(uint32_t offset, uint32_t value);
  std::vector<std::pair<uint32_t, uint32_t>> SetupWrites() const;

 private:
  Chip* chip_;
  std::mutex mu_;
  uint32_t regs_[0x48 / 2] = {};
  uint8_t rx_ = 0;
  std::vector<std::pair<uint32_t, uint32_t>> setup_;
};

// The chip's date and time block of a UTC time (seconds from MJD 0) and a
// local offset in half hours.
TimeBlock EncodeTime(int64_t utc_seconds, int offset_half_hours);

// The default world: three ensembles on Band III with two video, two audio
// and one TPEG service, and a fourth without services.
std::vector<Ensemble> DefaultWorld();

// The Band-III and L-band frequency of an index (0 outside the table).
uint32_t FrequencyKhz(uint32_t index);

}  // namespace dmbsim
