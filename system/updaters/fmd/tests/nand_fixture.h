// A simulated NAND chip of either geometry behind the controller's window,
// with the simulated board (line 19 chooses the geometry, line 134 is
// recorded), for the driver and the programs built on it.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "board_unit.h"
#include "devices/mmio.h"
#include "fmd.h"
#include "sim/nand/nand_chip.h"

namespace nandtest {

// The window stays registered for the whole test program (the driver maps it
// once per process); each test plugs its own chip in.
class Socket : public hu::MmioHandler {
 public:
  static Socket& Get() {
    static Socket* s = [] {
      auto* s = new Socket;
      hu::RegisterMmioWindow(hu::sim::NandChip::kPhysBase, hu::sim::NandChip::kWindowSize, s);
      return s;
    }();
    return *s;
  }
  hu::sim::NandChip* chip = nullptr;
  uint32_t MmioRead(uint32_t offset, int width) override { return chip ? chip->MmioRead(offset, width) : 0; }
  void MmioWrite(uint32_t offset, int width, uint32_t value) override {
    if (chip) chip->MmioWrite(offset, width, value);
  }
};

class Nand {
 public:
  explicit Nand(bool large)
      : fd_(memfd_create("nand", 0)),
        chip_(fd_, large ? hu::sim::NandGeometry::Large() : hu::sim::NandGeometry::Small(), &record_) {
    hu::board::SetLine(NAND_GEOMETRY_LINE, large);
    Socket::Get().chip = &chip_;
  }
  ~Nand() {
    Socket::Get().chip = nullptr;
    close(fd_);
  }
  hu::sim::NandChip& chip() { return chip_; }
  const hu::sim::NandGeometry& g() const { return chip_.geometry(); }

  // The chip's record since the last call, space-separated.
  std::string TakeTrace() {
    chip_.FlushRecord();
    std::string s;
    for (const auto& e : record_.Entries()) s += (s.empty() ? "" : " ") + e.note;
    record_.Clear();
    return s;
  }
  std::vector<uint8_t> Raw(uint32_t page) {
    std::vector<uint8_t> raw(g().raw_page());
    chip_.ReadRaw(page, raw.data());
    return raw;
  }
  void SetRaw(uint32_t page, const std::vector<uint8_t>& raw) { chip_.WriteRaw(page, raw.data()); }

 private:
  int fd_;
  hu::sim::Record record_;
  hu::sim::NandChip chip_;
};

}  // namespace nandtest
