// The micom simulator against the system's side of COM2, byte by byte: its
// reports, its answers to the link check, what it decodes of the system's
// commands, and the malformed input it can produce.
#include <gtest/gtest.h>
#include <unistd.h>
#include <windows.h>

#include <string>
#include <vector>

#include "core/device_open.h"
#include "devices/com_port.h"
#include "sim/framework/tests/system_port.h"
#include "hu/testing.h"
#include "sim/micom/micom_simulator.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Hex(const std::string& s) {
  Bytes b;
  for (size_t i = 0; i + 2 <= s.size(); i += 3) b.push_back(static_cast<uint8_t>(std::stoul(s.substr(i, 2), nullptr, 16)));
  return b;
}

class MicomSimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(sim_.Start(&why)) << why;
    // No minute reports in the middle of a test (the clock runs from the
    // host's time).
    ASSERT_TRUE(Run({"clock", "freeze"}));
    port_ = hu::OpenDevice(u"COM2:", 0xC0000000u, 0, 0);
    ASSERT_NE(INVALID_HANDLE_VALUE, port_);
    auto p = hu::ComPortOf(port_);
    DCB dcb;
    ASSERT_TRUE(p->GetState(&dcb));
    dcb.BaudRate = 115200;
    ASSERT_TRUE(p->SetState(&dcb));
  }
  void TearDown() override {
    CloseHandle(port_);
    sim_.Stop();
  }


  void Write(const Bytes& b) { ASSERT_TRUE(hu::sim::test::WritePort(port_, b)); }
  // What arrives within ~2 s until `want` bytes came.
  Bytes Read(size_t want) { return hu::sim::test::ReadPort(port_, want); }
  bool Run(std::vector<std::string> args) {
    std::string reply;
    return sim_.Command(args, &reply);
  }
  // A host that has talked to the micom since it opened the port: the
  // reports the micom sends unasked at its first frame (a link check's
  // four, 31 bytes) are behind it.
  void Greeted() {
    Write(Hex("CC 01 03 00 00 10 DE"));
    ASSERT_EQ(31u, Read(31).size());
  }
  template <class Pred>
  bool Eventually(Pred pred) {
    for (int i = 0; i < 400 && !pred(); i++) usleep(5000);
    return pred();
  }

  hu::test::Unit unit_;
  hu::sim::MicomSimulator sim_;
  HANDLE port_ = INVALID_HANDLE_VALUE;
};

// The shell has the clock, colour, illumination and version for its first
// screen: the micom tells them unasked at the first frame of the host, once.
TEST_F(MicomSimTest, TheHostsFirstFrameGetsTheFourReports) {
  ASSERT_TRUE(Run({"clock", "12", "0"}));
  EXPECT_EQ(Hex("CC 03 03 03 12 00 DD"), Read(7));
  EXPECT_TRUE(Read(1).empty());  // an open port alone hears nothing
  const Bytes etc = Hex("CC 01 02 0E 05 C4");
  const Bytes reports = Hex("CC 03 03 03 12 00 DD CC 03 04 02 00 40 90 19 CC 03 02 0D 04 C4 CC 03 06 0A 01 00 02 00 07 C7");
  Write(etc);
  EXPECT_EQ(reports, Read(reports.size() + 1));
  EXPECT_EQ(5, sim_.View().etc_flags);
  EXPECT_EQ(0, sim_.View().link_checks);  // not asked
  Write(etc);
  EXPECT_TRUE(Read(1).empty());
  // A host that opens the port again asks with a link check.
  CloseHandle(port_);
  port_ = hu::OpenDevice(u"COM2:", 0xC0000000u, 0, 0);
  ASSERT_NE(INVALID_HANDLE_VALUE, port_);
  Write(etc);
  EXPECT_TRUE(Read(1).empty());
}

