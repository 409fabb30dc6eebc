/*
 * Runs the driver's chip access layer, nx, against a simulated chip: line and SPI setup,
 * detection, firmware boot, mailbox commands, interrupts and reception. Each ChipBench joins nx to
 * the chip, a recording port, the log, the error reports and the state in sys. Faults are set on
 * the chip side, and the result is then read from return codes, sys, log lines and the chip's own
 * list of violations. Start gives a booted chip; tests that need a fault between the steps go
 * through Setup, Detect, the detected flag and Boot themselves, in that order.
 */
#include <gtest/gtest.h>

#include <array>

#include "chip_fixture.h"

using namespace dmbtest;

namespace {

// The counts fix how many line operations and SPI setup writes there are, while only chosen
// entries are compared, so an added, dropped or moved step shows up here. Register 0x00 is written
// more than once: the last value, 0x08E2, is 0x0CE2 with bit 0x0400 cleared.
TEST(ChipAccess, SetupProgramsLinesAndSpiInOrder) {
  ChipBench b;
  b.nx.Setup();
  ASSERT_EQ(18u, b.port.gpio.size());
  EXPECT_EQ((std::array<DWORD, 3>{GPIO_OP_WRITE, 41, 1}), b.port.gpio[0]);
  EXPECT_EQ((std::array<DWORD, 3>{GPIO_OP_INT_EDGE, 81, 0}), b.port.gpio[6]);
  EXPECT_EQ((std::array<DWORD, 3>{GPIO_OP_CFG9, 79, 1}), b.port.gpio[17]);
  auto w = b.port.spi().SetupWrites();
  ASSERT_EQ(6u, w.size());
  EXPECT_EQ((std::pair<uint32_t, uint32_t>{0x40, 12}), w[0]);
  EXPECT_EQ((std::pair<uint32_t, uint32_t>{0x00, 0x0CE2}), w[2]);
  EXPECT_EQ((std::pair<uint32_t, uint32_t>{0x00, 0x08E2}), w[5]);
}

// One missed probe still counts as a chip and two do not. The chip is reset once in either case,
// so a failed detection does not start over with another reset.
TEST(ChipAccess, DetectionToleratesOneWrongProbe) {
  struct Case {
    int miss;
    bool present;
  } cases[] = {{0, true}, {1, true}, {2, false}, {10, false}};
  for (const Case& c : cases) {
    ChipBench b;
    b.chip.DetectMiss(c.miss);
    EXPECT_EQ(c.present, b.nx.Detect()) << c.miss;
    EXPECT_EQ(1, b.chip.Resets());
    EXPECT_TRUE(b.chip.Violations().empty());
  }
}

TEST(ChipAccess, ByteReadFromAnOddAddress) {
  ChipBench b;
  b.nx.Setup();
  // Words lie in memory low byte first: 0x1100 puts 0x00 at 0x1000 and 0x11 at 0x1001. Five bytes
  // from 0x1001 therefore start in the high half of the first word and end at 0x1005 with 0x55,
  // the low half of the third.
  WORD v[4] = {0x1100, 0x3322, 0x5544, 0x7766};
  ASSERT_EQ(0, b.nx.MemWrite(0x1000, v, 4));
  BYTE out[5] = {};
  ASSERT_EQ(0, b.nx.MemReadBytes(0x1001, out, 5));
  EXPECT_EQ((std::vector<BYTE>{0x11, 0x22, 0x33, 0x44, 0x55}), std::vector<BYTE>(out, out + 5));
  EXPECT_TRUE(b.chip.Violations().empty());
}

TEST(ChipAccess, StuckFifoOrBusyFailsTheTransfer) {
  struct Case {
    char fifo;
    bool busy;
    const char* line;
  } cases[] = {
      {'w', false, "\r\nErr -> check_sdr_wfifo_state : fifo_cnt = 0x10\r\n"},
      {'r', false, "\r\nErr -> check_sdr_rfifo_state : fifo_cnt = 0x0\r\n"},
      {0, true, "Err -> nx3k_sdram_write : addr = 0x0, len = 1\r\n"},
  };
  for (const Case& c : cases) {
    ChipBench b;
    b.chip.FifoStuck(c.fifo);
    b.chip.BusyStuck(c.busy);
    WORD v = 1;
    // Only the stuck read FIFO needs a read to show itself; the other two cases are met by a
    // write. One word is enough, and a failed transfer returns 1 where a good one returns 0.
    int r = c.fifo == 'r' ? b.nx.MemRead(0, &v, 1) : b.nx.MemWrite(0, &v, 1);
    EXPECT_EQ(1, r);
    EXPECT_TRUE(b.Logged(c.line)) << c.line;
  }
}

TEST(Boot, ImageWordsAndTheZeroWordReachMemory) {
  struct Case {
    size_t bytes;
  } cases[] = {{1000}, {1002}};
  for (const Case& c : cases) {
    ChipBench b;
    ASSERT_TRUE(b.Start(c.bytes)) << c.bytes;
    // The image is made again to have its bytes at hand, so the comparison relies on PutImage
    // giving the same content for the same size.
    std::vector<uint8_t> img = b.PutImage(c.bytes);
    std::vector<uint8_t> mem = b.chip.Memory(0, 1008);
    // Only whole 4-byte words are loaded: of 1002 bytes the first 1000 arrive, and the last two
    // are missing because the zero word takes bytes 1000 to 1003. With 1000 bytes the zero word
    // simply follows the image.
    EXPECT_TRUE(std::equal(img.begin(), img.begin() + 1000, mem.begin()));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0}), std::vector<uint8_t>(mem.begin() + 1000, mem.begin() + 1004));
    EXPECT_EQ(DMB_BE_BOOTED, b.sys.boot_err);
    EXPECT_EQ(0x01020304u, b.sys.dmb_sdk_ver);
    EXPECT_EQ(64u, b.sys.dmb_volume);
    EXPECT_TRUE(b.chip.Booted());
    EXPECT_TRUE(b.chip.Violations().empty());
  }
}

