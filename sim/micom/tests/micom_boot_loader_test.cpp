// The micom's boot loader: frame by frame (signature, the sync the reset
// needs, NOR programming and the internal verify, a cut half way through a
// block, the flash kept in its file), then the simulator on COM2 entering
// and leaving programming mode by the board lines.
#include <gtest/gtest.h>
#include <unistd.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "board_unit.h"
#include "core/device_open.h"
#include "core/unit.h"
#include "devices/com_port.h"
#include "sim/framework/tests/system_port.h"
#include "gpio.h"
#include "sim/micom/micom_boot_loader.h"
#include "sim/micom/micom_simulator.h"

namespace {

using Bytes = std::vector<uint8_t>;
using hu::sim::MicomBootLoader;

Bytes Command(uint8_t com, const Bytes& data) {
  Bytes f;
  f.reserve(data.size() + 5);
  f.push_back(0x01);
  f.push_back(static_cast<uint8_t>(data.size() + 1));
  f.push_back(com);
  for (uint8_t b : data) f.push_back(b);
  uint8_t sum = 0;
  for (size_t i = 1; i < f.size(); i++) sum = static_cast<uint8_t>(sum + f[i]);
  f.push_back(static_cast<uint8_t>(0x100 - sum));
  f.push_back(0x03);
  return f;
}

Bytes Block(const uint8_t* data, bool last) {
  Bytes f;
  f.reserve(260);
  f.push_back(0x02);
  f.push_back(0x00);
  for (int i = 0; i < 256; i++) f.push_back(data[i]);
  uint8_t sum = 0;
  for (size_t i = 1; i < f.size(); i++) sum = static_cast<uint8_t>(sum + f[i]);
  f.push_back(static_cast<uint8_t>(0x100 - sum));
  f.push_back(last ? 0x03 : 0x17);
  return f;
}

Bytes Hex(const std::string& text) {
  Bytes b;
  std::istringstream in(text);
  unsigned v;
  while (in >> std::hex >> v) b.push_back(static_cast<uint8_t>(v));
  return b;
}

Bytes Range(uint32_t last) { return {0, 0, 0, static_cast<uint8_t>(last >> 16), static_cast<uint8_t>(last >> 8), static_cast<uint8_t>(last)}; }

// A loader of `bytes` in programming mode, synced and reset.
void Ready(MicomBootLoader& l, size_t bytes) {
  l.MakeFactory(bytes);
  l.Enter();
  l.OnFrame({0x00});
  ASSERT_EQ(std::vector<Bytes>{MicomBootLoader::Answer({0x06})}, l.OnFrame(Command(0x00, {})));
}

TEST(MicomBootLoaderTest, FramesAndTheirAnswers) {
  MicomBootLoader l;
  l.MakeFactory(0x10000);
  l.Enter();
  // The reset is answered only after a sync byte.
  EXPECT_TRUE(l.OnFrame(Command(0x00, {})).empty());
  EXPECT_TRUE(l.OnFrame({0x00}).empty());
  EXPECT_EQ((std::vector<Bytes>{{0x02, 0x01, 0x06, 0xF9, 0x03}}), l.OnFrame({0x01, 0x01, 0x00, 0xFF, 0x03}));
  // The frequency setting: no answer, the line at 115200.
  EXPECT_EQ(9600u, l.baud());
  EXPECT_TRUE(l.OnFrame({0x01, 0x05, 0x90, 0x02, 0x00, 0x00, 0x05, 0x64, 0x03}).empty());
  EXPECT_EQ(115200u, l.baud());
  // The signature: the last address 0xFFFF as 7F 7F 03 under the parity bits.
  auto sig = l.OnFrame(Command(0xC0, {}));
  ASSERT_EQ(2u, sig.size());
  EXPECT_EQ(MicomBootLoader::Answer({0x06}), sig[0]);
  const Bytes& d = sig[1];
  ASSERT_GE(d.size(), 2u + 17 + 2);
  EXPECT_EQ(0x10, d[2]);
  EXPECT_EQ((Bytes{0x7F, 0x7F, 0x03}), (Bytes{static_cast<uint8_t>(d[6] & 0x7F), static_cast<uint8_t>(d[7] & 0x7F),
                                             static_cast<uint8_t>(d[8] & 0x7F)}));
  std::string name;
  for (int i = 0; i < 10; i++) name += static_cast<char>(d[9 + i] & 0x7F);
  EXPECT_EQ("KVOMC-064K", name);
  uint8_t sum = 0;
  for (size_t i = 1; i + 1 < d.size(); i++) sum = static_cast<uint8_t>(sum + d[i]);
  EXPECT_EQ(0, sum);  // LEN, data and SUM add up to 0
  // Broken and unknown frames are answered with their fault, not acted on.
  Bytes bad = Command(0x20, {});
  bad[3] ^= 1;
  EXPECT_EQ(std::vector<Bytes>{MicomBootLoader::Answer({0x07})}, l.OnFrame(bad));
  EXPECT_EQ(std::vector<Bytes>{MicomBootLoader::Answer({0x04})}, l.OnFrame(Command(0x55, {})));
  EXPECT_TRUE(l.whole());
  EXPECT_EQ(std::vector<Bytes>{MicomBootLoader::Answer({0x05})}, l.OnFrame(Command(0x40, Range(0x10000))));
}

TEST(MicomBootLoaderTest, SplitsTheHostsFrames) {
  struct Case {
    Bytes bytes;
    long len;
  };
  Bytes block(260, 0);
  block[0] = 0x02;
  const Case cases[] = {
      {{0x00, 0x01}, 1},                       // sync
      {{0x01, 0x01, 0x00, 0xFF}, 0},           // a command not whole yet
      {{0x01, 0x01, 0x00, 0xFF, 0x03}, 5},
      {Bytes(block.begin(), block.end() - 1), 0},
      {block, 260},                            // LEN 0: 256 data bytes
      {{0x55, 0x01}, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.len, MicomBootLoader::Split(c.bytes.data(), c.bytes.size()));
}

TEST(MicomBootLoaderTest, ProgramsLikeNorFlashAndVerifiesTheWholeRange) {
  const Bytes image = hu::sim::MicomFirmwareImage("2", 1024);
  struct Case {
    const char* what;
    bool erase;
    int blocks;  // sent of 4
    bool whole;
    const char* text;
  };
  const Case cases[] = {
      {"erased, all blocks", true, 4, true, "whole 2"},
      {"erased, three blocks", true, 3, false, "partial"},
      {"not erased", false, 4, false, "partial"},
      {"erased only", true, 0, false, "blank"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MicomBootLoader l;
    Ready(l, 1024);
    if (c.erase) l.OnFrame(Command(0x20, {}));
    if (c.blocks) l.OnFrame(Command(0x40, Range(1023)));
    std::vector<Bytes> last;
    for (int i = 0; i < c.blocks; i++) last = l.OnFrame(Block(image.data() + i * 256, i == 3));
    if (c.blocks == 4) {
      ASSERT_EQ(2u, last.size());
      EXPECT_EQ(MicomBootLoader::Answer({0x06, static_cast<uint8_t>(c.erase ? 0x06 : 0x1C)}), last[0]);
      EXPECT_EQ(MicomBootLoader::Answer({static_cast<uint8_t>(c.whole ? 0x06 : 0x0F)}), last[1]);
    }
    EXPECT_EQ(c.whole, l.whole());
    EXPECT_EQ(c.text, l.FlashText());
  }
}

TEST(MicomBootLoaderTest, ACutHalfWayThroughABlockIsKeptInTheFile) {
  const std::string dir = testing::TempDir() + "/micom_loader_cut";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const Bytes image = hu::sim::MicomFirmwareImage("new", 1024);
  int writes = 0;
  {
    MicomBootLoader l(dir + "/micom.flash");
    Ready(l, 1024);
    l.on_write = [&] { return ++writes == 3; };  // the erase, a block, then the cut
    l.OnFrame(Command(0x20, {}));
    l.OnFrame(Command(0x40, Range(1023)));
    l.OnFrame(Block(image.data(), false));
    EXPECT_TRUE(l.OnFrame(Block(image.data() + 256, false)).empty());
    EXPECT_TRUE(l.dead());
    EXPECT_TRUE(l.OnFrame(Command(0x00, {})).empty());
  }
  MicomBootLoader again(dir + "/micom.flash");
  again.Load();
  EXPECT_FALSE(again.whole());
  EXPECT_EQ("partial", again.FlashText());
  ASSERT_EQ(1024u, again.flash().size());
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + 384, again.flash().begin()));
  EXPECT_EQ(0xFF, again.flash()[384]);
  std::filesystem::remove_all(dir);
}

// The state beside the flash says whether its last program ended whole.
// One that says neither, or cannot be read, is no state the chip had: the
// flash is taken for not whole, and why is kept for the unit to tell. A
// folder in either file's place throws nothing out of the simulator host.
TEST(MicomBootLoaderTest, AStateThatIsNoStateIsTold) {
  const std::string dir = testing::TempDir() + "/micom_loader_state";
  struct Case {
    const char* what;
    std::function<void(const std::string& flash)> plant;
    bool whole;
    const char* damage;
  } cases[] = {
      {"whole", [](const std::string& f) { std::ofstream(f + ".state") << "whole\n"; }, true, ""},
      {"unfinished", [](const std::string& f) { std::ofstream(f + ".state") << "unfinished\n"; }, false, ""},
      {"damaged", [](const std::string& f) { std::ofstream(f + ".state") << "wh\x01le\n"; }, false,
       "micom.flash.state is damaged"},
      {"missing", [](const std::string& f) { std::filesystem::remove(f + ".state"); }, false,
       "micom.flash.state cannot be read: No such file or directory"},
      {"a folder", [](const std::string& f) {
         std::filesystem::remove(f + ".state");
         std::filesystem::create_directory(f + ".state");
       }, false, "micom.flash.state cannot be read: Is a directory"},
  };
  for (const Case& k : cases) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string flash = dir + "/micom.flash";
    MicomBootLoader(flash).Load();  // the factory firmware, whole
    k.plant(flash);
    MicomBootLoader l(flash);
    l.Load();
    EXPECT_EQ(k.whole, l.whole()) << k.what;
    EXPECT_EQ(k.damage, l.state_damage()) << k.what;
  }
  // The flash itself a folder: the factory firmware, as for none.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir + "/micom.flash");
  MicomBootLoader l(dir + "/micom.flash");
  l.Load();
  EXPECT_TRUE(l.whole());
  std::filesystem::remove_all(dir);
}

