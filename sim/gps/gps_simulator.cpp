/*
 * Simulates a GPS receiver on a serial port by sending NMEA sentences timed by the simulator's
 * scheduler. Two self-renewing timers do the work: Tick builds the receiver's own sentences each
 * second, and PlayNext sends a loaded file line by line. While lines are left in playlist_, Tick
 * stays quiet. OnCommand changes the fix or the playlist from outside, so the state they share
 * sits under lock_, and text is sent only with the lock released. Stop sets stopping_, which makes
 * both timers end.
 */
#include "sim/gps/gps_simulator.h"

#include <stdio.h>

#include <fstream>

#include "sim/framework/control.h"

namespace hu::sim {
namespace {

// ddmm.mmmm (digits before the point: 4 for a latitude, 5 for a longitude).
bool Coordinate(const std::string& s, size_t whole) {
  // With whole = 4, "3733.4000" passes: 9 characters with the point at index 4. Only the form is
  // checked, not the range of the degrees or minutes.
  if (s.size() != whole + 5 || s[whole] != '.') return false;
  for (size_t i = 0; i < s.size(); i++)
    if (i != whole && (s[i] < '0' || s[i] > '9')) return false;
  return true;
}

}  // namespace

GpsSimulator::GpsSimulator() : SerialSimulator("gps", kPort, 9600) {}

// Stopped here because the timer callbacks use this class's members, which are gone by the time
// the base destructor runs.
GpsSimulator::~GpsSimulator() { Stop(); }

bool GpsSimulator::Start(std::string* why) {
  if (!SerialSimulator::Start(why)) return false;
  {
    std::lock_guard<std::mutex> g(lock_);
    // Clears what an earlier Stop left, or the first Tick would return at once and never renew
    // itself.
    stopping_ = false;
  }
  scheduler().After(1000, [this] { Tick(); });
  return true;
}

void GpsSimulator::Stop() {
  {
    std::lock_guard<std::mutex> g(lock_);
    // Set before the base class stops, so a Tick or PlayNext that still runs returns without
    // arming another timer.
    stopping_ = true;
  }
  SerialSimulator::Stop();
}

std::string GpsSimulator::Sentence(const std::string& body) {
  // The checksum is the XOR of the bytes between '$' and '*': the body "AB" gives 0x41 ^ 0x42 =
  // 0x03, so "$AB*03" and CR LF.
  uint8_t x = 0;
  for (char c : body) x ^= static_cast<uint8_t>(c);
  char sum[8];
  snprintf(sum, sizeof(sum), "*%02X\r\n", x);
  return "$" + body + sum;
}

void GpsSimulator::SendText(const std::string& s) { Send(std::vector<uint8_t>(s.begin(), s.end())); }

void GpsSimulator::Tick() {
  std::string out;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (stopping_) return;
    // Counts on during playback too, so the time in GPRMC does not fall behind. It starts from 0,
    // not from the time of day: 3725 seconds read as 010205.000, and the hour wraps after 23.
    seconds_++;
    // A file being played speaks for the receiver: nothing of its own.
    if (play_at_ < playlist_.size()) {
      scheduler().After(1000, [this] { Tick(); });
      return;
    }
    char time[16];
    snprintf(time, sizeof(time), "%02d%02d%02d.000", static_cast<int>(seconds_ / 3600 % 24),
             static_cast<int>(seconds_ / 60 % 60), static_cast<int>(seconds_ % 60));
    if (fix_) {
      out = Sentence("GPGSA,A," + std::to_string(mode_) + ",04,05,09,12,,,,,,,,,2.5,1.3,2.1");
      out += Sentence(std::string("GPRMC,") + time + ",A," + lat_ + "," + ns_ + "," + lon_ + "," + ew_ +
                      ",000.0,000.0,141226,,");
    } else {
      out = Sentence(std::string("GPRMC,") + time + ",V,,,,,,,141226,,");
    }
  }
  // Nothing is sent while the port is closed, but the timer is renewed either way.
  if (PortOpen()) SendText(out);
  scheduler().After(1000, [this] { Tick(); });
}

void GpsSimulator::PlayNext(uint64_t generation) {
  std::string line;
  uint32_t gap;
  {
    std::lock_guard<std::mutex> g(lock_);
    // Each play or stop command raises play_generation_, so a chain of calls begun by an earlier
    // play ends here instead of sending the new file's lines out of step. The call after the last
    // line ends here too.
    if (stopping_ || generation != play_generation_ || play_at_ >= playlist_.size()) return;
    line = playlist_[play_at_++];
    gap = play_ms_;
  }
  SendText(line);
  scheduler().After(gap, [this, generation] { PlayNext(generation); });
}

