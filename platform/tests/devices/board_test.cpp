// The simulated board: board-line requests in both forms, the record of
// every access, power status, PWM, system interrupts delivered to events,
// scripted line behaviour on the unit clock, the video decoder status.
#include <gtest/gtest.h>
#include <nkintr.h>
#include <pkfuncs.h>
#include <string.h>
#include <poll.h>
#include <unistd.h>
#include <windows.h>

#include "device_host_fixture.h"
#include "devices/board_control.h"
#include "devices/board_watch.h"
#include <ceddk.h>

#include <functional>
#include <memory>
#include <thread>

namespace {

constexpr DWORD kBoardGpio = 0x01013F9F;
constexpr DWORD kPwmCtrl = 0x01013FA3;
enum : DWORD { kIntEnable = 0, kIntEdge = 1, kIntClear = 4, kWrite = 6, kRead = 8, kDirection = 11, kPower = 18 };

// The programs' 68-byte request: op, line, value; the rest left as it was.
BOOL Gpio68(DWORD op, DWORD line, DWORD value, DWORD* reply_word1 = nullptr) {
  DWORD in[17], out[17];
  memset(in, 0xA5, sizeof(in));  // words 3-16 unset
  memset(out, 0x5A, sizeof(out));
  in[0] = op;
  in[1] = line;
  in[2] = value;
  BOOL ok = KernelIoControl(kBoardGpio, in, sizeof(in), out, sizeof(out), NULL);
  if (reply_word1) *reply_word1 = out[1];
  EXPECT_EQ(0x5A5A5A5Au, out[0]);  // only word 1 is answered
  EXPECT_EQ(0x5A5A5A5Au, out[2]);
  return ok;
}

// The driver's 12-byte request with no reply buffer.
BOOL Gpio12(DWORD op, DWORD line, DWORD value) {
  DWORD in[3] = {op, line, value};
  return KernelIoControl(kBoardGpio, in, sizeof(in), NULL, 0, NULL);
}

int ReadLine(DWORD line) {
  DWORD v = 0xFFFF;
  if (!Gpio68(kRead, line, 0, &v)) return 0;  // a failed call reads low
  return v != 0;
}

DWORD RequestSysintr(DWORD irq) {
  DWORD sysintr = SYSINTR_UNDEFINED;
  EXPECT_TRUE(KernelIoControl(IOCTL_HAL_REQUEST_SYSINTR, &irq, 4, &sysintr, 4, NULL));
  return sysintr;
}

class BoardTest : public ::testing::Test {
 protected:
  hu::test::DeviceUnit du_;
};

TEST_F(BoardTest, LinesReadBackAndAreRecorded) {
  EXPECT_TRUE(Gpio68(kWrite, 82, 1));
  EXPECT_EQ(1, ReadLine(82));
  EXPECT_TRUE(Gpio12(kWrite, 82, 0));
  EXPECT_EQ(0, ReadLine(82));
  EXPECT_TRUE(Gpio12(9, 41, 0));  // pin configuration: accepted, recorded

  // A line beyond the board fails and so reads low; a read needs a reply.
  EXPECT_FALSE(Gpio68(kRead, 400, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  EXPECT_FALSE(Gpio12(kRead, 82, 0));
  EXPECT_FALSE(Gpio12(77, 82, 0));

  std::vector<hu::board::Access> rec;
  ASSERT_TRUE(hu::board::Record(0, &rec));
  std::vector<std::string> texts;
  for (const auto& a : rec) texts.push_back(a.text);
  std::vector<std::string> want = {"gpio write line=82 value=1", "gpio read line=82 -> 1",
                                   "gpio write line=82 value=0", "gpio read line=82 -> 0",
                                   "gpio cfg9 line=41 value=0",  "gpio read line=400 -> failed",
                                   "gpio read line=82 -> failed (no reply buffer)", "gpio op77 line=82 -> failed"};
  EXPECT_EQ(want, texts);
  EXPECT_EQ(static_cast<uint32_t>(getpid()), rec[0].pid);
  for (size_t i = 1; i < rec.size(); i++) EXPECT_EQ(rec[i - 1].seq + 1, rec[i].seq);
}

// The amplifier's diagnostic line is pulled up on the board: a unit
// whose amplifier has no fault reads it high without anyone driving it;
// its neighbours float low.
TEST_F(BoardTest, ThePulledUpLineReadsHighUntilDrivenLow) {
  EXPECT_EQ(1, ReadLine(85));
  EXPECT_EQ(0, ReadLine(84));
  EXPECT_EQ(0, ReadLine(86));
  EXPECT_TRUE(hu::board::SetLine(85, false));
  EXPECT_EQ(0, ReadLine(85));
}

// A chip simulator in the host's process learns of each level a driver
// writes to the lines it watches, after the write took effect, and may call
// the board from there.
TEST_F(BoardTest, WatchedLineWritesReachTheirWatcher) {
  std::vector<std::pair<uint32_t, bool>> seen;
  std::vector<int> read_back;
  hu::board::WatchLineWrites(41, [&](uint32_t line, bool level, uint64_t) {
    seen.push_back({line, level});
    hu::board::LineState st;
    read_back.push_back(hu::board::GetLine(41, &st) ? st.level : -1);
  });
  EXPECT_TRUE(Gpio12(kWrite, 41, 0));
  EXPECT_TRUE(Gpio68(kWrite, 41, 1));
  EXPECT_TRUE(Gpio12(kWrite, 42, 0));   // not watched
  EXPECT_TRUE(Gpio12(kDirection, 41, 1));  // not a write
  hu::board::WatchLineWrites(41, nullptr);
  EXPECT_TRUE(Gpio12(kWrite, 41, 0));
  EXPECT_EQ((std::vector<std::pair<uint32_t, bool>>{{41, false}, {41, true}}), seen);
  EXPECT_EQ((std::vector<int>{0, 1}), read_back);
}

// A watcher in another process sleeps on the record's descriptor: it turns
// readable with each access that may change the board (by anyone), stays
// quiet otherwise (line reads included: they are recorded, but a program
// polling a line must not wake every watcher), and hangs up when the
// device host ends.
TEST(BoardRecordWatchTest, TheDescriptorWakesOnEachChangeAndHangsUpWithTheHost) {
  auto du = std::make_unique<hu::test::DeviceUnit>();
  bool hung_up = false;
  auto grew = [&](int fd) { return hu::board::RecordGrew(fd, &hung_up) && !hung_up; };
  int a = hu::board::WatchRecord();
  int b = hu::board::WatchRecord();
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  std::vector<hu::board::Access> rec;
  ASSERT_TRUE(hu::board::Record(0, &rec));  // a look changes nothing
  EXPECT_FALSE(grew(a));

  EXPECT_TRUE(Gpio12(kWrite, 82, 1));
  EXPECT_TRUE(grew(a));
  EXPECT_FALSE(grew(a));  // each growth is told once
  EXPECT_TRUE(grew(b));
  EXPECT_EQ(1, ReadLine(82));
  DWORD power = 0;
  EXPECT_TRUE(Gpio68(kPower, 82, 0, &power));
  EXPECT_FALSE(grew(a)) << "a read woke the watcher";
  rec.clear();
  ASSERT_TRUE(hu::board::Record(0, &rec));
  ASSERT_GE(rec.size(), 2u);
  EXPECT_EQ("gpio read line=82 -> 1", rec[rec.size() - 2].text);  // still recorded
  EXPECT_TRUE(Gpio12(kDirection, 82, 1));
  EXPECT_TRUE(grew(a));
  EXPECT_TRUE(grew(b));
  int child = hu::test::SpawnChild(hu::test::BuildPath("platform/tests/devices/devices_child"), {"line", "69", "1"});
  ASSERT_EQ(0, hu::test::WaitChild(child));
  EXPECT_TRUE(grew(a));

  // A watcher that went away costs the others nothing.
  close(b);
  EXPECT_TRUE(hu::board::SetLine(21, true));
  EXPECT_TRUE(grew(a));

  du.reset();
  EXPECT_TRUE(hu::board::RecordGrew(a, &hung_up));
  EXPECT_TRUE(hung_up);
  close(a);
  EXPECT_EQ(-1, hu::board::WatchRecord());  // no host to ask
}

// The SoC's two board-line blocks map as register windows that keep what
// is written.
TEST_F(BoardTest, LineBlocksAreRegisterWindows) {
  for (uint32_t base : {0xC000A040u, 0xC000A080u}) {
    PHYSICAL_ADDRESS pa;
    pa.QuadPart = base;
    auto* p = static_cast<volatile BYTE*>(MmMapIoSpace(pa, 40, FALSE));
    ASSERT_NE(nullptr, p) << std::hex << base;
    WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(p + 0x24), 0x12345678u);
    EXPECT_EQ(0x12345678u, READ_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(p + 0x24)));
    EXPECT_EQ(0x5678u, READ_REGISTER_USHORT(reinterpret_cast<volatile USHORT*>(p + 0x24)));
    MmUnmapIoSpace(const_cast<BYTE*>(p), 40);
  }
}

TEST_F(BoardTest, BoardLineSetByOneProcessIsReadByAnother) {
  int pid = hu::test::SpawnChild(hu::test::BuildPath("platform/tests/devices/devices_child"), {"line", "69", "1"});
  ASSERT_EQ(0, hu::test::WaitChild(pid));
  EXPECT_EQ(1, ReadLine(69));
  std::vector<hu::board::Access> rec;
  ASSERT_TRUE(hu::board::Record(0, &rec));
  ASSERT_GE(rec.size(), 2u);
  EXPECT_EQ("gpio write line=69 value=1", rec[0].text);
  EXPECT_EQ("devices_child", rec[0].process);
  EXPECT_EQ(static_cast<uint32_t>(pid), rec[0].pid);
  EXPECT_EQ("gpio read line=69 -> 1", rec[1].text);
}

TEST_F(BoardTest, PowerStatusIsApartFromTheLevel) {
  ASSERT_TRUE(hu::board::SetLine(21, true));
  DWORD power = 0;
  ASSERT_TRUE(Gpio68(kPower, 21, 0, &power));
  EXPECT_EQ(1u, power);
  ASSERT_TRUE(hu::board::SetPower(21, false));
  ASSERT_TRUE(Gpio68(kPower, 21, 0, &power));
  EXPECT_EQ(0u, power);
  EXPECT_EQ(1, ReadLine(21));
}

TEST_F(BoardTest, PwmChannelsAndTheBuzzer) {
  DWORD req[17] = {0, 0, 20, 10, 3, 1};
  DWORD out[17] = {};
  ASSERT_TRUE(KernelIoControl(kPwmCtrl, req, sizeof(req), out, sizeof(out), NULL));
  DWORD dim[17] = {0, 2, 100, 40, 3, 1};
  ASSERT_TRUE(KernelIoControl(kPwmCtrl, dim, sizeof(dim), out, sizeof(out), NULL));
  DWORD bad[17] = {0, 4, 100, 40, 3, 1};
  EXPECT_FALSE(KernelIoControl(kPwmCtrl, bad, sizeof(bad), out, sizeof(out), NULL));
  std::vector<hu::board::Pwm> pwm;
  ASSERT_TRUE(hu::board::GetPwm(&pwm));
  EXPECT_EQ(20u, pwm[0].period);
  EXPECT_EQ(10u, pwm[0].duty);
  EXPECT_EQ(40u, pwm[2].duty);
  std::vector<hu::board::Access> rec;
  ASSERT_TRUE(hu::board::Record(0, &rec));
  EXPECT_EQ("pwm channel=0 period=20 duty=10 divider=3 enable=1 (buzzer on)", rec[0].text);
}

TEST_F(BoardTest, EdgeInterruptReachesTheBoundEvent) {
  // The rear-camera set-up: input line 49, rising edge, IRQ 59.
  ASSERT_TRUE(Gpio68(kDirection, 49, 0));
  ASSERT_TRUE(Gpio68(kIntEnable, 49, 0));
  ASSERT_TRUE(Gpio68(kIntEdge, 49, 3));
  ASSERT_TRUE(Gpio68(kIntClear, 49, 0));
  DWORD sysintr = RequestSysintr(59);
  EXPECT_GE(sysintr, static_cast<DWORD>(SYSINTR_FIRMWARE));
  EXPECT_EQ(sysintr, RequestSysintr(59));
  HANDLE ev = CreateEvent(NULL, FALSE, FALSE, NULL);
  ASSERT_TRUE(InterruptInitialize(sysintr, ev, NULL, 0));
  ASSERT_TRUE(Gpio68(kIntEnable, 49, 1));

  ASSERT_TRUE(hu::board::SetLine(49, true));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ev, 5000));
  // Pending until cleared: the falling edge and a new rise are held back.
  ASSERT_TRUE(hu::board::SetLine(49, false));
  ASSERT_TRUE(hu::board::SetLine(49, true));
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(ev, 0));
  // Re-armed for the falling edge by line operations alone.
  ASSERT_TRUE(Gpio68(kIntClear, 49, 0));
  ASSERT_TRUE(Gpio68(kIntEdge, 49, 2));
  ASSERT_TRUE(Gpio68(kIntEnable, 49, 1));
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(ev, 0));
  ASSERT_TRUE(hu::board::SetLine(49, false));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ev, 5000));

  // Unbound: nothing more arrives.
  InterruptDisable(sysintr);
  ASSERT_TRUE(Gpio68(kIntClear, 49, 0));
  ASSERT_TRUE(Gpio68(kIntEdge, 49, 3));
  ASSERT_TRUE(hu::board::SetLine(49, true));
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(ev, 100));
  EXPECT_TRUE(KernelIoControl(IOCTL_HAL_RELEASE_SYSINTR, &sysintr, 4, NULL, 0, NULL));
  EXPECT_FALSE(InterruptInitialize(sysintr, ev, NULL, 0));
  CloseHandle(ev);
}

