/*
 * Plays the micom on COM2 in three modes: running, it keeps what the system sends in view_ and
 * sends reports; programming, it passes frames to the boot loader; waiting, it drops what arrives.
 * Operator commands, the minute clock and answers to frames send their reports through Report,
 * which frames them. Watched writes to the board lines reach OnLine, which changes the mode and
 * may restart the unit. lock_ guards the shared state: methods ending in Locked need it held,
 * while Frame and Report take it themselves and must be called without it.
 */
#include "sim/micom/micom_simulator.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "core/clock.h"
#include "core/log.h"
#include "core/unit.h"
#include "devices/board_control.h"
#include "sim/framework/control.h"
#include "core/power_cut_steps.h"

namespace hu::sim {
namespace {

// Commands of the micom's reports.
enum : uint8_t {
  kKey = 1,
  kLedColour = 2,
  kClock = 3,
  kPower = 4,
  kDiscKey = 9,
  kVersion = 10,
  kBeep = 11,
  kEjectTest = 12,
  kAvPort = 13,
  kAudioReset = 16,
  kDisplayLine = 17,
  kAmpPower = 18,
  kLearnedKeys = 19,
  kSwcMode = 22,
  kBusReply = 23,
  kBusBlock = 24,
};

// Commands the system sends and the number of data bytes each carries.
const std::map<uint8_t, size_t> kSystemCommands = {
    {0, 2}, {2, 3}, {3, 2}, {4, 2}, {5, 2}, {8, 2}, {12, 1}, {14, 1}, {19, 2}, {22, 1}, {23, 1},
};

struct KeyName {
  const char* name;
  uint8_t code;
};
const KeyName kKeys[] = {
    {"next", 0x0A},     {"c1", 0x0B},      {"setup", 0x0C}, {"c2", 0x0D},        {"voldown", 0x0E},
    {"volup", 0x0F},    {"up", 0x10},      {"down", 0x11},  {"left", 0x12},      {"right", 0x13},
    {"enter", 0x14},    {"escape", 0x15},  {"mute", 0x16},  {"play", 0x17},      {"prev", 0x18},
    {"stop", 0x19},     {"nexttrack", 0x1A}, {"navi", 0x30}, {"beep", 0x33},     {"home", 0x36},
    {"c3", 0x37},       {"phone", 0x38},   {"seekup", 0x39}, {"seekdown", 0x3A},
};

// How long the boot loader's internal verify of the whole flash takes.
constexpr uint64_t kInternalVerifyMs = 50;

// The learned-keys report holds 8 cells a channel.
constexpr size_t kWheelCellsPerChannel = 8;

// One decimal digit in each half of the byte: 59 becomes 0x59. Holds for 0-99.
uint8_t Bcd(int v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); }
// Halves above 9 are not refused: 0x1A gives 20. The caller must check the range of the result.
int FromBcd(uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }

// Names are tried first; anything else must be a number from 0 to 255. On failure the caller
// answers with the list from KeyNames.
bool ParseKey(const std::string& s, long long* code) {
  for (const KeyName& k : kKeys)
    if (s == k.name) {
      *code = k.code;
      return true;
    }
  return ParseNumber(s, 0, 255, code);
}

// "KEY: a code 0-255 or one of NAME, NAME, ...": what a key may be named.
std::string KeyNames() {
  std::string s = "KEY: a code 0-255 or one of";
  for (const KeyName& k : kKeys) s += std::string(&k == kKeys ? " " : ", ") + k.name;
  return s;
}


}  // namespace

MicomSimulator::MicomSimulator() : SerialSimulator("micom", kPort, 115200) {}

// Stop is called here because, once this destructor has ended, the base class can no longer reach
// this class's version. The board watch and the clock task both call back into this object.
MicomSimulator::~MicomSimulator() { Stop(); }

// The layout is start, sender, length, command, data, and the XOR of all bytes before it. The
// length counts the command too, so two data bytes give 3, and at most 254 data bytes fit. The
// lock is held just for reading the sender, so a caller that already holds it would block itself.
std::vector<uint8_t> MicomSimulator::Frame(uint8_t command, const std::vector<uint8_t>& data) const {
  uint8_t sender;
  {
    std::lock_guard<std::mutex> g(lock_);
    sender = sender_;
  }
  std::vector<uint8_t> f;
  f.reserve(data.size() + 5);
  f.push_back(kStart);
  f.push_back(sender);
  f.push_back(static_cast<uint8_t>(data.size() + 1));
  f.push_back(command);
  for (uint8_t b : data) f.push_back(b);
  uint8_t x = 0;
  for (uint8_t b : f) x ^= b;
  f.push_back(x);
  return f;
}

void MicomSimulator::Report(uint8_t command, const std::vector<uint8_t>& data) {
  // Reports stand for running firmware, so in the other modes they are noted and dropped. Commands
  // that call Send directly, such as `raw`, do not pass this check.
  if (mode_.load() != Mode::kRunning) {
    record().Note("report 0x" + Hex({command}) + " not sent: the micom runs its boot loader");
    return;
  }
  Send(Frame(command, data));
}

MicomSimulator::SystemView MicomSimulator::View() const {
  // A copy made under the lock, so that its fields belong to one moment.
  std::lock_guard<std::mutex> g(lock_);
  return view_;
}

