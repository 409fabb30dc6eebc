// The update steps against the micom simulator's boot loader, in the test
// process (its answers arrive when the steps wait for them), on the manual
// clock: the frames in order, the flash written, and each way a step fails.
#include "mcu_programmer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "board_unit.h"
#include "micom_line.h"
#include "sim/micom/micom_boot_loader.h"

namespace {

using mcutest::Bytes;

// The programmer on a line to the boot loader, at the speeds each side set.
class OnTheLine : public CMcuProgrammer {
 public:
  // `flashFile`: where the micom keeps its flash ("": in memory).
  explicit OnTheLine(DWORD lastAddress, const std::string& flashFile = "") : line(flashFile), loader(line.loader),
        host_switches(line.host_switches), sent(line.sent) {
    loader.MakeFactory(lastAddress + 1);
    loader.Enter();  // the board lines are the steps' own; see the first test
  }

  mcutest::MicomLine line;
  hu::sim::MicomBootLoader& loader;
  bool& host_switches;
  std::vector<Bytes>& sent;
  std::vector<WPARAM> progress;

  std::vector<BYTE> Commands() const {
    std::vector<BYTE> c;
    for (const Bytes& f : sent)
      if (f.size() >= 5 && f[0] == MCU_SOH) c.push_back(f[2]);
    return c;
  }
  int DataFrames() const {
    return static_cast<int>(std::count_if(sent.begin(), sent.end(), [](const Bytes& f) { return f[0] == MCU_STX; }));
  }

