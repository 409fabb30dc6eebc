// The simulated audio chips: what each I/O control does to the registers,
// the refusals, the fault knobs, the command set, and the driver as the
// device host serves it (buffers both ways, the control socket).
#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

#include "core/utf.h"
#include "devhost/device_host.h"
#include "hu/testing.h"
#include "sim/audiochips/audio_chips.h"
#include "sim/framework/control.h"

namespace {

using namespace hu::sim;
using namespace hu::sim::audio;

// What one write came back with: error stays 0 unless IoControl sets it, as Call starts it at
// zero.
struct Io {
  bool ok;
  uint32_t error;
};

// An empty vector goes in as a null pointer with size 0, which is how the "nothing to write" case
// is made. No output buffer is passed, so the amplifier's status read needs a direct IoControl
// call instead.
Io Call(AudioChips& c, uint32_t code, std::vector<uint8_t> in) {
  uint32_t returned = 0, error = 0;
  bool ok = c.IoControl(code, in.empty() ? nullptr : in.data(), static_cast<uint32_t>(in.size()), nullptr, 0,
                        &returned, &error);
  return {ok, error};
}

TEST(AudioChips, WritesLandInTheirChips) {
  AudioChips c;
  EXPECT_TRUE(Call(c, kTda7419FrontSet, {3, 43}).ok);
  EXPECT_TRUE(Call(c, kTda7419RearSet, {17, 0xFE}).ok);
  EXPECT_TRUE(Call(c, kTef6901Set, {0x18, 0x06}).ok);
  EXPECT_TRUE(Call(c, kNjw1109Set, {0, 238}).ok);
  EXPECT_TRUE(Call(c, kTda8595Set, {0x01, 0xD6, 0x60}).ok);
  EXPECT_TRUE(Call(c, kCxa2069qSet, {0x09, 0x2D, 0x3A}).ok);
  EXPECT_EQ(43, c.Tda7419(0)[3]);
  // The same register in the other TDA7419: the front write of 43 must not show in the rear, as
  // each processor has its own array.
  EXPECT_EQ(0, c.Tda7419(1)[3]);
  EXPECT_EQ(0xFE, c.Tda7419(1)[17]);
  EXPECT_EQ(6, c.Tef6901()[0x18]);
  EXPECT_EQ(238, c.Njw1109()[0]);
  EXPECT_EQ((std::array<uint8_t, 3>{0x01, 0xD6, 0x60}), c.Tda8595());
  EXPECT_EQ((std::array<uint8_t, 3>{0x09, 0x2D, 0x3A}), c.Cxa2069q());

  // Groups: {first, values..., count}.
  std::vector<uint8_t> group(20, 0);
  // Each register gets a value of its own, so a copy that is shifted by one shows. The group is 1
  // + 18 + 1 = 20 bytes; with first register 0, register 17 takes 0x80 + 17 = 0x91.
  for (int i = 0; i < 18; i++) group[1 + i] = static_cast<uint8_t>(0x80 + i);
  group[19] = 18;
  EXPECT_TRUE(Call(c, kTda7419FrontGroup, group).ok);
  EXPECT_EQ(0x80, c.Tda7419(0)[0]);
  EXPECT_EQ(0x91, c.Tda7419(0)[17]);
  // First register 0x16, eight value slots, count 2: only 0x16 and 0x17 are written. The third
  // slot holds 0 and would land in 0x18, which still has the 6 from the single write above.
  EXPECT_TRUE(Call(c, kTef6901Group, {0x16, 0x80, 0x0C, 0, 0, 0, 0, 0, 0, 2}).ok);
  EXPECT_EQ(0x80, c.Tef6901()[0x16]);
  EXPECT_EQ(0x0C, c.Tef6901()[0x17]);
  EXPECT_EQ(6, c.Tef6901()[0x18]);  // beyond the count: untouched

  // Every access in order.
  std::vector<ChipAccess> all = c.Accesses();
  // Six single writes and two groups, so the last group is at index 7.
  ASSERT_EQ(8u, all.size());
  EXPECT_EQ(kTda7419FrontSet, all[0].code);
  EXPECT_EQ((std::vector<uint8_t>{3, 43}), all[0].bytes);
  EXPECT_EQ(kTef6901Group, all[7].code);
}

TEST(AudioChips, RefusesWhatNoChipTakes) {
  AudioChips c;
  // 87 is ERROR_INVALID_PARAMETER and 50 is ERROR_NOT_SUPPORTED. The group leaving the chip has
  // the right size, but 18 values from register 1 would end at register 18, one past the last
  // (17). The TEF6901 group also has the right size; its count of 9 exceeds the eight value slots.
  const struct {
    const char* name;
    uint32_t code;
    std::vector<uint8_t> in;
    uint32_t error;
  } cases[] = {
      {"short register write", kTda7419FrontSet, {3}, 87},
      {"long register write", kNjw1109Set, {0, 1, 2}, 87},
      {"register beyond the chip", kTda7419RearSet, {18, 1}, 87},
      {"NJW1109 has two registers", kNjw1109Set, {2, 1}, 87},
      {"group of another size", kTda7419FrontGroup, std::vector<uint8_t>(19, 0), 87},
      {"group leaving the chip", kTda7419FrontGroup, [] { std::vector<uint8_t> g(20, 0); g[0] = 1; g[19] = 18; return g; }(), 87},
      {"TEF6901 group of nine", kTef6901Group, {0x10, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 87},
      {"amplifier write of two", kTda8595Set, {1, 0xD6}, 87},
      {"switch write of four", kCxa2069qSet, {1, 2, 3, 4}, 87},
      {"nothing to write", kCxa2069qSet, {}, 87},
      {"unknown control", 0xE0072900, {1, 2}, 50},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Io io = Call(c, k.code, k.in);
    EXPECT_FALSE(io.ok);
    EXPECT_EQ(k.error, io.error);
  }
  // No refused front write may leave a partial change behind, and the refused accesses that were
  // recorded carry the failed flag.
  EXPECT_EQ((std::array<uint8_t, 18>{}), c.Tda7419(0));
  for (const ChipAccess& a : c.Accesses()) EXPECT_TRUE(a.failed);
}

TEST(AudioChips, FaultKnobs) {
  AudioChips c;
  // Two failures are armed for the front set control alone, so the rear write below neither fails
  // nor uses one up.
  c.FailNext(2, kTda7419FrontSet, 31);
  EXPECT_TRUE(Call(c, kTda7419RearSet, {3, 1}).ok);  // another control is not touched
  Io first = Call(c, kTda7419FrontSet, {3, 2});
  EXPECT_FALSE(first.ok);
  EXPECT_EQ(31u, first.error);
  EXPECT_FALSE(Call(c, kTda7419FrontSet, {3, 3}).ok);
  // The values 2 and 3 were refused before reaching the register, which still has its power-on 0.
  // The third write finds the count used up and lands.
  EXPECT_EQ(0, c.Tda7419(0)[3]);
  EXPECT_TRUE(Call(c, kTda7419FrontSet, {3, 4}).ok);
  EXPECT_EQ(4, c.Tda7419(0)[3]);

  // Any control, default error.
  c.FailNext(1);
  // Without a code, the fault hits whichever control comes next.
  Io any = Call(c, kNjw1109Set, {0, 9});
  EXPECT_FALSE(any.ok);
  EXPECT_EQ(kDefaultError, any.error);

  // Status bytes: queued replies first, then the steady ones.
  c.SetStatus({1, 2, 3, 4});
  c.QueueStatus({0, 0x80, 0, 0});
  c.ShortStatus(0);
  uint8_t out[8] = {};
  uint32_t returned = 0, error = 0;
  // The queued reply is used once (0x80 in byte 1); the next read falls back to the steady bytes
  // (2 in byte 1).
  ASSERT_TRUE(c.IoControl(kTda8595Get, nullptr, 0, out, sizeof(out), &returned, &error));
  EXPECT_EQ(4u, returned);
  EXPECT_EQ(0x80, out[1]);
  ASSERT_TRUE(c.IoControl(kTda8595Get, nullptr, 0, out, sizeof(out), &returned, &error));
  EXPECT_EQ(2, out[1]);
  c.ShortStatus(1);
  // A short read still succeeds, so a caller learns of it only from the returned count of 3. A
  // buffer of 3 bytes, by contrast, is refused outright.
  ASSERT_TRUE(c.IoControl(kTda8595Get, nullptr, 0, out, sizeof(out), &returned, &error));
  EXPECT_EQ(3u, returned);
  EXPECT_FALSE(c.IoControl(kTda8595Get, nullptr, 0, out, 3, &returned, &error));

  c.Reset();
  EXPECT_TRUE(c.Accesses().empty());
  EXPECT_TRUE(Call(c, kTda7419FrontSet, {3, 5}).ok);
}

TEST(AudioChips, Commands) {
  AudioChips c;
  std::string reply;
  // Two failures are armed and the write below uses one, so the state text further down must say 1
  // pending.
  ASSERT_TRUE(c.Command({"fail", "2", "0xE0072850"}, &reply));
  EXPECT_FALSE(Call(c, kNjw1109Set, {0, 1}).ok);
  ASSERT_TRUE(c.Command({"status", "0", "128", "0", "0"}, &reply));
  ASSERT_TRUE(c.Command({"status-next", "0", "1", "2", "3"}, &reply));
  ASSERT_TRUE(c.Command({"state"}, &reply));
  EXPECT_NE(std::string::npos, reply.find("TDA7419 front: 00 00"));
  EXPECT_NE(std::string::npos, reply.find("soft mute on\nTDA7419 rear:"));
  // The steady bytes are shown here; the queued reply appears only as a count in the faults line.
  EXPECT_NE(std::string::npos, reply.find("status 00 80 00 00"));
  EXPECT_NE(std::string::npos, reply.find("faults: 1 pending (NJW1109_REG_SET), 1 status replies queued"));
  ASSERT_TRUE(c.Command({"accesses", "1"}, &reply));
  EXPECT_NE(std::string::npos, reply.find("NJW1109_REG_SET         00 01  FAILED"));
  EXPECT_TRUE(Call(c, kTda7419FrontSet, {2, 0xF9}).ok);
  ASSERT_TRUE(c.Command({"state"}, &reply));
  // The row's last 16 values are registers 2 to 17, so F9 at their head is register 2, just
  // written. That write also turns the soft mute text from on to off.
  EXPECT_NE(std::string::npos, reply.find("F9 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  soft mute off\n")) << reply;
  EXPECT_FALSE(c.Command({"status", "1", "2"}, &reply));
  EXPECT_FALSE(c.Command({"fail", "x"}, &reply));
  // 256 is one more than a byte holds, and must be refused rather than wrapped to 0.
  EXPECT_FALSE(c.Command({"status", "0", "256", "0", "0"}, &reply));
  ASSERT_TRUE(c.Command({"reset"}, &reply));
  ASSERT_TRUE(c.Command({"accesses"}, &reply));
  EXPECT_EQ("", reply);
}

// The driver in a device host, as every process of a unit reaches it.
TEST(AudioChipsDriver, ServedByTheDeviceHost) {
  hu::test::Unit unit;
  auto host = std::make_unique<hu::devhost::DeviceHost>();
  ASSERT_TRUE(host->Start());
  // Run needs its own thread, because the test goes on to make calls that the host has to serve
  // meanwhile.
  std::thread run([&] { host->Run(); });
  uint32_t error = 0;
  std::string path = hu::test::BuildPath("sim/audiochips/libsim_audiochips.so");
  // The driver must be loaded under the ADD prefix with index 1 before ADD1: can be opened.
  ASSERT_NE(0u, host->drivers().Load(u"ADD", 1, hu::ToUtf16(path), u"", nullptr, false, &error, true));

  HANDLE h = CreateFile(TEXT("ADD1:"), GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  // A second open (another program) reaches the same chips.
  HANDLE h2 = CreateFile(TEXT("ADD1:"), GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
  ASSERT_NE(INVALID_HANDLE_VALUE, h2);
  BYTE reg[2] = {3, 43};
  DWORD returned = 0;
  ASSERT_TRUE(DeviceIoControl(h, kTda7419FrontSet, reg, 2, NULL, 0, &returned, NULL));
  BYTE status[4] = {};
  std::string reply;
  bool ok = false;
  ASSERT_TRUE(SendSimCommand(unit.root(), "audiochips", {"status", "9", "8", "7", "6"}, &reply, &ok));
  ASSERT_TRUE(ok);
  // The status was set through the control socket and is read through the second handle, which
  // shows that both reach the same chips.
  ASSERT_TRUE(DeviceIoControl(h2, kTda8595Get, NULL, 0, status, 4, &returned, NULL));
  EXPECT_EQ(4u, returned);
  EXPECT_EQ(8, status[1]);
  // A refused call fails with the driver's error.
  BYTE bad[1] = {0};
  EXPECT_FALSE(DeviceIoControl(h, kTda7419FrontSet, bad, 1, NULL, 0, &returned, NULL));
  EXPECT_EQ(87u, GetLastError());
  // The command line's view.
  ASSERT_TRUE(SendSimCommand(unit.root(), "audiochips", {"state"}, &reply, &ok));
  EXPECT_TRUE(ok);
  // Hexadecimal 2B is 43, the value written to register 3 through the first handle; the refused
  // one-byte write changed nothing.
  EXPECT_NE(std::string::npos, reply.find("TDA7419 front: 00 00 00 2B"));
  CloseHandle(h);
  CloseHandle(h2);
  // Stop comes before join, which would otherwise wait for a Run that has not been told to end.
  host->Stop();
  run.join();
}

}  // namespace
