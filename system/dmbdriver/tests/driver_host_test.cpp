// DMB0: as the device host serves it: the simulator loaded as the host's
// plugin (SPI0's window, the board lines), the driver loaded by name, and
// programs of the unit in their own processes using it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <fstream>
#include <memory>
#include <thread>

#include "boot_image.h"
#include "clocked_driver.h"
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

// Runs dmb_client in a process of its own, letting unit time pass while it
// runs (the driver serves it on that time); its exit code, -1 when it did
// not end within 20 s of real time or was killed.
int Client(ClockedDriver& d, const std::vector<std::string>& args) {
  const int pid = hu::test::SpawnChild(hu::test::BuildPath("system/dmbdriver/tests/dmb_client"), args);
  for (int waited = 0; waited < 20000; waited++) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (r < 0) return -1;
    hu::test::RunFor(d.unit, 1);
    usleep(1000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

TEST(DriverHost, ProgramsOfTheUnitShareTheBootedDriver) {
  ClockedDriver d(false);
  ASSERT_TRUE(d.Load());
  ASSERT_TRUE(d.Booted()) << d.Sim({"state"});
  EXPECT_TRUE(d.Flag() & DMB_SF_DETECTED);

  // Another process runs the code and context tables against the same
  // instance, and its window gets the driver's notices.
  EXPECT_EQ(0, Client(d, {"tables"}));
  EXPECT_EQ(0, Client(d, {"notify"}));
  // Two handles: this process's and the client's.
  EXPECT_EQ(0, Client(d, {"opens", "2"}));

  EXPECT_EQ("", d.Sim({"violations"}));
}

TEST(DriverHost, ServiceAndDlsThroughTheBoardLines) {
  // With the scanned database of the default air, as a unit carries it.
  ClockedDriver d(true);
  ASSERT_TRUE(d.Load());
  ASSERT_TRUE(d.Booted()) << d.Sim({"state"});
  // The reset pulse of the start reached the chip through the board's
  // line watch.
  EXPECT_NE(std::string::npos, d.Sim({"state"}).find("running=1"));
  EXPECT_NE(std::string::npos, d.Sim({"record"}).find("line 41 low"));

  DWORD ret = 0, n = 0;
  DWORD audio[2] = {1, 0};  // "KBS Music", 0x1102
  ASSERT_TRUE(DeviceIoControl(d.dev, DMB_IOCTL(29), audio, 8, nullptr, 0, &ret, nullptr));
  ASSERT_TRUE(d.RunUntil([&] { return (d.Flag() & DMB_SF_SERVICE) != 0; }, 5000, 1)) << d.Sim({"state"});
  // A label the chip announces on line 81 reaches the driver's queue
  // through IRQ 63 and its interrupt thread.
  EXPECT_EQ("", d.Sim({"dls", "0x1102", "Hello"}));
  std::u16string text;
  EXPECT_TRUE(d.RunUntil(
      [&] {
        DeviceIoControl(d.dev, DMB_IOCTL(42), nullptr, 0, &n, 4, &ret, nullptr);
        for (DWORD i = 0; i < n; i++) {
          char16_t buf[66] = {};
          SetFilePointer(d.dev, static_cast<LONG>(i), nullptr, 0);
          DWORD got = 0;
          if (ReadFile(d.dev, buf, 128, &got, nullptr) && std::u16string(buf) == u"Hello") return true;
        }
        return false;
      },
      5000, 10))
      << d.Sim({"state"});
  EXPECT_EQ("", d.Sim({"violations"}));
}

// The chip's video output on the decoder's port 1: locked NTSC once the
// firmware runs, the playing video service's label, black for a radio
// service, and the knob that keeps the port unlocked.
TEST(DriverHost, VideoPortFollowsTheChip) {
  ClockedDriver d(true);
  auto status = [] {
    uint32_t st = 0xFF;
    hu::board::VideoStatus(1, &st);
    return st;
  };
  ASSERT_TRUE(d.Load());
  ASSERT_TRUE(d.Booted()) << d.Sim({"state"});
  EXPECT_TRUE(d.RunUntil([&] { return status() == 0x0E; }, 5000, 10)) << status() << " " << d.Sim({"state"});

  struct Case {
    DWORD index;
    const char* shown;
  } cases[] = {{0, "video port 1 \"DMB KBS1 TV\""}, {1, "video port 1 black"}, {0, "video port 1 \"DMB KBS1 TV\""}};
  for (const Case& c : cases) {
    DWORD ret = 0, sel[2] = {c.index, 0};
    ASSERT_TRUE(DeviceIoControl(d.dev, DMB_IOCTL(29), sel, 8, nullptr, 0, &ret, nullptr));
    EXPECT_TRUE(d.RunUntil(
        [&] {
          std::string rec = d.Sim({"record"});
          return rec.substr(rec.rfind("video port 1 ")).find(c.shown) == 0;
        },
        5000, 10))
        << c.index << "\n" << d.Sim({"record"});
  }

  EXPECT_EQ("", d.Sim({"video", "unlock"}));
  EXPECT_EQ(0u, status());
  EXPECT_EQ("", d.Sim({"video", "follow"}));
  EXPECT_EQ(0x0Eu, status());
  EXPECT_EQ("", d.Sim({"violations"}));
}

// A boot whose image does not load into the chip (a processor never ready,
// the image changed in the chip's memory) ends with a boot error the
// applications see beside the initialisation error: they ask Retry or Quit
// instead of waiting for the boot.
TEST(DriverHost, AFailedLoadIsABootErrorTheApplicationsSee) {
  ClockedDriver d(false);
  ASSERT_TRUE(d.Load());
  ASSERT_TRUE(d.Booted()) << d.Sim({"state"});
  // (Each way a load fails is the chip layer's test; a processor that is
  // never ready takes three times ten seconds.)
  const std::vector<std::string> faults[][2] = {{{"boot", "corrupt", "130"}, {"boot", "corrupt", "off"}}};
  for (const auto& f : faults) {
    ASSERT_EQ("", d.Sim(f[0]));
    ASSERT_TRUE(d.Io(1, {}));
    ASSERT_TRUE(d.RunUntil([&] { return (d.Flag() & DMB_SF_INIT_ERROR) != 0; }, 120000, 50)) << d.Sim({"state"});
    DWORD st[2] = {};
    ASSERT_TRUE(d.Io(15, {}, st, 8));
    EXPECT_FALSE(st[0] & DMB_SF_BOOTED);
    EXPECT_EQ(DMB_BE_LOAD_FAIL, st[1] & 0xFFFE);
    // Retry with the chip mended boots.
    ASSERT_EQ("", d.Sim(f[1]));
    ASSERT_TRUE(d.Io(1, {}));
    ASSERT_TRUE(d.Booted()) << d.Sim({"state"});
    EXPECT_FALSE(d.Flag() & DMB_SF_INIT_ERROR);
  }
}

// Direct tuning while a service of another ensemble plays: the direct list
// gets the tuned ensemble and its services, read from the chip.
TEST(DriverHost, DirectTuneListsTheServicesOfTheBlock) {
  ClockedDriver d(true);
  ASSERT_TRUE(d.Load());
  ASSERT_TRUE(d.Booted()) << d.Sim({"state"});
  DWORD ret = 0;
  DWORD video[2] = {0, 0};  // "KBS1 TV" on 8A
  ASSERT_TRUE(DeviceIoControl(d.dev, DMB_IOCTL(29), video, 8, nullptr, 0, &ret, nullptr));
  ASSERT_TRUE(d.RunUntil([&] { return (d.Flag() & DMB_SF_SERVICE) != 0; }, 5000, 1)) << d.Sim({"state"});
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
  EXPECT_TRUE(d.RunUntil([&] { return name().rfind("MBC Seoul", 0) == 0; }, 10000, 10)) << name() << "\n" << d.Sim({"state"});
  DWORD esb = 0, count = 0;
  ASSERT_TRUE(DeviceIoControl(d.dev, DMB_IOCTL(19), &esb, 4, &count, 4, &ret, nullptr));
  EXPECT_EQ(2u, count);
  EXPECT_EQ("", d.Sim({"violations"}));
}

}  // namespace