TEST(MicomBootLoaderTest, LabelsOfFirmwareImages) {
  EXPECT_EQ("2", hu::sim::MicomFirmwareLabel(hu::sim::MicomFirmwareImage("2", 4096)));
  EXPECT_EQ("factory", hu::sim::MicomFirmwareLabel(hu::sim::MicomFirmwareImage("factory", 4096)));
  Bytes other = hu::sim::MicomFirmwareImage("2", 4096);
  other[4000] ^= 1;
  EXPECT_EQ("", hu::sim::MicomFirmwareLabel(other));
}

TEST(MicomBootLoaderTest, AnImageCarriesTheVersionItsLabelGives) {
  using V = hu::sim::MicomVersion;
  const V factory = hu::sim::kMicomFactoryVersion;
  const struct {
    const char* label;
    V version;
  } cases[] = {
      {"factory", factory},          {"2", {2, 0, 2, 0, 7}}, {"07", {7, 0, 2, 0, 7}}, {"99", {99, 0, 2, 0, 7}},
      {"100", factory},              {"2a", factory},        {"-1", factory},         {"v2", factory},
      {"ABCDEFGHIJKLMNOP", factory},  // a whole 16-character label leaves the version where it is
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.version, hu::sim::MicomLabelVersion(c.label));
    const Bytes image = hu::sim::MicomFirmwareImage(c.label, 1024);
    EXPECT_EQ(c.version, hu::sim::MicomImageVersion(image));
    EXPECT_TRUE(std::equal(c.version.begin(), c.version.end(), image.begin() + hu::sim::kMicomVersionAt));
    EXPECT_EQ(c.label, hu::sim::MicomFirmwareLabel(image));
  }
  // Any whole image carries one, whatever made it.
  Bytes other(256, 0xFF);
  std::copy_n("\x03\x35\x0A\x0C\x15", 5, other.begin() + hu::sim::kMicomVersionAt);
  EXPECT_EQ((V{3, 53, 10, 12, 21}), hu::sim::MicomImageVersion(other));
  EXPECT_EQ(factory, hu::sim::MicomImageVersion(Bytes(20, 0)));  // too short for one
}

