/*
 * Puts a picture into the shared block of each video port: a drawn test pattern, or the frames of
 * a file that plays through the scheduler. The board watch calls LookAtTheBoard, which first lets
 * the camera port follow the reverse line and then redraws patterns whose standard changed. Ports,
 * files and generation numbers are guarded by lock_, the last camera level by camera_lock_. Start
 * takes camera_lock_ while it holds lock_, so code that holds camera_lock_ must not take lock_.
 */
#include "sim/video/video_simulator.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <string.h>
#include <unistd.h>
#include <windows.h>

#include "devices/board_control.h"
#include "sim/framework/control.h"
#include "sim/framework/picture.h"
#include "sim/video/video_file.h"

namespace hu::sim {

namespace {
// Patterns and file frames alike are written at this width; only the height depends on the
// standard.
constexpr uint32_t kWidth = video::kMaxWidth;
constexpr uint32_t kReverseLine = 49;
constexpr uint32_t kCameraPort = 2;
uint32_t Height(bool pal) { return pal ? 576 : 480; }
}  // namespace

VideoSimulator::VideoSimulator() : Simulator("video") {}
VideoSimulator::~VideoSimulator() { Stop(); }

void VideoSimulator::DrawPattern(uint32_t port, bool pal, std::vector<uint32_t>* px, uint32_t* height) {
  static const uint32_t kBars[8] = {0xC0C0C0, 0xC0C000, 0x00C0C0, 0x00C000, 0xC000C0, 0xC00000, 0x0000C0, 0x101010};
  uint32_t h = Height(pal);
  *height = h;
  px->assign(size_t{kWidth} * h, 0x202020);
  // Colour bars over the top half, a dark band with the caption below.
  PaintPicture(kWidth, h, [&](HDC dc, uint32_t* p) {
    // x * 8 / kWidth picks the bar: at a width of 720 each is 90 pixels wide, so x = 89 gives bar
    // 0, x = 90 bar 1 and x = 719 bar 7.
    for (uint32_t y = 0; y < h; y++)
      for (uint32_t x = 0; x < kWidth; x++) p[size_t{y} * kWidth + x] = y < h / 2 ? kBars[x * 8 / kWidth] : 0x202020;
    HFONT font = CreateFont(96, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, TEXT("DejaVu Sans"));
    HGDIOBJ old_font = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    WCHAR text[32];
    wsprintf(text, TEXT("PORT %u"), port);
    // The port's name takes the third quarter of the height and the standard the last: rows
    // 240-359 and 360-479 of a 480-line picture.
    RECT r = {0, static_cast<LONG>(h / 2), static_cast<LONG>(kWidth), static_cast<LONG>(h / 2 + h / 4)};
    DrawText(dc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    r = {0, static_cast<LONG>(h / 2 + h / 4), static_cast<LONG>(kWidth), static_cast<LONG>(h)};
    DrawText(dc, pal ? TEXT("PAL") : TEXT("NTSC"), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // GDI must not delete a font that is still selected, so the old one goes back first.
    SelectObject(dc, old_font);
    DeleteObject(font);
  }, px);
}

// Bit 0x20 of the status marks PAL. When the status can't be read, the port counts as NTSC.
bool VideoSimulator::Pal(uint32_t port) {
  uint32_t status = 0;
  return board::VideoStatus(port, &status) && (status & 0x20);
}

bool VideoSimulator::Start(std::string* why) {
  std::lock_guard<std::mutex> g(lock_);
  // Ports count from 1 and index ports_ directly. The blocks are published before anything is
  // drawn, because ShowPattern writes into them.
  for (uint32_t port = 1; port <= video::kPorts; port++) {
    if (!ports_[port].block.Publish(port)) {
      *why = "cannot publish the block of port " + std::to_string(port);
      return false;
    }
  }
  started_ = true;
  for (uint32_t port = 1; port <= video::kPorts; port++) ShowPattern(port, true);
  ApplyCamera(true);
  // The camera follows the reverse line and the patterns the decoder's
  // standard, both at once, whenever the board changes.
  if (!board_watch_.Start([this] { LookAtTheBoard(); })) {
    *why = std::string("board watch: ") + strerror(errno);
    return false;
  }
  return true;
}

void VideoSimulator::LookAtTheBoard() {
  // The camera goes first, as it may set the standard of its port, which the patterns below then
  // read. It also runs before lock_ is taken, so the two locks are not nested here.
  ApplyCamera(false);
  std::lock_guard<std::mutex> g(lock_);
  for (uint32_t port = 1; port <= video::kPorts; port++)
    if (!ports_[port].file) ShowPattern(port, false);
}

void VideoSimulator::Stop() {
  // The watch's callback takes lock_, so the watch is stopped before this method takes that lock
  // itself.
  board_watch_.Stop();
  Simulator::Stop();
  std::lock_guard<std::mutex> g(lock_);
  for (uint32_t port = 1; port <= video::kPorts; port++) {
    ports_[port].block.Withdraw();
    ports_[port].file.reset();
  }
  // A file frame that still runs after this sees started_ false and returns without writing.
  started_ = false;
}

// Under lock_.
void VideoSimulator::ShowPattern(uint32_t port, bool force) {
  Port& p = ports_[port];
  int standard = Pal(port) ? 1 : 0;
  // Board changes come often and mostly leave the standard alone, so an unchanged pattern is not
  // redrawn. `force` is for a block that holds something else, such as the last frame of a file.
  if (!force && standard == p.shown_standard) return;
  std::vector<uint32_t> px;
  uint32_t h = 0;
  DrawPattern(port, standard == 1, &px, &h);
  p.block.Write(kWidth, h, px.data());
  p.shown_standard = standard;
}

void VideoSimulator::ApplyCamera(bool force) {
  // In free mode nothing is applied, so the port keeps its last setting.
  if (!camera_line_) return;
  board::LineState line;
  if (!board::GetLine(kReverseLine, &line)) return;
  std::lock_guard<std::mutex> g(camera_lock_);
  const int level = line.level ? 1 : 0;
  // Only a change of the line's level sets the port again; other board changes leave alone what
  // was set by hand in the meantime.
  if (!force && level == camera_level_) return;
  camera_level_ = level;
  board::SetVideo(kCameraPort, level == 1, false);
  record().Note(std::string("camera: reverse line ") + (level ? "high, port 2 locked NTSC" : "low, port 2 unlocked"));
}

void VideoSimulator::NextFileFrame(uint32_t port, uint64_t generation) {
  std::lock_guard<std::mutex> g(lock_);
  Port& p = ports_[port];
  // Drops a call that is out of date. If a port's file had generation 4 and a command raised it to
  // 5, the frame still planned with 4 ends here, and the old chain stops without being cancelled.
  if (!started_ || generation != generation_[port] || !p.file) return;
  std::vector<uint32_t> px;
  // Read for each frame, so a switch between PAL and NTSC shows from the next frame on.
  uint32_t h = Height(Pal(port));
  if (!p.file->Next(kWidth, h, &px)) {
    record().Note("port " + std::to_string(port) + ": " + p.path + " cannot be decoded any more; pattern");
    // With the file gone, the port counts as a pattern port again and LookAtTheBoard keeps it up
    // to date. The pattern is forced because the block still holds a file frame.
    p.file.reset();
    ShowPattern(port, true);
    return;
  }
  // The next frame is due before this one shows: whoever sees it and moves
  // the unit clock on finds the next one waiting (the scheduler runs its
  // work without its own lock, so taking it under ours is safe).
  scheduler().After(p.file->FrameMs(), [this, port, generation] { NextFileFrame(port, generation); });
  p.block.Write(kWidth, h, px.data());
}

bool VideoSimulator::OnCommand(const std::vector<std::string>& a, std::string* reply) {
  long long port = 0, n = 0;
  auto bad = [&](const char* usage) {
    *reply = std::string("usage: ") + usage;
    return false;
  };
  if (a[0] == "pattern") {
    if (a.size() != 2 || !ParseNumber(a[1], 1, video::kPorts, &port)) return bad("pattern PORT");
    std::lock_guard<std::mutex> g(lock_);
    // Makes the frame already planned for the old file return without effect.
    generation_[port]++;
    ports_[port].file.reset();
    ports_[port].path.clear();
    if (started_) ShowPattern(static_cast<uint32_t>(port), true);
    record().Note("port " + a[1] + ": pattern");
    return true;
  }
  if (a[0] == "file") {
    if (a.size() != 3 || !ParseNumber(a[1], 1, video::kPorts, &port)) return bad("file PORT PATH");
    auto file = std::make_unique<VideoFile>();
    std::string why;
    // The file is opened before lock_ is taken, so a slow open does not hold up other ports, and a
    // failed one leaves the port showing what it did.
    if (!file->Open(CallerFile(a[2]), &why)) {
      *reply = why;
      return false;
    }
    uint64_t generation;
    {
      // The block ends the lock before NextFileFrame, which takes lock_ itself; std::mutex can't
      // be locked twice by one thread.
      std::lock_guard<std::mutex> g(lock_);
      generation = ++generation_[port];
      ports_[port].file = std::move(file);
      ports_[port].path = a[2];
    }
    record().Note("port " + a[1] + ": file " + a[2]);
    NextFileFrame(static_cast<uint32_t>(port), generation);
    return true;
  }
  if (a[0] == "fail") {
    if (a.size() != 3 || !ParseNumber(a[1], 1, video::kPorts, &port) || !ParseNumber(a[2], 0, 1000000, &n))
      return bad("fail PORT N");
    std::lock_guard<std::mutex> g(lock_);
    video::BlockHeader* h = ports_[port].block.header();
    // Without a published block there is no header to hold the count.
    if (!h) {
      *reply = "not started";
      return false;
    }
    // The count lies in the shared block, where the reader of the status finds it: after "fail 3
    // 2" two reads of port 3 fail and the third succeeds.
    h->failing_status_reads = static_cast<uint32_t>(n);
    record().Note("port " + a[1] + ": the next " + a[2] + " status reads fail");
    return true;
  }
  if (a[0] == "camera") {
    if (a.size() != 2 || (a[1] != "line" && a[1] != "free")) return bad("camera line|free");
    // Set before ApplyCamera, which tests it: "line" takes over the present level at once, even if
    // unchanged, while "free" makes that call return without touching the port.
    camera_line_ = a[1] == "line";
    record().Note("camera: " + a[1]);
    ApplyCamera(true);
    return true;
  }
  if (a[0] == "ports") {
    std::lock_guard<std::mutex> g(lock_);
    for (uint32_t p = 1; p <= video::kPorts; p++) {
      video::BlockHeader* h = ports_[p].block.header();
      *reply += "port " + std::to_string(p) + ": " + (ports_[p].file ? "file " + ports_[p].path : "pattern") +
                ", frame " + std::to_string(h ? h->frame : 0) + "\n";
    }
    return true;
  }
  return false;
}

std::string VideoSimulator::Help() const {
  return "pattern PORT    the test pattern naming the port and its standard\n"
         "file PORT PATH  a video file (host path), scaled and looped at its rate\n"
         "fail PORT N     the next N status reads of the port fail\n"
         "ports           what each port shows\n"
         "camera line     port 2 locked (NTSC) while reverse line 49 is high (the default)\n"
         "camera free     port 2 only as `hu video 2` sets it\n";
}

}  // namespace hu::sim

// C linkage keeps the name unmangled and default visibility exports it, so it can be looked up by
// name in the built library.
extern "C" __attribute__((visibility("default"))) void HuRegisterSimulators() {
  hu::sim::AddSimulator(std::make_shared<hu::sim::VideoSimulator>());
}