// The rules depend on the mode at the time of the call, and the results mean the same as in
// MicomBootLoader::Split: a length, 0 for more bytes needed, or a negative count of bytes to drop.
long MicomSimulator::SplitFrame(const uint8_t* data, size_t n) {
  if (mode_.load() == Mode::kProgramming) return MicomBootLoader::Split(data, n);
  if (mode_.load() == Mode::kWaiting) return -static_cast<long>(n);  // nobody listens
  size_t i = 0;
  while (i < n && data[i] != kStart) i++;
  // All bytes before the next start byte go at once, and the frame itself is looked at on the next
  // call.
  if (i > 0) return -static_cast<long>(i);
  // The sender and the length must have come before the frame's size can be told.
  if (n < 3) return 0;
  size_t len;
  // The two senders have different layouts. A bus block is three bytes of head and the counted
  // bytes; a system frame has a checksum after them. A clock command with length 3 is thus 7 bytes
  // long.
  if (data[1] == kBusBlockId) len = data[2] + 3u;
  else if (data[1] == kSystemId) len = data[2] + 4u;
  else return -1;  // no frame starts here
  return n < len ? 0 : static_cast<long>(len);
}

// In programming mode the frame belongs to the loader alone. Otherwise a bus block is stored as it
// is, and a system command is checked, stored under the lock and then answered once the lock is
// free.
void MicomSimulator::OnFrame(const std::vector<uint8_t>& f) {
  if (mode_.load() == Mode::kProgramming) {
    std::vector<std::vector<uint8_t>> answers;
    std::vector<std::string> notes;
    uint32_t baud;
    bool cut;
    {
      // Answers, notes, speed and power state are taken in one go, because operator commands
      // change the same loader under this lock. Sending and noting wait until it is released.
      std::lock_guard<std::mutex> g(lock_);
      answers = loader_->OnFrame(f);
      notes = loader_->TakeNotes();
      baud = loader_->baud();
      cut = loader_->dead();
    }
    for (std::string& n : notes) record().Note("boot loader: " + n);
    // The internal verify that follows the last block's answer takes the
    // device its time: the host reads the two answers apart.
    for (size_t i = 0; i < answers.size(); i++) {
      // Among answers to a data block, the second is the internal verify's. The signature command
      // has two answers too, but it starts with another byte and both go out at once.
      if (i > 0 && f[0] == MicomBootLoader::kStx) {
        // The answer is copied into the task, since the vector is gone by the time it runs.
        scheduler().After(kInternalVerifyMs, [this, a = answers[i]] { Send(a); });
      } else {
        Send(answers[i]);
      }
    }
    // The frequency command changes the loader's speed, and the line has to follow it before the
    // host's next frame.
    set_baud(baud);
    if (cut) MarkPowerOff("power cut at a micom flash write");
    return;
  }
  // A bus block carries no checksum to test. It returns before told_state_ is touched, so it does
  // not count as the host's first frame.
  if (f[1] == kBusBlockId) {
    std::lock_guard<std::mutex> g(lock_);
    view_.bus_block.assign(f.begin() + 3, f.end());
    return;
  }
  uint8_t x = 0;
  for (size_t i = 0; i + 1 < f.size(); i++) x ^= f[i];
  auto found = kSystemCommands.find(f[3]);
  // The first fault found is the one noted, so a bad frame counts once. The length test also
  // guards the reads of d[0] and d[1] below: the clock command has 2 data bytes and must therefore
  // say 3.
  const char* fault = x != f.back()                                    ? "bad checksum"
                      : found == kSystemCommands.end()                ? "unknown command"
                      : found->second + 1 != f[2]                     ? "wrong length for its command"
                                                                        : nullptr;
  if (fault) {
    {
      std::lock_guard<std::mutex> g(lock_);
      view_.bad_frames++;
    }
    record().Note(fault);
    return;
  }
  const uint8_t* d = f.data() + 4;
  bool link_check = false;
  // Filled under the lock and sent after it, because Report takes the same lock through Frame.
  std::vector<std::vector<uint8_t>> wheel_reports;  // command byte first
  {
    std::lock_guard<std::mutex> g(lock_);
    switch (f[3]) {
      case 0:
        view_.link_checks++;
        view_.link_check_byte = d[1];
        link_check = true;
        break;
      case 2:  // green, red, blue
        view_.led_green = d[0];
        view_.led_red = d[1];
        view_.led_blue = d[2];
        break;
      case 3:
        view_.clock_hour = FromBcd(d[0]);
        view_.clock_minute = FromBcd(d[1]);
        // A time out of range is kept for the state text but does not set the clock: 0x25 as the
        // hour reads as 25 and changes nothing else.
        if (view_.clock_hour < 24 && view_.clock_minute < 60) SetClockLocked(view_.clock_hour * 60 + view_.clock_minute, 0);
        break;
      case 4:
        view_.power_state = d[0];
        view_.power_byte = d[1];
        break;
      // The last value for each id is kept.
      case 5: view_.audio[d[0]] = d[1]; break;
      case 8:
        view_.deck_a = d[0];
        view_.deck_b = d[1];
        break;
      case 12: view_.eject_test = d[0]; break;
      case 14: view_.etc_flags = d[0]; break;
      case 19:
        view_.swc_key = d[0];
        view_.swc_action = d[1];
        OnWheelLearnLocked(d[0], d[1], &wheel_reports);
        break;
      case 22:
        view_.swc_mode = d[0];
        OnWheelModeLocked(d[0], &wheel_reports);
        break;
      case 23: view_.bus_extra = d[0]; break;
    }
  }
  // The first frame of the host since the micom came up: the micom tells it
  // its state, as it answers a link check. (A host that opens the port
  // again later asks with a link check.)
  bool first = false;
  {
    std::lock_guard<std::mutex> g(lock_);
    first = !told_state_;
    told_state_ = true;
  }
  // One answer is enough when the first frame is itself a link check. The micom's state goes out
  // before the wheel reports of the same frame.
  if (link_check || first) AnswerLinkCheck();
  for (const auto& r : wheel_reports) Report(r[0], std::vector<uint8_t>(r.begin() + 1, r.end()));
}

