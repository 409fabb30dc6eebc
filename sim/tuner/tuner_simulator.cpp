/*
 * Runs a simulated radio: stations from commands or a file go into the RF world, and while the
 * tuner listens to a frequency a timed tick has the writer fill the shared bit buffer from that
 * world. Start registers the buffer and builds its writer before it hooks the tune observer,
 * because StartWriting uses both. StartWriting and WriteTick then pass the work on through the
 * scheduler, and writing_, guarded by write_lock_, keeps it to one chain of ticks. OnCommand
 * changes the same world and chip while they are in use.
 */
#include "tuner_simulator.h"

#include <stdlib.h>

#include <fstream>
#include <mutex>
#include <sstream>

#include "core/clock.h"
#include "core/log.h"
#include "core/unit.h"
#include "devices/board_control.h"
#include "devices/mmio.h"
#include "sim/framework/plugin_instance.h"
#include "group_file.h"
#include "sim/framework/control.h"

namespace hu::sim {

namespace {


// The range starts at 1, so a parsed frequency can't be 0, which Tuned() gives while the tuner
// listens to nothing. On failure the output is left as it was.
bool ParseFreq(const std::string& s, uint32_t* out) {
  long long v;
  if (!ParseNumber(s, 1, 200000, &v)) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

// The whole string must be hex: "54A8" gives 0x54A8, but "54G8" stops at the G and "12345" is
// above 0xFFFF, so both fail. The test for an empty string is needed because strtoul would leave
// `end` on the terminator and the result would pass as 0.
bool ParsePi(const std::string& s, uint16_t* out) {
  char* end = nullptr;
  unsigned long v = strtoul(s.c_str(), &end, 16);
  if (s.empty() || !end || *end || v > 0xFFFF) return false;
  *out = static_cast<uint16_t>(v);
  return true;
}

// The result has no trailing slash; the caller adds it. "/cfg/st.txt" gives "/cfg", a bare
// "st.txt" gives ".", and "/st.txt" gives an empty string, which still joins to a path at the
// root.
std::string DirOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

void LoadDefaultEeprom(TunerChip* chip) {
  // Address and value of each alignment byte a0-a31 (the variant-5
  // addresses carry the same values).
  static const struct {
    uint16_t address;
    uint8_t value;
  } kBytes[] = {
      {272, 0x11}, {276, 0x80}, {12, 40},   {14, 50},   {16, 62},   {274, 0x22}, {282, 0x33}, {67, 0x44},
      {72, 0x45},  {74, 0x46},  {88, 0x47}, {278, 0x48}, {81, 0x49}, {294, 0x4A}, {286, 0x4B}, {296, 0x4C},
      {292, 0x4D}, {285, 0x4E}, {288, 0x4F}, {284, 0x50}, {280, 0x51}, {283, 0x52}, {298, 20}, {302, 25},
      {41, 30},    {43, 36},    {45, 44},  {69, 0x53}, {76, 0x54}, {300, 0x55}, {71, 0x56}, {301, 0x57},
      {26, 40},    {28, 50},    {30, 62},  {75, 0x46}, {68, 0x44}, {299, 20},
  };
  for (const auto& b : kBytes) chip->SetEeprom(b.address, b.value);
}

// The chip is a member, so it is already built when the body fills its EEPROM; the alignment bytes
// are there before Start.
TunerSimulator::TunerSimulator() : Simulator("tuner") { LoadDefaultEeprom(&chip_); }

TunerSimulator::~TunerSimulator() { Stop(); }

bool TunerSimulator::Start(std::string* why) {
  if (started_) return true;
  ring_ = static_cast<volatile uint16_t*>(RegisterSharedWindow(kRdsBufferPhys, kRdsBufferSize));
  if (!ring_) {
    *why = "the radio bit buffer's window is taken";
    return false;
  }
  // The writer keeps the raw ring pointer, so the window has to be registered first; a failed
  // registration returns above with started_ still false.
  writer_ = std::make_unique<RdsRingWriter>(ring_, &world_);
  writer_->SetInterrupt([] { board::PulseIrq(kRdsIrq); });
  writer_->Begin(NowMs());
  started_ = true;
  // The writer's thread reaches the board at once: a first call that came
  // only while the device host shuts down would find nobody to answer it.
  scheduler().After(0, [] {
    board::LineState unused;
    board::GetLine(0, &unused);
  });
  // The observer starts the writing at later tunes; the direct call after it covers a frequency
  // that was tuned before the observer was set. StartWriting ignores whichever call comes second.
  world_.SetTuneObserver([this] { StartWriting(); });
  StartWriting();

  // A unit may name its stations in unit.conf: "tuner.stations=FILE".
  for (const std::string& line : UnitConfLines()) {
    // rfind from position 0 can only match at the start of the line, so this is a prefix test. The
    // prefix is 15 characters long, hence substr(15) below.
    if (line.rfind("tuner.stations=", 0) != 0) continue;
    std::string file_why;
    // A bad stations file is only logged: the simulator still starts, with the stations read
    // before the faulty line.
    if (!LoadStations(line.substr(15), &file_why)) LogText("tuner: " + file_why);
  }
  return true;
}

void TunerSimulator::Stop() {
  Simulator::Stop();
  {
    // With writing_ cleared, a later Start can plan a new round of ticks.
    std::lock_guard<std::mutex> g(write_lock_);
    writing_ = false;
  }
  // Stop may run twice, once by a caller and again from the destructor; started_ lets only the
  // first withdraw the window.
  if (started_) {
    UnregisterWindow(kRdsBufferPhys);
    started_ = false;
  }
}

// The buffer is written only while the tuner listens to a frequency: an
// idle tuner costs its unit no wake-ups. Air time starts again at the tune.
void TunerSimulator::StartWriting() {
  std::lock_guard<std::mutex> g(write_lock_);
  // Returns when a tick is already planned, so tuning from one station to another goes on with the
  // running chain instead of adding a second one that would write at double pace.
  if (writing_ || !started_ || !world_.Tuned()) return;
  writing_ = true;
  writer_->Begin(NowMs());
  scheduler().After(kRdsWriteIntervalMs, [this] { WriteTick(); });
}

void TunerSimulator::WriteTick() {
  std::lock_guard<std::mutex> g(write_lock_);
  // The check and the clearing of writing_ share the lock with StartWriting, so a tune at this
  // moment either sees the chain still running or starts a new one.
  if (!world_.Tuned()) {
    writing_ = false;
    return;
  }
  writer_->Produce(NowMs());
  // Each tick plans the next. RDS runs at 1187.5 bits a second, so 54 ms bring about 64 bits, four
  // 16-bit words.
  scheduler().After(kRdsWriteIntervalMs, [this] { WriteTick(); });
}

bool TunerSimulator::AddStation(uint32_t freq, uint8_t level, uint16_t pi, const std::string& group_file,
                                std::string* why) {
  Station s;
  s.freq = freq;
  s.level = level;
  s.pi = pi;
  // The group file is read before the world is touched, so a bad one adds no station. An empty
  // name means a station without RDS groups.
  if (!group_file.empty() && !ReadGroupFile(group_file, &s.programme, why)) return false;
  world_.AddStation(s);
  return true;
}

// Stops at the first bad line and reports it; the stations of the lines before it stay in the
// world.
bool TunerSimulator::LoadStations(const std::string& path, std::string* why) {
  std::ifstream in(path);
  if (!in) {
    *why = path + ": cannot open";
    return false;
  }
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    // Blank and comment lines count too, so the number in an error message is the one an editor
    // shows.
    n++;
    std::istringstream ls(line);
    std::string f, l, p, file;
    if (!(ls >> f) || f[0] == '#') continue;
    uint32_t freq;
    long long level;
    uint16_t pi;
    // A missing field leaves its string empty: ParsePi refuses an empty PI, while an empty file is
    // the allowed case of no group file.
    ls >> l >> p >> file;
    if (!ParseFreq(f, &freq) || !ParseNumber(l, 0, 255, &level) || !ParsePi(p, &pi)) {
      *why = path + ":" + std::to_string(n) + ": expected FREQ LEVEL PI [GROUPFILE]";
      return false;
    }
    if (!file.empty() && file[0] != '/') file = DirOf(path) + "/" + file;
    if (!AddStation(freq, static_cast<uint8_t>(level), pi, file, why)) return false;
  }
  return true;
}

// Expects at least the command word in `a`. A branch is taken only when name, argument count and,
// for most commands, the numbers fit; otherwise control falls through to the final false, with no
// usage text from here.
bool TunerSimulator::OnCommand(const std::vector<std::string>& a, std::string* reply) {
  const std::string& cmd = a[0];
  uint32_t freq = 0;
  long long n = 0;
  if (cmd == "load" && a.size() == 2) return LoadStations(CallerFile(a[1]), reply);
  if (cmd == "station" && (a.size() == 4 || a.size() == 5)) {
    uint16_t pi;
    if (!ParseFreq(a[1], &freq) || !ParseNumber(a[2], 0, 255, &n) || !ParsePi(a[3], &pi)) {
      *reply = "usage: station FREQ LEVEL PI [GROUPFILE]";
      return false;
    }
    return AddStation(freq, static_cast<uint8_t>(n), pi, a.size() == 5 ? CallerFile(a[4]) : "", reply);
  }
  if (cmd == "remove" && a.size() == 2 && ParseFreq(a[1], &freq)) {
    if (world_.RemoveStation(freq)) return true;
    *reply = "no station on " + a[1];
    return false;
  }
  if (cmd == "level" && a.size() == 3 && ParseFreq(a[1], &freq) && ParseNumber(a[2], 0, 255, &n)) {
    if (world_.SetLevel(freq, static_cast<uint8_t>(n))) return true;
    *reply = "no station on " + a[1];
    return false;
  }
  if (cmd == "rds" && a.size() == 3 && ParseFreq(a[1], &freq)) {
    std::vector<RdsGroup> groups;
    if (!ReadGroupFile(CallerFile(a[2]), &groups, reply)) return false;
    if (world_.SetProgramme(freq, std::move(groups))) return true;
    *reply = "no station on " + a[1];
    return false;
  }
  if (cmd == "ber" && a.size() == 3 && ParseFreq(a[1], &freq)) {
    double p = strtod(a[2].c_str(), nullptr);
    // WithStream runs the lambda on the station's bit stream; its false result is reported as a
    // missing station.
    if (world_.WithStream(freq, [&](RdsBitStream& s) { s.SetBitErrorRate(p); })) return true;
    *reply = "no station on " + a[1];
    return false;
  }
  if (cmd == "slip" && a.size() == 3 && ParseFreq(a[1], &freq) && ParseNumber(a[2], 1, 1000, &n)) {
    // The slip is placed at the stream's current position, so it takes effect now and not at some
    // later bit.
    if (world_.WithStream(freq, [&](RdsBitStream& s) { s.SlipAt(s.Position(), static_cast<int>(n)); })) return true;
    *reply = "no station on " + a[1];
    return false;
  }
  if (cmd == "stations" && a.size() == 1) {
    for (const Station& s : world_.Stations()) {
      char buf[96];
      snprintf(buf, sizeof(buf), "%u %u %04X %zu groups\n", s.freq, s.level, s.pi, s.programme.size());
      *reply += buf;
    }
    return true;
  }
  if (cmd == "tuned" && a.size() == 1) {
    *reply = std::to_string(world_.Tuned());
    return true;
  }
  // The upper limit matches the chip's 512-byte EEPROM, whose last address is 511.
  if (cmd == "eeprom" && a.size() == 3 && ParseNumber(a[1], 0, 511, &n)) {
    long long v;
    if (!ParseNumber(a[2], 0, 255, &v)) return false;
    chip_.SetEeprom(static_cast<uint16_t>(n), static_cast<uint8_t>(v));
    return true;
  }
  if (cmd == "fail" && a.size() == 2 && ParseNumber(a[1], 0, 1000000, &n)) {
    chip_.FailNext(static_cast<int>(n));
    return true;
  }
  if (cmd == "ready" && a.size() == 2 && ParseNumber(a[1], 0, 100, &n)) {
    chip_.SetReadyAfterReads(static_cast<int>(n));
    return true;
  }
  return false;
}

std::string TunerSimulator::Help() const {
  return "load FILE                    stations from a file (FREQ LEVEL PI [GROUPFILE] a line)\n"
         "station FREQ LEVEL PI [FILE] adds or replaces a station\n"
         "remove FREQ                  takes a station off the air\n"
         "level FREQ LEVEL             a station's field strength\n"
         "rds FREQ FILE                a station's RDS, from a group file\n"
         "ber FREQ P                   random bit errors on a station's RDS\n"
         "slip FREQ BITS               a station's RDS slips: sync is lost\n"
         "stations                     lists the stations\n"
         "tuned                        the frequency the tuner listens to\n"
         "eeprom ADDR VALUE            an alignment byte of the EEPROM\n"
         "fail N                       the next N driver calls fail\n"
         "ready N                      status reads answering \"not ready\" after a command\n";
}

std::shared_ptr<TunerSimulator> TunerSimulator::Current() { return PluginInstance<TunerSimulator>::Current(); }

std::shared_ptr<TunerSimulator> TunerSimulator::Ensure() { return PluginInstance<TunerSimulator>::Ensure(); }

void TunerSimulator::Shutdown() { PluginInstance<TunerSimulator>::Shutdown(); }

}  // namespace hu::sim
