/*
 * Plays the deck's side of a 19200 baud serial line, so that a player can be exercised without the
 * unit. Bytes from the player are cut into frames by SplitFrame, then checked and answered by
 * OnFrame; Tick sends what the deck says unasked, and OnCommand lets an operator change the tray,
 * the version and the replies. Statuses from all three leave through Report, which also keeps
 * view_ in step with what was sent. Report takes lock_ itself, so replies are collected under the
 * lock and sent after it is released.
 */
#include "sim/deck/deck_simulator.h"

#include <stdio.h>
#include <string.h>

#include "devices/board_control.h"
#include "sim/framework/control.h"

namespace hu::sim {
namespace {

// Status codes the deck sends.
enum : uint8_t {
  kResult = 0xC1,
  kGroup3 = 0xC3,
  kVersion = 0xCA,
  kDiscState = 0xCB,
  kPlayState = 0xCC,
  kDiscType = 0xCD,
  kPosition = 0xCE,
  kItem = 0xCF,
  kMode = 0xD2,
};

// Disc states (0xCB) and play states (0xCC) the deck reports.
enum : uint8_t { kLoading = 3, kLoaded = 4, kIdle = 6, kNoDisc = 7, kEjecting = 8 };
enum : uint8_t { kStopped = 1, kPlaying = 2, kFastReverse = 5, kFastForward = 7, kPaused = 8 };

// The low four bits of the first byte are the TV system, so a reset deck stands at 1 until command
// 3 or the tv knob changes it.
const uint8_t kDefaultGroup3[7] = {0x01, 0, 0, 0, 0, 0, 0};
// The audio group from the factory: full dynamic range compression.
const uint8_t kDefaultGroup4[9] = {0, 0, 8, 0, 0, 0, 0, 0, 0};

// The discs `insert NAME` puts in the tray.
struct DiscName {
  const char* name;
  const char* text;  // in the disc-file form
};
const DiscName kDiscs[] = {
    {"dvd", "type dvd\nvideo ntsc\ntitle 5:00 4:30 6:10\ntitle 1:30\n"},
    {"cd", "type cd\ntrack 3:20\ntrack 4:05\ntrack 0:10\ntrack 2:45\n"},
    {"mp3",
     "type mp3\nfile /Track.mp3 3 3:20 title=Track artist=Deck\nfile /Track.mp4 3 4:05\n"
     "file /Song.mp3 3 2:45\nfolder /More\nfile /More/Other.mp3 3 1:30\n"},
    {"video", "type video\nfile /Clip.avi 22 1:30\nfile /Clip.mp3 3 2:00\n"},
};

// The disc of a type byte: one of the discs above, as that type.
std::string DiscOfType(uint8_t type) {
  // Only the type is set, because Titled and Files are asked here just to pick the closest
  // built-in disc; a type that is neither becomes a track disc.
  Disc probe;
  probe.type = type;
  const char* like = probe.Titled() ? "dvd" : probe.Files() ? "mp3" : "cd";
  // The extra type line lands after the disc's own, so "type dvd" is followed by, say, "type 12".
  // This counts on the later line winning when the text is read.
  for (const DiscName& d : kDiscs)
    if (!strcmp(d.name, like)) return std::string(d.text) + "type " + std::to_string(type) + "\n";
  return {};
}

// Adds the bytes modulo 256 and inverts the result, so a whole frame including its checksum adds
// up to 0xFF. For 03 82 0A the sum is 0x8F and the checksum 0x70.
uint8_t NotSum(const std::vector<uint8_t>& f) {
  uint8_t s = 0;
  for (uint8_t b : f) s = static_cast<uint8_t>(s + b);
  return static_cast<uint8_t>(~s);
}


}  // namespace

DeckSimulator::DeckSimulator() : SerialSimulator("deck", kPort, 19200) { Reset(); }

// Stopping here, while this class's members still exist, matters because the board callback and
// the ticks use them.
DeckSimulator::~DeckSimulator() { Stop(); }

bool DeckSimulator::Start(std::string* why) {
  if (!SerialSimulator::Start(why)) return false;
  {
    // Must be cleared before the first Tick is scheduled: a Tick that finds stopping_ set returns
    // without scheduling the next one, and the deck would stay silent.
    std::lock_guard<std::mutex> g(lock_);
    stopping_ = false;
  }
  RestoreTray();
  // Each time the shell holds the deck in reset (line 91 high) counts.
  const std::string hold = "gpio write line=" + std::to_string(kResetLine) + " value=1";
  // The match is on the start of the access text, so anything after "value=1" is ignored. It
  // counts matching writes and does not look at the line's earlier level. The string is captured
  // by copy because the callback outlives Start.
  board_watch_.Follow([this, hold](const hu::board::Access& a) {
    if (a.text.compare(0, hold.size(), hold) != 0) return;
    {
      std::lock_guard<std::mutex> g(lock_);
      view_.line_resets++;
    }
    record().Note("held in reset (line 91)");
  });
  scheduler().After(1000, [this] { Tick(); });
  return true;
}

void DeckSimulator::Stop() {
  // Done before lock_ is taken, since the watcher's callback takes lock_ too.
  board_watch_.Stop();
  {
    std::lock_guard<std::mutex> g(lock_);
    // The time a DVD played to, kept when the unit stops.
    if (!stopping_) KeepTitlePlace();
    // Ends the chain of ticks, and keeps a second Stop, such as the destructor's after an explicit
    // one, from saving the place again.
    stopping_ = true;
  }
  SerialSimulator::Stop();
}

// Restores the settings groups and nothing else: disc, version and ack mode stay. It takes no lock
// because command 102 calls it with lock_ already held. The count of resets is raised by that
// caller, so the constructor's call is not counted.
void DeckSimulator::Reset() {
  memcpy(group3_, kDefaultGroup3, sizeof(group3_));
  memcpy(group4_, kDefaultGroup4, sizeof(group4_));
  memset(group6_, 0, sizeof(group6_));
}

// Gives the number of parameter bytes a command carries, or -1 for a byte that is no command (0,
// or 192 and up). Unlisted commands count as having none. SplitFrame relies on this table to find
// frame ends, so a wrong entry makes it refuse that command's frames.
int DeckSimulator::ParamCount(int command) {
  switch (command) {
    case 2: case 7: case 66: case 73: case 77: case 78: case 81: case 82: case 83: case 84: case 85: case 86:
    case 88: case 89: case 90: case 91: case 92: case 93: case 95: case 96: case 97: case 98: case 99:
    case 101: case 104: case 106: case 112: case 130: case 141:
      return 1;
    case 8: case 94: case 100: case 103: return 2;
    case 71: case 139: case 140: return 3;
    case 5: case 72: return 4;
    case 87: return 5;
    case 3: return 6;
    case 6: return 7;
    case 4: return 9;
  }
  return command >= 192 || command < 1 ? -1 : 0;
}

// Builds length, code, data, checksum. The length counts everything after itself, hence data plus
// 2. Code 0xCB with data 4, 0 becomes 04 CB 04 00 2C: the first four add up to 0xD3, and its
// inverse is 0x2C.
std::vector<uint8_t> DeckSimulator::Status(uint8_t code, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> f(data.size() + 3);
  f[0] = static_cast<uint8_t>(data.size() + 2);
  f[1] = code;
  for (size_t i = 0; i < data.size(); i++) f[2 + i] = data[i];
  uint8_t sum = 0;
  for (size_t i = 0; i + 1 < f.size(); i++) sum = static_cast<uint8_t>(sum + f[i]);
  f.back() = static_cast<uint8_t>(~sum);
  return f;
}

// Call it without lock_ held, as it locks for itself. While the deck is in reset it returns before
// view_ is touched, so view_ keeps the last disc and play state that went out.
void DeckSimulator::Report(uint8_t code, const std::vector<uint8_t>& data) {
  if (InReset()) {
    record().Note("held in reset: status not sent");
    return;
  }
  {
    std::lock_guard<std::mutex> g(lock_);
    if (code == kDiscState && !data.empty()) view_.disc = data[0];
    if (code == kPlayState && !data.empty()) view_.play = data[0];
  }
  Send(Status(code, data));
}

DeckSimulator::SystemView DeckSimulator::View() const {
  std::lock_guard<std::mutex> g(lock_);
  SystemView v = view_;
  // Read from the board at each call instead of being stored, so it reflects the line at this
  // moment.
  v.held_in_reset = InReset();
  return v;
}

// If the line cannot be read, the deck counts as running.
bool DeckSimulator::InReset() const {
  hu::board::LineState line;
  return hu::board::GetLine(kResetLine, &line) && line.level;
}

// Returns the frame's length, 0 when more bytes are needed, or -1 when no frame can start at this
// byte. For command 130, with one parameter, the first byte must be 3 and the whole frame is 4
// bytes long.
long DeckSimulator::SplitFrame(const uint8_t* data, size_t n) {
  if (n < 2) return 0;
  int count = ParamCount(data[1]);
  if (count < 0 || data[0] != count + 2) return -1;  // no frame starts here
  size_t len = static_cast<size_t>(count) + 3;
  return n < len ? 0 : static_cast<long>(len);
}

void DeckSimulator::OnFrame(const std::vector<uint8_t>& f) {
  if (InReset()) {
    record().Note("held in reset: frame not heard");
    return;
  }
  // Everything but the last byte is summed, the length byte included, and compared with that last
  // byte.
  std::vector<uint8_t> head(f.begin(), f.end() - 1);
  if (NotSum(head) != f.back()) {
    {
      std::lock_guard<std::mutex> g(lock_);
      view_.bad_frames++;
    }
    record().Note("bad checksum");
    return;
  }
  const uint8_t command = f[1];
  const uint8_t* d = f.data() + 2;
  std::vector<std::pair<uint8_t, std::vector<uint8_t>>> out;
  Ack ack;
  {
    std::lock_guard<std::mutex> g(lock_);
    view_.commands.push_back(command);
    // Keeps the command and its parameters without length and checksum. Command 130 is left out
    // because it is the poll, which would otherwise keep overwriting the last real order.
    if (command != 130) last_order_.assign(f.begin() + 1, f.end() - 1);
    ack = ack_;
    // With a disc file in the tray PlayerCommand gets the first say; what it declines falls
    // through to the plain answers below, so settings and version queries can still be served
    // there.
    const bool player = has_file_ && PlayerCommand(command, d, &out);
    if (!player) switch (command) {
      // Copies six of the group's seven bytes; the last one keeps its value. The sizes copied for
      // commands 3, 4 and 6 must match ParamCount, or the copy would run past the parameters.
      case 3: memcpy(group3_, d, 6); break;
      case 4: memcpy(group4_, d, 9); break;
      case 6: memcpy(group6_, d, 7); break;
      case 102:
        Reset();
        view_.resets++;
        break;
      case 130:
        switch (d[0]) {
          case 10: out.push_back({kVersion, {version_, version_ + 4}}); break;
          case 3:
            out.push_back({kGroup3, {group3_, group3_ + 7}});
            // Setup asks a newer deck for its video group alone: the audio
            // group comes with it.
            if (V300()) out.push_back({0xC4, {group4_, group4_ + 9}});
            break;
          case 4: out.push_back({0xC4, {group4_, group4_ + 9}}); break;
          case 6: out.push_back({0xC6, {group6_, group6_ + 7}}); break;
          case 2: out.push_back({0xC2, {0}}); break;
        }
        break;
      case 69:
      case 70:
        // view_.play is not set here. It changes when Report sends the queued status, which is
        // also how a status typed by the operator takes effect.
        if (view_.disc == kLoaded || view_.disc == kLoading) out.push_back({kPlayState, {kPlaying, 0, 0}});
        break;
      case 65:
      case 74:
        // A deck that has reported its tray empty has nothing to pause or
        // to step through.
        if (view_.disc != kNoDisc && view_.disc != kEjecting) out.push_back({kPlayState, {kPaused, 0, 0}});
        break;
      case 66:
        seconds_ = 0;
        out.push_back({kPlayState, {kStopped, 0, 0}});
        break;
      case 79:
      case 80:
        if (view_.disc == kNoDisc || view_.disc == kEjecting) break;
        // Stepping back stops at item 1: from 3 it goes to 2, from 1 it stays at 1.
        view_.item = command == 79 ? view_.item + 1 : (view_.item > 1 ? view_.item - 1 : 1);
        seconds_ = 0;
        out.push_back({kPosition, {static_cast<uint8_t>(view_.item), 0, 0, 0}});
        break;
      case 67:
        // As the eject knob: the type first (see there).
        PlayerEject();
        out.push_back({kDiscType, {0, 0}});
        out.push_back({kDiscState, {kEjecting, 0}});
        out.push_back({kDiscState, {kNoDisc, 0}});
        out.push_back({kPlayState, {kStopped, 0, 0}});
        break;
      case 133:
        // An empty deck answers the status request too: no disc, stopped.
        PlayerStatus(&out);
        break;
    }
  }
  // The result goes out ahead of the statuses the command caused. It uses the copy of ack_ made
  // under the lock, which has been released by now.
  if (ack != Ack::kNone) Report(kResult, {static_cast<uint8_t>(ack == Ack::kOk ? 0 : 4)});
  for (auto& [code, data] : out) Report(code, data);
}

void DeckSimulator::Tick() {
  bool open = PortOpen(), reset = InReset();
  std::vector<std::pair<uint8_t, std::vector<uint8_t>>> out;
  {
    std::lock_guard<std::mutex> g(lock_);
    // Returning here without the After call at the end is what stops the ticking.
    if (stopping_) return;
    ticks_++;
    if (open && !reset) {
      if (!was_open_) {
        // A disc state of 0 means none has been reported yet, which is announced as an empty tray.
        // This branch runs on the first tick after the port opens or a reset ends, so the player
        // learns the tray's state without asking.
        out.push_back({kDiscState, {static_cast<uint8_t>(view_.disc ? view_.disc : kNoDisc), 0}});
        if (has_file_) out.push_back({kDiscType, {disc_type_, 0}});
      } else if (has_file_) {
        PlayerTick(&out);
        // While it plays the deck reports its play mode with the time, so a
        // player whose wanted mode differs sets it.
        if (!out.empty() && (view_.play == kPlaying || view_.play == kFastReverse || view_.play == kFastForward))
          out.push_back({kMode, ModeFrame()});
        // A filler for quiet times: on every fifth tick the disc state is repeated, unless
        // PlayerTick had something to say.
        if (out.empty() && ticks_ % 5 == 0) out.push_back({kDiscState, {static_cast<uint8_t>(view_.disc), 0}});
        // The item status (with the list cursor) repeats, as a deck's does,
        // so a player that ignored it while loading hears it again.
        if (disc_.Files() && ticks_ % 3 == 0) out.push_back({kItem, ItemFrame()});
      } else if (view_.play == kPlaying) {
        // Each tick counts as one second of play. At 125 seconds the position carries 2 minutes
        // and 5 seconds.
        seconds_++;
        out.push_back({kPosition, {static_cast<uint8_t>(view_.item), static_cast<uint8_t>(seconds_ / 60),
                                   static_cast<uint8_t>(seconds_ % 60), 0}});
      } else if (ticks_ % 5 == 0) {
        out.push_back({kDiscState, {static_cast<uint8_t>(view_.disc ? view_.disc : kNoDisc), 0}});
      }
    }
    // A deck held in reset starts over: its next open is a first one.
    was_open_ = open && !reset;
  }
  for (auto& [code, data] : out) Report(code, data);
  scheduler().After(1000, [this] { Tick(); });
}

std::string DeckSimulator::StateText() const {
  // View locks for itself, so it has to come before the lock taken below; the same thread must not
  // take a std::mutex twice.
  SystemView v = View();
  std::string s = "commands";
  // Shows the latest 32 commands at most; with 40 received, the listing starts at index 8.
  size_t from = v.commands.size() > 32 ? v.commands.size() - 32 : 0;
  for (size_t i = from; i < v.commands.size(); i++) s += " " + std::to_string(v.commands[i]);
  char buf[256];
  std::lock_guard<std::mutex> g(lock_);
  snprintf(buf, sizeof(buf),
           "\nlast command %d\nbad frames %d\ndisc %d type 0x%02X\nplay %d item %d at %d s\nresets %d\n"
           "line 91 %s\nline 91 resets %d\nversion %c%c%c\ntv system %d\nack %s\n",
           v.commands.empty() ? -1 : v.commands.back(), v.bad_frames, v.disc, disc_type_, v.play, v.item, seconds_,
           v.resets, v.held_in_reset ? "high (held in reset)" : "low", v.line_resets, version_[1], version_[2], version_[3],
           group3_[0] & 0x0F, ack_ == Ack::kOk ? "ok" : ack_ == Ack::kError ? "error" : "none");
  s += buf;
  // The settings groups as the deck holds them (what 0xC3, 0xC4, 0xC6 report).
  auto group = [&](const char* name, const uint8_t* d, size_t n) {
    s += std::string("group ") + name;
    for (size_t i = 0; i < n; i++) s += " " + std::to_string(d[i]);
    s += "\n";
  };
  group("3", group3_, sizeof(group3_));
  group("4", group4_, sizeof(group4_));
  group("6", group6_, sizeof(group6_));
  if (!last_order_.empty()) {
    s += "last but the poll " + std::to_string(last_order_[0]) + " {";
    for (size_t i = 1; i < last_order_.size(); i++) s += (i > 1 ? "," : "") + std::to_string(last_order_[i]);
    s += "}\n";
  }
  if (has_file_) {
    snprintf(buf, sizeof(buf), "disc file: %s, folder %d, cursor %d, title %d, items %d, deck mode %d, popup %d\n",
             locked_ ? "locked" : "unlocked", FolderNumber(folder_), cursor_, title_, ItemCount(), deck_mode_, popup_);
    s += buf;
  }
  // Indexed by the value of names_, so the order here must follow the Names enum.
  static const char* const kNames[] = {"ok", "never", "late", "other"};
  s += std::string("names ") + kNames[static_cast<int>(names_)] +
       (names_ == Names::kLate ? " " + std::to_string(late_ms_) + " ms" : "") + "\n";
  return s;
}

bool DeckSimulator::OnCommand(const std::vector<std::string>& a, std::string* reply) {
  const std::string& cmd = a[0];
  long long v = 0;
  std::vector<uint8_t> bytes;
  auto bad = [&](const char* usage) {
    *reply = std::string("usage: ") + usage;
    return false;
  };
  auto count = [&](const char* usage) {
    return a.size() == 2 && ParseNumber(a[1], 0, 1000, &v) ? true : (bad(usage), false);
  };

  if (cmd == "insert") {
    const char* usage = "insert dvd|cd|mp3|video|TYPE|FILE";
    if (a.size() != 2) return bad(usage);
    // A slash or ".disc" marks the argument as a file. Anything else is tried first as a built-in
    // name, then as a type number from 0 to 255.
    if (a[1].find('/') != std::string::npos || a[1].find(".disc") != std::string::npos) {
      std::string why;
      if (!InsertDisc(CallerFile(a[1]), &why)) {
        *reply = why;
        return false;
      }
      return true;
    }
    std::string text;
    for (const DiscName& d : kDiscs)
      if (a[1] == d.name) text = d.text;
    if (text.empty() && ParseNumber(a[1], 0, 255, &v)) text = DiscOfType(static_cast<uint8_t>(v));
    if (text.empty()) return bad(usage);
    std::string why;
    if (!InsertText(text, a[1], &why)) {
      *reply = why;
      return false;
    }
    return true;
  }
  if (cmd == "eject") {
    if (a.size() != 1) return bad("eject");
    {
      // The lock covers PlayerEject alone and ends before the reports, which take it themselves.
      std::lock_guard<std::mutex> g(lock_);
      PlayerEject();
    }
    // The disc type goes first, so that the player leaves its disc's screen
    // before the tray reports: after the tray's reset a type 0 would change
    // nothing. Then it stops, as after command 67.
    Report(kDiscType, {0, 0});
    Report(kDiscState, {kEjecting, 0});
    Report(kDiscState, {kNoDisc, 0});
    Report(kPlayState, {kStopped, 0, 0});
    return true;
  }
  if (cmd == "version") {
    if (a.size() != 4) return bad("version D D D (digits, or any byte)");
    uint8_t d[3];
    for (int i = 0; i < 3; i++) {
      // A single character is stored as its character code, a longer argument as a number: "7"
      // gives 0x37, while "65" gives the byte 65, which is the letter A.
      if (a[i + 1].size() == 1) d[i] = static_cast<uint8_t>(a[i + 1][0]);
      else if (ParseNumber(a[i + 1], 0, 255, &v)) d[i] = static_cast<uint8_t>(v);
      else return bad("version D D D (digits, or any byte)");
    }
    std::vector<uint8_t> data;
    {
      std::lock_guard<std::mutex> g(lock_);
      memcpy(version_ + 1, d, 3);
      data.assign(version_, version_ + 4);
    }
    Report(kVersion, data);
    return true;
  }
  if (cmd == "tv") {
    if (a.size() != 2 || !ParseNumber(a[1], 0, 15, &v)) return bad("tv N (0-15)");
    std::vector<uint8_t> data;
    {
      std::lock_guard<std::mutex> g(lock_);
      // Replaces the low four bits and keeps the high ones: 0x21 with tv 3 becomes 0x23.
      group3_[0] = static_cast<uint8_t>((group3_[0] & 0xF0) | v);
      data.assign(group3_, group3_ + 7);
    }
    Report(kGroup3, data);
    return true;
  }
  if (cmd == "status") {
    // At most 253 data bytes, because the length byte holds the count plus 2 and so reaches 255.
    // Going through Report, a typed 0xCB or 0xCC also changes the state the deck believes it is
    // in.
    if (a.size() < 2 || !ParseNumber(a[1], 0, 255, &v) || !ParseBytes(a, 2, 0, 253, &bytes))
      return bad("status CODE B...");
    Report(static_cast<uint8_t>(v), bytes);
    return true;
  }
  if (cmd == "ack") {
    if (a.size() != 2 || (a[1] != "ok" && a[1] != "error" && a[1] != "none")) return bad("ack ok|error|none");
    std::lock_guard<std::mutex> g(lock_);
    ack_ = a[1] == "ok" ? Ack::kOk : a[1] == "error" ? Ack::kError : Ack::kNone;
    return true;
  }
  if (cmd == "idle") {
    if (!count("idle N")) return false;
    // These leave the disc state at idle, so the plain answers to commands 69 and 70 no longer
    // start play until a loading or loaded state is reported.
    for (long long i = 0; i < v; i++) Report(kDiscState, {kIdle, 0});
    return true;
  }
  if (cmd == "errors") {
    if (!count("errors N")) return false;
    for (long long i = 0; i < v; i++) Report(kResult, {4});
    return true;
  }
  if (cmd == "raw") {
    if (!ParseBytes(a, 1, 1, 4096, &bytes)) return bad("raw B...");
    // Send skips the framing and the reset check that Report does, so the check is made here, and
    // view_ stays as it was whatever the bytes say.
    if (!InReset()) Send(bytes);
    return true;
  }
  if (cmd == "junklen") {
    if (!count("junklen N")) return false;
    if (!InReset()) Send(std::vector<uint8_t>(static_cast<size_t>(v), 0xF0));
    return true;
  }
  if (cmd == "state" && a.size() == 1) {
    *reply = StateText();
    return true;
  }
  bool handled = false;
  // handled tells whether the word was one of the player knobs; if so, ok is the outcome, even
  // when false. Otherwise the base class gets the command.
  bool ok = OnPlayerKnob(a, reply, &handled);
  if (handled) return ok;
  return SerialSimulator::OnCommand(a, reply);
}

// The base class's help is appended because OnCommand passes on to it the words it does not know.
std::string DeckSimulator::Help() const {
  return "insert dvd|cd|mp3|video|TYPE  one of the deck's own discs (TYPE: the type byte of\n"
         "                a film, a file or a track disc): as a disc file\n"
         "insert FILE     a disc file (sim/deck/data/*.disc): loading, type, loaded, ready;\n"
         "                it plays, or asks for the password (lock), and answers the\n"
         "                player's commands: status 133, play, time, items, cursor, modes,\n"
         "                password 106, category 112, folders, names and tags 140;\n"
         "                it stays in the tray when the unit stops, until `eject`, and\n"
         "                a file disc comes back at the file it was playing, a DVD at\n"
         "                its title, chapter and time\n"
         "names ok|never|late MS|other  how the deck answers name requests (other: a wrong item)\n"
         "popup N         0xD2 with pop-up code N (5 spindle, 8 bad disc, 10 tray, 11 password)\n"
         "eject           the disc leaves: type 0, ejecting, no disc\n"
         "version D D D   the firmware version digits, reported (0xCA)\n"
         "tv N            the TV-system nibble of group 3, reported (0xC3)\n"
         "status CODE B... any status, framed and summed\n"
         "ack ok|error|none  answer commands with result 0, result 4 or not at all\n"
         "idle N          N idle disc states (0xCB 6)\n"
         "errors N        N error results (0xC1 4)\n"
         "junklen N       N bytes no frame can start with (0xF0)\n"
         "raw B...        bytes as they are\n"
         "state           what the system has sent (the last command but the poll with its\n"
         "                bytes), and the deck's own state; \"resets\" counts command 102,\n"
         "                \"line 91 resets\" the holds in reset through the line\n"
         "                (the deck neither hears nor speaks while board line 91 is high)\n" +
         SerialSimulator::Help();
}

}  // namespace hu::sim

// C linkage and default visibility keep the name unmangled and exported, so it can be looked up by
// name in a shared library.
extern "C" __attribute__((visibility("default"))) void HuRegisterSimulators() {
  hu::sim::AddSimulator(std::make_shared<hu::sim::DeckSimulator>());
}
