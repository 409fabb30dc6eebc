// DMB0: in the test's device host over the simulated chip (loaded as the
// host's plugin), on a manual clock that steps when quiet: the firmware goes
// down register by register and the driver's threads poll the chip, all in
// unit time, so a loaded or instrumented machine only makes it slower.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "devhost/device_host.h"
#include "dmb_ioctl.h"
#include "dmb_records.h"
#include "hu/testing.h"
#include "hu/testing_windows.h"
#include "sim/framework/control.h"
#include "testing_unit.h"

struct ClockedDriver {
  hu::test::Unit unit{{.manual_clock = true, .steps_when_quiet = true, .start_ms = 1000}};
  std::unique_ptr<hu::devhost::DeviceHost> host = std::make_unique<hu::devhost::DeviceHost>();
  std::thread run;
  void* lib = nullptr;
  HANDLE dev = INVALID_HANDLE_VALUE;

  explicit ClockedDriver(bool database) {
    dmbsim::PrepareUnit(unit, database, HU_SOURCE_DIR);
    EXPECT_TRUE(host->Start());
    run = std::thread([this] { host->Run(); });
  }
  ~ClockedDriver() {
    if (dev != INVALID_HANDLE_VALUE) CloseHandle(dev);
    host->Stop();
    run.join();
    dmbsim::StopPlugin(lib);
  }
  bool Load() {
    if (!dmbsim::StartWithDriver(host.get(), &lib)) return false;
    dev = Open();
    return dev != INVALID_HANDLE_VALUE;
  }
  static HANDLE Open() {
    return CreateFile(TEXT("DMB0:"), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  BOOL Io(DWORD i, std::vector<DWORD> in, void* out = nullptr, DWORD out_len = 0) {
    DWORD ret = 0;
    return DeviceIoControl(dev, DMB_IOCTL(i), in.empty() ? nullptr : in.data(), static_cast<DWORD>(in.size() * 4),
                           out, out_len, &ret, nullptr);
  }
  DWORD Flag() {
    DWORD st[2] = {};
    Io(15, {}, st, 8);
    return st[0];
  }
  std::string Sim(const std::vector<std::string>& args) {
    std::string reply;
    bool ok = false;
    if (!hu::sim::SendSimCommand(unit.root(), "dmb", args, &reply, &ok) || !ok) return "refused: " + reply;
    return reply;
  }
  // Lets unit time pass in steps of `step` ms until `pred`, at most `ms`.
  bool RunUntil(const std::function<bool()>& pred, uint64_t ms, uint64_t step) {
    for (uint64_t end = GetTickCount() + ms; GetTickCount() < end;) {
      Sleep(0);
      if (pred()) return true;
      hu::test::RunFor(unit, step);
    }
    Sleep(0);
    return pred();
  }
  bool Booted() { return RunUntil([&] { return (Flag() & DMB_SF_BOOTED) != 0; }, 60000, 10); }
  // The selection commands (0x20) the chip took: {mode, service id}; modes
  // of 36 and more stop a service.
  std::vector<std::pair<int, unsigned>> Selections() {
    std::istringstream in(Sim({"commands"}));
    std::vector<std::pair<int, unsigned>> v;
    for (std::string line; std::getline(in, line);) {
      std::istringstream f(line);
      std::string at, code;
      unsigned slot, mode, hi, lo;
      if (f >> at >> code && code == "0x20" && f >> slot >> mode >> hi >> lo) v.push_back({mode, hi << 16 | lo});
    }
    return v;
  }
  BOOL Path(DWORD i, const char16_t* path) {
    std::u16string p(path);
    DWORD ret = 0;
    return DeviceIoControl(dev, DMB_IOCTL(i), const_cast<char16_t*>(p.c_str()), static_cast<DWORD>((p.size() + 1) * 2),
                           nullptr, 0, &ret, nullptr);
  }
};