TEST_F(BoardTest, InterruptDoneSignalsAgainWhileTheLineStaysAsserted) {
  // The DMB chip's line 81: level interrupt (edge 0), IRQ 63.
  ASSERT_TRUE(Gpio12(kDirection, 81, 0));
  ASSERT_TRUE(Gpio12(kIntEdge, 81, 0));
  DWORD sysintr = RequestSysintr(63);
  HANDLE ev = CreateEvent(NULL, FALSE, FALSE, NULL);
  ASSERT_TRUE(InterruptInitialize(sysintr, ev, NULL, 0));
  InterruptDone(sysintr);
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(ev, 0));

  ASSERT_TRUE(hu::board::SetLine(81, true));
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ev, 5000)) << i;
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(ev, 0));
    InterruptDone(sysintr);
  }
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ev, 5000));
  ASSERT_TRUE(hu::board::SetLine(81, false));
  InterruptDone(sysintr);
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(ev, 100));
  CloseHandle(ev);
}

TEST_F(BoardTest, PeripheralInterruptIsMaskedUntilDone) {
  // The RDS ring's IRQ 62 has no board line; its simulator raises it.
  DWORD sysintr = RequestSysintr(62);
  HANDLE ev = CreateEvent(NULL, FALSE, FALSE, NULL);
  ASSERT_TRUE(InterruptInitialize(sysintr, ev, NULL, 0));
  ASSERT_TRUE(hu::board::PulseIrq(62));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ev, 5000));
  ASSERT_TRUE(hu::board::PulseIrq(62));  // latched while masked
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(ev, 0));
  InterruptDone(sysintr);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ev, 5000));
  InterruptDone(sysintr);
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(ev, 100));
  CloseHandle(ev);
}