MicomSimulator::WheelView MicomSimulator::Wheel() const {
  std::lock_guard<std::mutex> g(lock_);
  return wheel_;
}

// Always fills 8 cells a channel, with 0xFF for the unused ones: keys 3 and 5 in a channel give 03
// 05 and six times FF. The command byte stands in front for the caller to split off.
std::vector<uint8_t> MicomSimulator::WheelTableLocked() const {
  std::vector<uint8_t> r = {kLearnedKeys};
  for (const auto& cells : wheel_.cells) {
    for (size_t i = 0; i < kWheelCellsPerChannel; i++) r.push_back(i < cells.size() ? cells[i] : 0xFF);
  }
  return r;
}

// The second byte chooses the action: 254 switches learning, 255 forgets a channel's keys and
// reports the table, and 0-9 names the cell that the next `wheel` press learns. With 254 the first
// byte is no channel but an on or off value, so that case comes before the channel check.
void MicomSimulator::OnWheelLearnLocked(uint8_t b0, uint8_t b1, std::vector<std::vector<uint8_t>>* out) {
  if (b1 == 254) {
    wheel_.learning = wheel_toggles_ ? !wheel_.learning : b0 != 0;
    // A cell named before the switch must not be learned after it.
    wheel_.pending_channel = wheel_.pending_cell = -1;
    record().Note(wheel_.learning ? "wheel learning on" : "wheel learning off");
    return;
  }
  if (b0 > 1) {
    record().Note("wheel: no channel " + std::to_string(b0));
    return;
  }
  if (b1 == 255) {
    wheel_.cells[b0].clear();
    out->push_back(WheelTableLocked());
    return;
  }
  // With learning off, or for a cell from 10 to 253, the command changes nothing and gets no
  // report.
  if (b1 < 10 && wheel_.learning) {
    wheel_.pending_channel = b0;
    wheel_.pending_cell = b1;
  }
}

// Modes 0 to 2 are taken over, and 255 just asks. Mode 3 is fixed: the system cannot leave it and
// gets 3 back whatever it asks for, until the `swcmode` command sets another.
void MicomSimulator::OnWheelModeLocked(uint8_t mode, std::vector<std::vector<uint8_t>>* out) {
  if (mode > 2 && mode != 255) return;
  if (mode <= 2 && wheel_.mode != 3) wheel_.mode = mode;
  out->push_back({kSwcMode, wheel_.mode});
}

// The values are gathered under one lock and sent once it is released. The `answer` command can
// leave out each of the four reports.
void MicomSimulator::AnswerLinkCheck() {
  std::vector<std::pair<uint8_t, std::vector<uint8_t>>> reports;
  {
    std::lock_guard<std::mutex> g(lock_);
    int m = ClockMinuteLocked();
    if (answer_clock_) reports.push_back({kClock, {Bcd(m / 60), Bcd(m % 60)}});
    // Red goes first in the report, although the system's own colour command carries green first.
    if (answer_led_) reports.push_back({kLedColour, {red_, green_, blue_}});
    if (answer_avport_) reports.push_back({kAvPort, {av_port_}});
    if (answer_version_) reports.push_back({kVersion, {version_, version_ + 5}});
  }
  for (auto& [cmd, data] : reports) Report(cmd, data);
}

// Shows first what the system has sent, from view_, then what the micom itself holds: the wheel,
// clock, colour, sender and version. The lock is held throughout, which is why the helpers called
// here are the Locked ones.
std::string MicomSimulator::StateText() const {
  std::lock_guard<std::mutex> g(lock_);
  const SystemView& v = view_;
  char buf[512];
  snprintf(buf, sizeof(buf),
           "link checks %d (edition byte 0x%02X)\nled %d %d %d\nclock %d %d\npower %d %d\ndeck %d %d\n"
           "eject test %d\netc flags %d\nswc learn %d %d\nswc mode %d\nbus extra %d\nbad frames %d\n",
           v.link_checks, v.link_check_byte, v.led_red, v.led_green, v.led_blue, v.clock_hour, v.clock_minute,
           v.power_state, v.power_byte, v.deck_a, v.deck_b, v.eject_test, v.etc_flags, v.swc_key, v.swc_action,
           v.swc_mode, v.bus_extra, v.bad_frames);
  std::string s = buf;
  s += "audio";
  for (auto& [id, on] : v.audio) s += " " + std::to_string(id) + "=" + std::to_string(on);
  s += "\nbus block";
  for (uint8_t b : v.bus_block) s += " " + std::to_string(b);
  snprintf(buf, sizeof(buf), "\nwheel learning %d%s, pending %d %d, mode %d\n", wheel_.learning ? 1 : 0,
           wheel_toggles_ ? " (254 toggles)" : "", wheel_.pending_channel, wheel_.pending_cell, wheel_.mode);
  s += buf;
  for (int c = 0; c < 2; c++) {
    s += "wheel channel " + std::to_string(c) + ":";
    for (uint8_t cell : wheel_.cells[c]) s += " " + std::to_string(cell);
    s += "\n";
  }
  // Drops the last line feed, because the next format string begins with one.
  s.pop_back();
  int m = ClockMinuteLocked();
  snprintf(buf, sizeof(buf), "\nmicom clock %02d:%02d%s, led %d %d %d, av port 0x%02X, sender %d\n", m / 60, m % 60,
           clock_running_ ? "" : " (frozen)", red_, green_, blue_, av_port_, sender_);
  return s + buf + VersionTextLocked() + "\n";
}

