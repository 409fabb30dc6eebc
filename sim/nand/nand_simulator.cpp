// The unit's NAND. Its register window lives in each process that maps it
// (unit.conf "mmio.9C000000=" this library) and drives the chip in
// UNIT/nand.img, which holds all of its state; as on the board, the
// processes take turns through the flash driver's own lock (the upgrader
// keeps the window mapped while bootflash and nkflash write), each access
// holding the image for its length. `hu sim nand` talks to the
// simulator host's side, which made the image, sets the knobs that the
// driving process reads at its next command, and plays the boot chain.
#include <fcntl.h>
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <utility>

#include "core/file_ops.h"
#include "core/log.h"
#include "core/unit.h"
#include "devices/board_control.h"
#include "devices/mmio.h"
#include "sim/framework/control.h"
#include "core/power_cut_steps.h"
#include "sim/framework/simulator.h"
#include "sim/nand/boot_images.h"
#include "sim/nand/nand_image.h"

namespace hu::sim {
namespace {

constexpr uint32_t kGeometryLine = 19;
constexpr off_t kMaxRecordBytes = 16 << 20;

std::string ImagePath() { return UnitRoot() + "/nand.img"; }
std::string FaultsPath() { return UnitRunDir() + "/nand.faults"; }
std::string RecordPath() { return UnitRunDir() + "/nand.record"; }
// Left when a write reached past the reserved area: the next start of the
// unit empties \NAND Flash\.
std::string FsLostPath() { return UnitRoot() + "/nand.fs-lost"; }

std::string ReadText(const std::string& path) {
  std::string text;
  ReadUnitFile(path, &text);  // none read: none there
  return text;
}

void AppendText(const std::string& path, const std::string& text) {
  struct stat st;
  const bool restart = stat(path.c_str(), &st) == 0 && st.st_size > kMaxRecordBytes;
  FILE* f = fopen(path.c_str(), restart ? "w" : "a");
  if (!f) return;
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

// ---- the process that drives the chip ----

class UnitNand : public MmioHandler {
 public:
  bool Open(std::string* why) {
    fd_ = open(ImagePath().c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) {
      *why = "no image at " + ImagePath() + " (the unit's simulator host makes it)";
      return false;
    }
    struct stat st;
    NandGeometry g;
    if (fstat(fd_, &st) != 0 || !GeometryOfImage(static_cast<uint64_t>(st.st_size), &g)) {
      *why = "the image has the size of no geometry";
    } else {
      board::LineState line;
      if (board::GetLine(kGeometryLine, &line) && line.level != g.large())
        LogText("nand: line 19 does not match the image's geometry");
      chip_ = std::make_unique<NandChip>(fd_, g, &record_);
      chip_->on_step = [this](int, uint32_t page) { OnStep(page); };
      LoadFaults();
      return true;
    }
    close(fd_);
    fd_ = -1;
    return false;
  }

  // Each access holds the image for its length: one held by a process
  // outside the flash driver's turns (a tool, a test) leaves the chip
  // silent, reading 0 (never ready).
  struct Turn {
    explicit Turn(int fd) : fd(fd), ok(flock(fd, LOCK_EX | LOCK_NB) == 0) {}
    ~Turn() {
      if (ok) flock(fd, LOCK_UN);
    }
    int fd;
    bool ok;
  };

  uint32_t MmioRead(uint32_t offset, int width) override {
    Turn turn(fd_);
    return turn.ok ? chip_->MmioRead(offset, width) : 0;
  }

  void MmioWrite(uint32_t offset, int width, uint32_t value) override {
    Turn turn(fd_);
    if (!turn.ok) return;
    if (offset == NandChip::kRegCommand) LoadFaults();
    chip_->MmioWrite(offset, width, value);
    if (offset != NandChip::kRegCommand) return;
    if (chip_->cut() && !off_marked_) {
      off_marked_ = true;
      chip_->FlushRecord();
      Drain();
      MarkPowerOff("power cut at a NAND write");
    } else if (record_.Entries().size() > 512) {
      Drain();
    }
  }

  void AtExit() {
    if (!chip_) return;
    chip_->FlushRecord();
    Drain();
  }

 private:
  // The knobs, again whenever `hu sim nand` changed them.
  void LoadFaults() {
    struct stat st;
    const bool present = stat(FaultsPath().c_str(), &st) == 0;
    // Each change is a new file renamed in place: its inode tells it apart
    // from the last one even within one tick of the file times.
    std::pair<uint64_t, int64_t> stamp = {0, 0};
    if (present) stamp = {static_cast<uint64_t>(st.st_ino), st.st_mtim.tv_sec * 1000000000ll + st.st_mtim.tv_nsec};
    if (stamp == faults_stamp_) return;
    faults_stamp_ = stamp;
    const bool was_cut = chip_->cut();
    if (was_cut) return;  // a chip without power takes no knob
    chip_->ClearFaults();
    ApplyFaults(*chip_, present ? ReadText(FaultsPath()) : "");
  }

  void OnStep(uint32_t page) {
    const NandGeometry& g = chip_->geometry();
    const uint64_t reserved_end = static_cast<uint64_t>(ReservedMb(*chip_)) << 20;
    if (!fs_lost_ && reserved_end && static_cast<uint64_t>(page) * g.page_size >= reserved_end) {
      fs_lost_ = true;
      LogText("nand: a write past the reserved area: the file system is lost");
      AppendText(FsLostPath(), "page " + std::to_string(page) + "\n");
    }
    // The unit-wide count of writes before a power cut.
    if (TakePowerCutStep("nand")) chip_->CutAt(1);  // this step: left half done
  }

  void Drain() {
    std::string text;
    for (const RecordEntry& e : record_.Entries()) text += e.note + "\n";
    record_.Clear();
    if (!text.empty()) AppendText(RecordPath(), text);
  }

  int fd_ = -1;
  Record record_;
  std::unique_ptr<NandChip> chip_;
  std::pair<uint64_t, int64_t> faults_stamp_{~uint64_t{0}, -1};
  bool off_marked_ = false;
  bool fs_lost_ = false;
};

UnitNand* g_unit_nand = nullptr;

// ---- the simulator host's side ----

class NandSimulator : public Simulator {
 public:
  NandSimulator() : Simulator("nand") {}

  bool Start(std::string* why) override {
    struct stat st;
    if (stat(ImagePath().c_str(), &st) == 0) {
      NoteBootedOs();
      return true;
    }
    board::LineState line;
    const bool large = board::GetLine(kGeometryLine, &line) && line.level;
    if (!CreateImage(ImagePath(), large ? NandGeometry::Large() : NandGeometry::Small())) {
      *why = "cannot make " + ImagePath() + ": " + strerror(errno);
      return false;
    }
    LogText(std::string("nand: a new chip with the factory set (") + (large ? "large" : "small") + " pages)");
    NoteBootedOs();
    return true;
  }

  // The OS image the unit boots names its version in the registry
  // (HKLM\SOFTWARE\KVO\System, OSVersion), where the settings program's
  // VERSION page reads it: the label the boot chain finds, at each start.
  void NoteBootedOs() {
    int fd = -1;
    std::string why;
    std::unique_ptr<NandChip> chip = OpenChip(&fd, &why);
    if (!chip) return;
    const std::string os = Boot(*chip).os;
    close(fd);
    HKEY key;
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, TEXT("SOFTWARE\\KVO\\System"), 0, NULL, 0, 0, NULL, &key, NULL) != ERROR_SUCCESS)
      return;
    if (os == "none" || os == "broken" || os.empty()) {
      RegDeleteValue(key, TEXT("OSVersion"));
    } else {
      std::u16string text(os.begin(), os.end());
      RegSetValueEx(key, TEXT("OSVersion"), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                    static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
    }
    RegCloseKey(key);
  }

  std::string RecordText() override { return ReadText(RecordPath()) + Simulator::RecordText(); }
  void ClearRecord() override {
    truncate(RecordPath().c_str(), 0);
    Simulator::ClearRecord();
  }

 protected:
  bool OnCommand(const std::vector<std::string>& a, std::string* reply) override {
    const std::string& cmd = a[0];
    if (cmd == "faults") {
      if (a.size() == 2 && a[1] == "clear") {
        unlink(FaultsPath().c_str());
        return true;
      }
      if (a.size() != 1) return Bad(reply, "faults [clear]");
      *reply = ReadText(FaultsPath());
      if (reply->empty()) *reply = "no faults\n";
      return true;
    }
    if (cmd != "bad" && cmd != "failprog" && cmd != "failerase" && cmd != "flip" && cmd != "busy" &&
        cmd != "reserved" && cmd != "boot")
      return false;
    int fd = -1;
    std::unique_ptr<NandChip> chip = OpenChip(&fd, reply);
    if (!chip) return false;
    bool ok = Run(*chip, a, reply);
    close(fd);
    return ok;
  }

  std::string Help() const override {
    return "bad B           block B worn: factory bad mark, its erases and programs fail\n"
           "failprog PAGE   programs of PAGE report failure\n"
           "failerase B     erases of block B report failure\n"
           "flip PAGE OFFSET BIT  flip one stored bit of a programmed page (OFFSET past the data: spare)\n"
           "busy N|never    status reads before ready (0: at once)\n"
           "faults [clear]  the knobs set, or none again\n"
           "reserved MB     the boot arguments' reserved size\n"
           "boot            play the boot chain: each image's label or broken, the boot arguments\n";
  }

 private:
  static bool Bad(std::string* reply, const std::string& usage) {
    *reply = "usage: " + usage;
    return false;
  }

  std::unique_ptr<NandChip> OpenChip(int* fd, std::string* reply) {
    *fd = open(ImagePath().c_str(), O_RDWR | O_CLOEXEC);
    struct stat st;
    NandGeometry g;
    if (*fd < 0 || fstat(*fd, &st) != 0 || !GeometryOfImage(static_cast<uint64_t>(st.st_size), &g)) {
      *reply = "no usable image at " + ImagePath();
      if (*fd >= 0) close(*fd);
      return nullptr;
    }
    return std::make_unique<NandChip>(*fd, g, nullptr);
  }

  bool AddFault(const std::string& line, const std::string& replace_kind = "") {
    std::istringstream in(ReadText(FaultsPath()));
    std::string text, l;
    while (std::getline(in, l))
      if (l != line && (replace_kind.empty() || l.rfind(replace_kind + " ", 0) != 0)) text += l + "\n";
    text += line + "\n";
    const std::string tmp = FaultsPath() + ".new";
    {
      std::ofstream out(tmp, std::ios::binary);
      out << text;
      if (!out) return false;
    }
    return rename(tmp.c_str(), FaultsPath().c_str()) == 0;
  }

  bool Run(NandChip& chip, const std::vector<std::string>& a, std::string* reply) {
    const NandGeometry& g = chip.geometry();
    const std::string& cmd = a[0];
    long long n = 0, off = 0, bit = 0;
    if (cmd == "boot") {
      if (a.size() != 1) return Bad(reply, "boot");
      *reply = Boot(chip).Text();
      return true;
    }
    if (cmd == "busy") {
      if (a.size() != 2 || (a[1] != "never" && !ParseNumber(a[1], 0, 1000000000, &n))) return Bad(reply, "busy N|never");
      bool ok = a[1] == "0" ? AddFault("busy 0", "busy") : AddFault("busy " + a[1], "busy");
      if (!ok) *reply = "cannot save the knob";
      return ok;
    }
    if (cmd == "reserved") {
      const long long flash_mb = g.file_size() / g.raw_page() * g.page_size >> 20;
      if (a.size() != 2 || !ParseNumber(a[1], 0, flash_mb, &n)) return Bad(reply, "reserved MB (0-" + std::to_string(flash_mb) + ")");
      SetReservedMb(chip, static_cast<uint32_t>(n));
      return true;
    }
    if (cmd == "flip") {
      if (a.size() != 4 || !ParseNumber(a[1], 0, g.pages() - 1, &n) || !ParseNumber(a[2], 0, g.raw_page() - 1, &off) ||
          !ParseNumber(a[3], 0, 7, &bit))
        return Bad(reply, "flip PAGE OFFSET BIT (PAGE < " + std::to_string(g.pages()) + ", OFFSET < " +
                              std::to_string(g.raw_page()) + ", BIT 0-7)");
      std::vector<uint8_t> raw(g.raw_page());
      chip.ReadRaw(static_cast<uint32_t>(n), raw.data());
      bool erased = true;
      for (uint8_t b : raw) erased = erased && b == 0xFF;
      if (erased) {
        *reply = "page " + a[1] + " is erased: a flip needs a programmed page";
        return false;
      }
      chip.Flip(static_cast<uint32_t>(n), static_cast<uint32_t>(off), static_cast<int>(bit));
      return true;
    }
    const long long max = cmd == "failprog" ? g.pages() - 1 : g.blocks - 1;
    const std::string what = cmd == "failprog" ? "PAGE" : "B";
    if (a.size() != 2 || !ParseNumber(a[1], 0, max, &n))
      return Bad(reply, cmd + " " + what + " (0-" + std::to_string(max) + ")");
    if (cmd == "bad") chip.SetWorn(static_cast<uint32_t>(n));  // the mark is in the chip
    if (!AddFault(cmd + " " + std::to_string(n))) {
      *reply = "cannot save the knob";
      return false;
    }
    return true;
  }
};

}  // namespace
}  // namespace hu::sim

extern "C" __attribute__((visibility("default"))) void HuRegisterSimulators() {
  hu::sim::AddSimulator(std::make_shared<hu::sim::NandSimulator>());
}

extern "C" __attribute__((visibility("default"))) bool HuAttachMmio(uint64_t base) {
  using hu::sim::g_unit_nand;
  if (base != hu::sim::NandChip::kPhysBase) return false;
  if (!g_unit_nand) {
    // Lives as long as the process: its window may be mapped until the end.
    auto* nand = new hu::sim::UnitNand;
    std::string why;
    if (!nand->Open(&why)) {
      hu::LogText("nand: " + why);
      delete nand;
      return false;
    }
    g_unit_nand = nand;
    atexit([] { g_unit_nand->AtExit(); });
  }
  return hu::RegisterMmioWindow(base, hu::sim::NandChip::kWindowSize, g_unit_nand);
}