TEST(BoardClockTest, LagAndPulsesRunOnTheUnitClock) {
  hu::test::DeviceUnit du({.manual_clock = true});
  ASSERT_TRUE(hu::board::SetLag(86, 1000));
  ASSERT_TRUE(Gpio68(kWrite, 86, 1));
  EXPECT_EQ(0, ReadLine(86));
  du.unit().Advance(999);
  EXPECT_EQ(0, ReadLine(86));
  du.unit().Advance(1);
  EXPECT_EQ(1, ReadLine(86));

  ASSERT_TRUE(hu::board::SetStick(86, 0));
  EXPECT_EQ(0, ReadLine(86));
  ASSERT_TRUE(hu::board::SetStick(86, -1));
  EXPECT_EQ(1, ReadLine(86));

  ASSERT_TRUE(hu::board::Pulse(134, 50));
  EXPECT_EQ(1, ReadLine(134));
  du.unit().Advance(50);
  for (int i = 0; i < 400 && ReadLine(134); i++) usleep(5000);  // the board's timer thread looks every few ms
  EXPECT_EQ(0, ReadLine(134));
}

// A line read answers from the block the device host publishes, without a
// round trip: after every kind of change, by the programs' requests and by
// control, each line reads exactly as the host answers it; a level that
// hangs on the host's clock (a lag) is asked of the host; and once the host
// ends, nothing is read from the block it left.
TEST(BoardLinesBlockTest, LineReadsAnswerAsTheHostDoes) {
  auto du = std::make_unique<hu::test::DeviceUnit>(hu::test::Unit::Options{.manual_clock = true});
  const uint32_t kLines[] = {0, 21, 49, 81, 82, 85, 86, 87, 134, 255};
  struct Step {
    const char* what;
    std::function<bool()> run;
  };
  const Step steps[] = {
      {"power-on", [] { return true; }},
      {"control drives 21 high", [] { return hu::board::SetLine(21, true); }},
      {"a program writes 82 and makes it an output",
       [] { return Gpio68(kWrite, 82, 1) && Gpio68(kDirection, 82, 1); }},
      {"edges and enables", [] { return Gpio68(kIntEdge, 49, 3) && Gpio68(kIntEnable, 81, 0); }},
      {"49 rises: its interrupt is pending", [] { return hu::board::SetLine(49, true); }},
      {"int-clear of 49", [] { return Gpio68(kIntClear, 49, 0); }},
      {"82's supply fails", [] { return hu::board::SetPower(82, false); }},
      {"85 driven low", [] { return hu::board::SetLine(85, false); }},
      {"86 stuck high", [] { return hu::board::SetStick(86, 1); }},
      {"86 freed", [] { return hu::board::SetStick(86, -1); }},
      {"87 lags 100 ms and is written", [] { return hu::board::SetLag(87, 100) && Gpio68(kWrite, 87, 1); }},
      {"the lag runs out",
       [&] {
         du->unit().Advance(100);
         return true;
       }},
      {"87 without a lag", [] { return hu::board::SetLag(87, 0); }},
      {"134 pulses", [] { return hu::board::Pulse(134, 50); }},
      {"another process writes 255",
       [] {
         int child =
             hu::test::SpawnChild(hu::test::BuildPath("platform/tests/devices/devices_child"), {"line", "255", "1"});
         return hu::test::WaitChild(child) == 0;
       }},
  };
  for (const Step& step : steps) {
    ASSERT_TRUE(step.run()) << step.what;
    for (uint32_t line : kLines) {
      hu::board::LineState local, asked;
      ASSERT_TRUE(hu::board::GetLine(line, &local)) << step.what << ", line " << line;
      ASSERT_TRUE(hu::board::GetLineFromHost(line, &asked)) << step.what << ", line " << line;
      EXPECT_EQ(asked.level, local.level) << step.what << ", line " << line;
      EXPECT_EQ(asked.output, local.output) << step.what << ", line " << line;
      EXPECT_EQ(asked.int_enabled, local.int_enabled) << step.what << ", line " << line;
      EXPECT_EQ(asked.edge, local.edge) << step.what << ", line " << line;
      EXPECT_EQ(asked.pending, local.pending) << step.what << ", line " << line;
      EXPECT_EQ(asked.power, local.power) << step.what << ", line " << line;
    }
  }
  hu::board::LineState st;
  EXPECT_FALSE(hu::board::GetLine(256, &st));  // no such line, as the host says

  // Another unit's host is read afresh, even while the first one runs;
  // none at all is not read from the old block.
  ASSERT_TRUE(hu::board::GetLine(21, &st));
  EXPECT_TRUE(st.level);
  {
    hu::test::DeviceUnit other;
    ASSERT_TRUE(hu::board::GetLine(21, &st));
    EXPECT_FALSE(st.level);
  }
  du.reset();
  du = std::make_unique<hu::test::DeviceUnit>();
  ASSERT_TRUE(hu::board::GetLine(21, &st));
  EXPECT_FALSE(st.level);
  du.reset();
  EXPECT_FALSE(hu::board::GetLine(21, &st));
}