// True means the command was carried out. False comes with the usage or the reason in reply, or
// from the base class for a command not found here.
bool MicomSimulator::OnCommand(const std::vector<std::string>& a, std::string* reply) {
  if (loader_) {
    if (LoaderCommand(a, reply)) return true;
    // LoaderCommand also returns false for a command that is not its own. An empty reply tells the
    // two apart, so reply must be empty on entry.
    if (!reply->empty()) return false;  // its usage
  }
  const std::string& cmd = a[0];
  long long v = 0, w = 0;
  std::vector<uint8_t> bytes;
  auto bad = [&](const char* usage) {
    *reply = std::string("usage: ") + usage;
    return false;
  };
  // Sends one report for each event, in the order given: `press` gives 0 then 1, `hold` gives 0, 2
  // and 3.
  auto key = [&](uint8_t code, std::initializer_list<uint8_t> events) {
    for (uint8_t e : events) Report(kKey, {code, e});
    return true;
  };
  auto one_byte = [&](uint8_t command, const char* usage) {
    if (a.size() != 2 || !ParseNumber(a[1], 0, 255, &v)) return bad(usage);
    Report(command, {static_cast<uint8_t>(v)});
    return true;
  };

  auto bad_key = [&](const char* usage) {
    *reply = std::string("usage: ") + usage + "\n" + KeyNames();
    return false;
  };
  if (cmd == "key") {
    if (a.size() != 3 || !ParseNumber(a[2], 0, 255, &w)) return bad("key KEY EVENT");
    if (!ParseKey(a[1], &v)) return bad_key("key KEY EVENT");
    return key(static_cast<uint8_t>(v), {static_cast<uint8_t>(w)});
  }
  if (cmd == "press") {
    if (a.size() != 2) return bad("press KEY");
    if (!ParseKey(a[1], &v)) return bad_key("press KEY");
    return key(static_cast<uint8_t>(v), {0, 1});
  }
  if (cmd == "hold") {
    if (a.size() != 2) return bad("hold KEY");
    if (!ParseKey(a[1], &v)) return bad_key("hold KEY");
    return key(static_cast<uint8_t>(v), {0, 2, 3});
  }
  if (cmd == "power") {
    const char* usage = "power on|off|STATE [ACC]";
    if (a.size() < 2 || a.size() > 3) return bad(usage);
    if (a[1] == "on") v = 3;
    else if (a[1] == "off") v = 6;
    else if (!ParseNumber(a[1], 0, 255, &v)) return bad(usage);
    if (a.size() == 3 && !ParseNumber(a[2], 0, 255, &w)) return bad(usage);
    // Without ACC, w is still 0, so `power on` sends 3 and 0.
    Report(kPower, {static_cast<uint8_t>(v), static_cast<uint8_t>(w)});
    return true;
  }
  if (cmd == "acc") {
    if (a.size() != 2 || (a[1] != "on" && a[1] != "off")) return bad("acc on|off");
    Report(kPower, a[1] == "on" ? std::vector<uint8_t>{103, 0} : std::vector<uint8_t>{104, 1});
    return true;
  }
  if (cmd == "clock" && a.size() == 2 && (a[1] == "freeze" || a[1] == "run")) {
    std::lock_guard<std::mutex> g(lock_);
    // The minute is read before clock_running_ changes, because a frozen clock returns the minute
    // it was last set to. Set to 10:00 and frozen five minutes later, it must keep 605; read
    // afterwards it would fall back to 600.
    int m = ClockMinuteLocked();
    clock_running_ = a[1] == "run";
    SetClockLocked(m, 0);
    return true;
  }
  if (cmd == "clock") {
    if (a.size() != 3 || !ParseNumber(a[1], 0, 23, &v) || !ParseNumber(a[2], 0, 59, &w))
      return bad("clock HH MM | clock freeze|run");
    {
      std::lock_guard<std::mutex> g(lock_);
      // Starts the minute at its beginning, so the next report of a running clock comes a full
      // minute later.
      SetClockLocked(static_cast<int>(v * 60 + w), 0);
    }
    Report(kClock, {Bcd(static_cast<int>(v)), Bcd(static_cast<int>(w))});
    return true;
  }
  if (cmd == "illum" || cmd == "avport") {
    // A copy to report from, since Report must run after the lock is released.
    uint8_t port;
    {
      std::lock_guard<std::mutex> g(lock_);
      if (cmd == "illum") {
        if (a.size() != 2 || (a[1] != "on" && a[1] != "off")) return bad("illum on|off");
        // Bit 0 is the illumination; the other bits stay as `avport` or an earlier value left
        // them.
        av_port_ = static_cast<uint8_t>(a[1] == "on" ? av_port_ | 1 : av_port_ & ~1);
      } else {
        if (a.size() != 2 || !ParseNumber(a[1], 0, 255, &v)) return bad("avport BYTE");
        av_port_ = static_cast<uint8_t>(v);
      }
      port = av_port_;
    }
    Report(kAvPort, {port});
    return true;
  }
  if (cmd == "led") {
    if (!ParseBytes(a, 1, 3, 3, &bytes)) return bad("led RED GREEN BLUE");
    {
      std::lock_guard<std::mutex> g(lock_);
      red_ = bytes[0];
      green_ = bytes[1];
      blue_ = bytes[2];
    }
    Report(kLedColour, bytes);
    return true;
  }
  if (cmd == "version") {
    if (!ParseBytes(a, 1, 5, 5, &bytes)) return bad("version B0 B1 B2 B3 B4");
    {
      std::lock_guard<std::mutex> g(lock_);
      // Kept for later link checks as well as reported now.
      for (int i = 0; i < 5; i++) version_[i] = bytes[i];
    }
    Report(kVersion, bytes);
    return true;
  }
  if (cmd == "swc") {
    if (!ParseBytes(a, 1, 16, 16, &bytes)) return bad("swc B0 ... B15 (two lists of 8 key cells, 255 = none)");
    // This is a report alone: wheel_ keeps its own keys, so a table sent after learning does not
    // contain these.
    Report(kLearnedKeys, bytes);
    return true;
  }
  if (cmd == "busreply") {
    if (!ParseBytes(a, 1, 5, 5, &bytes)) return bad("busreply B0 B1 B2 B3 B4");
    Report(kBusReply, bytes);
    return true;
  }
  if (cmd == "bus") {
    if (!ParseBytes(a, 1, 1, 251, &bytes)) return bad("bus B... (1-251 bytes)");
    Report(kBusBlock, bytes);
    return true;
  }
  if (cmd == "swcmode") {
    if (a.size() != 2 || !ParseNumber(a[1], 0, 255, &v)) return bad("swcmode N");
    {
      std::lock_guard<std::mutex> g(lock_);
      // A number above 3 is reported but not stored, which lets a test send a mode the micom does
      // not have.
      if (v <= 3) wheel_.mode = static_cast<uint8_t>(v);
    }
    Report(kSwcMode, {static_cast<uint8_t>(v)});
    return true;
  }
  if (cmd == "swclearn") {
    if (a.size() != 2 || (a[1] != "toggle" && a[1] != "set")) return bad("swclearn toggle|set");
    std::lock_guard<std::mutex> g(lock_);
    wheel_toggles_ = a[1] == "toggle";
    return true;
  }
  if (cmd == "wheel") {
    if (a.size() != 1) return bad("wheel");
    std::vector<uint8_t> table;
    {
      std::lock_guard<std::mutex> g(lock_);
      // A press needs learning switched on and a cell named by the system. Without them it counts
      // as carried out but teaches nothing.
      if (!wheel_.learning || wheel_.pending_cell < 0) {
        *reply = "a wheel press: no key cell waits to be learned";
        return true;
      }
      auto& cells = wheel_.cells[wheel_.pending_channel];
      const uint8_t cell = static_cast<uint8_t>(wheel_.pending_cell);
      bool known = false;
      for (uint8_t c : cells) known = known || c == cell;
      // A cell the channel already knows is accepted even when it is full, because nothing is
      // added.
      if (!known && cells.size() >= kWheelCellsPerChannel) {
        *reply = "channel " + std::to_string(wheel_.pending_channel) + " is full (8 keys)";
        return false;
      }
      if (!known) cells.push_back(cell);
      *reply = "learned channel " + std::to_string(wheel_.pending_channel) + " cell " + std::to_string(cell);
      // The named cell is used up: another press teaches nothing until the system names a cell
      // again.
      wheel_.pending_channel = wheel_.pending_cell = -1;
      // The table is built while the lock is held and sent after it.
      table = WheelTableLocked();
    }
    Report(table[0], std::vector<uint8_t>(table.begin() + 1, table.end()));
    return true;
  }
  if (cmd == "disc") return one_byte(kDiscKey, "disc N (1 eject, 2 ...)");
  if (cmd == "eject") return one_byte(kEjectTest, "eject N");
  if (cmd == "audioreset") return one_byte(kAudioReset, "audioreset N");
  if (cmd == "display") return one_byte(kDisplayLine, "display 0|1");
  if (cmd == "amp") return one_byte(kAmpPower, "amp 0|1");
  if (cmd == "beep") {
    if (a.size() != 1) return bad("beep");
    Report(kBeep, {0});
    return true;
  }
  if (cmd == "frame") {
    // No data bytes are needed: `frame 11` sends command 11 alone.
    if (a.size() < 2 || !ParseNumber(a[1], 0, 255, &v) || !ParseBytes(a, 2, 0, 251, &bytes))
      return bad("frame CMD [B...]");
    Report(static_cast<uint8_t>(v), bytes);
    return true;
  }
  if (cmd == "raw") {
    if (!ParseBytes(a, 1, 1, 4096, &bytes)) return bad("raw B...");
    // Goes out unframed and in every mode, also while the micom waits or is being programmed.
    Send(bytes);
    return true;
  }
  if (cmd == "oversize") {
    v = 255;
    if (a.size() > 2 || (a.size() == 2 && !ParseNumber(a[1], 0, 255, &v))) return bad("oversize [L]");
    // Only the head of a frame whose length byte claims more than a frame
    // can hold; whatever is sent next follows it directly.
    uint8_t sender;
    {
      std::lock_guard<std::mutex> g(lock_);
      sender = sender_;
    }
    Send({kStart, sender, static_cast<uint8_t>(v), kKey});
    return true;
  }
  if (cmd == "sender") {
    if (a.size() != 2 || !ParseNumber(a[1], 0, 255, &v)) return bad("sender ID (3 or 4; others are wrong)");
    std::lock_guard<std::mutex> g(lock_);
    sender_ = static_cast<uint8_t>(v);
    return true;
  }
  if (cmd == "answer") {
    const char* usage = "answer clock|led|avport|version|all on|off";
    if (a.size() != 3 || (a[2] != "on" && a[2] != "off")) return bad(usage);
    bool on = a[2] == "on";
    std::lock_guard<std::mutex> g(lock_);
    if (a[1] == "clock" || a[1] == "all") answer_clock_ = on;
    if (a[1] == "led" || a[1] == "all") answer_led_ = on;
    if (a[1] == "avport" || a[1] == "all") answer_avport_ = on;
    if (a[1] == "version" || a[1] == "all") answer_version_ = on;
    // An unknown name has matched none of the lines above, so nothing was changed when the usage
    // is returned.
    if (a[1] != "clock" && a[1] != "led" && a[1] != "avport" && a[1] != "version" && a[1] != "all") {
      *reply = std::string("usage: ") + usage;
      return false;
    }
    return true;
  }
  if (cmd == "state" && a.size() == 1) {
    *reply = StateText();
    return true;
  }
  return SerialSimulator::OnCommand(a, reply);
}

