// The update steps against a model of the micom's boot loader in the test
// (answers arrive when the steps wait for them), on the manual clock: the
// frames in order, the flash written, and each way a step fails.
#include "mcu_programmer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <vector>

#include "board_unit.h"

namespace {

using Bytes = std::vector<BYTE>;

Bytes Ack(int statuses) {
  Bytes f = {MCU_STX, static_cast<BYTE>(statuses)};
  for (int i = 0; i < statuses; i++) f.push_back(MCU_ACK);
  BYTE sum = 0;
  for (size_t i = 1; i < f.size(); i++) sum = static_cast<BYTE>(sum + f[i]);
  f.push_back(static_cast<BYTE>(0x100 - sum));
  f.push_back(MCU_ETX);
  return f;
}

// The boot loader as the steps meet it, with its faults.
class FakeLoader : public CMcuProgrammer {
 public:
  explicit FakeLoader(DWORD lastAddress) : flash_(lastAddress + 1, 0x5A), last_(lastAddress) {}

  // Knobs.
  int silent_resets = 0;       // resets left unanswered
  int noack = 0;               // data frames left unanswered
  BYTE vendor = MCU_VENDOR;
  bool erase_acks = true;
  bool host_switches = true;   // the host's port follows the frequency command
  bool erase_works = true;

  std::vector<Bytes> sent;
  std::vector<WPARAM> progress;
  Bytes flash_;

  bool Blank() const { return std::all_of(flash_.begin(), flash_.end(), [](BYTE b) { return b == 0xFF; }); }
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
  void Send(const BYTE* bytes, int count) override {
    Bytes f(bytes, bytes + count);
    sent.push_back(f);
    if (host_fast_ != loader_fast_) {
      later_.push_back({0x7E, 0x13, 0xF0});  // noise both ways
      return;
    }
    if (f.size() == 1) return;  // sync byte
    if (f[0] == MCU_SOH) OnCommand(f[2], f.size() - 5);
    else OnData(f);
  }
  BOOL SetBaud(DWORD baud) override {
    if (host_switches) host_fast_ = baud == 115200;
    return TRUE;
  }
  void PostProgress(WPARAM code) override { progress.push_back(code); }
  BOOL WaitReceived(DWORD ms) override {
    if (!later_.empty()) {
      Bytes b = later_.front();
      later_.pop_front();
      TakeReceived(b.data(), static_cast<int>(b.size()));
    }
    if (WaitForSingleObject(m_hReceived, 0) == WAIT_OBJECT_0) return TRUE;
    Sleep(ms);
    return FALSE;
  }

 private:
  void OnCommand(BYTE com, size_t dataBytes) {
    switch (com) {
      case MCU_CMD_RESET:
        if (silent_resets > 0) silent_resets--;
        else later_.push_back(Ack(1));
        break;
      case 0x90:
        if (dataBytes == 4) {
          loader_fast_ = true;  // no answer
        } else if (Blank()) {
          later_.push_back(Ack(1));
        } else {
          later_.push_back({MCU_STX, 1, 0x1B, static_cast<BYTE>(0x100 - 0x1C), MCU_ETX});
        }
        break;
      case MCU_CMD_SIGNATURE: {
        Bytes both = Ack(1);
        Bytes d = {vendor, 0x0A, 0x01, 0x00, static_cast<BYTE>(last_ & 0x7F), static_cast<BYTE>((last_ >> 7) & 0x7F),
                   static_cast<BYTE>((last_ >> 14) & 0x7F)};
        for (char c : std::string("UPD78F0547")) d.push_back(static_cast<BYTE>(c));
        d.push_back(0);
        BYTE frame[MCU_FRAME_MAX];
        both.insert(both.end(), frame, frame + BuildDataFrame(d.data(), static_cast<int>(d.size()), TRUE, frame));
        later_.push_back(both);
        break;
      }
      case MCU_CMD_CHIP_ERASE:
        if (erase_works) std::fill(flash_.begin(), flash_.end(), 0xFF);
        if (erase_acks) later_.push_back(Ack(1));
        break;
      case MCU_CMD_PROGRAM:
      case MCU_CMD_VERIFY:
        mode_ = com;
        at_ = 0;
        later_.push_back(Ack(1));
        break;
    }
  }
  void OnData(const Bytes& f) {
    if (noack > 0) {
      noack--;
      return;
    }
    const size_t n = f[1] == 0 ? 256 : f[1];
    bool same = true;
    for (size_t i = 0; i < n && at_ + i < flash_.size(); i++) {
      if (mode_ == MCU_CMD_PROGRAM) flash_[at_ + i] = f[2 + i];
      else same = same && flash_[at_ + i] == f[2 + i];
    }
    at_ += n;
    if (!same) later_.push_back({MCU_STX, 2, MCU_ACK, 0x0F, static_cast<BYTE>(0x100 - 0x17), MCU_ETX});
    else later_.push_back(Ack(2));
    if (mode_ == MCU_CMD_PROGRAM && f.back() == MCU_ETX) later_.push_back(Ack(1));  // internal verify
  }