TEST(Boot, FailuresGiveTheirState) {
  struct Case {
    const char* name;
    std::function<void(ChipBench&)> fault;
    DWORD boot_err;
  } cases[] = {
      {"no image", [](ChipBench& b) { DeleteFile(TEXT("\\NAND Flash\\APP\\dv_dmb.bin")); }, DMB_BE_FILE_OPEN},
      // A load that fails in the chip has a state of its own, which the
      // applications see as a boot error.
      {"corrupt byte 130", [](ChipBench& b) { b.chip.BootCorrupt(130); }, DMB_BE_LOAD_FAIL},
      {"AR never ready", [](ChipBench& b) { b.chip.BootFail('a'); }, DMB_BE_LOAD_FAIL},
      {"DV never ready", [](ChipBench& b) { b.chip.BootFail('d'); }, DMB_BE_LOAD_FAIL},
      {"RF init wrong", [](ChipBench& b) { b.chip.FaultCommand(0x6A, {dmbsim::CommandFault::kWrong}); },
       DMB_BE_RF_FAIL},
  };
  for (const Case& c : cases) {
    ChipBench b;
    b.chip.SetImage(b.PutImage(1000));
    b.nx.Setup();
    ASSERT_TRUE(b.nx.Detect());
    // Boot goes by this flag in sys, which the test sets itself after Detect.
    b.sys.sys_flag |= DMB_SF_DETECTED;
    // The fault comes after the image is stored and the chip detected, so that it strikes the boot
    // alone; the "no image" case deletes the file PutImage has just written.
    c.fault(b);
    DWORD t0 = GetTickCount();
    EXPECT_EQ(1, b.nx.Boot(TEXT("\\NAND Flash\\APP\\dv_dmb.bin"))) << c.name;
    EXPECT_EQ(c.boot_err, b.sys.boot_err) << c.name;
    // Only this case is timed: the waits add up to at least 30000 ms.
    if (std::string(c.name) == "AR never ready") {
      // Three attempts of 500 polls 20 ms apart.
      EXPECT_GE(GetTickCount() - t0, 3u * 500 * 20);
      EXPECT_TRUE(b.Logged("Err -> nx3k_hostboot_mem AR_INIT_DONE fail\r\n"));
    }
  }
  {
    // A fault taken back (count 0, "cmd 0x6A off") no longer applies.
    ChipBench b;
    b.chip.SetImage(b.PutImage(1000));
    b.nx.Setup();
    ASSERT_TRUE(b.nx.Detect());
    b.sys.sys_flag |= DMB_SF_DETECTED;
    b.chip.FaultCommand(0x6A, {dmbsim::CommandFault::kNever});
    // The last field is the count; the 0 before it is the delay that kLate uses.
    b.chip.FaultCommand(0x6A, {dmbsim::CommandFault::kNever, 0, 0});
    EXPECT_EQ(0, b.nx.Boot(TEXT("\\NAND Flash\\APP\\dv_dmb.bin")));
    EXPECT_EQ(DMB_BE_BOOTED, b.sys.boot_err);
  }
  // With no setup, detection or flag, Boot fails with a state of its own, although nothing was
  // done to the chip.
  ChipBench b;
  EXPECT_EQ(1, b.nx.Boot(TEXT("\\NAND Flash\\APP\\dv_dmb.bin")));
  EXPECT_EQ(DMB_BE_NO_CHIP, b.sys.boot_err);
}