// The port is opened by the base class first, and a failure there leaves the rest undone. The
// loader must be loaded before ResetLocked, which asks it whether the flash is whole. The line
// watch comes last, since OnLine uses the loader.
bool MicomSimulator::Start(std::string* why) {
  if (!SerialSimulator::Start(why)) return false;
  time_t t = time(nullptr);
  struct tm local;
  localtime_r(&t, &local);
  {
    std::lock_guard<std::mutex> g(lock_);
    // Each start makes a new loader, so one that went dead in a power cut is replaced, while the
    // flash comes back from its file.
    loader_ = std::make_unique<MicomBootLoader>(UnitRoot() + "/micom.flash");
    loader_->on_write = [] { return TakePowerCutStep("micom"); };
    loader_->Load();
    if (!loader_->state_damage().empty())
      LogText("micom: " + loader_->state_damage() + ": the flash is taken for not whole");
    ResetLocked();
    clock_running_ = true;
    // The seconds already gone are counted in, so that the reports fall on the host's change of
    // minute: started at 12:34:20, the first comes after about 40 seconds. clock_running_ must be
    // set before this call, or no report would be planned.
    SetClockLocked(local.tm_hour * 60 + local.tm_min, static_cast<uint64_t>(local.tm_sec) * 1000);
  }
  // Only line writes from now on count.
  board_watch_.Follow([this](const board::Access& a) {
    int line = 0, value = 0;
    // Both numbers must be found; other accesses and other lines are passed over.
    if (sscanf(a.text.c_str(), "gpio write line=%d value=%d", &line, &value) == 2 && line >= 87 && line <= 89)
      OnLine(line, value);
  });
  return true;
}

