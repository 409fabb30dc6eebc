#include "sim/framework/serial_simulator.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "core/clock.h"
#include "core/unit.h"
#include "devices/line_clock.h"

namespace hu::sim {
namespace {

struct BaudEntry {
  uint32_t baud;
  speed_t speed;
};
constexpr BaudEntry kBauds[] = {{1200, B1200},   {2400, B2400},   {4800, B4800},     {9600, B9600},
                                {19200, B19200}, {38400, B38400}, {57600, B57600},   {115200, B115200},
                                {230400, B230400}, {460800, B460800}, {921600, B921600}};

speed_t SpeedOf(uint32_t baud) {
  for (const BaudEntry& e : kBauds)
    if (e.baud == baud) return e.speed;
  return B9600;
}

uint32_t BaudOf(speed_t s) {
  for (const BaudEntry& e : kBauds)
    if (e.speed == s) return e.baud;
  return 0;
}

}  // namespace

SerialSimulator::SerialSimulator(std::string name, int port, uint32_t baud)
    : Simulator(std::move(name)), port_(port), baud_(baud) {}

SerialSimulator::~SerialSimulator() { Stop(); }

bool SerialSimulator::Start(std::string* why) {
  std::string dir = UnitRunDir() + "/com";
  mkdir(UnitRunDir().c_str(), 0700);
  mkdir(dir.c_str(), 0700);
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  char name[128];
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof(name)) != 0) {
    *why = std::string("cannot create a pseudo-terminal: ") + strerror(errno);
    return false;
  }
  slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (slave_ < 0) {
    *why = std::string("cannot open ") + name + ": " + strerror(errno);
    return false;
  }
  termios tio;
  tcgetattr(slave_, &tio);
  cfmakeraw(&tio);
  cfsetispeed(&tio, SpeedOf(baud_.load()));
  cfsetospeed(&tio, SpeedOf(baud_.load()));
  tcsetattr(slave_, TCSANOW, &tio);
  tcgetattr(master_, &tio);
  cfmakeraw(&tio);
  tcsetattr(master_, TCSANOW, &tio);

  std::string link = ComLinkPath(port_);
  lines_ = MapComLines(link + ".lines", true);
  unlink(link.c_str());
  if (!lines_ || symlink(name, link.c_str()) != 0) {
    *why = "cannot publish " + link + ": " + strerror(errno);
    return false;
  }
  // Without it Stop could never end the reader.
  stop_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stop_fd_ < 0) {
    *why = std::string("cannot make the stop event: ") + strerror(errno);
    return false;
  }
  struct stat st = {};
  fstat(slave_, &st);
  line_ = st.st_rdev;
  LineServedHere(line_, true);
  reader_ = std::thread([this] { ReaderLoop(); });
  record().Note("port COM" + std::to_string(port_) + " up at " + std::to_string(baud_.load()));
  return true;
}

void SerialSimulator::Stop() {
  Simulator::Stop();
  if (stop_fd_ >= 0) {
    uint64_t one = 1;
    ssize_t n = write(stop_fd_, &one, sizeof(one));
    (void)n;
  }
  if (reader_.joinable()) {
    reader_.join();
    LineServedHere(line_, false);
  }
  if (master_ >= 0) {
    // Only our own link: another simulator may have taken the port since.
    std::string link = ComLinkPath(port_);
    char buf[256];
    char name[128];
    ssize_t len = readlink(link.c_str(), buf, sizeof(buf) - 1);
    if (len > 0 && ptsname_r(master_, name, sizeof(name)) == 0 && std::string(buf, static_cast<size_t>(len)) == name) {
      unlink(link.c_str());
      unlink((link + ".lines").c_str());
    }
  }
  {
    std::lock_guard<std::mutex> g(knob_lock_);
    tx_.clear();
    pumping_ = false;
  }
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
  if (stop_fd_ >= 0) close(stop_fd_);
  UnmapComLines(lines_);
  lines_ = nullptr;
  slave_ = master_ = stop_fd_ = -1;
}