TEST_F(MicomSimTest, LinkCheckIsAnsweredWithTheFourReportsUnlessWithheld) {
  ASSERT_TRUE(Run({"clock", "12", "0"}));
  EXPECT_EQ(Hex("CC 03 03 03 12 00 DD"), Read(7));
  Write(Hex("CC 01 03 00 00 10 DE"));
  Bytes want = Hex("CC 03 03 03 12 00 DD CC 03 04 02 00 40 90 19 CC 03 02 0D 04 C4 CC 03 06 0A 01 00 02 00 07 C7");
  EXPECT_EQ(want, Read(want.size()));
  EXPECT_EQ(1, sim_.View().link_checks);
  EXPECT_EQ(0x10, sim_.View().link_check_byte);

  ASSERT_TRUE(Run({"answer", "clock", "off"}));
  Write(Hex("CC 01 03 00 00 10 DE"));
  want = Hex("CC 03 04 02 00 40 90 19 CC 03 02 0D 04 C4 CC 03 06 0A 01 00 02 00 07 C7");
  EXPECT_EQ(want, Read(want.size()));
}

TEST_F(MicomSimTest, SystemCommandsAreDecodedAndBadOnesCounted) {
  // The colour goes out green first; junk before a frame and a frame in
  // pieces are taken apart as the micom would.
  Write(Hex("55 AA CC 01 04 02 20 10 30 CB"));
  Write(Hex("CC 01 03"));
  usleep(20000);
  Write(Hex("03 23 59 B7"));
  Write(Hex("CC 01 03 04 06 28 E4"));
  Write(Hex("CC 20 03 0A 0B 0C CC 01 02 17 07 DF"));
  ASSERT_TRUE(Eventually([&] { return sim_.View().bus_extra == 7; }));
  auto v = sim_.View();
  EXPECT_EQ(16, v.led_red);
  EXPECT_EQ(32, v.led_green);
  EXPECT_EQ(48, v.led_blue);
  EXPECT_EQ(23, v.clock_hour);
  EXPECT_EQ(59, v.clock_minute);
  EXPECT_EQ(6, v.power_state);
  EXPECT_EQ(40, v.power_byte);
  EXPECT_EQ(Bytes({10, 11, 12}), v.bus_block);
  EXPECT_EQ(0, v.bad_frames);

  Write(Hex("CC 01 03 04 06 28 E5"));  // checksum off by one bit
  Write(Hex("CC 01 02 04 06 CD"));     // command 4 with one data byte
  ASSERT_TRUE(Eventually([&] { return sim_.View().bad_frames == 2; }));
  EXPECT_EQ(40, sim_.View().power_byte);
}

TEST_F(MicomSimTest, FaultKnobsApplyToReports) {
  ASSERT_TRUE(Run({"badsum"}));
  ASSERT_TRUE(Run({"press", "mute"}));
  Bytes got = Read(14);
  ASSERT_EQ(14u, got.size());
  uint8_t x = 0;
  for (int i = 0; i < 6; i++) x ^= got[i];
  EXPECT_NE(x, got[6]);  // the first frame is spoilt
  x = 0;
  for (int i = 7; i < 13; i++) x ^= got[i];
  EXPECT_EQ(x, got[13]);  // the second is not
}

// A frame of the system: 0xCC, 0x01, length, command, data, XOR.
Bytes SystemFrame(uint8_t command, const Bytes& data) {
  Bytes f = {0xCC, 0x01, static_cast<uint8_t>(data.size() + 1), command};
  for (uint8_t b : data) f.push_back(b);
  uint8_t x = 0;
  for (uint8_t b : f) x ^= b;
  f.push_back(x);
  return f;
}

// The learned-keys report (19) of two channels' cells, 0xFF after the last.
Bytes WheelTable(const Bytes& ch0, const Bytes& ch1) {
  Bytes data(16, 0xFF);
  std::copy(ch0.begin(), ch0.end(), data.begin());
  std::copy(ch1.begin(), ch1.end(), data.begin() + 8);
  Bytes f = {0xCC, 0x03, 17, 19};
  for (uint8_t b : data) f.push_back(b);
  uint8_t x = 0;
  for (uint8_t b : f) x ^= b;
  f.push_back(x);
  return f;
}

