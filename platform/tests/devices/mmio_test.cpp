// Physical windows: register windows whose accesses reach a simulator's
// handler (through MmMapIoSpace and through VirtualAlloc + VirtualCopy),
// and shared windows that another process maps through the device host.
#include <ceddk.h>
#include <gtest/gtest.h>
#include <pkfuncs.h>
#include <unistd.h>
#include <windows.h>

#include <vector>

#include "device_host_fixture.h"
#include "devices/devhost_client.h"
#include "devices/mmio.h"
#include "protocol/device.h"

namespace {

struct Access {
  char kind;
  uint32_t offset;
  int width;
  uint32_t value;
  bool operator==(const Access&) const = default;
};

class Recorder : public hu::MmioHandler {
 public:
  uint32_t MmioRead(uint32_t offset, int width) override {
    log.push_back({'r', offset, width, 0});
    return 0x1000 + offset;
  }
  void MmioWrite(uint32_t offset, int width, uint32_t value) override { log.push_back({'w', offset, width, value}); }
  std::vector<Access> log;
};

TEST(MmioTest, RegisterWindowAccessesReachTheHandler) {
  hu::test::Unit unit;
  Recorder spi;
  ASSERT_TRUE(hu::RegisterMmioWindow(0xC0007800, 72, &spi));
  EXPECT_FALSE(hu::RegisterMmioWindow(0xC0007840, 8, &spi));  // overlaps

  PHYSICAL_ADDRESS pa;
  pa.QuadPart = 0xC0007800;
  auto* base = static_cast<volatile uint8_t*>(MmMapIoSpace(pa, 72, FALSE));
  ASSERT_NE(nullptr, base);
  WRITE_REGISTER_USHORT(reinterpret_cast<volatile USHORT*>(base + 4), 0x12);
  EXPECT_EQ(0x1006u, READ_REGISTER_USHORT(reinterpret_cast<volatile USHORT*>(base + 6)));
  WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(base + 0x40), 12);
  EXPECT_EQ(0x1044u, READ_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(base + 0x44)));
  std::vector<Access> want = {{'w', 4, 2, 0x12}, {'r', 6, 2, 0}, {'w', 0x40, 4, 12}, {'r', 0x44, 4, 0}};
  EXPECT_EQ(want, spi.log);
  MmUnmapIoSpace(const_cast<uint8_t*>(base), 72);

  // A mapping that no peripheral answers fails.
  pa.QuadPart = 0xC000A040;
  EXPECT_EQ(nullptr, MmMapIoSpace(pa, 40, FALSE));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_ADDRESS), GetLastError());
  hu::UnregisterWindow(0xC0007800);
}

TEST(MmioTest, VirtualCopyMapsAWindowIntoReservedSpace) {
  hu::test::Unit unit;
  Recorder nand;
  ASSERT_TRUE(hu::RegisterMmioWindow(0x9C000000, 32, &nand));
  void* space = VirtualAlloc(NULL, 0x1000, MEM_RESERVE, PAGE_NOACCESS);
  ASSERT_NE(nullptr, space);
  ASSERT_TRUE(VirtualCopy(space, reinterpret_cast<LPVOID>(0x9C000000 >> 8), 0x1000,
                          PAGE_READWRITE | PAGE_NOCACHE | PAGE_PHYSICAL));
  auto* regs = static_cast<volatile uint8_t*>(space);
  WRITE_REGISTER_UCHAR(regs + 0x10, 0xFF);  // command
  WRITE_REGISTER_UCHAR(regs + 0x18, 0x00);  // address
  EXPECT_EQ(0x00u, READ_REGISTER_UCHAR(regs + 0x00));  // data (low byte of 0x1000)
  std::vector<Access> want = {{'w', 0x10, 1, 0xFF}, {'w', 0x18, 1, 0}, {'r', 0, 1, 0}};
  EXPECT_EQ(want, nand.log);
  EXPECT_FALSE(VirtualCopy(space, reinterpret_cast<LPVOID>(0x9C000000 >> 8), 0x1000, PAGE_READWRITE));
  EXPECT_TRUE(VirtualFree(space, 0, MEM_RELEASE));
  hu::UnregisterWindow(0x9C000000);
}

TEST(MmioTest, SharedWindowIsMappedByAnotherProcess) {
  hu::test::DeviceUnit du;
  // The RDS ring: u16 write index, then the ring words.
  auto* ring = static_cast<volatile uint16_t*>(hu::RegisterSharedWindow(0x01F00000, 0x100000));
  ASSERT_NE(nullptr, ring);
  ring[0] = 123;
  ring[1] = 0xBEEF;
  int pid = hu::test::SpawnChild(hu::test::BuildPath("platform/tests/devices/devices_child"), {"rds"});
  EXPECT_EQ(0, hu::test::WaitChild(pid));
  EXPECT_EQ(0x5555, ring[2]);  // written by the child through its own mapping

  // A process given the window's memory cannot cut it short under the simulator.
  hu::WireWriter w;
  w.Put(static_cast<uint64_t>(0x01F00000));
  w.Put(static_cast<uint32_t>(0x100000));
  hu::WireMessage r;
  ASSERT_TRUE(hu::DevhostCall(hu::op::kMapPhysical, w, &r));
  ASSERT_EQ(1u, r.fds.size());
  EXPECT_NE(0, ftruncate(r.fds[0], 0));
  r.CloseFds();
  ring[3] = 1;
  hu::UnregisterWindow(0x01F00000);
}

}  // namespace

// unit.conf "mmio.BASE=LIB": the window's simulator is loaded into the
// process at its first map; one that cannot attach yet is tried again.
TEST(MmioTest, WindowLibraryIsLoadedAtTheFirstMap) {
  hu::test::Unit unit;
  const std::string busy = unit.root() + "/window-busy";
  setenv("HU_TEST_WINDOW_BUSY", busy.c_str(), 1);
  {
    FILE* f = fopen((unit.root() + "/unit.conf").c_str(), "a");
    ASSERT_NE(nullptr, f);
    fprintf(f, "mmio.9C300000=/nonexistent/libnone.so\nmmio.9C100000=%s\n",
            hu::test::BuildPath("platform/tests/devices/libtest_window.so").c_str());
    fclose(f);
    f = fopen(busy.c_str(), "w");
    fclose(f);
  }
  PHYSICAL_ADDRESS pa;
  pa.QuadPart = 0x9C100000;
  EXPECT_EQ(nullptr, MmMapIoSpace(pa, 0x1000, FALSE));  // its state in use
  pa.QuadPart = 0x9C300000;
  EXPECT_EQ(nullptr, MmMapIoSpace(pa, 32, FALSE));  // no such library
  unlink(busy.c_str());
  pa.QuadPart = 0x9C100000;
  auto* regs = static_cast<volatile uint8_t*>(MmMapIoSpace(pa, 0x1000, FALSE));
  ASSERT_NE(nullptr, regs);
  EXPECT_EQ(0xA504u, READ_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(regs + 4)));
  MmUnmapIoSpace(const_cast<uint8_t*>(regs), 0x1000);
  unsetenv("HU_TEST_WINDOW_BUSY");
  hu::UnregisterWindow(0x9C100000);
}
