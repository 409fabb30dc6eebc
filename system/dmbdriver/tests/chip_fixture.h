// The driver's chip layer wired to the simulated chip in this process, on
// the unit's manual clock (a Sleep advances it).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include "dmb_chip.h"
#include "hu/testing.h"
#include "nx_chip.h"

namespace dmbtest {

class SimPort : public DmbChipPort {
 public:
  explicit SimPort(dmbsim::Chip* chip) : chip_(chip), spi_(chip) {}
  DWORD SpiRead(DWORD offset) override { return spi_.Read(offset); }
  void SpiWrite(DWORD offset, DWORD value) override { spi_.Write(offset, value); }
  void Gpio(DWORD op, DWORD pin, DWORD value) override {
    gpio.push_back({op, pin, value});
    if (op == GPIO_OP_WRITE) chip_->SetLine(pin, value);
  }
  std::vector<std::array<DWORD, 3>> gpio;
  dmbsim::Spi0& spi() { return spi_; }

 private:
  dmbsim::Chip* chip_;
  dmbsim::Spi0 spi_;
};

struct ChipBench {
  hu::test::Unit unit{{.manual_clock = true, .sleep_advances_clock = true, .start_ms = 1000}};
  dmbsim::Chip chip{[] { return static_cast<uint64_t>(GetTickCount()); }};
  SimPort port{&chip};
  DMB_SYS_INFO sys{};
  NxChip nx{&port, &sys};
  std::vector<DWORD> error_reports;

  ChipBench() {
    nx.on_error_report = [this](DWORD v) { error_reports.push_back(v); };
    CreateDirectory(TEXT("\\NAND Flash"), nullptr);
    CreateDirectory(TEXT("\\NAND Flash\\APP"), nullptr);
  }

  // A stand-in boot image of n bytes at \NAND Flash\APP\dv_dmb.bin.
  std::vector<uint8_t> PutImage(size_t n) {
    std::vector<uint8_t> img(n);
    for (size_t i = 0; i < n; i++) img[i] = static_cast<uint8_t>(i * 7 + 3);
    std::ofstream out(unit.fs() + "/NAND Flash/APP/dv_dmb.bin", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(img.data()), img.size());
    return img;
  }

  // Detection and a boot from the stand-in image.
  bool Start(size_t image_bytes = 1000) {
    chip.SetImage(PutImage(image_bytes));
    nx.Setup();
    if (!nx.Detect()) return false;
    sys.sys_flag |= DMB_SF_DETECTED;
    return nx.Boot(TEXT("\\NAND Flash\\APP\\dv_dmb.bin")) == 0;
  }

  bool Logged(const std::string& line) {
    auto lines = unit.LogLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

}  // namespace dmbtest
