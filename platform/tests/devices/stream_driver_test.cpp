// Stream drivers in the device host: one instance for every process, the
// entry points reached with the open context, buffers copied both ways,
// the driver's errors passed on, and the device manager's calls.
#include <devload.h>
#include <gtest/gtest.h>
#include <string.h>
#include <windows.h>

#include <filesystem>
#include <vector>

#include "device_host_fixture.h"
#include "device_io.h"

namespace {

using hu::test::Ioctl;

constexpr DWORD kIoctlReverse = 0x1, kIoctlFail = 0x2, kIoctlSilent = 0x3, kIoctlIncrement = 0x4,
                kIoctlAddOne = 0x6;

class StreamDriverTest : public ::testing::Test {
 protected:
  StreamDriverTest() {
    std::filesystem::copy_file(hu::test::BuildPath("platform/tests/devices/libtest_driver.so"),
                               du_.unit().fs() + "/NAND Flash/TSTDRV.DLL");
  }
  HANDLE Register(DWORD index) {
    return RegisterDevice(TEXT("TST"), index, TEXT("\\Nand Flash\\tstdrv.dll"), 0);
  }
  DWORD Increment(HANDLE h) {
    DWORD v = 0;
    EXPECT_TRUE(Ioctl(h, kIoctlIncrement, nullptr, 0, &v, 4, nullptr));
    return v;
  }
  hu::test::DeviceUnit du_;
};

TEST_F(StreamDriverTest, UnknownDeviceIsNotFound) {
  EXPECT_EQ(INVALID_HANDLE_VALUE, hu::test::Open(u"XYZ1:"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
  EXPECT_EQ(NULL, RegisterDevice(TEXT("TST"), 1, TEXT("\\Nand Flash\\missing.dll"), 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_MOD_NOT_FOUND), GetLastError());
}

TEST_F(StreamDriverTest, HandlesShareOneDriverInstance) {
  ASSERT_NE(nullptr, Register(1));
  HANDLE a = hu::test::Open(u"TST1:");
  HANDLE b = hu::test::Open(u"tst1:");
  ASSERT_NE(INVALID_HANDLE_VALUE, a);
  ASSERT_NE(INVALID_HANDLE_VALUE, b);
  EXPECT_EQ(1u, Increment(a));
  EXPECT_EQ(2u, Increment(b));

  // Another process of the unit reaches the same instance.
  int pid = hu::test::SpawnChild(hu::test::BuildPath("platform/tests/devices/devices_child"), {"increment"});
  EXPECT_EQ(3, hu::test::WaitChild(pid));
  EXPECT_EQ(4u, Increment(a));
  EXPECT_TRUE(CloseHandle(a));
  EXPECT_TRUE(CloseHandle(b));
}

TEST_F(StreamDriverTest, IoControlBuffersGoBothWays) {
  ASSERT_NE(nullptr, Register(1));
  HANDLE h = hu::test::Open(u"TST1:");
  ASSERT_NE(INVALID_HANDLE_VALUE, h);

  uint8_t in[5] = {1, 2, 3, 4, 5};
  uint8_t out[8] = {};
  DWORD returned = 0xABCD;
  ASSERT_TRUE(Ioctl(h, kIoctlReverse, in, 5, out, 8, &returned));
  const uint8_t want[8] = {5, 4, 3, 2, 1, 0, 0, 0};
  EXPECT_EQ(0, memcmp(want, out, 8));
  EXPECT_EQ(5u, returned);

  // The driver sees the caller's out buffer as it was.
  uint8_t counts[3] = {10, 20, 30};
  ASSERT_TRUE(Ioctl(h, kIoctlAddOne, nullptr, 0, counts, 3, nullptr));
  EXPECT_EQ(11, counts[0]);
  EXPECT_EQ(31, counts[2]);

  // Bytes-returned is written only when the driver writes it.
  returned = 0xABCD;
  memset(out, 0x77, sizeof(out));
  ASSERT_TRUE(Ioctl(h, kIoctlSilent, in, 5, out, 8, &returned));
  EXPECT_EQ(0xABCDu, returned);
  EXPECT_EQ(0x77, out[0]);

  // The driver's failure and its error reach the caller.
  SetLastError(0);
  EXPECT_FALSE(Ioctl(h, kIoctlFail, in, 5, out, 8, &returned));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  CloseHandle(h);
}

// The out buffer reaches the driver whole, trailing zeros and all, and
// comes back with every byte as the driver left it, however little or much
// it changed: at either end, in the middle, to zero, or nothing at all.
TEST_F(StreamDriverTest, IoControlOutBuffersOfEveryShape) {
  ASSERT_NE(nullptr, Register(1));
  HANDLE h = hu::test::Open(u"TST1:");
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  std::vector<uint8_t> big(65536, 0);
  std::vector<uint8_t> big_reversed = big;
  big_reversed[0] = 3, big_reversed[1] = 2, big_reversed[2] = 1;
  std::vector<uint8_t> patterned(65536);
  for (size_t i = 0; i < patterned.size(); i++) patterned[i] = static_cast<uint8_t>(i * 7 + 1);
  // Longer than a word at both ends: the first ten of the twenty bytes
  // written are as they were, and past them a patterned buffer ends in
  // zeros.
  std::vector<uint8_t> twenty_in, long_out(45, 0), long_want;
  for (uint8_t i = 1; i <= 20; i++) twenty_in.push_back(i);
  for (size_t i = 0; i < 33; i++) long_out[i] = static_cast<uint8_t>(i < 10 ? 20 - i : i * 7 + 1);
  long_want = long_out;
  for (size_t i = 0; i < 20; i++) long_want[i] = static_cast<uint8_t>(20 - i);
  // Nine bytes that stay, then a stretch written into the caller's
  // trailing zeros.
  std::vector<uint8_t> tail_in = {7, 7, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, tail_out(40, 0), tail_want(40, 0);
  for (size_t i = 0; i < 9; i++) tail_out[i] = 5;
  for (size_t i = 0; i < 12; i++) tail_want[i] = 5;
  tail_want[12] = tail_want[13] = 7;
  const struct {
    const char* what;
    DWORD code;
    std::vector<uint8_t> out, want;
    std::vector<uint8_t> in = {1, 2, 3};
  } rows[] = {
      {"trailing zeros seen and changed", kIoctlAddOne, {10, 0, 0}, {11, 1, 1}},
      {"both ends become zero", kIoctlAddOne, {0xFF, 7, 0xFF}, {0, 8, 0}},
      {"a stretch in the middle", kIoctlReverse, {3, 9, 9, 9, 0, 5}, {3, 2, 1, 9, 0, 5}},
      {"a large empty buffer, its start written", kIoctlReverse, big, big_reversed},
      {"a large full buffer left alone", kIoctlSilent, patterned, patterned},
      {"a long stretch whose start is as it was", kIoctlReverse, long_out, long_want, twenty_in},
      {"a stretch running into the trailing zeros", kIoctlReverse, tail_out, tail_want, tail_in},
  };
  for (const auto& row : rows) {
    std::vector<uint8_t> in = row.in, out = row.out;
    ASSERT_TRUE(Ioctl(h, row.code, in.data(), static_cast<DWORD>(in.size()), out.data(),
                      static_cast<DWORD>(out.size()), nullptr))
        << row.what;
    EXPECT_TRUE(out == row.want) << row.what;
  }
  CloseHandle(h);
}

TEST_F(StreamDriverTest, SeekPassesTheMoveMethodToTheDriver) {
  ASSERT_NE(nullptr, Register(1));
  HANDLE h = hu::test::Open(u"TST1:");
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  EXPECT_EQ(1u, hu::test::Seek(h, 90, 14));
  int32_t got[2] = {};
  DWORD n = 0;
  ASSERT_TRUE(hu::test::Read(h, got, 8, &n));
  EXPECT_EQ(8u, n);
  EXPECT_EQ(14, got[0]);
  EXPECT_EQ(90, got[1]);
  // A read that answers a count of records still hands back all the
  // driver wrote, as the caller's own buffer would hold it.
  EXPECT_EQ(1u, hu::test::Seek(h, 5, 13));
  got[0] = got[1] = 0;
  ASSERT_TRUE(hu::test::Read(h, got, 8, &n));
  EXPECT_EQ(1u, n);
  EXPECT_EQ(13, got[0]);
  EXPECT_EQ(5, got[1]);

  // A driver's -1 is a failed call with the driver's error.
  SetLastError(0);
  EXPECT_EQ(0xFFFFFFFFu, hu::test::Seek(h, 0, 15));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  EXPECT_FALSE(hu::test::Read(h, got, 4, &n));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
  EXPECT_FALSE(hu::test::Write(h, got, 0, &n));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  ASSERT_TRUE(hu::test::Write(h, got, 8, &n));
  EXPECT_EQ(8u, n);
  CloseHandle(h);
}

TEST_F(StreamDriverTest, DeviceInformationAndActiveKey) {
  HANDLE dev = Register(1);
  ASSERT_NE(nullptr, dev);
  HANDLE h = hu::test::Open(u"TST1:");
  ASSERT_NE(INVALID_HANDLE_VALUE, h);

  DEVMGR_DEVICE_INFORMATION info = {};
  info.dwSize = 1500;
  EXPECT_FALSE(GetDeviceInformationByFileHandle(h, &info));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  info.dwSize = sizeof(info);
  ASSERT_TRUE(GetDeviceInformationByFileHandle(h, &info));
  EXPECT_EQ(1584u, info.dwSize);
  EXPECT_EQ(dev, static_cast<HANDLE>(info.hDevice));
  EXPECT_EQ(std::u16string(u"TST1:"), std::u16string(info.szLegacyName));
  EXPECT_EQ(std::u16string(u"$device\\TST1"), std::u16string(info.szDeviceName));

  // The device is listed under \Drivers\Active while it is loaded.
  auto active_names = [] {
    std::vector<std::u16string> names;
    HKEY active = NULL;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, TEXT("Drivers\\Active"), 0, KEY_ALL_ACCESS, &active) != 0) return names;
    WCHAR sub[64];
    for (DWORD i = 0;; i++) {
      DWORD len = 64;
      if (RegEnumKeyEx(active, i, sub, &len, NULL, NULL, NULL, NULL) != 0) break;
      HKEY k = NULL;
      WCHAR name[16] = {};
      DWORD size = sizeof(name) - 2, type = 0;
      if (RegOpenKeyEx(active, sub, 0, KEY_ALL_ACCESS, &k) == 0) {
        RegQueryValueEx(k, TEXT("Name"), NULL, &type, reinterpret_cast<LPBYTE>(name), &size);
        RegCloseKey(k);
        names.push_back(name);
      }
    }
    RegCloseKey(active);
    return names;
  };
  EXPECT_EQ(std::vector<std::u16string>{u"TST1:"}, active_names());
  CloseHandle(h);
  EXPECT_TRUE(DeregisterDevice(dev));
  EXPECT_TRUE(active_names().empty());
  EXPECT_FALSE(DeregisterDevice(dev));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
}

TEST_F(StreamDriverTest, DeactivateRunsDeinitDespiteOpenHandles) {
  HANDLE deinit = CreateEvent(NULL, FALSE, FALSE, TEXT("TST_DEINIT"));
  HANDLE dev = Register(1);
  ASSERT_NE(nullptr, dev);
  HANDLE h = hu::test::Open(u"TST1:");
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  ASSERT_TRUE(DeactivateDevice(dev));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(deinit, 5000));

  // The handle outlived its driver: every call on it fails.
  DWORD v = 0;
  EXPECT_FALSE(Ioctl(h, kIoctlIncrement, nullptr, 0, &v, 4, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  EXPECT_EQ(INVALID_HANDLE_VALUE, hu::test::Open(u"TST1:"));
  CloseHandle(h);

  // The name is free again, with a fresh instance.
  ASSERT_NE(nullptr, Register(1));
  HANDLE again = hu::test::Open(u"TST1:");
  EXPECT_EQ(1u, Increment(again));
  CloseHandle(again);
  CloseHandle(deinit);
}

TEST_F(StreamDriverTest, ActivateDeviceExReadsTheDeviceKey) {
  HKEY k = NULL;
  DWORD disp = 0;
  ASSERT_EQ(0, RegCreateKeyEx(HKEY_LOCAL_MACHINE, TEXT("Drivers\\BuiltIn\\Test"), 0, NULL, 0, KEY_ALL_ACCESS, NULL,
                              &k, &disp));
  const char16_t prefix[] = u"TST";
  const char16_t dll[] = u"\\NAND Flash\\TSTDRV.DLL";
  DWORD index = 2;
  RegSetValueEx(k, TEXT("Prefix"), 0, REG_SZ, reinterpret_cast<const BYTE*>(prefix), sizeof(prefix));
  RegSetValueEx(k, TEXT("Dll"), 0, REG_SZ, reinterpret_cast<const BYTE*>(dll), sizeof(dll));
  RegSetValueEx(k, TEXT("Index"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&index), 4);
  RegCloseKey(k);

  HANDLE dev = ActivateDeviceEx(TEXT("Drivers\\BuiltIn\\Test"), NULL, 0, NULL);
  ASSERT_NE(nullptr, dev);
  HANDLE h = hu::test::Open(u"TST2:");
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  DEVMGR_DEVICE_INFORMATION info = {};
  info.dwSize = sizeof(info);
  ASSERT_TRUE(GetDeviceInformationByFileHandle(h, &info));
  EXPECT_EQ(std::u16string(u"Drivers\\BuiltIn\\Test"), std::u16string(info.szDeviceKey));
  CloseHandle(h);
  EXPECT_TRUE(DeactivateDevice(dev));
  EXPECT_EQ(NULL, ActivateDeviceEx(TEXT("Drivers\\BuiltIn\\Missing"), NULL, 0, NULL));
}

}  // namespace
