// The commands of `hu sim dmb`: what each knob changes in the chip, and
// the arguments it refuses.
#include <gtest/gtest.h>
#include <windows.h>

#include "dmb_chip.h"
#include "dmb_simulator.h"
#include "hu/testing.h"

namespace {

using hu::sim::DmbSimulator;

std::string Cmd(DmbSimulator& s, const std::vector<std::string>& args, bool* ok = nullptr) {
  std::string reply;
  bool r = s.Command(args, &reply);
  if (ok) *ok = r;
  return reply;
}

TEST(DmbSimulatorCommands, KnobsReachTheChip) {
  hu::test::Unit unit({.manual_clock = true});
  DmbSimulator s;
  bool ok;
  Cmd(s, {"level", "13B", "70"}, &ok);
  EXPECT_TRUE(ok);
  Cmd(s, {"nolock", "8A"}, &ok);
  EXPECT_TRUE(ok);
  Cmd(s, {"flap", "3"}, &ok);  // a frequency index: 8A again
  EXPECT_TRUE(ok);
  Cmd(s, {"level", "187280", "invalid"}, &ok);
  EXPECT_TRUE(ok);
  std::vector<dmbsim::Ensemble> w = s.chip().World();
  EXPECT_EQ(70, w[1].level);
  EXPECT_TRUE(w[0].lock);  // flap locks again, on one bit
  EXPECT_TRUE(w[0].flap);
  EXPECT_FALSE(w[2].level_valid);

  EXPECT_EQ("00 00 00 00", Cmd(s, {"memory", "0x7FDF10", "4"}, &ok));
  EXPECT_TRUE(ok);
  EXPECT_NE(std::string::npos, Cmd(s, {"state"}).find("running=0"));
  EXPECT_EQ("", Cmd(s, {"violations"}));
  Cmd(s, {"time", "2026-12-15", "09:30:00", "+9"}, &ok);
  EXPECT_TRUE(ok);
  for (auto args : std::vector<std::vector<std::string>>{{"stuck"},
                                                         {"stuck", "until-reset"},
                                                         {"unstick"},
                                                         {"garbage", "3"},
                                                         {"fifo", "stuck", "r"},
                                                         {"fifo", "stuck", "off"},
                                                         {"busy", "stuck"},
                                                         {"busy", "off"},
                                                         {"boot", "fail", "dv"},
                                                         {"boot", "fail", "off"},
                                                         {"boot", "corrupt", "100"},
                                                         {"boot", "corrupt", "off"},
                                                         {"boot", "delay", "2000"},
                                                         {"video", "unlock"},
                                                         {"video", "follow"},
                                                         {"detect", "miss", "2"},
                                                         {"cmd", "0x20", "late", "500", "2"},
                                                         {"cmd", "0x20", "off"}}) {
    Cmd(s, args, &ok);
    EXPECT_TRUE(ok) << args[0];
  }
}

TEST(DmbSimulatorCommands, RefusedArguments) {
  hu::test::Unit unit({.manual_clock = true});
  DmbSimulator s;
  const std::vector<std::vector<std::string>> bad = {
      {"level", "5A", "10"},          // no ensemble there
      {"level", "8A", "101"},
      {"nolock", "12C"},              // nothing on 12C
      {"memory", "0x7FFFFF", "2"},    // past the memory
      {"memory", "0", "5000"},
      {"boot", "fail", "xx"},
      {"boot", "corrupt", "262144"},  // past the image
      {"detect", "miss", "11"},
      {"cmd", "0x20", "late"},
      {"cmd", "0x20", "sometimes"},
      {"cmd", "0x20", "never", "0"},
      {"fifo", "stuck", "x"},
      {"boot", "delay", "-1"},
      {"video", "on"},
      {"dls", "0x1102", "Hello"},     // the service does not play
      {"dls", "0x1102", "16", "Hello"},
      {"time", "2026-12-15", "25:00:00", "+9"},
      {"load", "/no/such/world.txt"},
      {"weather"},
  };
  for (const auto& args : bad) {
    bool ok = true;
    std::string reply = Cmd(s, args, &ok);
    EXPECT_FALSE(ok) << args[0] << " " << (args.size() > 1 ? args[1] : "");
  }
  std::string help;
  ASSERT_TRUE(s.Command({"help"}, &help));
  for (const char* verb : {"load", "boot fail", "detect miss", "nolock", "level", "cmd", "stuck", "garbage",
                           "fifo stuck", "busy stuck", "dls", "boot delay", "video unlock", "time", "state", "commands", "violations", "memory"})
    EXPECT_NE(std::string::npos, help.find(verb)) << verb;
}

// A host that never releases the mailbox: the firmware keeps a fixed number
// of notices and counts the ones it loses; a release lets the next one in.
TEST(DmbChipMailbox, NoticesWaitInFixedSlots) {
  hu::test::Unit unit({.manual_clock = true});
  dmbsim::Chip chip([] { return static_cast<uint64_t>(GetTickCount()); });
  for (int i = 0; i < 20; i++) chip.Dls(0, "text " + std::to_string(i));
  EXPECT_TRUE(chip.Interrupt());  // the first one is in the mailbox
  EXPECT_EQ(dmbsim::kNoticeSlots, chip.Pending());
  EXPECT_EQ(20 - 1 - static_cast<int>(dmbsim::kNoticeSlots), chip.NoticesDropped());
  EXPECT_NE(std::string::npos, chip.State().find("dropped=11"));

  // The host takes the notice and releases the mailbox: the next one comes
  // in, and a slot is free again.
  auto write = [&](uint8_t reg, uint16_t v) {
    for (uint8_t b : {uint8_t(0), reg, uint8_t(v >> 8), uint8_t(v)}) chip.Exchange(b);
  };
  auto read = [&](uint8_t reg) {
    chip.Exchange(1);
    chip.Exchange(reg);
    uint16_t hi = chip.Exchange(0);
    return static_cast<uint16_t>((hi << 8) | chip.Exchange(0));
  };
  for (int v = 0; v < 5; v++) read(dmbsim::kAr2ehData);
  write(dmbsim::kAr2ehCmdValid, 0);
  chip.Tick();
  EXPECT_TRUE(chip.Interrupt());
  EXPECT_EQ(dmbsim::kNoticeSlots - 1, chip.Pending());
  chip.Dls(0, "one more");
  EXPECT_EQ(dmbsim::kNoticeSlots, chip.Pending());
  EXPECT_EQ(11, chip.NoticesDropped());
  EXPECT_TRUE(chip.Violations().empty());
}

}  // namespace