  DWORD last_;
  bool host_fast_ = false, loader_fast_ = false;
  std::deque<Bytes> later_;
  BYTE mode_ = 0;
  size_t at_ = 0;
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
  DWORD Run(FakeLoader& f) { return f.Run(TEXT("\\SDMMC Card\\Update\\Micom.bin")); }
  Bytes image_;
};

TEST_F(McuProgrammerTest, ProgramsTheWholeFlashInOrder) {
  FakeLoader f(kLast);
  board_.TakeRecord();
  EXPECT_EQ(0u, Run(f));
  EXPECT_EQ(image_, f.flash_);
  EXPECT_EQ((std::vector<BYTE>{0x00, 0x90, 0xC0, 0x90, 0x20, 0x40, 0x13}), f.Commands());
  EXPECT_EQ((Bytes{0x00}), f.sent[0]);
  EXPECT_EQ((Bytes{0x00}), f.sent[1]);
  EXPECT_EQ(32, f.DataFrames());
  EXPECT_EQ((std::vector<WPARAM>{0x8000, 0x8001, 0x8002, 0x8003, 0x8004, 0x4000}), f.progress);
  EXPECT_EQ(0x0FFFu, f.m_signature.dwLastAddress);
  EXPECT_TRUE(Logged("$ DEVICE : UPD78F0547, $ LAST ADD : fff \r\n"));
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
    std::function<void(FakeLoader&)> knob;
    Bytes image;  // empty: the right one
    DWORD error;
    std::vector<BYTE> commands;
    const char* log;
  };
  const std::vector<BYTE> all = {0x00, 0x90, 0xC0, 0x90, 0x20, 0x40, 0x13};
  const Case cases[] = {
      {"already blank", [](FakeLoader& f) { std::fill(f.flash_.begin(), f.flash_.end(), 0xFF); }, {}, 0,
       {0x00, 0x90, 0xC0, 0x90, 0x40, 0x13}, "OK.. \r\n"},
      {"reset answered late", [](FakeLoader& f) { f.silent_resets = 16; }, {}, 0, {}, "## MResetCmdIssue() : Retry!!\r\n"},
      {"reset never answered", [](FakeLoader& f) { f.silent_resets = 17; }, {}, MCU_ERR_CONNECT, {},
       "- Fail : MSyncDetect_Process() \r\n"},
      {"other vendor", [](FakeLoader& f) { f.vendor = 0x11; }, {}, MCU_ERR_CONNECT, {0x00, 0x90, 0xC0},
       "- Fail : MSiliconSignatureCmd() \r\n"},
      {"host keeps 9600", [](FakeLoader& f) { f.host_switches = false; }, {}, MCU_ERR_CONNECT, {0x00, 0x90, 0xC0},
       "- Fail : MSiliconSignatureCmd() \r\n"},
      {"erase unanswered but done", [](FakeLoader& f) { f.erase_acks = false; }, {}, 0,
       {0x00, 0x90, 0xC0, 0x90, 0x20, 0x90, 0x40, 0x13}, "20 "},
      {"erase unanswered, not blank", [](FakeLoader& f) {
         f.erase_acks = false;
         f.erase_works = false;
       }, {}, MCU_ERR_ERASE, {0x00, 0x90, 0xC0, 0x90, 0x20, 0x90}, "Not Blank. Erase is needed.\r\n"},
      {"five missing answers", [](FakeLoader& f) { f.noack = 5; }, {}, 0, all, "Re-Transfer! \r\n"},
      {"sixth missing answer", [](FakeLoader& f) { f.noack = 6; }, {}, MCU_ERR_NO_ANSWER,
       {0x00, 0x90, 0xC0, 0x90, 0x20, 0x40}, "FAIL!\r\n"},
      {"short image", nullptr, Bytes(kLast, 0x11), MCU_ERR_IMAGE, {0x00, 0x90, 0xC0},
       "ERROR : Micom.bin holds 4095 bytes, the flash 4096\r\n"},
      {"long image", nullptr, Bytes(kLast + 2, 0x11), MCU_ERR_IMAGE, {0x00, 0x90, 0xC0},
       "ERROR : Micom.bin holds 4097 bytes, the flash 4096\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PutImage(c.image.empty() ? image_ : c.image);
    FakeLoader f(kLast);
    if (c.knob) c.knob(f);
    const Bytes before = f.flash_;
    EXPECT_EQ(c.error, Run(f));
    if (!c.commands.empty()) {
      EXPECT_EQ(c.commands, f.Commands());
    }
    EXPECT_TRUE(Logged(c.log));
    EXPECT_EQ(c.error ? 0x4001u : 0x4000u, f.progress.back());
    if (!c.error) {
      EXPECT_EQ(image_, f.flash_);
    }
    if (c.error == MCU_ERR_IMAGE) {
      EXPECT_EQ(before, f.flash_);
    }
  }
}

TEST_F(McuProgrammerTest, VerifyCatchesADifferentFlash) {
  // A loader that programs one byte wrong: verify's second status fails.
  struct Flaky : FakeLoader {
    using FakeLoader::FakeLoader;
    void Send(const BYTE* bytes, int count) override {
      FakeLoader::Send(bytes, count);
      if (count > 5 && bytes[0] == MCU_SOH && bytes[2] == MCU_CMD_VERIFY) flash_[300] ^= 1;
    }
  } f(kLast);
  EXPECT_EQ(0x0Fu, Run(f));
  EXPECT_EQ(0x4001u, f.progress.back());
  EXPECT_TRUE(Logged("??? Error code : f \r\n"));
}

TEST_F(McuProgrammerTest, OverfullParseBufferStartsAgain) {
  FakeLoader f(kLast);
  const Bytes junk(899, 0x55);
  f.TakeReceived(junk.data(), 899);
  f.TakeReceived(junk.data(), 2);
  EXPECT_TRUE(Logged("- Buffer Full : Reset!! 899 2 \n"));
}

}  // namespace