// The simulator on COM2: programming mode by the board lines, the flash
// protocol at 9600 then 115200, and the restart sequence.
class MicomFlashSimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(sim_.Start(&why)) << why;
    ASSERT_TRUE(Run({"clock", "freeze"}));
    ASSERT_TRUE(Run({"restart", "off"}));
    ASSERT_TRUE(Run({"flash", "size", "1024"}));
    port_ = hu::OpenDevice(u"COM2:", 0xC0000000u, 0, 0);
    ASSERT_NE(INVALID_HANDLE_VALUE, port_);
    Baud(115200);
  }
  void TearDown() override {
    CloseHandle(port_);
    sim_.Stop();
  }
  void Baud(DWORD baud) {
    auto p = hu::ComPortOf(port_);
    DCB dcb;
    ASSERT_TRUE(p->GetState(&dcb));
    dcb.BaudRate = baud;
    ASSERT_TRUE(p->SetState(&dcb));
  }
  void Write(const Bytes& b) { ASSERT_TRUE(hu::sim::test::WritePort(port_, b)); }
  Bytes Read(size_t want) { return hu::sim::test::ReadPort(port_, want); }
  bool Run(std::vector<std::string> args, std::string* reply = nullptr) {
    std::string r;
    bool ok = sim_.Command(args, &r);
    if (reply) *reply = r;
    return ok;
  }
  std::string Flash() {
    std::string r;
    Run({"flash"}, &r);
    return r;
  }
  template <class Pred>
  bool Eventually(Pred pred) {
    for (int i = 0; i < 400 && !pred(); i++) usleep(5000);
    return pred();
  }
  void Lines(std::initializer_list<std::pair<int, int>> writes) {
    for (auto [line, value] : writes) SetGpioOutput(static_cast<DWORD>(line), static_cast<DWORD>(value));
  }
  void ProgrammingMode() { Lines({{87, 1}, {89, 0}, {88, 0}, {89, 1}, {88, 1}, {89, 0}}); }
  void RestartSequence() { Lines({{89, 1}, {88, 0}, {89, 0}, {87, 0}}); }

  hu::test::BoardUnit board_;
  hu::sim::MicomSimulator sim_;
  HANDLE port_ = INVALID_HANDLE_VALUE;
};