TEST(Boot, SampledVerifyComparesOnlyBlockStarts) {
  ChipBench b;
  // Byte 40 lies between the addresses the verify samples, so the change goes unnoticed until the
  // firmware fails to start. Byte 130 below falls in the sample at 0x80 (128), and there the host
  // itself reports the difference.
  b.chip.BootCorrupt(40);
  // The firmware itself refuses the changed image, but the host's verify
  // passes it: its start reaches INTR_EN.
  b.chip.SetImage(b.PutImage(1000));
  b.nx.Setup();
  ASSERT_TRUE(b.nx.Detect());
  b.sys.sys_flag |= DMB_SF_DETECTED;
  EXPECT_EQ(1, b.nx.Boot(TEXT("\\NAND Flash\\APP\\dv_dmb.bin")));
  EXPECT_FALSE(b.Logged("memory content display\r\n"));
  EXPECT_TRUE(b.Logged("Err -> nx3k_hostboot_mem AR_INIT_DONE fail\r\n"));

  ChipBench c;
  c.chip.BootCorrupt(130);
  ASSERT_FALSE(c.Start());
  EXPECT_TRUE(c.Logged("memory content display\r\n"));
  EXPECT_TRUE(c.Logged("img_addr = 0x80\r\n"));
}

TEST(Mailbox, CommandNeverTakenFailsAfterThousandPollsWithOneReport) {
  ChipBench b;
  ASSERT_TRUE(b.Start());
  b.chip.Stuck(false);
  // A command without reply is written; the chip never takes it, so the
  // next command finds the slot busy.
  EXPECT_EQ(0, b.nx.Set_Volume(10));
  // Timing starts after Set_Volume, which found the slot free and returned at once; the whole wait
  // belongs to Get_Volume.
  DWORD t0 = GetTickCount();
  DWORD v = 0;
  EXPECT_EQ(1, b.nx.Get_Volume(&v));
  EXPECT_GE(GetTickCount() - t0, 1000u);
  ASSERT_EQ(1u, b.error_reports.size());
  // The report names the command still sitting in the slot, Set_Volume's 0x33, and not
  // Get_Volume's own 0x32, which was never written.
  EXPECT_EQ(0x33u, b.error_reports[0]);
  EXPECT_TRUE(b.Logged("nx3k_eh2ar_cmd_valid_check failed - delay = 0\r\n"));
  EXPECT_TRUE(b.Logged("EH2AR_CMD : 0x33\r\n"));
  EXPECT_TRUE(b.Logged("Err -> Nx3k_Get_Volume : eh2ar_cmd_valid_check fail\r\n"));
}

