// DMB0: as the device host serves it: the simulator loaded as the host's
// plugin (SPI0's window, the board lines), the driver loaded by name, and
// programs of the unit in their own processes using it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <memory>
#include <thread>

#include "boot_image.h"
#include "core/utf.h"
#include "devhost/device_host.h"
#include "dmb_config.h"
#include "dmb_ioctl.h"
#include "devices/board_control.h"
#include "dmb_records.h"
#include "hu/testing.h"
#include "sim/framework/control.h"
#include "testing_unit.h"

namespace {

struct HostedDriver {
  hu::test::Unit unit;
  std::unique_ptr<hu::devhost::DeviceHost> host = std::make_unique<hu::devhost::DeviceHost>();
  std::thread run;
  HANDLE dev = INVALID_HANDLE_VALUE;

  HostedDriver() {
    dmbsim::PrepareUnit(unit, false, HU_SOURCE_DIR);
    EXPECT_TRUE(host->Start());
    run = std::thread([this] { host->Run(); });
  }
  ~HostedDriver() {
    if (dev != INVALID_HANDLE_VALUE) CloseHandle(dev);
    host->Stop();
    run.join();
    dmbsim::StopPlugin(lib);
  }
  void* lib = nullptr;

  // The simulator as unit.conf's plugin line loads it, then DMB0:.
  bool Load() {
    if (!dmbsim::StartWithDriver(host.get(), &lib)) return false;
    dev = CreateFile(TEXT("DMB0:"), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    return dev != INVALID_HANDLE_VALUE;
  }

  DWORD Flag() {
    DWORD st[2] = {}, ret = 0;
    DeviceIoControl(dev, DMB_IOCTL(15), nullptr, 0, st, 8, &ret, nullptr);
    return st[0];
  }
  // Real time: the device host's threads run the driver on the unit clock.
  // Real time: the firmware goes down register by register through the
  // device host, which a busy machine slows several times over.
  bool WaitFor(const std::function<bool()>& pred, int ms = 30000) {
    for (int i = 0; i < ms / 10; i++) {
      if (pred()) return true;
      Sleep(10);
    }
    return pred();
  }
  std::string Sim(const std::vector<std::string>& args) {
    std::string reply;
    bool ok = false;
    if (!hu::sim::SendSimCommand(unit.root(), "dmb", args, &reply, &ok) || !ok) return "refused: " + reply;
    return reply;
  }
  int Client(const std::vector<std::string>& args) {
    int pid = hu::test::SpawnChild(hu::test::BuildPath("system/dmbdriver/tests/dmb_client"), args);
    return hu::test::WaitChild(pid, 20000);
  }
};

TEST(DriverHost, ProgramsOfTheUnitShareTheBootedDriver) {
  HostedDriver d;
  ASSERT_TRUE(d.Load());
  ASSERT_TRUE(d.WaitFor([&] { return d.Flag() & DMB_SF_BOOTED; })) << d.Sim({"state"});
  EXPECT_TRUE(d.Flag() & DMB_SF_DETECTED);

  // Another process runs the code and context tables against the same
  // instance, and its window gets the driver's notices.
  EXPECT_EQ(0, d.Client({"tables"}));
  EXPECT_EQ(0, d.Client({"notify"}));
  // Two handles: this process's and the client's.
  EXPECT_EQ(0, d.Client({"opens", "2"}));

  EXPECT_EQ("", d.Sim({"violations"}));
}

TEST(DriverHost, ServiceAndDlsThroughTheBoardLines) {
  HostedDriver d;
  // With the scanned database of the default air, as a unit carries it.
  dmbsim::PrepareUnit(d.unit, true, HU_SOURCE_DIR);
  ASSERT_TRUE(d.Load());
  ASSERT_TRUE(d.WaitFor([&] { return d.Flag() & DMB_SF_BOOTED; }));
  // The reset pulse of the start reached the chip through the board's
  // line watch.
  EXPECT_NE(std::string::npos, d.Sim({"state"}).find("running=1"));
  EXPECT_NE(std::string::npos, d.Sim({"record"}).find("line 41 low"));

  DWORD ret = 0, n = 0;
  DWORD audio[2] = {1, 0};  // "KBS Music", 0x1102
  ASSERT_TRUE(DeviceIoControl(d.dev, DMB_IOCTL(29), audio, 8, nullptr, 0, &ret, nullptr));
  ASSERT_TRUE(d.WaitFor([&] { return d.Flag() & DMB_SF_SERVICE; })) << d.Sim({"state"});
  // A label the chip announces on line 81 reaches the driver's queue
  // through IRQ 63 and its interrupt thread.
  EXPECT_EQ("", d.Sim({"dls", "0x1102", "Hello"}));
  std::u16string text;
  EXPECT_TRUE(d.WaitFor([&] {
    DeviceIoControl(d.dev, DMB_IOCTL(42), nullptr, 0, &n, 4, &ret, nullptr);
    for (DWORD i = 0; i < n; i++) {
      char16_t buf[66] = {};
      SetFilePointer(d.dev, static_cast<LONG>(i), nullptr, 0);
      DWORD got = 0;
      if (ReadFile(d.dev, buf, 128, &got, nullptr) && std::u16string(buf) == u"Hello") return true;
    }
    return false;
  })) << d.Sim({"state"});
  EXPECT_EQ("", d.Sim({"violations"}));
}

// The chip's video output on the decoder's port 1: locked NTSC once the
// firmware runs, the playing video service's label, black for a radio
// service, and the knob that keeps the port unlocked.
TEST(DriverHost, VideoPortFollowsTheChip) {
  HostedDriver d;
  dmbsim::PrepareUnit(d.unit, true, HU_SOURCE_DIR);
  auto status = [] {
    uint32_t st = 0xFF;
    hu::board::VideoStatus(1, &st);
    return st;
  };
  ASSERT_TRUE(d.Load());
  ASSERT_TRUE(d.WaitFor([&] { return d.Flag() & DMB_SF_BOOTED; }));
  EXPECT_TRUE(d.WaitFor([&] { return status() == 0x0E; })) << status() << " " << d.Sim({"state"});

  struct Case {
    DWORD index;
    const char* shown;
  } cases[] = {{0, "video port 1 \"DMB KBS1 TV\""}, {1, "video port 1 black"}, {0, "video port 1 \"DMB KBS1 TV\""}};
  for (const Case& c : cases) {
    DWORD ret = 0, sel[2] = {c.index, 0};
    ASSERT_TRUE(DeviceIoControl(d.dev, DMB_IOCTL(29), sel, 8, nullptr, 0, &ret, nullptr));
    EXPECT_TRUE(d.WaitFor([&] {
      std::string rec = d.Sim({"record"});
      return rec.substr(rec.rfind("video port 1 ")).find(c.shown) == 0;
    })) << c.index << "\n" << d.Sim({"record"});
  }

  EXPECT_EQ("", d.Sim({"video", "unlock"}));
  EXPECT_EQ(0u, status());
  EXPECT_EQ("", d.Sim({"video", "follow"}));
  EXPECT_EQ(0x0Eu, status());
  EXPECT_EQ("", d.Sim({"violations"}));
}

// Direct tuning while a service of another ensemble plays: the direct list
// gets the tuned ensemble and its services, read from the chip.
TEST(DriverHost, DirectTuneListsTheServicesOfTheBlock) {
  HostedDriver d;
  dmbsim::PrepareUnit(d.unit, true, HU_SOURCE_DIR);
  ASSERT_TRUE(d.Load());
  ASSERT_TRUE(d.WaitFor([&] { return d.Flag() & DMB_SF_BOOTED; }));
  DWORD ret = 0;
  DWORD video[2] = {0, 0};  // "KBS1 TV" on 8A
  ASSERT_TRUE(DeviceIoControl(d.dev, DMB_IOCTL(29), video, 8, nullptr, 0, &ret, nullptr));
  ASSERT_TRUE(d.WaitFor([&] { return d.Flag() & DMB_SF_SERVICE; })) << d.Sim({"state"});
  DWORD hwnd = 0x1234;
  ASSERT_TRUE(DeviceIoControl(d.dev, DMB_IOCTL(44), &hwnd, 4, nullptr, 0, &ret, nullptr));
  DWORD tune[2] = {0, 7};  // 13B, 213.008 MHz: "MBC Seoul"
  ASSERT_TRUE(DeviceIoControl(d.dev, DMB_IOCTL(46), tune, 8, nullptr, 0, &ret, nullptr));
  auto name = [&] {
    DWORD esb = 0;
    char label[17] = {};
    DeviceIoControl(d.dev, DMB_IOCTL(27), &esb, 4, label, 17, &ret, nullptr);
    return std::string(label);
  };
  EXPECT_TRUE(d.WaitFor([&] { return name().rfind("MBC Seoul", 0) == 0; })) << name() << "\n" << d.Sim({"state"});
  DWORD esb = 0, count = 0;
  ASSERT_TRUE(DeviceIoControl(d.dev, DMB_IOCTL(19), &esb, 4, &count, 4, &ret, nullptr));
  EXPECT_EQ(2u, count);
  EXPECT_EQ("", d.Sim({"violations"}));
}

}  // namespace