TEST_F(MicomFlashSimTest, ProgrammingModeThenARestartWithoutWholeFirmware) {
  using Mode = hu::sim::MicomSimulator::Mode;
  EXPECT_EQ("state running\nflash whole factory\nsize 1024\nversion 1 0 2 0 7\n", Flash());
  // The restart sequence while the system holds COM2 as the front panel's
  // link: the micom is left running.
  RestartSequence();
  Lines({{88, 1}});
  ProgrammingMode();
  ASSERT_TRUE(Eventually([&] { return sim_.mode() == Mode::kProgramming; }));
  EXPECT_EQ(9600u, sim_.baud());
  Baud(9600);
  Write({0x00});
  Write({0x00});
  Write({0x01, 0x01, 0x00, 0xFF, 0x03});
  EXPECT_EQ((Bytes{0x02, 0x01, 0x06, 0xF9, 0x03}), Read(5));
  Write({0x01, 0x05, 0x90, 0x02, 0x00, 0x00, 0x05, 0x64, 0x03});
  ASSERT_TRUE(Eventually([&] { return sim_.baud() == 115200u; }));
  // A host that stays at 9600 is garbled: the signature gets no answer.
  Write(Command(0xC0, {}));
  EXPECT_TRUE(Read(1).empty());
  Baud(115200);
  Write(Command(0x20, {}));
  EXPECT_EQ(MicomBootLoader::Answer({0x06}), Read(5));
  EXPECT_EQ("state programming mode\nflash blank\nsize 1024\n", Flash());
  const Bytes image = hu::sim::MicomFirmwareImage("2", 1024);
  Write(Command(0x40, Range(1023)));
  EXPECT_EQ(MicomBootLoader::Answer({0x06}), Read(5));
  Write(Block(image.data(), false));
  EXPECT_EQ(MicomBootLoader::Answer({0x06, 0x06}), Read(6));
  // Reset half way: no whole firmware, so it waits in its boot loader and
  // answers nothing, neither the flash protocol nor the front panel's.
  RestartSequence();
  ASSERT_TRUE(Eventually([&] { return sim_.mode() == Mode::kWaiting; }));
  EXPECT_EQ("state boot loader\nflash partial\nsize 1024\n", Flash());
  EXPECT_TRUE(Run({"press", "next"}));
  Write({0xCC, 0x01, 0x03, 0x00, 0x00, 0x04, 0xCA});  // a link check
  EXPECT_TRUE(Read(1).empty());
  // The flash stays as it was through the micom's own restart.
  sim_.Stop();
  hu::sim::MicomSimulator again;
  std::string why;
  ASSERT_TRUE(again.Start(&why)) << why;
  std::string reply;
  again.Command({"flash"}, &reply);
  EXPECT_EQ("state boot loader\nflash partial\nsize 1024\n", reply);
  again.Stop();
}