TEST_F(MicomSimTest, WheelKeysAreLearnedForTheCellNamedWhileLearning) {
  Greeted();
  // Not learning: a named cell is not taken and a wheel press learns nothing.
  Write(SystemFrame(19, {0, 3}));
  ASSERT_TRUE(Eventually([&] { return sim_.View().swc_action == 3; }));
  ASSERT_TRUE(Run({"wheel"}));
  EXPECT_TRUE(Read(1).empty());

  Write(SystemFrame(19, {1, 254}));
  Write(SystemFrame(19, {1, 4}));
  ASSERT_TRUE(Eventually([&] { return sim_.Wheel().pending_cell == 4; }));
  ASSERT_TRUE(Run({"wheel"}));
  Bytes want = WheelTable({}, {4});
  EXPECT_EQ(want, Read(want.size()));
  EXPECT_TRUE(sim_.Wheel().learning);  // learning goes on for the next key

  // Eight cells a channel: the report holds no more.
  for (uint8_t cell : {0, 1, 2, 3, 5, 6, 7, 8}) {
    Write(SystemFrame(19, {0, cell}));
    ASSERT_TRUE(Eventually([&] { return sim_.Wheel().pending_cell == cell; }));
    ASSERT_TRUE(Run({"wheel"}));
  }
  want = WheelTable({0, 1, 2, 3, 5, 6, 7, 8}, {4});
  Bytes got = Read(8 * want.size());
  ASSERT_EQ(8 * want.size(), got.size());
  EXPECT_EQ(want, Bytes(got.end() - static_cast<long>(want.size()), got.end()));
  Write(SystemFrame(19, {0, 9}));
  ASSERT_TRUE(Eventually([&] { return sim_.Wheel().pending_cell == 9; }));
  EXPECT_FALSE(Run({"wheel"}));

  // Erasing a channel reports the table at once.
  Write(SystemFrame(19, {0, 255}));
  want = WheelTable({}, {4});
  EXPECT_EQ(want, Read(want.size()));
  Write(SystemFrame(19, {0, 254}));
  ASSERT_TRUE(Eventually([&] { return !sim_.Wheel().learning; }));
  EXPECT_EQ(-1, sim_.Wheel().pending_cell);
}

TEST_F(MicomSimTest, LearningFollowsBothReadingsOf254) {
  struct Case {
    const char* reading;
    Bytes firsts;  // first bytes of successive (b, 254) commands
    std::vector<bool> learning;
  } cases[] = {
      {"set", {1, 1, 0, 0}, {true, true, false, false}},
      {"toggle", {1, 1, 0, 0}, {true, false, true, false}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Run({"swclearn", c.reading}));
    for (size_t i = 0; i < c.firsts.size(); i++) {
      const int before = sim_.View().link_checks;
      Write(SystemFrame(19, {c.firsts[i], 254}));
      Write(Hex("CC 01 03 00 00 10 DE"));  // a link check behind it tells when it was read
      ASSERT_TRUE(Eventually([&] { return sim_.View().link_checks == before + 1; }));
      EXPECT_EQ(c.learning[i], sim_.Wheel().learning) << c.reading << " " << i;
    }
    Read(1000);  // the link checks' answers
  }
  EXPECT_FALSE(Run({"swclearn", "maybe"}));
}

TEST_F(MicomSimTest, TheHardwareModeChangesUnlessFixed) {
  Greeted();
  struct Case {
    Bytes command;   // empty: the `swcmode 3` knob
    Bytes reported;  // empty: nothing
  } cases[] = {
      {{1}, {1}}, {{255}, {1}}, {{7}, {}}, {{}, {3}}, {{0}, {3}}, {{255}, {3}},
  };
  for (const Case& c : cases) {
    if (c.command.empty()) ASSERT_TRUE(Run({"swcmode", "3"}));
    else Write(SystemFrame(22, c.command));
    Bytes want;
    if (!c.reported.empty()) want = {0xCC, 0x03, 0x02, 22, c.reported[0], static_cast<uint8_t>(0xCC ^ 0x03 ^ 0x02 ^ 22 ^ c.reported[0])};
    Bytes got = Read(want.empty() ? 1 : want.size());
    EXPECT_EQ(want, got);
  }
  EXPECT_EQ(3, sim_.Wheel().mode);
}

}  // namespace