uint32_t SerialSimulator::SystemBaud() const {
  termios tio;
  if (slave_ < 0 || tcgetattr(slave_, &tio) != 0) return 0;
  return BaudOf(cfgetospeed(&tio));
}

bool SerialSimulator::Dtr() const { return lines_ && lines_->dtr.load() != 0; }
bool SerialSimulator::PortOpen() const { return lines_ && lines_->is_open.load() != 0; }

namespace {

// Bytes waiting to be read at `fd`. The kernel moves a pseudo-terminal's
// bytes across on a worker of its own; a look for input first makes it
// finish the move, or bytes on their way would count as taken.
int Waiting(int fd) {
  pollfd p = {fd, POLLIN, 0};
  poll(&p, 1, 0);
  int n = 0;
  return ioctl(fd, FIONREAD, &n) == 0 ? n : 0;
}

}  // namespace

bool SerialSimulator::InFlight() const {
  // Either way along the line: what the system has not read from the
  // terminal this side also holds open, and what the system wrote that this
  // side has not read or is still handling (its answer not yet sent).
  if (slave_ < 0 || !PortOpen()) return false;
  if (pumping_.load()) return true;  // bytes queued for the line
  if (Waiting(slave_) > 0) return true;
  // The queue first: the reader marks itself before it takes the bytes, so
  // bytes gone from the queue by now are seen in hand.
  if (Waiting(master_) > 0) return true;
  return handling_.load();
}

bool SerialSimulator::AllHandled() const {
  // The system counts what it writes before the write, and the count falls
  // only once the reader has handled the bytes: the kernel's terminal may
  // hold them a while where neither side's queue shows them.
  return line_ == 0 || LineAllTaken(line_);
}

bool SerialSimulator::Garbled() const {
  uint32_t sys = SystemBaud();
  return sys != 0 && sys != baud_.load();
}

