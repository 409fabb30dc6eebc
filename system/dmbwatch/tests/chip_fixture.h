// dmbwatch's dialog in the test process over the real DMB0: and the
// simulated chip in the test's device host, on a manual clock that steps
// when quiet (the driver's sleeps, the chip's time and the dialog's timers
// take turns in unit time), with a fake conductor.
#pragma once

#include <dlfcn.h>
#include <unistd.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DmbwatchDlg.h"
#include "boot_image.h"
#include "devhost/device_host.h"
#include "hu/testing.h"
#include "hu/testing_windows.h"
#include "sim/framework/control.h"
#include "testing_unit.h"
#include "watch_fixture.h"

namespace dmbwatch_test {

struct OnTheChip {
  // What the set-up could not do (a test fails on it; a benchmark skips).
  std::string broken;
  void Check(bool ok) {
    if (!ok && broken.empty()) broken = "the chip fixture could not be set up";
  }
  dmbwatch_test::UnitFolder folder{"dmbwatch-chip-unit"};
  hu::test::Unit unit{{.manual_clock = true, .steps_when_quiet = true, .start_ms = 1000, .root = folder.path}};
  std::unique_ptr<hu::devhost::DeviceHost> host = std::make_unique<hu::devhost::DeviceHost>();
  std::thread run;
  void* sim = nullptr;
  std::unique_ptr<CDmbwatchDlg> dlg;

  hu::test::FakeWindow conductor{TEXT("HuFake"), TEXT("KVO_Conductor")};

  // `loaded`: DMB0: is there at the start, as the device host loads it.
  explicit OnTheChip(bool loaded = true) {
    dmbsim::PrepareUnit(unit, true, HU_SOURCE_DIR);
    // The driver where the unit keeps it, linked so that a reload finds
    // the library already in the process.
    Check(0 == link(hu::test::BuildPath("system/dmbdriver/libdmbdriver.so").c_str(),
                      (unit.fs() + "/NAND Flash/APP/DMBDRIVER.DLL").c_str()));
    Check(host->Start());
    run = std::thread([this] { host->Run(); });
    sim = dmbsim::StartPlugin();
    Check(sim != nullptr);
    if (loaded) Load();
  }
  void Load() {
    uint32_t error = 0;
    Check(0u != host->drivers().Load(u"DMB", 0, u"\\NAND Flash\\APP\\DMBDRIVER.DLL", u"", nullptr, false, &error,
                                       false));
  }
  // Open handles on DMB0:, or -1 while it is not loaded.
  int DriverOpens() {
    for (const auto& e : host->drivers().List())
      if (e.legacy == u"DMB0:") return static_cast<int>(e.opens);
    return -1;
  }
  // What dmb does after an emergency: the driver out and in again.
  bool Reload() {
    uint32_t error = 0;
    for (const auto& e : host->drivers().List())
      if (e.legacy == u"DMB0:" && !host->drivers().Unload(e.handle, &error)) return false;
    Load();
    return DriverOpens() == 0;
  }
  void Notify(DWORD code, LPARAM lp) { dlg->SendMessage(g_DmbDriverMsg, code, lp); }
  bool Start() {
    dlg = std::make_unique<CDmbwatchDlg>();
    return dlg->Create(IDD_DMBWATCH);
  }
  // Starts the dialog and lets unit time pass until its service runs.
  bool StartTheService() {
    return Start() && RunUntil([&] { return (dlg->State() & ST_DMB_SERVICE) != 0; }, 5000);
  }
  uint64_t Now() const { return GetTickCount(); }
  ~OnTheChip() {
    // DMBWATCH_CHIP_RECORD=PREFIX keeps each fixture's chip record (the
    // commands with their unit times) as PREFIX.N: runs of the same test
    // binary must give the same files, however loaded the machine.
    if (const char* prefix = getenv("DMBWATCH_CHIP_RECORD")) {
      static int n = 0;
      std::ofstream(std::string(prefix) + "." + std::to_string(n++)) << Sim({"commands"}) << "end " << Now() << "\n";
    }
    if (dlg && dlg->m_hWnd) dlg->DestroyWindow();
    dlg.reset();
    host->Stop();
    run.join();
    dmbsim::StopPlugin(sim);
  }
  // Lets unit time pass in steps of `step` ms until `pred`, at most `ms`.
  // Each step costs real time: a long wait whose end need not be exact to
  // the millisecond takes larger steps.
  bool RunUntil(const std::function<bool()>& pred, uint64_t ms, uint64_t step = 1) {
    for (uint64_t end = Now() + ms; Now() < end;) {
      Sleep(0);  // what the driver and the chip do at this moment is done
      if (pred()) return true;
      hu::test::RunFor(unit, std::min(step, end - Now()));
    }
    Sleep(0);
    return pred();
  }
  void Run(uint64_t ms) { hu::test::RunFor(unit, ms); }
  void Key(UINT msg, WPARAM wp) {
    MSG m = {dlg->m_hWnd, msg, wp, msg == WM_KEYUP ? static_cast<LPARAM>(0xC0000001u) : 1, 0, {}};
    if (!dlg->PreTranslateMessage(&m)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }
  bool Logged(const std::string& line) {
    for (const std::string& l : unit.LogLines())
      if (l.find(line) != std::string::npos) return true;
    return false;
  }
  std::string Sim(const std::vector<std::string>& args) {
    std::string reply;
    bool ok = false;
    if (!hu::sim::SendSimCommand(unit.root(), "dmb", args, &reply, &ok) || !ok) return "refused: " + reply;
    return reply;
  }
  // The commands the chip took: unit ms, code and first parameter.
  struct Command {
    uint64_t at;
    std::string code;
    int param;
  };
  std::vector<Command> Commands() {
    std::istringstream in(Sim({"commands"}));
    std::vector<Command> v;
    for (std::string line; std::getline(in, line);) {
      std::istringstream f(line);
      Command c{0, "", -1};
      if (f >> c.at >> c.code) {
        f >> c.param;
        v.push_back(c);
      }
    }
    return v;
  }
  // The volumes the chip was given (command 0x33), in order.
  std::vector<int> Volumes() {
    std::vector<int> v;
    for (const Command& c : Commands())
      if (c.code == "0x33") v.push_back(c.param);
    return v;
  }
};

}  // namespace dmbwatch_test