bool GpsSimulator::OnCommand(const std::vector<std::string>& a, std::string* reply) {
  const std::string& cmd = a[0];
  long long v = 0;
  auto bad = [&](const char* usage) {
    *reply = std::string("usage: ") + usage;
    return false;
  };
  if (cmd == "fix") {
    const char* usage = "fix DDMM.MMMM N|S DDDMM.MMMM E|W [2d|3d]";
    if (a.size() != 5 && a.size() != 6) return bad(usage);
    // All arguments are checked before the lock is taken, so a refused command leaves the last fix
    // as it was.
    if (!Coordinate(a[1], 4) || (a[2] != "N" && a[2] != "S") || !Coordinate(a[3], 5) || (a[4] != "E" && a[4] != "W"))
      return bad(usage);
    int mode = 3;
    if (a.size() == 6) {
      if (a[5] == "2d") mode = 2;
      else if (a[5] != "3d") return bad(usage);
    }
    std::lock_guard<std::mutex> g(lock_);
    fix_ = true;
    mode_ = mode;
    lat_ = a[1];
    ns_ = a[2];
    lon_ = a[3];
    ew_ = a[4];
    return true;
  }
  if (cmd == "nofix") {
    std::lock_guard<std::mutex> g(lock_);
    fix_ = false;
    return true;
  }
  if (cmd == "sentence") {
    if (a.size() < 2) return bad("sentence TEXT (sent as it stands, with CR LF)");
    std::string text;
    for (size_t i = 1; i < a.size(); i++) text += (i > 1 ? " " : "") + a[i];
    SendText(text + "\r\n");
    return true;
  }
  if (cmd == "play") {
    const char* usage = "play FILE [MS]  (one line every MS, 1000 by default)";
    if (a.size() < 2 || a.size() > 3) return bad(usage);
    if (a.size() == 3 && !ParseNumber(a[2], 1, 600000, &v)) return bad(usage);
    std::ifstream in(CallerFile(a[1]), std::ios::binary);
    if (!in) {
      *reply = "cannot read " + a[1];
      return false;
    }
    // Byte for byte: each line with its own ending as the file has it (a
    // last line without one too). A read that fails (a folder) throws out
    // of the stream, and would end the simulator host with every simulator
    // in it.
    std::string bytes;
    try {
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    } catch (const std::ios_base::failure&) {
      *reply = "cannot read " + a[1];
      return false;
    }
    std::vector<std::string> lines;
    for (size_t at = 0; at < bytes.size();) {
      // The newline stays with its line: "a\r\nb" splits into "a\r\n" and "b". An empty file gives
      // no lines, and PlayNext then returns at once.
      size_t end = bytes.find('\n', at);
      end = end == std::string::npos ? bytes.size() : end + 1;
      lines.push_back(bytes.substr(at, end - at));
      at = end;
    }
    uint64_t generation;
    {
      std::lock_guard<std::mutex> g(lock_);
      playlist_ = std::move(lines);
      play_at_ = 0;
      play_ms_ = a.size() == 3 ? static_cast<uint32_t>(v) : 1000;
      fix_ = false;  // the file speaks for the receiver now
      // Taken under the same lock as the new playlist, so the call below belongs to this file even
      // if another play command follows at once.
      generation = ++play_generation_;
    }
    // The first line goes out within the command itself; the later ones come from the scheduler.
    PlayNext(generation);
    return true;
  }
  if (cmd == "stop") {
    std::lock_guard<std::mutex> g(lock_);
    // Ends the pending PlayNext. With the playlist empty the next Tick speaks again, with status V
    // unless a fix was set since the play command.
    play_generation_++;
    playlist_.clear();
    play_at_ = 0;
    return true;
  }
  if (cmd == "long") {
    if (a.size() != 2 || !ParseNumber(a[1], 1, 100000, &v)) return bad("long N");
    std::string run = "$GPTXT,";
    while (run.size() < static_cast<size_t>(v)) run += 'X';
    // Cuts the run when N is below the 7 characters of the prefix: 3 gives "$GP", 10 gives
    // "$GPTXT,XXX".
    run.resize(static_cast<size_t>(v));
    SendText(run);
    return true;
  }
  return SerialSimulator::OnCommand(a, reply);
}

std::string GpsSimulator::Help() const {
  return "fix DDMM.MMMM N|S DDDMM.MMMM E|W [2d|3d]  a fix: GPGSA and GPRMC each second\n"
         "nofix           GPRMC with status V each second\n"
         "sentence TEXT   one sentence as it stands, with CR LF\n"
         "play FILE [MS]  the file byte for byte, a line (with its own ending) every MS\n"
         "                (1000) on the unit clock; nothing of its own meanwhile\n"
         "stop            stop playing (its own sentences again)\n"
         "long N          N bytes from a '$' without a line end\n" +
         SerialSimulator::Help();
}

}  // namespace hu::sim

// C linkage keeps the name unmangled and default visibility exports it, so it can be looked up by
// name in a shared library.
extern "C" __attribute__((visibility("default"))) void HuRegisterSimulators() {
  hu::sim::AddSimulator(std::make_shared<hu::sim::GpsSimulator>());
}