// The restart sequence with the port free restarts the unit through hu,
// run as an operator runs it: the daemon's own marks (HU_DAEMON, HU_UNIT)
// are not passed on, or the new server would take hu for a daemon of the
// unit and its end for a death.
TEST_F(MicomFlashSimTest, TheRestartRunsHuAsAnOperator) {
  CloseHandle(port_);
  port_ = INVALID_HANDLE_VALUE;
  ASSERT_TRUE(Run({"restart", "on"}));
  char tmpl[] = "/tmp/hu-micom-restart-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(tmpl));
  const std::string build = tmpl;
  std::filesystem::create_directories(build + "/tools/hu");
  const std::string hu = build + "/tools/hu/hu";
  {
    std::ofstream script(hu);
    script << "#!/bin/sh\nenv > \"" << build << "/env.new\"\necho \"$@\" > \"" << build
           << "/args\"\nmv \"" << build << "/env.new\" \"" << build << "/env\"\n";
  }
  std::filesystem::permissions(hu, std::filesystem::perms::owner_all);
  const char* had = getenv("HU_BUILD_DIR");
  const std::string saved = had ? had : "";
  setenv("HU_BUILD_DIR", build.c_str(), 1);
  setenv("HU_DAEMON", "sim", 1);
  RestartSequence();
  const bool ran = Eventually([&] { return std::filesystem::exists(build + "/env"); });
  unsetenv("HU_DAEMON");
  if (had) setenv("HU_BUILD_DIR", saved.c_str(), 1);
  else unsetenv("HU_BUILD_DIR");
  ASSERT_TRUE(ran);
  std::ifstream envFile(build + "/env"), argsFile(build + "/args");
  const std::string env((std::istreambuf_iterator<char>(envFile)), {});
  std::string args;
  std::getline(argsFile, args);
  EXPECT_EQ(std::string::npos, env.find("HU_DAEMON=")) << env;
  EXPECT_EQ(std::string::npos, env.find("HU_UNIT=")) << env;
  EXPECT_EQ("--unit " + hu::UnitRoot() + " start --keep --restart", args);
  std::filesystem::remove_all(build);
}

// The updater's lines again after a run that ended in programming mode at
// 115200 (a failed one, then "Restart Update"): the reset starts the boot
// loader over at 9600, waiting for its sync.
TEST_F(MicomFlashSimTest, ProgrammingModeAgainStartsTheBootLoaderOver) {
  using Mode = hu::sim::MicomSimulator::Mode;
  const Bytes reset = {0x01, 0x01, 0x00, 0xFF, 0x03}, ack = {0x02, 0x01, 0x06, 0xF9, 0x03};
  ProgrammingMode();
  ASSERT_TRUE(Eventually([&] { return sim_.mode() == Mode::kProgramming; }));
  Baud(9600);
  Write({0x00});
  Write({0x00});
  Write(reset);
  ASSERT_EQ(ack, Read(5));
  Write({0x01, 0x05, 0x90, 0x02, 0x00, 0x00, 0x05, 0x64, 0x03});
  ASSERT_TRUE(Eventually([&] { return sim_.baud() == 115200u; }));
  ProgrammingMode();
  ASSERT_TRUE(Eventually([&] { return sim_.baud() == 9600u; }));
  EXPECT_EQ(Mode::kProgramming, sim_.mode());
  Write(reset);
  EXPECT_TRUE(Read(1).empty()) << "a reset before the sync bytes";
  Write({0x00});
  Write({0x00});
  Write(reset);
  EXPECT_EQ(ack, Read(5));
}