void SerialSimulator::ReaderLoop() {
  uint8_t buf[4096];
  for (;;) {
    pollfd p[2] = {{master_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    int r = poll(p, 2, -1);  // the stop descriptor ends the wait
    if (r < 0 && errno != EINTR) return;
    if (p[1].revents) return;
    if (r <= 0 || !(p[0].revents & POLLIN)) continue;
    // Marked before the read takes the bytes off the line, so that they
    // count as on their way until handled.
    handling_ = true;
    ssize_t n = read(master_, buf, sizeof(buf));
    if (n <= 0) {
      handling_ = false;
      continue;
    }
    std::vector<uint8_t> bytes(buf, buf + n);
    if (Garbled()) {
      // Bytes at the wrong speed arrive as noise.
      for (uint8_t& b : bytes) b = static_cast<uint8_t>(~b ^ 0x5A);
      record().Add('<', bytes, "garbled: system at " + std::to_string(SystemBaud()) + ", simulator at " +
                                   std::to_string(baud_.load()));
    } else {
      Receive(bytes.data(), bytes.size());
    }
    // Handled: what they cause is under way (sent, or a task scheduled).
    LinePeerTook(line_, static_cast<size_t>(n));
    handling_ = false;
  }
}

void SerialSimulator::Receive(const uint8_t* bytes, size_t n) {
  rx_.insert(rx_.end(), bytes, bytes + n);
  for (;;) {
    if (rx_.empty()) break;
    long len = SplitFrame(rx_.data(), rx_.size());
    if (len == 0) break;
    if (len < 0) {
      size_t drop = std::min(static_cast<size_t>(-len), rx_.size());
      record().Add('<', std::vector<uint8_t>(rx_.begin(), rx_.begin() + static_cast<long>(drop)), "dropped");
      rx_.erase(rx_.begin(), rx_.begin() + static_cast<long>(drop));
      continue;
    }
    size_t take = std::min(static_cast<size_t>(len), rx_.size());
    std::vector<uint8_t> frame(rx_.begin(), rx_.begin() + static_cast<long>(take));
    rx_.erase(rx_.begin(), rx_.begin() + static_cast<long>(take));
    record().Add('<', frame);
    OnFrame(frame);
  }
}

void SerialSimulator::CorruptChecksum(std::vector<uint8_t>& frame) {
  if (!frame.empty()) frame.back() = static_cast<uint8_t>(~frame.back());
}

void SerialSimulator::Send(std::vector<uint8_t> frame) {
  uint32_t late, split, gap;
  std::vector<uint8_t> junk;
  {
    std::lock_guard<std::mutex> g(knob_lock_);
    if (silence_) {
      record().Add('>', frame, "silenced");
      return;
    }
    if (badsum_next_) {
      badsum_next_--;
      CorruptChecksum(frame);
    }
    for (; junk_next_; junk_next_--) {
      junk_seed_ = junk_seed_ * 1103515245u + 12345u;
      junk.push_back(static_cast<uint8_t>(junk_seed_ >> 16));
    }
    late = late_ms_;
    split = split_next_;
    split_next_ = 0;
    gap = split_gap_ms_;
  }
  if (!junk.empty()) frame.insert(frame.begin(), junk.begin(), junk.end());
  auto go = [this, frame, split, gap]() {
    if (!split || split >= frame.size()) {
      Deliver(frame);
      return;
    }
    for (size_t off = 0; off < frame.size(); off += split)
      Deliver(std::vector<uint8_t>(frame.begin() + static_cast<long>(off),
                                   frame.begin() + static_cast<long>(std::min(frame.size(), off + split))),
              off ? gap : 0);
  };
  if (late) scheduler().After(late, go);
  else go();
}

void SerialSimulator::Deliver(std::vector<uint8_t> bytes, uint32_t gap_ms) {
  if (Garbled()) {
    record().Add('>', bytes, "garbled: system at " + std::to_string(SystemBaud()));
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(~b ^ 0x5A);
  } else {
    record().Add('>', bytes);
  }
  {
    std::lock_guard<std::mutex> g(knob_lock_);
    tx_.push_back({std::move(bytes), gap_ms});
    if (pumping_) return;  // the running pump takes it in turn
    pumping_ = true;
    // An idle line has nothing to catch up on.
    line_at_ = std::max(line_at_, NowMs());
  }
  Pump();
}

void SerialSimulator::Pump() {
  const uint64_t per_ms = std::max<uint32_t>(1, baud_.load() / 10000);  // bytes per ms at 10 bits a byte
  for (;;) {
    std::vector<uint8_t> out;
    uint64_t wait = 0;
    {
      std::lock_guard<std::mutex> g(knob_lock_);
      if (tx_.empty()) {
        pumping_ = false;
        return;
      }
      const uint64_t now = NowMs();
      // The line's own time: a gap, or the next paced bytes, fall due after
      // the bytes before them counted from when those were due, so that a
      // late turn catches up, in order, instead of pushing the rest back.
      line_at_ += tx_.front().gap_ms;
      tx_.front().gap_ms = 0;
      if (now < line_at_) {
        wait = line_at_ - now;
      } else if (!pace_) {
        out = std::move(tx_.front().bytes);
        tx_.pop_front();
      } else {
        const uint64_t budget = per_ms * (now + 1 - line_at_);
        while (out.size() < budget && !tx_.empty() && !tx_.front().gap_ms) {
          std::vector<uint8_t>& head = tx_.front().bytes;
          const size_t n = static_cast<size_t>(std::min<uint64_t>(budget - out.size(), head.size()));
          out.insert(out.end(), head.begin(), head.begin() + static_cast<long>(n));
          head.erase(head.begin(), head.begin() + static_cast<long>(n));
          if (head.empty()) tx_.pop_front();
        }
        line_at_ += (out.size() + per_ms - 1) / per_ms;
      }
    }
    // Only this pump writes while it runs: nothing overtakes its bytes.
    if (!out.empty()) WriteRaw(out);
    if (wait) {
      scheduler().After(wait, [this] { Pump(); });
      return;
    }
  }
}

void SerialSimulator::WriteRaw(const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> g(write_lock_);
  size_t off = 0;
  for (int tries = 0; off < bytes.size() && master_ >= 0 && tries < 200;) {
    ssize_t n = write(master_, bytes.data() + off, bytes.size() - off);
    if (n > 0) {
      off += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) break;
    pollfd p = {master_, POLLOUT, 0};
    poll(&p, 1, 10);
    tries++;
  }
  sent_ += off;
  if (off > 0) LineWakeReaders(line_);
  if (off < bytes.size()) record().Note("line full: " + std::to_string(bytes.size() - off) + " bytes lost");
}

bool SerialSimulator::OnCommand(const std::vector<std::string>& a, std::string* reply) {
  long long v = 0;
  std::lock_guard<std::mutex> g(knob_lock_);
  const std::string& cmd = a[0];
  auto bad = [&](const char* usage) {
    *reply = std::string("usage: ") + usage;
    return false;
  };
  auto on_off = [&](bool* knob, const char* usage) {
    if (a.size() != 2 || (a[1] != "on" && a[1] != "off")) return bad(usage);
    *knob = a[1] == "on";
    return true;
  };
  if (cmd == "junk") {
    if (a.size() != 2 || !ParseNumber(a[1], 0, 4096, &v)) return bad("junk N");
    junk_next_ = static_cast<uint32_t>(v);
    return true;
  }
  if (cmd == "badsum") {
    v = 1;
    if (a.size() > 2 || (a.size() == 2 && !ParseNumber(a[1], 0, 1000000, &v))) return bad("badsum [N]");
    badsum_next_ = static_cast<uint32_t>(v);
    return true;
  }
  if (cmd == "split") {
    long long gap = 20;
    if (a.size() < 2 || a.size() > 3 || !ParseNumber(a[1], 1, 65536, &v) ||
        (a.size() == 3 && !ParseNumber(a[2], 0, 60000, &gap)))
      return bad("split N [MS]");
    split_next_ = static_cast<uint32_t>(v);
    split_gap_ms_ = static_cast<uint32_t>(gap);
    return true;
  }
  if (cmd == "silence") return on_off(&silence_, "silence on|off");
  if (cmd == "pace") return on_off(&pace_, "pace on|off");
  if (cmd == "late") {
    if (a.size() != 2 || !ParseNumber(a[1], 0, 600000, &v)) return bad("late MS");
    late_ms_ = static_cast<uint32_t>(v);
    return true;
  }
  if (cmd == "baud") {
    if (a.size() != 2 || !ParseNumber(a[1], 1200, 921600, &v)) return bad("baud N");
    baud_.store(static_cast<uint32_t>(v));
    return true;
  }
  if (cmd == "line") {
    *reply = "baud " + std::to_string(baud_.load()) + "\nsystem baud " + std::to_string(SystemBaud()) + "\nopen " +
             (PortOpen() ? "1" : "0") + "\ndtr " + (Dtr() ? "1" : "0") + "\n";
    return true;
  }
  return false;
}

std::string SerialSimulator::Help() const {
  return "line            the port's state: speeds, open, DTR\n"
         "junk N          N junk bytes before the next frame\n"
         "badsum [N]      a bad checksum on the next N frames\n"
         "split N [MS]    the next frame in chunks of N bytes, MS apart\n"
         "silence on|off  send nothing\n"
         "late MS         send every frame MS later\n"
         "baud N          the simulator's line speed\n"
         "pace on|off     send at the line speed\n";
}

}  // namespace hu::sim
