// dmbwatch over the real DMB0: and the simulated chip in the test's device
// host, on a manual clock that steps when quiet: the driver's sleeps, the
// chip's own time and the dialog's timers take turns in unit time, so the
// chain, the clock, the keys' debounce and mute ramp and the driver
// emergency are checked to the millisecond the dialog means.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <windows.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "DmbwatchDlg.h"
#include "watch_fixture.h"
#include "boot_image.h"
#include "devhost/device_host.h"
#include "hu/testing.h"
#include "hu/testing_windows.h"
#include "kvo_messages.h"
#include "sim/framework/control.h"

namespace {

struct OnTheChip {
  dmbwatch_test::UnitFolder folder{"dmbwatch-chip-unit"};
  hu::test::Unit unit{{.manual_clock = true, .steps_when_quiet = true, .start_ms = 1000, .root = folder.path}};
  std::unique_ptr<hu::devhost::DeviceHost> host = std::make_unique<hu::devhost::DeviceHost>();
  std::thread run;
  void* sim = nullptr;
  std::unique_ptr<CDmbwatchDlg> dlg;

  hu::test::FakeWindow conductor{TEXT("HuFake"), TEXT("KVO_Conductor")};

  // `loaded`: DMB0: is there at the start, as the device host loads it.
  explicit OnTheChip(bool loaded = true) {
    CreateDirectory(TEXT("\\NAND Flash"), nullptr);
    CreateDirectory(TEXT("\\NAND Flash\\APP"), nullptr);
    CreateDirectory(TEXT("\\NAND Flash\\APP\\Appls"), nullptr);
    HKEY key;
    DWORD disp;
    RegCreateKeyEx(HKEY_LOCAL_MACHINE, TEXT("SOFTWARE\\KVO\\DMB"), 0, nullptr, 0, 0, nullptr, &key, &disp);
    RegCloseKey(key);
    std::vector<uint8_t> img = dmbsim::StandinImage();
    std::ofstream(unit.fs() + "/NAND Flash/APP/dv_dmb.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(img.data()), static_cast<std::streamsize>(img.size()));
    std::ifstream db(std::string(HU_SOURCE_DIR) + "/sim/dmb/data/dmb_db.dmb", std::ios::binary);
    std::ofstream(unit.fs() + "/NAND Flash/APP/Appls/dmb_db.dmb", std::ios::binary) << db.rdbuf();
    // The driver where the unit keeps it, linked so that a reload finds
    // the library already in the process.
    EXPECT_EQ(0, link(hu::test::BuildPath("system/dmbdriver/libdmbdriver.so").c_str(),
                      (unit.fs() + "/NAND Flash/APP/DMBDRIVER.DLL").c_str()));
    EXPECT_TRUE(host->Start());
    run = std::thread([this] { host->Run(); });
    sim = dlopen(hu::test::BuildPath("sim/dmb/libsim_dmb.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    auto start = sim ? reinterpret_cast<int (*)()>(dlsym(sim, "HuDevhostPlugin")) : nullptr;
    EXPECT_TRUE(start && start() == 0);
    if (loaded) Load();
  }
  void Load() {
    uint32_t error = 0;
    EXPECT_NE(0u, host->drivers().Load(u"DMB", 0, u"\\NAND Flash\\APP\\DMBDRIVER.DLL", u"", nullptr, false, &error,
                                       false));
  }
  void Start() {
    dlg = std::make_unique<CDmbwatchDlg>();
    ASSERT_TRUE(dlg->Create(IDD_DMBWATCH));
  }
  uint64_t Now() const { return GetTickCount(); }
  ~OnTheChip() {
    if (dlg && dlg->m_hWnd) dlg->DestroyWindow();
    dlg.reset();
    host->Stop();
    run.join();
    if (sim) {
      auto stop = reinterpret_cast<void (*)()>(dlsym(sim, "HuDevhostPluginStop"));
      if (stop) stop();
    }
  }
  // Lets unit time pass in 1 ms steps until `pred`, at most `ms`.
  bool RunUntil(const std::function<bool()>& pred, uint64_t ms) {
    for (uint64_t end = Now() + ms; Now() < end;) {
      if (pred()) return true;
      hu::test::RunFor(unit, 1);
    }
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

TEST(DmbwatchOnTheChip, TheLastServiceRunsAndAKeySelectsUnderTheMuteRamp) {
  OnTheChip c;
  c.Start();
  ASSERT_TRUE(c.RunUntil([&] { return (c.dlg->State() & ST_DMB_SERVICE) != 0; }, 5000)) << c.Sim({"state"});
  EXPECT_TRUE(c.dlg->State() & ST_NO_TPEG_CHIP);
  EXPECT_EQ(TID_TIME_READ, c.dlg->TimerIn(SLOT_DMB));
  const size_t before = c.Volumes().size();
  const int index = c.dlg->CurIndex();
  c.dlg->SendMessage(WM_KEYDOWN, VK_DOWN, 1);
  c.dlg->SendMessage(WM_KEYUP, VK_DOWN, static_cast<LPARAM>(0xC0000001u));
  ASSERT_TRUE(c.RunUntil([&] { return c.dlg->CurIndex() != index; }, 5000));
  std::vector<int> v = c.Volumes();
  ASSERT_GE(v.size(), before + 6) << c.Sim({"commands"});
  std::vector<int> ramp(v.begin() + static_cast<long>(before), v.begin() + static_cast<long>(before) + 6);
  EXPECT_EQ((std::vector<int>{42, 21, 0, 21, 42, 64}), ramp);
  EXPECT_EQ("", c.Sim({"violations"}));
}

// The chain's ends on the chip: no driver, a chip that never boots.
TEST(DmbwatchOnTheChip, TheChainGivesUpAsTheDialogCounts) {
  {
    OnTheChip c(false);
    const uint64_t start = c.Now();
    c.Start();
    ASSERT_TRUE(c.RunUntil([&] { return (c.dlg->State() & ST_OPEN_FAILED) != 0; }, 1000));
    // Ten more opens 5 ms apart after the first (each failed open costs
    // the device manager's look-up time too).
    EXPECT_GE(c.Now(), start + 50);
    EXPECT_LT(c.Now(), start + 100);
    EXPECT_EQ(0u, c.dlg->TimerIn(SLOT_OPEN));
    EXPECT_TRUE(c.Logged("Err -> CDmbwatchDlg::DMB_Driver_Open - err = 0x2, state_flag = 0x1000"));
  }
  {
    OnTheChip c;
    ASSERT_EQ("", c.Sim({"boot", "fail", "ar"}));
    c.Start();
    ASSERT_TRUE(c.RunUntil([&] { return c.dlg->TimerIn(SLOT_DMB) == TID_DMB_BOOT; }, 5000));
    const uint64_t polls = c.Now();
    ASSERT_TRUE(c.RunUntil([&] { return (c.dlg->State() & ST_DMB_BOOT_FAIL) != 0; }, 40000));
    // 3000 polls 10 ms apart, and the time each poll waits for the driver
    // busy with its boot attempts.
    EXPECT_GE(c.Now(), polls + 30000);
    EXPECT_EQ(0u, c.dlg->TimerIn(SLOT_DMB));
    EXPECT_FALSE(c.dlg->State() & ST_DMB_BOOTED);
    EXPECT_TRUE(c.Logged("Err -> CDmbwatchDlg::DMB_Boot_Check : boot fail"));
  }
}

// The broadcast clock sets the unit's local clock once; every 20 s the
// conductor hears the broadcast hour and minute. A read before the driver
// has measured the level of the service (it does so once it monitors it)
// sets nothing, and the next one 20 s later tries again.
TEST(DmbwatchOnTheChip, TheBroadcastTimeSetsTheLocalClockOnceAndReachesTheConductor) {
  OnTheChip c;
  TIME_ZONE_INFORMATION tz = {};
  tz.Bias = -540;  // the edition's zone, UTC+9
  ASSERT_TRUE(SetTimeZoneInformation(&tz));
  // The broadcast's local time and its offset.
  ASSERT_EQ("", c.Sim({"time", "2027-03-04", "14:06:00", "+9"}));
  c.Start();
  ASSERT_TRUE(c.RunUntil([&] { return (c.dlg->State() & ST_DMB_SERVICE) != 0; }, 5000));
  EXPECT_FALSE(c.dlg->State() & ST_CLOCK_SET);
  ASSERT_TRUE(c.RunUntil([&] { return !c.conductor.Messages(WM_BROADCAST_TIME).empty(); }, 41000));
  SYSTEMTIME local, utc;
  GetLocalTime(&local);
  GetSystemTime(&utc);
  EXPECT_EQ(2027, local.wYear);
  EXPECT_EQ(14, local.wHour);  // the broadcast's local time went into the local clock
  EXPECT_EQ(5, utc.wHour);
  EXPECT_EQ(6, local.wMinute);
  EXPECT_TRUE(c.dlg->State() & ST_CLOCK_SET);
  auto got = c.conductor.Messages(WM_BROADCAST_TIME);
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(static_cast<WPARAM>(14 << 8 | 6), got[0].wParam);
  EXPECT_EQ(TID_TIME_READ, c.dlg->TimerIn(SLOT_DMB));
  // A broadcast clock that jumps is reported, and the unit's clock stays.
  ASSERT_EQ("", c.Sim({"time", "2030-01-02", "12:04:00", "+9"}));
  c.Run(20000);
  GetLocalTime(&local);
  EXPECT_EQ(2027, local.wYear);
  EXPECT_EQ(14, local.wHour);
  got = c.conductor.Messages(WM_BROADCAST_TIME);
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ(static_cast<WPARAM>(12 << 8 | 4), got[1].wParam);
  c.Run(40000);
  EXPECT_EQ(4u, c.conductor.Messages(WM_BROADCAST_TIME).size());
}

// A rear-zone key selects a second after the last key, with the driver's
// soft-mute ramp around the selection in the chip's volume history.
TEST(DmbwatchOnTheChip, KeysSelectOneSecondAfterTheLastKeyUnderTheMuteRamp) {
  struct Case {
    const char* name;
    std::vector<std::pair<UINT, WPARAM>> keys;
    int moves;  // how far the index moves (round the services of the type)
  } cases[] = {
      {"down", {{WM_KEYDOWN, VK_DOWN}, {WM_KEYUP, VK_DOWN}}, 1},
      {"up", {{WM_KEYDOWN, VK_UP}, {WM_KEYUP, VK_UP}}, -1},
      {"two downs count as one selection", {{WM_KEYDOWN, 0xB0}, {WM_KEYUP, 0xB0}, {WM_KEYDOWN, 0xB0}, {WM_KEYUP, 0xB0}},
       2},
      {"0xC1 in the high word is no key", {{WM_KEYDOWN, 0xC10000}, {WM_KEYUP, 0xC10000}}, 0},
      {"a key-up alone", {{WM_KEYUP, VK_DOWN}}, 0},
  };
  for (const Case& k : cases) {
    OnTheChip c;
    c.Start();
    ASSERT_TRUE(c.RunUntil([&] { return (c.dlg->State() & ST_DMB_SERVICE) != 0; }, 5000)) << k.name;
    c.Run(2000);
    const int index = c.dlg->CurIndex();
    const int count = static_cast<int>(c.dlg->ServiceCount());
    const size_t before = c.Volumes().size();
    const uint64_t pressed = c.Now();
    for (auto [msg, wp] : k.keys) c.Key(msg, wp);
    c.Run(999);
    EXPECT_EQ(before, c.Volumes().size()) << k.name;
    EXPECT_EQ(index, c.dlg->CurIndex()) << k.name;
    c.Run(1000);
    const int want = ((index + k.moves) % count + count) % count;
    EXPECT_EQ(want, c.dlg->CurIndex()) << k.name;
    if (want == index) {
      EXPECT_EQ(before, c.Volumes().size()) << k.name;
      continue;
    }
    std::vector<OnTheChip::Command> ramp;
    for (const auto& cmd : c.Commands())
      if (cmd.code == "0x33") ramp.push_back(cmd);
    ASSERT_EQ(before + 6, ramp.size()) << k.name;
    ramp.erase(ramp.begin(), ramp.begin() + static_cast<long>(before));
    std::vector<int> volumes;
    for (const auto& r : ramp) volumes.push_back(r.param);
    EXPECT_EQ((std::vector<int>{42, 21, 0, 21, 42, 64}), volumes) << k.name;
    EXPECT_GE(ramp.front().at, pressed + 1000) << k.name;
    EXPECT_EQ("", c.Sim({"violations"})) << k.name;
  }
}

// A chip that takes no command until a reset: the selection a key asks
// for fails in the driver, which reports its emergency; without dmb the
// dialog unloads the driver, loads it again (its reset frees the chip),
// opens it and has the service running again.
TEST(DmbwatchOnTheChip, AnEmergencyWithoutDmbReloadsTheDriverAndTheServiceRunsAgain) {
  OnTheChip c;
  c.Start();
  ASSERT_TRUE(c.RunUntil([&] { return (c.dlg->State() & ST_DMB_SERVICE) != 0; }, 5000));
  ASSERT_EQ("", c.Sim({"stuck", "until-reset"}));
  c.Key(WM_KEYDOWN, VK_DOWN);
  c.Key(WM_KEYUP, VK_DOWN);
  // The stuck mailbox fails the selection; the dialog finds the
  // emergency at its next look at the driver (the time read at the latest).
  ASSERT_TRUE(c.RunUntil([&] { return c.Logged("CDmbwatchDlg::DRV_Emergency_Process"); }, 60000));
  EXPECT_TRUE(c.dlg->State() & ST_RELOAD);
  ASSERT_TRUE(c.RunUntil([&] { return !(c.dlg->State() & ST_RELOAD) && c.dlg->TimerIn(SLOT_DMB) == TID_TIME_READ; },
                         30000))
      << c.Sim({"state"});
  EXPECT_TRUE(c.dlg->State() & ST_DMB_SERVICE);
  EXPECT_EQ("", c.Sim({"violations"}));
}

}  // namespace
