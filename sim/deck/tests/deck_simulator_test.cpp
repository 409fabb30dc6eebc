// The deck simulator against the system's side of COM3, byte by byte: its
// answers and reactions to commands, the statuses it sends on command, and
// the frames it refuses.
#include <gtest/gtest.h>
#include <unistd.h>
#include <windows.h>

#include <string>
#include <vector>

#include "deck_port.h"
#include "core/device_open.h"
#include "devices/com_port.h"
#include "sim/framework/tests/system_port.h"
#include "hu/testing.h"
#include "sim/deck/deck_simulator.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Hex(const std::string& s) {
  Bytes b;
  for (size_t i = 0; i + 2 <= s.size(); i += 3) b.push_back(static_cast<uint8_t>(std::stoul(s.substr(i, 2), nullptr, 16)));
  return b;
}

class DeckSimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(sim_.Start(&why)) << why;
    port_ = OpenDeckPort();
    ASSERT_NE(INVALID_HANDLE_VALUE, port_);
  }
  void TearDown() override {
    CloseHandle(port_);
    sim_.Stop();
  }
  void Write(const Bytes& b) { ASSERT_TRUE(hu::sim::test::WritePort(port_, b)); }
  Bytes Read(size_t want) { return hu::sim::test::ReadPort(port_, want); }
  bool Run(std::vector<std::string> args) {
    std::string reply;
    return sim_.Command(args, &reply);
  }

  hu::test::Unit unit_;
  hu::sim::DeckSimulator sim_;
  HANDLE port_ = INVALID_HANDLE_VALUE;
};

TEST_F(DeckSimTest, CommandsAreAnsweredAndActedOn) {
  struct Case {
    const char* command;
    const char* answer;
  } cases[] = {
      {"03 82 0A 70", "03 C1 00 3B 06 CA 00 33 31 30 9B"},      // version request: result, version 310
      // group 3, and from a deck of 300 or above group 4 with it
      {"03 82 03 77", "03 C1 00 3B 09 C3 01 00 00 00 00 00 00 32 0B C4 00 00 08 00 00 00 00 00 00 28"},
      {"03 82 04 76", "03 C1 00 3B 0B C4 00 00 08 00 00 00 00 00 00 28"},
      {"08 03 25 01 02 03 04 05 C0", "03 C1 00 3B"},             // group 3 written
      {"03 82 03 77", "03 C1 00 3B 09 C3 25 01 02 03 04 05 00 FF 0B C4 00 00 08 00 00 00 00 00 00 28"},
      {"02 66 97", "03 C1 00 3B"},                               // reset: groups back
      {"03 82 03 77", "03 C1 00 3B 09 C3 01 00 00 00 00 00 00 32 0B C4 00 00 08 00 00 00 00 00 00 28"},
      {"02 4A B3", "03 C1 00 3B 05 CC 08 00 00 26"},             // pause
      {"02 4F AE", "03 C1 00 3B 06 CE 02 00 00 00 29"},          // next item
      // eject: the type first, as the eject knob
      {"02 43 BA", "03 C1 00 3B 04 CD 00 00 2E 04 CB 08 00 28 04 CB 07 00 29 05 CC 01 00 00 2D"},
  };
  for (const Case& c : cases) {
    Write(Hex(c.command));
    Bytes want = Hex(c.answer);
    EXPECT_EQ(want, Read(want.size())) << c.command;
  }
  ASSERT_TRUE(Run({"ack", "error"}));
  Write(Hex("02 40 BD"));
  EXPECT_EQ(Hex("03 C1 04 37"), Read(4));
  Write(Hex("02 40 BE"));  // bad sum: not heard
  ASSERT_TRUE(Run({"ack", "ok"}));
  Write(Hex("02 40 BD"));
  EXPECT_EQ(Hex("03 C1 00 3B"), Read(4));
  EXPECT_EQ(1, sim_.View().bad_frames);
  EXPECT_EQ(1, sim_.View().resets);
  // An older deck, whom setup asks for group 4 itself, sends group 3 alone.
  ASSERT_TRUE(Run({"version", "2", "9", "9"}));
  Read(7);
  Write(Hex("03 82 03 77"));
  EXPECT_EQ(Hex("03 C1 00 3B 09 C3 01 00 00 00 00 00 00 32"), Read(14));
  Write(Hex("02 40 BD"));
  EXPECT_EQ(Hex("03 C1 00 3B"), Read(4)) << "nothing more came with group 3";
}

TEST_F(DeckSimTest, StatusesOnCommand) {
  struct Case {
    std::vector<std::string> command;
    const char* wire;
  } cases[] = {
      {{"eject"}, "04 CD 00 00 2E 04 CB 08 00 28 04 CB 07 00 29 05 CC 01 00 00 2D"},
      {{"version", "6", "0", "0"}, "06 CA 00 36 30 30 99"},
      {{"idle", "2"}, "04 CB 06 00 2A 04 CB 06 00 2A"},
      {{"errors", "1"}, "03 C1 04 37"},
      {{"junklen", "2"}, "F0 F0"},
      {{"status", "0xD5", "1", "2", "3"}, "05 D5 01 02 03 1F"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Run(c.command)) << c.command[0];
    Bytes want = Hex(c.wire);
    EXPECT_EQ(want, Read(want.size())) << c.command[0];
  }
  EXPECT_FALSE(Run({"insert", "vinyl"}));
  EXPECT_FALSE(Run({"ack", "maybe"}));
}

}  // namespace