// A wrong reply is still a reply, so it fails the call without an error report. A missing one, or
// one 5000 ms late, runs into the end of the wait and gives one report.
TEST(Mailbox, WrongOrMissingReplies) {
  struct Case {
    dmbsim::CommandFault fault;
    const char* line;
    size_t reports;
  } cases[] = {
      {{dmbsim::CommandFault::kWrong}, "Err -> Nx3k_Get_Volume - ar2eh_cmd = 0x78\r\n", 0},
      {{dmbsim::CommandFault::kNoReply}, "Err -> Nx3k_Get_Volume : ar2eh_cmd_valid_check fail\r\n", 1},
      {{dmbsim::CommandFault::kLate, 5000}, "Err -> Nx3k_Get_Volume : ar2eh_cmd_valid_check fail\r\n", 1},
  };
  for (const Case& c : cases) {
    ChipBench b;
    ASSERT_TRUE(b.Start());
    b.chip.FaultCommand(0x32, c.fault);
    DWORD v = 0;
    EXPECT_EQ(1, b.nx.Get_Volume(&v));
    EXPECT_TRUE(b.Logged(c.line)) << c.line;
    EXPECT_EQ(c.reports, b.error_reports.size()) << c.line;
  }
}

TEST(Mailbox, GarbageRepliesAreReadWithinTheirSize) {
  ChipBench b;
  ASSERT_TRUE(b.Start());
  b.chip.Garbage(5);
  ENSEMBLE_INFO e{};
  SERVICE_INFO s{};
  COMPONENT_INFO c{};
  DWORD v;
  b.nx.Get_Ensemble_Info(&e);
  b.nx.Get_Ensemble_Label(&e);
  b.nx.Get_Service_Info(0, &s);
  b.nx.Get_UserApp_Info(0, 0, &c);
  b.nx.Get_Volume(&v);
  // Both records started zeroed, and label_end must still be 0 whatever lengths the garbage gave.
  EXPECT_EQ(0, e.label_end);
  EXPECT_EQ(0, s.label_end);
  // The driver reads what the reply's own length words say: garbage makes
  // it leave values unread or read registers past the reply, never memory
  // past its buffers.
  for (const std::string& x : b.chip.Violations()) {
    EXPECT_TRUE(x.find("unread") != std::string::npos || x == "AR2EH_DATA read past the reply") << x;
  }
  EXPECT_LE(c.user_app_datalen & 0x1F, 31);
}

TEST(Interrupt, StaleReplyIsClearedAtTheThirtyFirstRepeat) {
  ChipBench b;
  ASSERT_TRUE(b.Start());
  // A reply nobody waits for: the command gave up before it came.
  b.chip.FaultCommand(0x32, {dmbsim::CommandFault::kLate, 5000});
  DWORD v;
  b.nx.Get_Volume(&v);
  Sleep(5000);
  b.nx.RegReadLocked(0);  // the chip posts the late reply
  ASSERT_TRUE(b.chip.Interrupt());
  // The first call is the interrupt itself and the next 30 are repeats, all of which leave the
  // reply standing. The call after the loop is the 31st repeat, which clears it and lets the
  // interrupt line drop.
  for (int i = 0; i < 31; i++) {
    b.nx.ServiceInterrupt();
    EXPECT_TRUE(b.chip.Interrupt()) << i;
  }
  b.nx.ServiceInterrupt();
  EXPECT_FALSE(b.chip.Interrupt());
  EXPECT_TRUE(b.Logged("info -> nx_isr_cmd : forced AR2EH_CMD_VALID clear - cmd = 0x22\r\n"));
}