void MicomSimulator::Stop() {
  // The watch ends first and outside the lock, which its handler OnLine takes.
  board_watch_.Stop();
  {
    std::lock_guard<std::mutex> g(lock_);
    clock_running_ = false;
    // A minute task that is still planned finds another generation and ends without a report.
    clock_generation_++;
  }
  SerialSimulator::Stop();
}

void MicomSimulator::OnLine(int line, int value) {
  // Set under the lock and acted on after it, because the restart forks and waits for a child.
  bool restart = false;
  {
    std::lock_guard<std::mutex> g(lock_);
    (line == 87 ? line87_ : line == 88 ? line88_ : line89_) = value ? 1 : 0;
    if (line == 88 && value && line87_) {
      // Reset released with the mode line high: the boot loader's
      // programming mode, from its start (9600, waiting for sync) also when
      // an earlier run left it in that mode at another speed: a reset is a
      // reset.
      // The loader's speed first: whoever sees the mode sees its speed.
      loader_->Enter();
      set_baud(loader_->baud());
      mode_ = Mode::kProgramming;
      for (std::string& n : loader_->TakeNotes()) record().Note("boot loader: " + n);
    } else if (line == 87 && !value && !line88_) {
      // The restart sequence: the micom resets the board. While the system
      // talks to it as the front panel, the lines stay as they are.
      if (mode_.load() != Mode::kProgramming && PortOpen()) {
        record().Note("restart sequence ignored: COM2 is in use");
        return;
      }
      ResetLocked();
      restart = restart_unit_;
    }
  }
  if (restart) RestartUnit();
}

// Needs a loaded loader_. Whole firmware runs at 115200 and reports the version from its own
// bytes; otherwise the micom waits at 9600. The mode is decided here alone, so newly programmed
// firmware runs only after a reset.
void MicomSimulator::ResetLocked() {
  const bool whole = loader_->whole();
  mode_ = whole ? Mode::kRunning : Mode::kWaiting;
  if (whole) TakeFirmwareVersionLocked();
  set_baud(whole ? 115200 : MicomBootLoader::kSlowBaud);
  record().Note(whole ? "reset: runs its firmware (" + loader_->FlashText() + ")"
                      : "reset: no whole firmware (" + loader_->FlashText() + "): waits in its boot loader");
}

