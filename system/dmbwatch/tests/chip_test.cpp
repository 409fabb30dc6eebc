// dmbwatch over the real DMB0: and the simulated chip in the test's device
// host, on real time (the driver's threads wait on the unit clock): the
// chain reaches the running service and a rear-zone key selects with the
// driver's soft-mute ramp around it.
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
#include "sim/framework/control.h"
#include "testing_unit.h"

namespace {

struct OnTheChip {
  dmbwatch_test::UnitFolder folder{"dmbwatch-chip-unit"};
  hu::test::Unit unit{{.root = folder.path}};
  std::unique_ptr<hu::devhost::DeviceHost> host = std::make_unique<hu::devhost::DeviceHost>();
  std::thread run;
  void* sim = nullptr;
  std::unique_ptr<CDmbwatchDlg> dlg;

  OnTheChip() {
    dmbsim::PrepareUnit(unit, true, HU_SOURCE_DIR);
    // The driver where the unit keeps it, linked so that a reload finds
    // the library already in the process.
    EXPECT_EQ(0, link(hu::test::BuildPath("system/dmbdriver/libdmbdriver.so").c_str(),
                      (unit.fs() + "/NAND Flash/APP/DMBDRIVER.DLL").c_str()));
    EXPECT_TRUE(host->Start());
    run = std::thread([this] { host->Run(); });
    sim = dmbsim::StartPlugin();
    EXPECT_TRUE(sim);
    uint32_t error = 0;
    EXPECT_NE(0u, host->drivers().Load(u"DMB", 0, u"\\NAND Flash\\APP\\DMBDRIVER.DLL", u"", nullptr, false, &error,
                                       false));
  }
  ~OnTheChip() {
    if (dlg && dlg->m_hWnd) dlg->DestroyWindow();
    dlg.reset();
    host->Stop();
    run.join();
    dmbsim::StopPlugin(sim);
  }
  bool PumpUntil(const std::function<bool()>& pred, int ms = 15000) {
    for (int i = 0; i < ms / 5; i++) {
      hu::test::PumpMessages();
      if (pred()) return true;
      usleep(5000);
    }
    return pred();
  }
  std::string Sim(const std::vector<std::string>& args) {
    std::string reply;
    bool ok = false;
    if (!hu::sim::SendSimCommand(unit.root(), "dmb", args, &reply, &ok) || !ok) return "refused: " + reply;
    return reply;
  }
  // The volumes the chip was given (command 0x33), in order.
  std::vector<int> Volumes() {
    std::istringstream in(Sim({"commands"}));
    std::vector<int> v;
    for (std::string line; std::getline(in, line);) {
      std::istringstream f(line);
      std::string at, code;
      int vol = -1;
      if (f >> at >> code >> vol && code == "0x33") v.push_back(vol);
    }
    return v;
  }
};

TEST(DmbwatchOnTheChip, TheLastServiceRunsAndAKeySelectsUnderTheMuteRamp) {
  OnTheChip c;
  c.dlg = std::make_unique<CDmbwatchDlg>();
  ASSERT_TRUE(c.dlg->Create(IDD_DMBWATCH));
  ASSERT_TRUE(c.PumpUntil([&] { return (c.dlg->State() & ST_DMB_SERVICE) != 0; })) << c.Sim({"state"});
  EXPECT_TRUE(c.dlg->State() & ST_NO_TPEG_CHIP);
  EXPECT_EQ(TID_TIME_READ, c.dlg->TimerIn(SLOT_DMB));
  const size_t before = c.Volumes().size();
  const int index = c.dlg->CurIndex();
  c.dlg->SendMessage(WM_KEYDOWN, VK_DOWN, 1);
  c.dlg->SendMessage(WM_KEYUP, VK_DOWN, static_cast<LPARAM>(0xC0000001u));
  ASSERT_TRUE(c.PumpUntil([&] { return c.dlg->CurIndex() != index; }, 5000));
  std::vector<int> v = c.Volumes();
  ASSERT_GE(v.size(), before + 6) << c.Sim({"commands"});
  std::vector<int> ramp(v.begin() + static_cast<long>(before), v.begin() + static_cast<long>(before) + 6);
  EXPECT_EQ((std::vector<int>{42, 21, 0, 21, 42, 64}), ramp);
  EXPECT_EQ("", c.Sim({"violations"}));
}

}  // namespace