TEST(Interrupt, DlsQueueKeepsNineNewestTexts) {
  ChipBench b;
  ASSERT_TRUE(b.Start());
  std::vector<DWORD> ready;
  b.nx.on_dls = [&](DmbDlsSlot* s) { ready.push_back(s->index); };
  // Each text is serviced before the next is sent. The tenth pushes out "Text 0", so position 0
  // holds "Text 1", position 8 holds "Text 9", and the last notice carries index 8.
  for (int i = 0; i < 10; i++) {
    b.chip.Dls(0, "Text " + std::to_string(i));
    b.nx.ServiceInterrupt();
  }
  EXPECT_EQ(9u, b.nx.Dls().Count());
  DmbDlsSlot s;
  ASSERT_TRUE(b.nx.Dls().Get(0, &s));
  EXPECT_STREQ("Text 1", reinterpret_cast<char*>(s.text));
  ASSERT_TRUE(b.nx.Dls().Get(8, &s));
  EXPECT_STREQ("Text 9", reinterpret_cast<char*>(s.text));
  EXPECT_EQ(8u, ready.back());
  EXPECT_FALSE(b.nx.Dls().Get(9, &s));
  EXPECT_TRUE(b.chip.Violations().empty());
}

// A line feed is stored as a blank and still counts in the length, so "News\n" stays 5 long. An
// empty or overlong text takes a slot all the same, with length 0 and its charset kept.
TEST(Interrupt, DlsTextEdges) {
  struct Case {
    std::string text;
    DWORD length;
    const char* stored;
  } cases[] = {
      {"News\n", 5, "News "},
      {"", 0, ""},
      {std::string(131, 'x'), 0, ""},  // over length: queued without text
  };
  for (const Case& c : cases) {
    ChipBench b;
    ASSERT_TRUE(b.Start());
    b.chip.Dls(4, c.text);
    b.nx.ServiceInterrupt();
    DmbDlsSlot s;
    ASSERT_TRUE(b.nx.Dls().Get(0, &s));
    EXPECT_EQ(c.length, s.length);
    EXPECT_STREQ(c.stored, reinterpret_cast<char*>(s.text));
    EXPECT_EQ(4u, s.charset);
  }
}

TEST(Status, LevelAndTuningStateFollowTheAir) {
  ChipBench b;
  ASSERT_TRUE(b.Start());
  b.chip.SetWorld(dmbsim::DefaultWorld());
  ASSERT_EQ(0, b.nx.Start_Rx(DmbFrequencyKhz(7)));
  int level = 0;
  // Straight after tuning there is no level yet: the call returns 1 and sets -1 in place of the 0
  // given. After the 300 ms and the tuning check, the same call returns 0 with a level of 55.
  EXPECT_EQ(1, b.nx.MeasureLevel(&level));
  EXPECT_EQ(-1, level);
  Sleep(300);
  EXPECT_TRUE(b.nx.CheckTuningState(0x4000 | 0x300 | 0x0C));
  EXPECT_EQ(0, b.nx.MeasureLevel(&level));
  EXPECT_EQ(55, level);
  ENSEMBLE_INFO e{};
  ASSERT_EQ(0, b.nx.Get_Ensemble_Info(&e));
  ASSERT_EQ(0, b.nx.Get_Ensemble_Label(&e));
  EXPECT_EQ(0x1002u, e.esb_id);
  EXPECT_EQ(2u, e.no_svc);
  // The label fills its 16 bytes with blanks, 9 characters and 7 blanks here, so it is compared by
  // size and not as a terminated string.
  EXPECT_EQ(0, memcmp(e.label, "MBC Seoul       ", 16));
  EXPECT_TRUE(b.chip.Violations().empty());
}

}  // namespace