// Starts the `hu` program detached from this process, which is going to be stopped by it.
void MicomSimulator::RestartUnit() {
  record().Note("the unit restarts");
  LogText("micom: reset of the board: the unit restarts");
  // `hu start --keep --restart` in a session of its own: it stops this
  // process with the rest of the unit.
  const char* env = getenv("HU_BUILD_DIR");
  std::string hu;
  if (env && *env) {
    hu = std::string(env) + "/tools/hu/hu";
  } else {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    // readlink does not end the text with a zero, so its length is used below.
    if (n <= 0) return;
    std::string self(buf, static_cast<size_t>(n));
    // Three parts of the path are cut off to reach the build folder: /b/x/y/z becomes /b.
    for (int i = 0; i < 3; i++) self = self.substr(0, self.rfind('/'));
    hu = self + "/tools/hu/hu";
  }
  const std::string unit = UnitRoot();
  const std::string log = unit + "/restart.log";
  pid_t child = fork();
  if (child < 0) return;
  if (child == 0) {
    setsid();
    // The second fork lets the middle process end at once, so that the one that runs hu is no
    // child of this simulator.
    if (fork() != 0) _exit(0);
    sigset_t none;
    sigemptyset(&none);
    // Blocked signals are passed on through exec, so the mask is cleared for hu.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int null = open("/dev/null", O_RDONLY);
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(null, 0);
    dup2(out, 1);
    dup2(out, 2);
    // hu restarts the unit as the operator it is, not as this daemon: with
    // the daemon's marks the new server would count its normal end as a
    // daemon's death and call the unit degraded.
    unsetenv("HU_DAEMON");
    unsetenv("HU_UNIT");
    execl(hu.c_str(), hu.c_str(), "--unit", unit.c_str(), "start", "--keep", "--restart", static_cast<char*>(nullptr));
    // Reached when exec fails. _exit skips the exit handlers and buffers copied from the parent.
    _exit(127);
  }
  int status;
  // Collects the middle process, which ends right after its fork, so the wait is short and no
  // zombie stays.
  waitpid(child, &status, 0);
}

void MicomSimulator::TakeFirmwareVersionLocked() {
  // A firmware reports its own version; the `version` knob changes it only
  // until the next reset.
  const MicomVersion v = MicomImageVersion(loader_->flash());
  std::copy(v.begin(), v.end(), version_);
}

// Reads version_, so the caller holds the lock, as StateText and FlashText do.
std::string MicomSimulator::VersionTextLocked() const {
  std::string s = "version";
  for (uint8_t b : version_) s += " " + std::to_string(b);
  return s;
}

std::string MicomSimulator::FlashText() const {
  std::lock_guard<std::mutex> g(lock_);
  const Mode m = mode_.load();
  std::string s = std::string("state ") +
                  (m == Mode::kRunning ? "running" : m == Mode::kWaiting ? "boot loader" : "programming mode") + "\n";
  // No loader exists before the first Start.
  if (!loader_) return s + "flash none\n";
  s += "flash " + loader_->FlashText() + "\nsize " + std::to_string(loader_->flash().size()) + "\n";
  // The version is shown while running, because in the other modes no firmware is there to report
  // it.
  return m == Mode::kRunning ? s + VersionTextLocked() + "\n" : s;
}

std::string MicomSimulator::Health() const {
  std::lock_guard<std::mutex> g(lock_);
  // Programming is an update at work; waiting after a reset is a micom
  // that found no firmware it could run.
  if (mode_.load() != Mode::kWaiting || !loader_) return "";
  std::string s = "waits in its boot loader (flash " + loader_->FlashText() + ")";
  if (!loader_->state_damage().empty()) s += ": " + loader_->state_damage();
  return s + "; its keys, clock and power states are dead until an update programs it";
}

// Called once a loader exists. A command that is not its own returns false and leaves reply
// untouched, which sends OnCommand on to its other commands.
bool MicomSimulator::LoaderCommand(const std::vector<std::string>& a, std::string* reply) {
  const std::string& cmd = a[0];
  long long v = 0;
  auto usage = [&](const char* u) {
    *reply = std::string("usage: ") + u;
    return false;
  };
  // The knob is passed as a pointer so that one helper serves the loader's knobs and
  // restart_unit_; it is written under the lock.
  auto on_off = [&](bool* knob, const char* u) {
    if (a.size() != 2 || (a[1] != "on" && a[1] != "off")) return usage(u);
    std::lock_guard<std::mutex> g(lock_);
    *knob = a[1] == "on";
    return true;
  };
  if (cmd == "flash") {
    if (a.size() == 1) {
      *reply = FlashText();
      return true;
    }
    if (a.size() == 3 && a[1] == "size" && ParseNumber(a[2], 256, 0x200000, &v) && v % 256 == 0) {
      std::lock_guard<std::mutex> g(lock_);
      // The new firmware is whole, but the mode does not change: a micom that waits in its boot
      // loader runs it only after a reset. One that is running takes on the version at once.
      loader_->MakeFactory(static_cast<size_t>(v));
      if (mode_.load() == Mode::kRunning) TakeFirmwareVersionLocked();
      return true;
    }
    if (a.size() == 2 && a[1] == "factory") {
      std::lock_guard<std::mutex> g(lock_);
      loader_->MakeFactory(loader_->flash().size());
      if (mode_.load() == Mode::kRunning) TakeFirmwareVersionLocked();
      return true;
    }
    return usage("flash | flash size N (a multiple of 256) | flash factory");
  }
  if (cmd == "noack" || cmd == "nak") {
    // Without N one frame or block is affected; 0 switches the knob off again.
    v = 1;
    if (a.size() > 2 || (a.size() == 2 && !ParseNumber(a[1], 0, 1000000, &v))) return usage("noack|nak [N]");
    std::lock_guard<std::mutex> g(lock_);
    (cmd == "noack" ? loader_->knobs.noack : loader_->knobs.nak) = static_cast<int>(v);
    return true;
  }
  if (cmd == "vendor") {
    if (a.size() != 2 || !ParseNumber(a[1], 0, 255, &v)) return usage("vendor V");
    std::lock_guard<std::mutex> g(lock_);
    loader_->knobs.vendor = static_cast<uint8_t>(v);
    return true;
  }
  if (cmd == "eraseack") return on_off(&loader_->knobs.erase_ack, "eraseack on|off");
  if (cmd == "erasestuck") return on_off(&loader_->knobs.erase_stuck, "erasestuck on|off");
  if (cmd == "blank") return on_off(&loader_->knobs.blank_lies, "blank on|off");
  if (cmd == "baudswitch") return on_off(&loader_->knobs.baud_switch, "baudswitch on|off");
  if (cmd == "restart") return on_off(&restart_unit_, "restart on|off");
  return false;
}