// A watcher that reads the lines as soon as its watch wakes sees the change
// that woke it: the host tells its watchers only once the change is
// published.
TEST(BoardLinesBlockTest, AWatcherWokenByAChangeReadsIt) {
  hu::test::DeviceUnit du;
  int watch = hu::board::WatchRecord();
  ASSERT_GE(watch, 0);
  for (int i = 0; i < 200; i++) {
    bool hung_up = false;
    hu::board::RecordGrew(watch, &hung_up);  // drained: the next growth is this round's
    const bool high = i % 2 == 0;
    std::thread driver([high] { hu::board::SetLine(41, high); });
    pollfd p = {watch, POLLIN, 0};
    ASSERT_EQ(1, poll(&p, 1, 5000));
    hu::board::LineState st;
    ASSERT_TRUE(hu::board::GetLine(41, &st));
    driver.join();
    ASSERT_EQ(high, st.level) << "round " << i;
  }
  close(watch);
}

// The status is read from the block the host publishes, as lines are: a
// video-input source reads it at every frame, and a round trip each time
// would wake the host 30 times a second.
TEST_F(BoardTest, VideoDecoderStatusPerPort) {
  uint32_t status = 0xFF;
  ASSERT_TRUE(hu::board::VideoStatus(2, &status));
  EXPECT_EQ(0u, status);
  ASSERT_TRUE(hu::board::SetVideo(2, true, true));
  const uint64_t served = du_.host().RequestsServed();
  ASSERT_TRUE(hu::board::VideoStatus(2, &status));
  EXPECT_EQ(0x2Eu, status);
  ASSERT_TRUE(hu::board::VideoStatus(1, &status));
  EXPECT_EQ(0u, status);
  EXPECT_EQ(served, du_.host().RequestsServed()) << "a status read asked the host";
  ASSERT_TRUE(hu::board::SetVideoRaw(3, 0x06));
  ASSERT_TRUE(hu::board::VideoStatus(3, &status));
  EXPECT_EQ(0x06u, status);
  // Set by another process, read here at once.
  int child = hu::test::SpawnChild(hu::test::BuildPath("platform/tests/devices/devices_child"), {"video", "1", "0x2E"});
  ASSERT_EQ(0, hu::test::WaitChild(child));
  ASSERT_TRUE(hu::board::VideoStatus(1, &status));
  EXPECT_EQ(0x2Eu, status);
  EXPECT_FALSE(hu::board::VideoStatus(0, &status));
  EXPECT_FALSE(hu::board::VideoStatus(4, &status));
  EXPECT_FALSE(hu::board::SetVideo(0, true, false));
}

}  // namespace