 protected:
  void Send(const BYTE* bytes, int count) override { line.Send(bytes, count); }
  BOOL SetBaud(DWORD baud) override { return line.SetBaud(baud); }
  void PostProgress(WPARAM code) override { progress.push_back(code); }
  BOOL WaitReceived(DWORD ms) override { return line.Wait(this, m_hReceived, ms); }
};

struct BoardHolder {
  hu::test::BoardUnit board_{{.manual_clock = true, .sleep_advances_clock = true}};
};

class McuProgrammerTest : public ::testing::Test, public BoardHolder {
 protected:
  static constexpr DWORD kLast = 0x0FFF;  // 4 KB, 16 blocks
  McuProgrammerTest() : image_(kLast + 1) {
    for (size_t i = 0; i < image_.size(); i++) image_[i] = static_cast<BYTE>(i * 7 + 3);
    std::filesystem::create_directories(board_.unit().fs() + "/SDMMC Card/Update");
    PutImage(image_);
  }
  void PutImage(const Bytes& b) {
    std::ofstream(board_.unit().fs() + "/SDMMC Card/Update/Micom.bin", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  bool Logged(const std::string& text) {
    auto lines = board_.unit().LogLines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }
  DWORD Run(OnTheLine& f) { return f.Run(TEXT("\\SDMMC Card\\Update\\Micom.bin")); }
  Bytes image_;
};

TEST_F(McuProgrammerTest, ProgramsTheWholeFlashInOrder) {
  OnTheLine f(kLast);
  board_.TakeRecord();
  EXPECT_EQ(0u, Run(f));
  EXPECT_EQ(image_, f.loader.flash());
  EXPECT_TRUE(f.loader.whole());
  EXPECT_EQ((std::vector<BYTE>{0x00, 0x90, 0xC0, 0x90, 0x20, 0x40, 0x13}), f.Commands());
  EXPECT_EQ((Bytes{0x00}), f.sent[0]);
  EXPECT_EQ((Bytes{0x00}), f.sent[1]);
  EXPECT_EQ(32, f.DataFrames());
  EXPECT_EQ((std::vector<WPARAM>{0x8000, 0x8001, 0x8002, 0x8003, 0x8004, 0x4000}), f.progress);
  EXPECT_EQ(0x0FFFu, f.m_signature.dwLastAddress);
  EXPECT_TRUE(Logged("$ DEVICE : KVOMC-064K, $ LAST ADD : fff \r\n"));
  EXPECT_TRUE(Logged("$$ End of Update Process : Success! \r\n"));
  // The programming mode's line sequence.
  std::vector<std::string> lines;
  for (const std::string& t : board_.TakeRecord())
    if (t.find("gpio write") == 0) lines.push_back(t.substr(0, t.find(" ->")));
  EXPECT_EQ((std::vector<std::string>{"gpio write line=87 value=1", "gpio write line=89 value=0",
                                      "gpio write line=88 value=0", "gpio write line=89 value=1",
                                      "gpio write line=88 value=1", "gpio write line=89 value=0"}),
            lines);
}

TEST_F(McuProgrammerTest, StepFaults) {
  struct Case {
    const char* what;
    std::function<void(OnTheLine&)> knob;
    Bytes image;  // empty: the right one
    DWORD error;
    std::vector<BYTE> commands;
    const char* log;
  };
  const std::vector<BYTE> all = {0x00, 0x90, 0xC0, 0x90, 0x20, 0x40, 0x13};
  const Case cases[] = {
      {"already blank", [](OnTheLine& f) { std::fill(f.loader.flash().begin(), f.loader.flash().end(), 0xFF); }, {}, 0,
       {0x00, 0x90, 0xC0, 0x90, 0x40, 0x13}, "OK.. \r\n"},
      {"reset answered late", [](OnTheLine& f) { f.loader.knobs.nak = 16; }, {}, 0, {},
       "## MResetCmdIssue() : Retry!!\r\n"},
      {"reset never answered", [](OnTheLine& f) { f.loader.knobs.nak = 17; }, {}, MCU_ERR_CONNECT, {},
       "- Fail : MSyncDetect_Process() \r\n"},
      {"other vendor", [](OnTheLine& f) { f.loader.knobs.vendor = 0x11; }, {}, MCU_ERR_CONNECT, {0x00, 0x90, 0xC0},
       "- Fail : MSiliconSignatureCmd() \r\n"},
      {"host keeps 9600", [](OnTheLine& f) { f.host_switches = false; }, {}, MCU_ERR_CONNECT, {0x00, 0x90, 0xC0},
       "- Fail : MSiliconSignatureCmd() \r\n"},
      {"micom keeps 9600", [](OnTheLine& f) { f.loader.knobs.baud_switch = false; }, {}, MCU_ERR_CONNECT,
       {0x00, 0x90, 0xC0}, "- Fail : MSiliconSignatureCmd() \r\n"},
      {"erase unanswered but done", [](OnTheLine& f) { f.loader.knobs.erase_ack = false; }, {}, 0,
       {0x00, 0x90, 0xC0, 0x90, 0x20, 0x90, 0x40, 0x13}, "20 "},
      {"erase unanswered, not blank", [](OnTheLine& f) { f.loader.knobs.erase_stuck = true; }, {}, MCU_ERR_ERASE,
       {0x00, 0x90, 0xC0, 0x90, 0x20, 0x90}, "Not Blank. Erase is needed.\r\n"},
      // A blank check that says blank over old firmware: the erase is left
      // out and the first block cannot be written over it.
      {"blank check lies", [](OnTheLine& f) { f.loader.knobs.blank_lies = true; }, {}, 0x1C,
       {0x00, 0x90, 0xC0, 0x90, 0x40}, "??? Error code : 1c \r\n"},
      {"five missing answers", [](OnTheLine& f) { f.loader.knobs.noack = 5; }, {}, 0, all, "Re-Transfer! \r\n"},
      {"sixth missing answer", [](OnTheLine& f) { f.loader.knobs.noack = 6; }, {}, MCU_ERR_NO_ANSWER,
       {0x00, 0x90, 0xC0, 0x90, 0x20, 0x40}, "FAIL!\r\n"},
      {"short image", nullptr, Bytes(kLast, 0x11), MCU_ERR_IMAGE, {0x00, 0x90, 0xC0},
       "ERROR : Micom.bin holds 4095 bytes, the flash 4096\r\n"},
      {"long image", nullptr, Bytes(kLast + 2, 0x11), MCU_ERR_IMAGE, {0x00, 0x90, 0xC0},
       "ERROR : Micom.bin holds 4097 bytes, the flash 4096\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PutImage(c.image.empty() ? image_ : c.image);
    OnTheLine f(kLast);
    if (c.knob) c.knob(f);
    const Bytes before = f.loader.flash();
    EXPECT_EQ(c.error, Run(f));
    if (!c.commands.empty()) {
      EXPECT_EQ(c.commands, f.Commands());
    }
    EXPECT_TRUE(Logged(c.log));
    EXPECT_EQ(c.error ? 0x4001u : 0x4000u, f.progress.back());
    // The micom runs its firmware after a reset only when it was all
    // written, or left as it was.
    EXPECT_EQ(c.error == 0 || f.loader.flash() == before, f.loader.whole());
    if (!c.error) {
      EXPECT_EQ(image_, f.loader.flash());
    }
    if (c.error == MCU_ERR_IMAGE || c.error == MCU_ERR_CONNECT) {
      EXPECT_EQ(before, f.loader.flash());
    }
  }
}

// A run that failed after the frequency command leaves the micom's boot
// loader in its programming mode at 115200 until the system restarts; the
// next run ("Restart Update") finds it there when it does not answer at
// 9600, whichever step the first run failed in.
TEST_F(McuProgrammerTest, ARetryFindsTheBootLoaderAtTheSpeedItWasLeftAt) {
  struct Case {
    const char* what;
    std::function<void(OnTheLine&)> knob;
    DWORD error;
  } cases[] = {
      {"blocks unanswered", [](OnTheLine& f) { f.loader.knobs.noack = 6; }, MCU_ERR_NO_ANSWER},
      {"erase stuck", [](OnTheLine& f) { f.loader.knobs.erase_stuck = true; }, MCU_ERR_ERASE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OnTheLine f(kLast);
    c.knob(f);
    ASSERT_EQ(c.error, Run(f));
    ASSERT_EQ(115200u, f.loader.baud());
    f.loader.knobs = {};
    f.line.Reopen();
    f.progress.clear();
    EXPECT_EQ(0u, Run(f));
    EXPECT_EQ(image_, f.loader.flash());
    EXPECT_TRUE(f.loader.whole());
    EXPECT_EQ(0x4000u, f.progress.back());
    EXPECT_TRUE(Logged("## No answer at 9600: the boot loader at 115200? \r\n"));
  }
}

TEST_F(McuProgrammerTest, VerifyCatchesADifferentFlash) {
  // A bit of the flash that turns between program and verify: verify's
  // second status fails.
  struct Flaky : OnTheLine {
    using OnTheLine::OnTheLine;
    void Send(const BYTE* bytes, int count) override {
      OnTheLine::Send(bytes, count);
      if (count > 5 && bytes[0] == MCU_SOH && bytes[2] == MCU_CMD_VERIFY) loader.flash()[300] ^= 1;
    }
  } f(kLast);
  EXPECT_EQ(0x0Fu, Run(f));
  EXPECT_EQ(0x4001u, f.progress.back());
  EXPECT_TRUE(Logged("??? Error code : f \r\n"));
}

// The power goes at each write of the micom's flash in turn (the erase,
// then each block), the micom's and the unit's alike: the steps fail, so
// mcuflash leaves MicomVersion.dat as it was, and after the restart the
// micom finds no whole firmware and waits in its boot loader. With no cut
// it runs the card's firmware.
TEST_F(McuProgrammerTest, APowerCutAtEveryFlashWrite) {
  const std::string file = board_.unit().root() + "/micom.flash";
  const int writes = 1 + static_cast<int>((kLast + 1) / MCU_BLOCK_SIZE);
  for (int k = 1; k <= writes + 1; k++) {
    SCOPED_TRACE(k);
    std::filesystem::remove(file);
    OnTheLine f(kLast, file);
    int n = 0;
    f.loader.on_write = [&] { return ++n == k; };
    const DWORD error = Run(f);
    hu::sim::MicomBootLoader restarted(file);
    restarted.Load();
    if (k <= writes) {
      EXPECT_NE(0u, error);
      EXPECT_EQ(0x4001u, f.progress.back());
      EXPECT_FALSE(restarted.whole());
      EXPECT_EQ("partial", restarted.FlashText());
    } else {
      EXPECT_EQ(0u, error);
      EXPECT_TRUE(restarted.whole());
      EXPECT_EQ(image_, restarted.flash());
    }
  }
}

TEST_F(McuProgrammerTest, OverfullParseBufferStartsAgain) {
  OnTheLine f(kLast);
  const Bytes junk(899, 0x55);
  f.TakeReceived(junk.data(), 899);
  f.TakeReceived(junk.data(), 2);
  EXPECT_TRUE(Logged("- Buffer Full : Reset!! 899 2 \n"));
}

}  // namespace