// The time is worked out from the last setting, not counted up, so a late or missing minute task
// cannot make it wrong. Set to 23:59, two minutes later it is (1439 + 2) % 1440 = 1, or 00:01.
int MicomSimulator::ClockMinuteLocked() const {
  if (!clock_running_) return clock_minute_;
  uint64_t now = NowMs();
  uint64_t passed = now > clock_base_ms_ ? (now - clock_base_ms_) / 60000 : 0;
  return static_cast<int>((static_cast<uint64_t>(clock_minute_) + passed) % (24 * 60));
}

// Sets the base from which the time is worked out, with into_ms of the minute already gone. A task
// planned for the old time is replaced; a frozen clock gets none.
void MicomSimulator::SetClockLocked(int minute, uint64_t into_ms) {
  clock_minute_ = minute;
  uint64_t now = NowMs();
  clock_base_ms_ = now > into_ms ? now - into_ms : 0;
  // A task may already have started and be waiting for the lock, where Cancel comes too late. The
  // new generation makes it end in OnMinute.
  clock_generation_++;
  if (clock_task_) scheduler().Cancel(clock_task_);
  clock_task_ = 0;
  if (clock_running_) PlanMinuteReportLocked();
}

void MicomSimulator::PlanMinuteReportLocked() {
  uint64_t now = NowMs();
  uint64_t into = now > clock_base_ms_ ? (now - clock_base_ms_) % 60000 : 0;
  uint64_t generation = clock_generation_;
  // Aims at the next full minute after the base, not at 60 seconds from now, so delays do not add
  // up: a task that ran 200 ms late plans the next in 59800 ms.
  clock_task_ = scheduler().After(60000 - into, [this, generation] { OnMinute(generation); });
}

void MicomSimulator::OnMinute(uint64_t generation) {
  int m;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (generation != clock_generation_ || !clock_running_) return;
    m = ClockMinuteLocked();
    // The next minute is planned under the same lock as the check, so the chain goes on until
    // SetClockLocked or Stop changes the generation.
    PlanMinuteReportLocked();
  }
  Report(kClock, {Bcd(m / 60), Bcd(m % 60)});
}

std::string MicomSimulator::Help() const {
  std::string keys;
  // The key list comes from kKeys, so a key added there shows up here too.
  for (const KeyName& k : kKeys) keys += std::string(keys.empty() ? "" : " ") + k.name;
  return "press KEY       a short press: events 0 and 1\n"
         "hold KEY        a long press: events 0, 2 and 3\n"
         "key KEY EVENT   one key event (16 and up: rear zone)\n"
         "                KEY: a code 0-255 or " + keys + "\n"
         "power on|off|STATE [ACC]  a power state (on 3, off 6)\n"
         "acc on|off      ignition accessory on (103) or off (104)\n"
         "clock HH MM     set the micom's clock and report it; it runs on from there\n"
         "clock freeze|run  stop the clock (no minute reports) or let it run again\n"
         "illum on|off    illumination bit of the AV-port byte, reported\n"
         "avport BYTE     the AV-port byte, reported\n"
         "led R G B       the key-light colour, reported\n"
         "version B0..B4  the version reported until the next reset (then the firmware's own)\n"
         "swc B0..B15     learned steering-wheel keys (255 = none)\n"
         "swcmode N       steering-wheel hardware mode (3: fixed), reported\n"
         "swclearn toggle|set  command 19's 254 toggles learning, or sets it to its first byte (set)\n"
         "wheel           a wheel key pressed: learned for the cell the system named while learning\n"
         "busreply B0..B4 a vehicle-bus reply\n"
         "bus B...        a vehicle-bus block\n"
         "disc N | eject N | audioreset N | display 0|1 | amp 0|1 | beep\n"
         "frame CMD [B...] any report, framed\n"
         "raw B...        bytes as they are\n"
         "oversize [L]    a frame head whose length L (255) no frame can hold\n"
         "sender ID       the sender id of the reports (3)\n"
         "answer clock|led|avport|version|all on|off  answer the link check with it\n"
         "state           what the system has sent\n"
         "flash           the micom's state (running, boot loader, programming mode), its flash\n"
         "                and, running, the version it reports\n"
         "                (whole LABEL, blank, partial)\n"
         "flash size N    a factory firmware of N bytes (a multiple of 256; 65536 at first)\n"
         "flash factory   the factory firmware again\n"
         "boot loader knobs: noack [N] (data blocks lost), nak [N] (frames answered NAK),\n"
         "                vendor V (signature vendor, 0x10), eraseack on|off, erasestuck on|off,\n"
         "                blank on|off (every blank check says blank), baudswitch on|off\n"
         "restart on|off  the restart sequence restarts the unit (on)\n" +
         SerialSimulator::Help();
}

}  // namespace hu::sim

// C linkage and default visibility keep the name plain and exported, so that it can be looked up
// in a shared library.
extern "C" __attribute__((visibility("default"))) void HuRegisterSimulators() {
  hu::sim::AddSimulator(std::make_shared<hu::sim::MicomSimulator>());
}
