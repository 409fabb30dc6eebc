// The Bluetooth module simulator against the system's side of COM5: what it
// reports after its start-up, and the memory it keeps across a stop of the
// unit and through a power cut.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "core/device_open.h"
#include "core/unit.h"
#include "devices/com_port.h"
#include "hu/testing.h"
#include "hu/testing_power_cut.h"
#include "sim/bt/bt_simulator.h"
#include "sim/framework/tests/system_port.h"

namespace {

using hu::sim::BtSimulator;
using Bytes = std::vector<uint8_t>;

HANDLE OpenModulePort() {
  HANDLE port = hu::OpenDevice(u"COM5:", 0xC0000000u, 0, 0);
  if (port == INVALID_HANDLE_VALUE) return port;
  DCB dcb;
  auto p = hu::ComPortOf(port);
  if (p->GetState(&dcb)) {
    dcb.BaudRate = 115200;
    p->SetState(&dcb);
  }
  return port;
}

const char kPhones[] = "phone 0012A3B4C5D6 Galaxy\nphone 00AABBCCDDEE Pixel\n";

// The module started with kPhones in the car, and the system's side of its
// port.
void StartWithPhones(BtSimulator* sim, HANDLE* port) {
  std::string why;
  ASSERT_TRUE(sim->Start(&why)) << why;
  ASSERT_TRUE(sim->LoadText(kPhones, &why)) << why;
  *port = OpenModulePort();
  ASSERT_NE(INVALID_HANDLE_VALUE, *port);
}

// After its initialisation the module reports its link as it stands: ready
// without a phone (link state 2; the unit starts auto-connect only on that
// report), or the phone that connected before the unit initialised it
// (state 5, with the phone reported again), as the unit cleared its record
// at its start. The phone's call comes with its hands-free link: a phone
// that rang while the module had no link to it (the unit ends its call when
// the module says it has no phone) rings in the car once its link comes up,
// at the initialisation or by the unit's auto-connect.
TEST(BtSimTest, ReportsItsLinkAfterItsInitialisation) {
  const Bytes phone = BtSimulator::Frame(0x1C, {0x00, 0x12, 0xA3, 0xB4, 0xC5, 0xD6, 0});
  const Bytes hands_free = BtSimulator::Frame(0x1E, {1, 0});
  const Bytes ringing = BtSimulator::Frame(0x21, {1});
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> before;  // knobs before the init
    size_t told;                                   // the frames they made the module send
    std::vector<Bytes> then;                       // what the unit writes after the init
    std::vector<Bytes> events;                     // after the init's 0x03
  } cases[] = {
      {"no phone", {}, 0, {}, {BtSimulator::Frame(0x08, {2, 0, 0, 0, 0, 0})}},
      {"a phone connected",
       {{"pair", "0012A3B4C5D6"}, {"connect", "0012A3B4C5D6"}},
       4,
       {},
       {BtSimulator::Frame(0x08, {5, 1, 0, 0, 0, 0}), phone, hands_free}},
      {"a phone that went again",
       {{"connect", "0012A3B4C5D6"}, {"drop"}},
       5,
       {},
       {BtSimulator::Frame(0x08, {2, 0, 0, 0, 0, 0})}},
      {"a ringing phone connected",
       {{"pair", "0012A3B4C5D6"}, {"connect", "0012A3B4C5D6"}, {"call", "in", "0101"}},
       6,
       {},
       {BtSimulator::Frame(0x08, {5, 1, 0, 0, 0, 0}), phone, hands_free, ringing}},
      {"a ringing phone the auto-connect brings",
       {{"pair", "0012A3B4C5D6"}, {"call", "in", "0101"}},
       3,
       {BtSimulator::Frame(0x1F, {})},
       {BtSimulator::Frame(0x08, {2, 0, 0, 0, 0, 0}), BtSimulator::Frame(0x01, {0x1F, 0}),
        BtSimulator::Frame(0x08, {5, 1, 0, 0, 0, 0}), phone, hands_free, ringing}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hu::test::Unit unit;
    BtSimulator sim;
    std::string reply;
    HANDLE port = INVALID_HANDLE_VALUE;
    ASSERT_NO_FATAL_FAILURE(StartWithPhones(&sim, &port));
    for (const auto& knob : c.before) ASSERT_TRUE(sim.Command(knob, &reply)) << reply;
    EXPECT_EQ(c.told * BtSimulator::kFrameSize, hu::sim::test::ReadPort(port, c.told * BtSimulator::kFrameSize).size());
    ASSERT_TRUE(hu::sim::test::WritePort(port, BtSimulator::Frame(0x02, {})));
    for (const Bytes& w : c.then) ASSERT_TRUE(hu::sim::test::WritePort(port, w));
    Bytes want = BtSimulator::Frame(0x03, {1});
    for (const Bytes& e : c.events) want.insert(want.end(), e.begin(), e.end());
    EXPECT_EQ(want, hu::sim::test::ReadPort(port, want.size()));
    CloseHandle(port);
    sim.Stop();
  }
}

// The phones told again (the walk does so after every start of the unit,
// while the unit's auto-connect may have linked one already): the phone on
// the link keeps it while it is still in the car; one that left takes the
// link with it and the module says so. Either way what the module tells at
// its next initialisation is the link it has.
TEST(BtSimTest, PhonesLoadedAgainKeepTheLinkOfAPhoneStillThere) {
  const Bytes ready = BtSimulator::Frame(0x08, {2, 0, 0, 0, 0, 0});
  struct Case {
    const char* name;
    const char* phones;  // loaded while Galaxy is connected
    int connected;       // the phone on the link after it, -1 none
    std::vector<Bytes> told;
  } cases[] = {
      {"the same phones", kPhones, 0,
       {BtSimulator::Frame(0x03, {1}), BtSimulator::Frame(0x08, {5, 1, 0, 0, 0, 0}),
        BtSimulator::Frame(0x1C, {0x00, 0x12, 0xA3, 0xB4, 0xC5, 0xD6, 0}), BtSimulator::Frame(0x1E, {1, 0})}},
      {"Galaxy listed second", "phone 00AABBCCDDEE Pixel\nphone 0012A3B4C5D6 Galaxy\n", 1,
       {BtSimulator::Frame(0x03, {1}), BtSimulator::Frame(0x08, {5, 1, 0, 0, 0, 0}),
        BtSimulator::Frame(0x1C, {0x00, 0x12, 0xA3, 0xB4, 0xC5, 0xD6, 0}), BtSimulator::Frame(0x1E, {1, 0})}},
      {"Galaxy gone", "phone 00AABBCCDDEE Pixel\n", -1, {ready, BtSimulator::Frame(0x03, {1}), ready}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hu::test::Unit unit;
    BtSimulator sim;
    std::string why, reply;
    HANDLE port = INVALID_HANDLE_VALUE;
    ASSERT_NO_FATAL_FAILURE(StartWithPhones(&sim, &port));
    ASSERT_TRUE(sim.Command({"connect", "0012A3B4C5D6"}, &reply)) << reply;
    EXPECT_EQ(4 * BtSimulator::kFrameSize, hu::sim::test::ReadPort(port, 4 * BtSimulator::kFrameSize).size());
    ASSERT_TRUE(sim.LoadText(c.phones, &why)) << why;
    EXPECT_EQ(c.connected, sim.state().connected);
    // The initialisation's answer comes after anything the load told.
    ASSERT_TRUE(hu::sim::test::WritePort(port, BtSimulator::Frame(0x02, {})));
    Bytes want;
    for (const Bytes& e : c.told) want.insert(want.end(), e.begin(), e.end());
    EXPECT_EQ(want, hu::sim::test::ReadPort(port, want.size()));
    CloseHandle(port);
    sim.Stop();
  }
}

// The paired table is the module's own memory: a stop and a start of the
// unit keep it, and the phones loaded stay in the car.
TEST(BtSimTest, PairedPhonesOutliveAStopOfTheUnit) {
  hu::test::Unit unit;
  std::string why, reply;
  {
    BtSimulator sim;
    ASSERT_TRUE(sim.Start(&why)) << why;
    ASSERT_TRUE(sim.LoadText(kPhones, &why)) << why;
    ASSERT_TRUE(sim.Command({"pair", "0012A3B4C5D6"}, &reply)) << reply;
    ASSERT_TRUE(sim.Command({"pair", "00AABBCCDDEE"}, &reply)) << reply;
    ASSERT_TRUE(sim.Command({"unpair", "0012A3B4C5D6"}, &reply)) << reply;  // entry 0 left empty
    sim.Stop();
  }
  BtSimulator again;
  ASSERT_TRUE(again.Start(&why)) << why;
  EXPECT_EQ(1, again.state().paired);
  ASSERT_TRUE(again.Command({"state"}, &reply));
  EXPECT_NE(std::string::npos, reply.find("entry 0 empty\nentry 1 00AABBCCDDEE\n")) << reply;
  again.Stop();
}

TEST(BtSimTest, APowerCutLeavesTheOldTableOrTheNew) {
  hu::test::Unit unit;
  auto table = [](int version) {
    std::vector<BtSimulator::Address> t;
    for (int i = 0; i <= version; i++) t.push_back({0, 0x12, 0, 0, 0, static_cast<uint8_t>(i + 1)});
    return t;
  };
  hu::test::PowerCutResult r = hu::test::CheckPowerCuts(
      hu::UnitRoot(), [&](int version) { ASSERT_TRUE(BtSimulator::SavePairings(table(version))); },
      [&] {
        std::vector<BtSimulator::Address> t = BtSimulator::LoadPairings();
        for (int v = 0; v < 3; v++)
          if (t == table(v)) return v;
        return -1;
      });
  EXPECT_GT(r.steps, 0);
}

}  // namespace
