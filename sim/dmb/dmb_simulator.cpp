#include "dmb_simulator.h"

#include <windows.h>

#include <string.h>

#include <algorithm>
#include <sstream>

#include "boot_image.h"
#include "core/log.h"
#include "devices/board_control.h"
#include "devices/board_watch.h"
#include "sim/framework/picture.h"
#include "sim/framework/plugin_instance.h"

namespace hu::sim {
namespace {

constexpr uint64_t kSpi0Base = 0xC0007800;
// Reaches to the end of the last 32-bit register: 0x44 + 4 = 0x48.
constexpr uint32_t kSpi0Size = 0x48;
constexpr uint32_t kLineReset = 41, kLineControl = 76, kLineIrq = 81;
// How often the chip's own time (due replies, notices, DLS scripts) is
// looked at.
constexpr uint64_t kTickMs = 5;
// How often port 1's lock and picture follow the chip.
constexpr uint64_t kVideoMs = 100;
constexpr uint32_t kVideoPort = 1, kVideoWidth = 720, kVideoHeight = 480;


bool Num(const std::string& s, long long lo, long long hi, long long* out) { return ParseNumber(s, lo, hi, out); }

}  // namespace

// The chip runs on the same GetTickCount that the script and video deadlines below use, so its due
// times and the ticks agree. spi_ keeps a plain pointer to chip_, so the two must live equally
// long.
DmbSimulator::DmbSimulator()
    : Simulator("dmb"), chip_([] { return static_cast<uint64_t>(GetTickCount()); }), spi_(&chip_) {
  chip_.SetImage(dmbsim::StandinImage());
  chip_.SetWorld(dmbsim::DefaultWorld());
}

// Stop() returns at once when the simulator is not started, so an earlier explicit Stop() does no
// harm here.
DmbSimulator::~DmbSimulator() { Stop(); }

// A second call while started changes nothing and succeeds. lock_ is held to the end, so a tick or
// line callback on another thread waits until started_ and the tick state are set.
bool DmbSimulator::Start(std::string* why) {
  std::lock_guard<std::mutex> g(lock_);
  if (started_) return true;
  // The one step here that reports failure comes first, so a refusal leaves no line watcher and no
  // tick behind.
  if (!hu::RegisterMmioWindow(kSpi0Base, kSpi0Size, this)) {
    *why = "SPI0 window 0xC0007800 is taken";
    return false;
  }
  for (uint32_t line : {kLineReset, kLineControl}) {
    hu::board::WatchLineWrites(line, [this](uint32_t l, bool level, uint64_t) {
      chip_.SetLine(l, level ? 1 : 0);
      record().Note("line " + std::to_string(l) + (level ? " high" : " low"));
      FollowLine81();
      KeepTicking();
    });
  }
  started_ = true;
  // While started, ticking_ means that a tick is scheduled or running; KeepTicking() then adds no
  // second one.
  ticking_ = true;
  last_tick_ms_ = GetTickCount();
  scheduler().After(kTickMs, [this] { Tick(); });
  return true;
}

void DmbSimulator::Stop() {
  {
    // lock_ is let go before Simulator::Stop(): a Tick() still in progress needs it to finish, and
    // finding started_ false there it schedules no further one.
    std::lock_guard<std::mutex> g(lock_);
    if (!started_) return;
    started_ = false;
    hu::board::WatchLineWrites(kLineReset, nullptr);
    hu::board::WatchLineWrites(kLineControl, nullptr);
    hu::UnregisterWindow(kSpi0Base);
  }
  Simulator::Stop();
  // The port is given up after the base class has stopped, because a later FollowVideo() would
  // claim it back.
  std::lock_guard<std::mutex> g(video_lock_);
  port1_.Withdraw();
  if (port1_locked_ == 1) hu::board::SetVideo(kVideoPort, false, false);
  // -1 equals neither locked (1) nor unlocked (0), so after a new Start() the first FollowVideo()
  // sets the port's state whatever it is.
  port1_locked_ = -1;
  drawn_ = false;
}

bool DmbSimulator::LoadWorldFile(const std::string& path, std::string* why) {
  // Loads into a local world, so a file that fails to load leaves the present air and scripts as
  // they are.
  dmbsim::World w;
  if (!dmbsim::LoadWorld(path, &w, why)) return false;
  SetWorld(w);
  return true;
}

void DmbSimulator::SetWorld(const dmbsim::World& w) {
  chip_.SetWorld(w.ensembles);
  // A world without a time leaves the chip's clock as it was.
  if (w.has_time) chip_.SetClockTime(w.utc_seconds, w.offset_half_hours);
  std::lock_guard<std::mutex> g(lock_);
  scripts_ = w.dls;
  // Makes RunScripts() see a change of service and begin at step 0. Without it script_pos_ could
  // point past the end of a shorter new script.
  script_sid_ = 0;
}

uint32_t DmbSimulator::MmioRead(uint32_t offset, int) {
  uint32_t v = spi_.Read(offset);
  FollowLine81();
  KeepTicking();
  return v;
}

void DmbSimulator::MmioWrite(uint32_t offset, int, uint32_t value) {
  spi_.Write(offset, value);
  FollowLine81();
  KeepTicking();
}

// Line 81 is high exactly while AR2EH_CMD_VALID bit 0 is set.
void DmbSimulator::FollowLine81() {
  bool level = chip_.Interrupt();
  {
    // Just changes are passed on. SetLine runs after lock_ is released, so that a watcher it calls
    // could come back into this object.
    std::lock_guard<std::mutex> g(lock_);
    if (level == line81_) return;
    line81_ = level;
  }
  hu::board::SetLine(kLineIrq, level);
}

void DmbSimulator::Tick() {
  chip_.Tick();
  FollowLine81();
  RunScripts();
  FollowVideo();
  std::lock_guard<std::mutex> g(lock_);
  last_tick_ms_ = GetTickCount();
  // The need for work is judged and ticking_ written under one hold of lock_. A touch of the chip
  // that comes in between waits in KeepTicking(), then finds ticking_ false and starts the ticks
  // again, so no work is left lying.
  ticking_ = started_ && NeedsTickLocked();
  if (ticking_) scheduler().After(kTickMs, [this] { Tick(); });
}

// A tick has work while replies or notices wait for the mailbox, or a
// service plays (its script moves on, and starts again when it changes).
bool DmbSimulator::NeedsTickLocked() {
  // script_sid_ stays set until RunScripts() has seen the service stop, so the tick goes on long
  // enough to clear it.
  if (chip_.HasPending() || script_sid_ != 0 || VideoBehind()) return true;
  // Catches a scripted service that was selected but whose script RunScripts() has not started
  // yet.
  for (const auto& [slot, sel] : chip_.Selections())
    if (scripts_.count(sel.second)) return true;
  return false;
}

// After each touch of the chip: the ticks start again on their old
// rhythm when the chip has work.
void DmbSimulator::KeepTicking() {
  std::lock_guard<std::mutex> g(lock_);
  if (!started_ || ticking_ || !NeedsTickLocked()) return;
  ticking_ = true;
  uint64_t since = GetTickCount() - last_tick_ms_;
  // Waits for the next multiple of 5 ms after the last tick: with that tick at 1000 and now 1012,
  // since is 12, 12 % 5 = 2, and the wait of 3 ms ends at 1015. The outer % turns a full 5 into 0,
  // so a touch exactly on the beat ticks at once.
  scheduler().After((kTickMs - since % kTickMs) % kTickMs, [this] { Tick(); });
}

// The DLS script of the service that plays, from its start whenever the
// service changes.
void DmbSimulator::RunScripts() {
  uint32_t playing = 0;
  // Services without a script are passed over, and 0 means that none was found. If several
  // scripted services play, the one in the highest slot wins, as the map is ordered by slot.
  for (const auto& [slot, sel] : chip_.Selections()) {
    if (scripts_.count(sel.second)) playing = sel.second;
  }
  uint64_t now = GetTickCount();
  uint16_t cs = 0;
  std::string text;
  {
    std::lock_guard<std::mutex> g(lock_);
    // Also taken when the service stops: script_sid_ falls to 0, so the same service selected
    // again starts its script from the first step.
    if (playing != script_sid_) {
      script_sid_ = playing;
      script_pos_ = 0;
      if (playing && !scripts_[playing].empty()) script_next_ms_ = now + scripts_[playing][0].after_ms;
    }
    if (!playing) return;
    const auto& steps = scripts_[playing];
    if (steps.empty() || now < script_next_ms_) return;
    // after_ms is the wait before its own step. With steps of 2000 and 3000 ms, the first text
    // goes out 2000 ms after the service starts, the second 3000 ms later, and then the first
    // again after 2000. Charset and text are copied because SetWorld() may replace scripts_ once
    // lock_ is released.
    cs = steps[script_pos_].charset;
    text = steps[script_pos_].text;
    script_pos_ = (script_pos_ + 1) % steps.size();
    // A script of zero waits still moves on no faster than the tick.
    script_next_ms_ = now + std::max<uint64_t>(steps[script_pos_].after_ms, kTickMs);
  }
  chip_.Dls(cs, text);
  record().Note("dls " + text);
  FollowLine81();
}

// Whether port 1 does not show what the chip puts out yet (or was taken by
// another writer). Under lock_ (video_lock_ comes after it).
bool DmbSimulator::VideoBehind() {
  bool running = chip_.Booted();
  std::string label = chip_.PlayingVideoLabel();
  std::lock_guard<std::mutex> g(video_lock_);
  std::string caption = label.empty() ? "" : "DMB " + label;
  // Before the first successful SetVideo, port1_locked_ is -1 and counts as behind, which keeps
  // the ticks going until the port is set.
  if (port1_locked_ != (running && !video_unlocked_ ? 1 : 0) || !drawn_ || caption != caption_) return true;
  // Ownership is looked at just when FollowVideo() would act on it. While the ticks rest, a lost
  // port is noticed at the next touch of the chip.
  return GetTickCount() >= next_video_ms_ && !port1_.Owned();
}

// The chip's video output drives port 1 in this edition: the port is
// claimed back whenever another writer (the video simulator, started after
// the device host) published it.
void DmbSimulator::FollowVideo() {
  uint64_t now = GetTickCount();
  std::lock_guard<std::mutex> g(video_lock_);
  // Ticks come every 5 ms, so about one in twenty gets past this.
  if (now < next_video_ms_) return;
  next_video_ms_ = now + kVideoMs;
  bool locked = chip_.Booted() && !video_unlocked_;
  // port1_locked_ changes only when SetVideo succeeds; after a failure the next pass tries again.
  if (port1_locked_ != (locked ? 1 : 0) && hu::board::SetVideo(kVideoPort, locked, false)) {
    port1_locked_ = locked ? 1 : 0;
    record().Note(std::string("video port 1 ") + (locked ? "locked NTSC" : "unlocked"));
  }
  if (!port1_.Owned()) {
    if (!port1_.Publish(kVideoPort)) return;
    // A newly claimed port does not hold our frame, so it is drawn again even if the caption is
    // the same.
    drawn_ = false;
  }
  std::string label = chip_.PlayingVideoLabel();
  std::string caption = label.empty() ? "" : "DMB " + label;
  // The caption alone is not enough: the black frame has an empty one, which would look unchanged
  // before anything was drawn.
  if (drawn_ && caption == caption_) return;
  std::vector<uint32_t> px;
  DrawCaption(caption, &px);
  port1_.Write(kVideoWidth, kVideoHeight, px.data());
  caption_ = caption;
  drawn_ = true;
  record().Note("video port 1 " + (caption.empty() ? std::string("black") : "\"" + caption + "\""));
}

// A black NTSC frame with `text` (the chip's code page bytes, shown as
// Latin-1) large in its middle.
void DmbSimulator::DrawCaption(const std::string& text, std::vector<uint32_t>* px) {
  px->assign(size_t{kVideoWidth} * kVideoHeight, 0);
  if (text.empty()) return;
  PaintPicture(kVideoWidth, kVideoHeight, [&](HDC dc, uint32_t* bits) {
    // bits must hold as many 32-bit pixels as px: 720 * 480 * 4 = 1382400 bytes are cleared.
    memset(bits, 0, px->size() * 4);
    HFONT font = CreateFont(80, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, TEXT("DejaVu Sans"));
    HGDIOBJ old_font = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    std::u16string wide;
    // unsigned char keeps bytes above 0x7F from being sign-extended: 0xE9 becomes U+00E9, not
    // U+FFE9.
    for (unsigned char c : text) wide.push_back(c);
    RECT r = {0, 0, static_cast<LONG>(kVideoWidth), static_cast<LONG>(kVideoHeight)};
    // DT_VCENTER takes effect only together with DT_SINGLELINE.
    DrawText(dc, reinterpret_cast<LPCWSTR>(wide.c_str()), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // A font must not be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(dc, old_font);
    DeleteObject(font);
  }, px);
}

// Tries freq as a block name first, then as a number: up to 45 it is a frequency index, above that
// kHz, so "20" is looked up in the table and "181280" is taken as it stands. The result points
// into *world and holds only while that vector is unchanged; nullptr if nothing matches.
dmbsim::Ensemble* DmbSimulator::FindEnsemble(const std::string& freq, std::vector<dmbsim::Ensemble>* world) {
  uint32_t khz = dmbsim::BlockKhz(freq);
  long long v;
  if (!khz && Num(freq, 0, 2000000, &v)) khz = v <= 45 ? dmbsim::FrequencyKhz(static_cast<uint32_t>(v)) : static_cast<uint32_t>(v);
  for (auto& e : *world) {
    if (khz && e.khz == khz) return &e;
  }
  return nullptr;
}

bool DmbSimulator::OnCommand(const std::vector<std::string>& a, std::string* reply) {
  bool ok = HandleCommand(a, reply);
  // Any command may have given the chip work, so the ticks are checked whatever the result.
  KeepTicking();
  return ok;
}

// Needs at least the command word in a. False with a text in *reply means bad arguments or a
// refusal; if no word and argument count match, it returns false and leaves *reply alone.
bool DmbSimulator::HandleCommand(const std::vector<std::string>& a, std::string* reply) {
  const std::string& cmd = a[0];
  long long n = 0, m = 0;
  if (cmd == "load" && a.size() == 2) return LoadWorldFile(CallerFile(a[1]), reply);
  if (cmd == "state" && a.size() == 1) {
    *reply = chip_.State() + (line81_ ? " line81=1" : " line81=0");
    return true;
  }
  if (cmd == "commands" && a.size() == 1) {
    std::ostringstream out;
    for (const auto& c : chip_.Commands()) {
      // std::dec is needed because std::hex stays in force on the stream: the parameters and the
      // next record's time would come out in hex too.
      out << c.at_ms << " 0x" << std::hex << c.code << std::dec;
      for (uint16_t p : c.params) out << " " << p;
      out << "\n";
    }
    *reply = out.str();
    return true;
  }
  if (cmd == "violations" && a.size() == 1) {
    for (const auto& v : chip_.Violations()) *reply += v + "\n";
    return true;
  }
  if (cmd == "memory" && a.size() == 3) {
    // The sum checks the end of the range: address 8388607 with N = 1 gives 8388608 and passes,
    // with N = 2 it is refused.
    if (!Num(a[1], 0, dmbsim::kMemorySize - 1, &n) || !Num(a[2], 1, 4096, &m) || n + m > dmbsim::kMemorySize) {
      *reply = "usage: memory ADDR N (inside the chip's 8 MB, N up to 4096)";
      return false;
    }
    *reply = Hex(chip_.Memory(static_cast<uint32_t>(n), static_cast<uint32_t>(m)));
    return true;
  }
  if (cmd == "boot" && a.size() == 3 && a[1] == "fail") {
    if (a[2] != "ar" && a[2] != "dv" && a[2] != "off") {
      *reply = "usage: boot fail ar|dv|off";
      return false;
    }
    chip_.BootFail(a[2] == "off" ? 0 : a[2][0] == 'a' ? 'a' : 'd');
    return true;
  }
  if (cmd == "boot" && a.size() == 3 && a[1] == "corrupt") {
    if (a[2] == "off") {
      // 0 is a valid offset, so off has to be -1.
      chip_.BootCorrupt(-1);
      return true;
    }
    if (!Num(a[2], 0, dmbsim::kStandinImageBytes - 1, &n)) {
      *reply = "usage: boot corrupt OFFSET|off (inside the image)";
      return false;
    }
    chip_.BootCorrupt(n);
    return true;
  }
  if (cmd == "boot" && a.size() == 3 && a[1] == "delay") {
    if (!Num(a[2], 0, 600000, &n)) {
      *reply = "usage: boot delay MS";
      return false;
    }
    chip_.BootDelay(static_cast<uint32_t>(n));
    return true;
  }
  if (cmd == "video" && a.size() == 2 && (a[1] == "unlock" || a[1] == "follow")) {
    {
      std::lock_guard<std::mutex> g(video_lock_);
      video_unlocked_ = a[1] == "unlock";
      // Lifts the 100 ms limit so that the call below acts at once. The inner block ends first
      // because FollowVideo() takes video_lock_ itself.
      next_video_ms_ = 0;
    }
    FollowVideo();
    return true;
  }
  if (cmd == "detect" && a.size() == 3 && a[1] == "miss") {
    if (!Num(a[2], 0, 10, &n)) {
      *reply = "usage: detect miss N (0-10)";
      return false;
    }
    chip_.DetectMiss(static_cast<int>(n));
    return true;
  }
  if ((cmd == "nolock" || cmd == "flap" || cmd == "lock") && a.size() == 2) {
    // World() hands out a copy; the edit takes effect only when the whole world is set again
    // below.
    std::vector<dmbsim::Ensemble> w = chip_.World();
    dmbsim::Ensemble* e = FindEnsemble(a[1], &w);
    if (!e) {
      *reply = "no ensemble on " + a[1];
      return false;
    }
    // nolock gives lock = false, flap = false; flap gives true, true; lock gives true, false,
    // which also ends an earlier flap.
    e->lock = cmd != "nolock";
    e->flap = cmd == "flap";
    chip_.SetWorld(w);
    return true;
  }
  if (cmd == "level" && a.size() == 3) {
    std::vector<dmbsim::Ensemble> w = chip_.World();
    dmbsim::Ensemble* e = FindEnsemble(a[1], &w);
    if (!e) {
      *reply = "no ensemble on " + a[1];
      return false;
    }
    if (a[2] == "invalid") {
      // The level itself is kept; only its valid flag goes.
      e->level_valid = false;
    } else if (Num(a[2], 0, 100, &n)) {
      e->level_valid = true;
      e->level = static_cast<int>(n);
    } else {
      *reply = "usage: level FREQ N|invalid";
      return false;
    }
    chip_.SetWorld(w);
    return true;
  }
  if (cmd == "cmd" && a.size() >= 3) {
    dmbsim::CommandFault f;
    // Index of the optional count N, which moves to 4 when late takes its MS. "cmd 5 late 200 3"
    // has five words, so late_ms = 200 and count = 3; "cmd 5 wrong" has three and keeps the
    // default count of -1, every time.
    size_t next = 3;
    if (!Num(a[1], 0, 0xFFFF, &n)) {
      *reply = "usage: cmd CODE never|noreply|late MS|wrong|off [N]";
      return false;
    }
    if (a[2] == "never") f.kind = dmbsim::CommandFault::kNever;
    else if (a[2] == "noreply") f.kind = dmbsim::CommandFault::kNoReply;
    else if (a[2] == "wrong") f.kind = dmbsim::CommandFault::kWrong;
    else if (a[2] == "off") f.count = 0;
    else if (a[2] == "late" && a.size() >= 4 && Num(a[3], 0, 600000, &m)) {
      f.kind = dmbsim::CommandFault::kLate;
      f.late_ms = static_cast<uint32_t>(m);
      next = 4;
    } else {
      *reply = "usage: cmd CODE never|noreply|late MS|wrong|off [N]";
      return false;
    }
    if (a.size() == next + 1) {
      if (!Num(a[next], 1, 1000000, &m)) {
        *reply = "usage: cmd CODE never|noreply|late MS|wrong|off [N]";
        return false;
      }
      f.count = static_cast<int>(m);
    } else if (a.size() > next + 1) {
      *reply = "usage: cmd CODE never|noreply|late MS|wrong|off [N]";
      return false;
    }
    chip_.FaultCommand(static_cast<uint16_t>(n), f);
    return true;
  }
  if (cmd == "stuck" && (a.size() == 1 || (a.size() == 2 && a[1] == "until-reset"))) {
    chip_.Stuck(a.size() == 2);
    return true;
  }
  if (cmd == "unstick" && a.size() == 1) {
    chip_.Unstick();
    return true;
  }
  if (cmd == "garbage" && a.size() == 2) {
    if (!Num(a[1], 0, 1000000, &n)) {
      *reply = "usage: garbage N";
      return false;
    }
    chip_.Garbage(static_cast<int>(n));
    return true;
  }
  if (cmd == "fifo" && a.size() == 3 && a[1] == "stuck") {
    if (a[2] != "r" && a[2] != "w" && a[2] != "off") {
      *reply = "usage: fifo stuck r|w|off";
      return false;
    }
    chip_.FifoStuck(a[2] == "off" ? 0 : a[2][0]);
    return true;
  }
  if (cmd == "busy" && a.size() == 2 && (a[1] == "stuck" || a[1] == "off")) {
    chip_.BusyStuck(a[1] == "stuck");
    return true;
  }
  if (cmd == "dls" && (a.size() == 3 || a.size() == 4)) {
    long long sid;
    long long cs = 0;
    // The text is the last word in both forms: with three words a[2] is the text and cs stays 0,
    // with four a[2] is the charset. The limit of 255 counts bytes, not characters.
    if (!Num(a[1], 0, 0xFFFFFFFFll, &sid) || (a.size() == 4 && !Num(a[2], 0, 15, &cs)) || a.back().size() > 255) {
      *reply = "usage: dls SID [CS] TEXT (up to 255 bytes)";
      return false;
    }
    bool playing = false;
    for (const auto& [slot, sel] : chip_.Selections()) playing = playing || sel.second == sid;
    if (!playing) {
      *reply = "service " + a[1] + " does not play";
      return false;
    }
    chip_.Dls(static_cast<uint16_t>(cs), a.back());
    FollowLine81();
    return true;
  }
  if (cmd == "time" && a.size() == 4) {
    int64_t utc;
    int half;
    // half counts half hours: +9 is 18, +5:30 is 11.
    if (!dmbsim::ParseBroadcastTime(a[1], a[2], a[3], &utc, &half)) {
      *reply = "usage: time YYYY-MM-DD HH:MM:SS +H[:30]";
      return false;
    }
    chip_.SetClockTime(utc, half);
    return true;
  }
  return false;
}

std::string DmbSimulator::Help() const {
  return "load FILE                  the air from a world file (see sim/dmb/data/world.txt)\n"
         "state                      the chip's state and line 81\n"
         "commands                   the commands the chip took\n"
         "violations                 protocol faults of the host seen so far\n"
         "memory ADDR N              N bytes of chip memory\n"
         "boot fail ar|dv|off        a processor never reports ready\n"
         "boot corrupt OFFSET|off    a byte of the loaded image changes after each load\n"
         "boot delay MS              both processors report ready MS later\n"
         "video unlock|follow        port 1 stays unlocked, or locks while the firmware runs\n"
         "detect miss N              N detection probes read back wrong\n"
         "nolock|flap|lock FREQ      an ensemble never locks, shows one lock bit, locks again\n"
         "level FREQ N|invalid       an ensemble's level, or a level without its valid bit\n"
         "cmd CODE never|noreply|late MS|wrong|off [N]   a command's fault (N times)\n"
         "stuck [until-reset]        the chip takes no command (until a reset)\n"
         "unstick                    takes commands again\n"
         "garbage N                  the next N replies carry garbage values\n"
         "fifo stuck r|w|off         the memory window's FIFO never gets ready\n"
         "busy stuck|off             the memory window stays busy\n"
         "dls SID [CS] TEXT          a dynamic label for the service that plays\n"
         "time YYYY-MM-DD HH:MM:SS +H[:30]   the broadcast clock\n"
         "FREQ: a block (8A), a kHz value or a frequency index";
}

std::shared_ptr<DmbSimulator> DmbSimulator::Ensure() {
  return PluginInstance<DmbSimulator>::Ensure([](DmbSimulator& sim) {
#ifdef HU_DMB_WORLD
    std::string why;
    // A world file that does not load is only logged; the simulator goes on with the world its
    // constructor set.
    if (!sim.LoadWorldFile(HU_DMB_WORLD, &why)) LogText("dmb: default world: " + why);
#endif
  });
}

void DmbSimulator::Shutdown() { PluginInstance<DmbSimulator>::Shutdown(); }

}  // namespace hu::sim

extern "C" {

// Loaded by the device host (unit.conf "plugin="), before the driver of
// DMB0: maps SPI0.
HU_EXPORT int HuDevhostPlugin(void) { return hu::sim::DmbSimulator::Ensure() ? 0 : 1; }

// For tests that run several device hosts in one process, one after the
// other.
HU_EXPORT void HuDevhostPluginStop(void) { hu::sim::DmbSimulator::Shutdown(); }

}  // extern "C"