// What the micom reports as its version follows the firmware in its flash
// from its start on: whole firmware its own, none while it waits in its
// boot loader.
TEST_F(MicomFlashSimTest, RunningFirmwareReportsItsOwnVersion) {
  const std::string path = hu::UnitRoot() + "/micom.flash";
  const struct {
    const char* label;
    const char* state;
    const char* flash;
    const char* version;  // "" for none
  } cases[] = {
      {"2", "whole", "state running\nflash whole 2\nsize 1024\nversion 2 0 2 0 7\n", "CC 03 06 0A 02 00 02 00 07 C4"},
      {"factory", "whole", "state running\nflash whole factory\nsize 1024\nversion 1 0 2 0 7\n",
       "CC 03 06 0A 01 00 02 00 07 C7"},
      {"2", "unfinished", "state boot loader\nflash partial\nsize 1024\n", ""},
  };
  CloseHandle(port_);
  port_ = INVALID_HANDLE_VALUE;
  sim_.Stop();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label + std::string(" ") + c.state);
    const Bytes image = hu::sim::MicomFirmwareImage(c.label, 1024);
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(image.data()), 1024);
    std::ofstream(path + ".state", std::ios::trunc) << c.state << "\n";
    hu::sim::MicomSimulator micom;
    std::string why, reply;
    ASSERT_TRUE(micom.Start(&why)) << why;
    micom.Command({"clock", "freeze"}, &reply);
    micom.Command({"flash"}, &reply);
    EXPECT_EQ(c.flash, reply);
    // (In its boot loader it answers no link check: the test above.)
    if (*c.version) {
      HANDLE port = hu::OpenDevice(u"COM2:", 0xC0000000u, 0, 0);
      ASSERT_NE(INVALID_HANDLE_VALUE, port);
      micom.Command({"answer", "all", "off"}, &reply);
      micom.Command({"answer", "version", "on"}, &reply);
      ASSERT_TRUE(hu::sim::test::WritePort(port, {0xCC, 0x01, 0x03, 0x00, 0x00, 0x10, 0xDE}));  // a link check
      EXPECT_EQ(Hex(c.version), hu::sim::test::ReadPort(port, 10));
      CloseHandle(port);
      // The version knob holds only until the firmware starts again.
      ASSERT_TRUE(micom.Command({"version", "9", "9", "9", "9", "9"}, &reply)) << reply;
      micom.Command({"flash"}, &reply);
      EXPECT_NE(std::string::npos, reply.find("version 9 9 9 9 9\n")) << reply;
      micom.Command({"flash", "factory"}, &reply);
      micom.Command({"flash"}, &reply);
      EXPECT_NE(std::string::npos, reply.find("version 1 0 2 0 7\n")) << reply;
    }
    micom.Stop();
  }
}

TEST_F(MicomFlashSimTest, WholeFirmwareRunsAfterTheRestart) {
  using Mode = hu::sim::MicomSimulator::Mode;
  CloseHandle(port_);  // the front panel's link closed, as by the upgrader
  port_ = INVALID_HANDLE_VALUE;
  RestartSequence();
  std::string rec;
  EXPECT_TRUE(Eventually([&] {
    Run({"record"}, &rec);
    return rec.find("reset: runs its firmware (whole factory)") != std::string::npos;
  })) << rec;
  EXPECT_EQ(Mode::kRunning, sim_.mode());
  EXPECT_EQ(115200u, sim_.baud());
  port_ = hu::OpenDevice(u"COM2:", 0xC0000000u, 0, 0);
}

}  // namespace
