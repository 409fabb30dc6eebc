// The micom link against the micom simulator: the frames the conductor
// sends, the link check passing and failing, the reports and where they go,
// and malformed input that must change nothing and lose no good frame.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include "conductor_fixture.h"
#include "core/unit.h"
#include "devices/com_lines.h"
#include "kvo_messages.h"
#include "sim/micom/micom_boot_loader.h"

namespace conductortest {
namespace {

class MicomLinkTest : public ConductorTest {
 protected:
  // The micom simulator reads and answers in real time: time moves only
  // once it, and the link's threads, have done what they can.
  hu::test::Unit::Options UnitOptions() override { return {.manual_clock = true, .steps_when_quiet = true}; }
  // How often the port was opened, as the simulator's line block counts.
  uint32_t PortOpens() {
    hu::ComLines* lines = hu::MapComLines(hu::ComLinkPath(2) + ".lines", false);
    uint32_t n = lines ? lines->opens.load() : 0;
    hu::UnmapComLines(lines);
    return n;
  }
  std::vector<std::string> Board(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& t : board_->TakeRecord())
      if (t.rfind(prefix, 0) == 0) out.push_back(t);
    return out;
  }
};

TEST_F(MicomLinkTest, CommandsGoOutByteExactOneEvery20Ms) {
  Start(kEurope);
  CGhostAVCom& link = g_GhostAVCom;
  // What the start itself sends (the ETC settings, once the port is open)
  // goes out first.
  ASSERT_TRUE(Until([] { return g_GhostAVCom.IsPortOpen(); }));
  RunFor(200);
  hu::test::PumpMessages();
  sim_->record().Clear();
  const uint64_t t0 = GetTickCount();
  link.SendClock(23, 59);
  link.SendClock(25, 61);
  link.SendClock(24, 60);  // a time no clock shows goes out as 0
  link.SendLedColor(16, 32, 48);
  link.SendPowerStatus(6, 40);
  link.SendPowerStatus(0xFF, 0);
  link.SendAudioState(3, 1);
  link.SendSwcLearn(3, 254);
  link.SendEjectTest(1);
  const char* want[] = {"CC 01 03 03 23 59 B7", "CC 01 03 03 00 00 CD", "CC 01 03 03 00 00 CD",
                        "CC 01 04 02 20 10 30 CB", "CC 01 03 04 06 28 E4", "CC 01 03 04 FF 00 35",
                        "CC 01 03 05 03 01 C9", "CC 01 03 13 03 FE 20", "CC 01 02 0C 01 C2"};
  ASSERT_TRUE(ReceivedCount(9));
  std::vector<Bytes> got = Received();
  for (size_t i = 0; i < 9; i++) EXPECT_EQ(Hex(want[i]), got[i]) << i;
  // Frame k cannot have arrived before its turn, 20 ms after the one before.
  uint64_t k = 0;
  for (const auto& e : sim_->record().Entries()) {
    const auto& f = e.bytes;
    if (e.dir != '<' || (f.size() == 7 && f[3] == 5 && (f[4] == 9 || f[4] == 10))) continue;
    EXPECT_GE(e.time_ms, t0 + 20 * k) << k;
    k++;
  }
}

TEST_F(MicomLinkTest, VehicleBusBlockGoesRawThenItsFrameUnlessItsExtraByteIs2) {
  Start(kEurope);
  HWND main = g_MainFrm.GetSafeHwnd();
  CAN_BLOCK block = {};
  COPYDATASTRUCT cds = {CD_CAN_BLOCK, sizeof(block), &block};
  EXPECT_EQ(1, SendMessage(main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));  // count 0: dropped
  block.count = 3;
  block.data[0] = 0xA1;
  block.data[1] = 0xB2;
  block.data[2] = 0xC3;
  block.extra = 2;
  SendMessage(main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  block.extra = 7;
  SendMessage(main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  cds.cbData = sizeof(block) - 1;  // short record: refused
  EXPECT_EQ(1, SendMessage(main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));
  ASSERT_TRUE(ReceivedCount(3));
  RunFor(200);
  std::vector<Bytes> got = Received();
  ASSERT_EQ(3u, got.size());
  EXPECT_EQ(Hex("CC 20 03 A1 B2 C3"), got[0]);
  EXPECT_EQ(Hex("CC 20 03 A1 B2 C3"), got[1]);
  EXPECT_EQ(Hex("CC 01 02 17 07 DF"), got[2]);
  EXPECT_EQ((std::vector<uint8_t>{0xA1, 0xB2, 0xC3}), sim_->View().bus_block);
}

TEST_F(MicomLinkTest, QueueRefusesWhenFullAndDropsWhilePortIsClosed) {
  Start(kEurope);
  int taken = 0;
  for (int i = 0; i < 510; i++) taken += g_GhostAVCom.SendEjectTest(static_cast<BYTE>(i)) ? 1 : 0;
  // One may already be on its way; the queue holds 500.
  EXPECT_GE(taken, 500);
  EXPECT_LE(taken, 501);
  EXPECT_TRUE(Logged("command queue full"));

  g_GhostAVCom.ReleasePort(TRUE);
  EXPECT_FALSE(g_GhostAVCom.IsPortOpen());
  EXPECT_FALSE(g_GhostAVCom.SendEjectTest(1));
}

// After an update the micom runs the card's firmware, which reports its own
// version: the main window keeps those bytes for the VERSION page.
TEST_F(MicomLinkTest, TheVersionKeptIsTheRunningFirmwaresOwn) {
  const std::vector<uint8_t> image = hu::sim::MicomFirmwareImage("2", 4096);
  const std::string path = hu::UnitRoot() + "/micom.flash";
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  std::ofstream(path + ".state", std::ios::trunc) << "whole\n";
  Start(kEurope);
  RunFor(LINK_CHECK_MS);
  ASSERT_TRUE(Until([] { return g_MainFrm.m_bLinkCheckBits.load() == LINK_BITS_ALL; }));
  const BYTE want[5] = {2, 0, 2, 0, 7};
  EXPECT_EQ(0, memcmp(want, g_MainFrm.SettingsRecord().micomVersion, 5));
}

TEST_F(MicomLinkTest, EditionByteOfTheLinkCheck) {
  struct Case {
    int region;
    DWORD code;
    BYTE byte;
  } cases[] = {{4, 0x400, 0x00}, {0, 0x000, 0x10}, {21, 0x1500, 0x10}, {0, 0x022, 0x11},
               {7, 0x722, 0x11}, {2, 0x200, 0x20}, {2, 0x201, 0x00}};
  for (const Case& c : cases) {
    g_MainFrm.m_nRegion = c.region;
    g_MainFrm.m_dwBuyerCode = c.code;
    EXPECT_EQ(c.byte, g_MainFrm.LinkCheckEditionByte()) << std::hex << c.code;
  }
}

TEST_F(MicomLinkTest, LinkCheckPassesWhenTheFourReportsArrived) {
  Start(kEurope);
  RunFor(LINK_CHECK_MS);
  ASSERT_TRUE(ReceivedCount(1));
  EXPECT_EQ(Hex("CC 01 03 00 00 00 CE"), Received()[0]);
  ASSERT_TRUE(Until([] { return g_MainFrm.m_bLinkCheckBits.load() == LINK_BITS_ALL; }));
  // The hour the micom's clock shows (the host's, frozen at its start).
  std::string state;
  ASSERT_TRUE(sim_->Command({"state"}, &state));
  size_t at = state.find("micom clock ");
  ASSERT_NE(std::string::npos, at) << state;
  EXPECT_EQ(std::stoi(state.substr(at + 12, 2)), g_MainFrm.m_nHour.load());
  EXPECT_EQ(1, g_MainFrm.m_bClockValid.load());
  EXPECT_EQ(0u, g_MainFrm.LedColour().red);
  EXPECT_EQ(64u, g_MainFrm.LedColour().green);
  EXPECT_EQ(144u, g_MainFrm.LedColour().blue);
  EXPECT_EQ(7, g_MainFrm.SettingsRecord().micomVersion[4]);
  RunFor(LINK_CHECK_MS);
  EXPECT_EQ(2, g_MainFrm.m_nLinkCheckState);
  RunFor(3 * LINK_CHECK_MS);
  EXPECT_EQ(1, sim_->View().link_checks);
  EXPECT_FALSE(Logged("AV COM Emergency"));
}

TEST_F(MicomLinkTest, LinkCheckWithAReportMissingReopensThePortEvery4s) {
  Micom({"answer", "clock", "off"});
  Start(kEurope);
  uint32_t opens = PortOpens();
  RunFor(LINK_CHECK_MS);
  // The check has reached the micom (its reports may have come earlier).
  ASSERT_TRUE(Until([&] { return sim_->View().link_checks == 1; }));
  ASSERT_TRUE(Until([&] { return g_MainFrm.m_bLinkCheckBits.load() == (LINK_BITS_ALL & ~LINK_BIT_CLOCK); }));
  RunFor(LINK_CHECK_MS);
  EXPECT_TRUE(Logged(" CONDUCTOR : AV COM Emergency !!! "));
  EXPECT_EQ(opens + 1, PortOpens());
  EXPECT_TRUE(g_GhostAVCom.IsPortOpen());
  RunFor(LINK_CHECK_MS);
  ASSERT_TRUE(Until([&] { return sim_->View().link_checks == 2; }));
  RunFor(2 * LINK_CHECK_MS);
  ASSERT_TRUE(Until([&] { return sim_->View().link_checks == 3; }));
  EXPECT_EQ(opens + 2, PortOpens());

  // Once the clock comes, the check passes.
  Micom({"answer", "clock", "on"});
  RunFor(2 * LINK_CHECK_MS);
  ASSERT_TRUE(Until([&] { return g_MainFrm.m_bLinkCheckBits.load() == LINK_BITS_ALL; }));
  RunFor(LINK_CHECK_MS);
  EXPECT_EQ(2, g_MainFrm.m_nLinkCheckState);
}

TEST_F(MicomLinkTest, ReportsReachTheirPrograms) {
  Start(kEurope);
  hu::test::FakeWindow setup(SETUP_WND, SETUP_WND);
  hu::test::FakeWindow updater(CAN_UPDATE_WND, CAN_UPDATE_WND);
  hu::test::FakeWindow radio(RADIOSHELL_WND, RADIOSHELL_WND);
  Micom({"eject", "5"});
  Micom({"swcmode", "2"});
  Micom({"swc", "0", "9", "12", "255", "255", "255", "255", "255", "3", "255", "255", "255", "255", "255", "255",
         "255"});
  Micom({"busreply", "1", "2", "3", "4", "5"});
  Micom({"bus", "9", "8", "7"});
  Micom({"audioreset", "0"});
  Micom({"audioreset", "1"});
  ASSERT_TRUE(Until([&] { return radio.Messages(WM_RADIO_AUDIO_RESET).size() == 1; }));
  ASSERT_EQ(1u, setup.Messages(WM_EJECT_TEST).size());
  EXPECT_EQ(5u, setup.Messages(WM_EJECT_TEST)[0].wParam);
  ASSERT_EQ(1u, setup.Messages(WM_SWC_MODE).size());
  EXPECT_EQ(2u, setup.Messages(WM_SWC_MODE)[0].wParam);
  auto swc = setup.Messages(WM_COPYDATA);
  ASSERT_EQ(1u, swc.size());
  EXPECT_EQ(static_cast<ULONG_PTR>(CD_SWC_KEYS), swc[0].data_word);
  Bytes table(20, 0);
  table[0] = table[9] = table[10 + 3] = 1;  // entry 12 is no key cell
  EXPECT_EQ(table, swc[0].data);
  auto can = updater.Messages(WM_COPYDATA);
  ASSERT_EQ(2u, can.size());
  EXPECT_EQ(static_cast<ULONG_PTR>(CD_CAN_BLOCK), can[0].data_word);
  ASSERT_EQ(sizeof(CAN_BLOCK), can[0].data.size());
  EXPECT_EQ(Bytes({5, 1, 2, 3, 4, 5}), Bytes(can[0].data.begin(), can[0].data.begin() + 6));
  EXPECT_EQ(Bytes({3, 9, 8, 7}), Bytes(can[1].data.begin(), can[1].data.begin() + 4));

  // A power state is answered.
  Micom({"power", "off", "0"});
  const Bytes answer = Hex("CC 01 03 04 06 28 E4");
  EXPECT_TRUE(Until([&] {
    hu::test::RunFor(unit(), 20);
    return !Received().empty() && Received().back() == answer;
  }));
  EXPECT_TRUE(Logged("SendPowerState start ==> 6 (ACC = 0)"));
}

TEST_F(MicomLinkTest, DisplayLineAndAmplifierReports) {
  Start(kEurope);
  board_->TakeRecord();
  Micom({"display", "0"});
  ASSERT_TRUE(Until([] { return g_MainFrm.m_bBusy.load() == 1; }));
  EXPECT_EQ(std::vector<std::string>{"gpio write line=69 value=0"}, Board("gpio write"));
  RunFor(1000);
  EXPECT_EQ(0, g_MainFrm.m_bBusy.load());
  EXPECT_EQ(std::vector<std::string>{"gpio write line=69 value=1"}, Board("gpio write"));

  g_MainFrm.m_nVolume.store(5);
  sim_->record().Clear();
  // Only the volume frames (CC 01 03 05 ...) answer the reports: a link
  // check may go out at any time meanwhile.
  auto volume_frames = [&] {
    std::vector<Bytes> v;
    for (const Bytes& b : sim_->record().Received())
      if (b.size() > 3 && b[3] == 0x05) v.push_back(b);
    return v;
  };
  Micom({"amp", "0"});
  ASSERT_TRUE(Until([&] {
    RunFor(20);
    return volume_frames().size() >= 3;
  }));
  Micom({"amp", "1"});
  ASSERT_TRUE(Until([&] {
    RunFor(20);
    return volume_frames().size() >= 6;
  }));
  std::vector<Bytes> got = volume_frames();
  const char* want[] = {"CC 01 03 05 09 00 C2", "CC 01 03 05 0A 00 C1", "CC 01 03 05 03 00 C8",
                        "CC 01 03 05 03 01 C9", "CC 01 03 05 09 01 C3", "CC 01 03 05 0A 01 C0"};
  for (size_t i = 0; i < 6; i++) EXPECT_EQ(Hex(want[i]), got[i]) << i;
  EXPECT_EQ((std::vector<std::string>{"gpio write line=69 value=0", "gpio write line=82 value=0",
                                       "gpio write line=69 value=1", "gpio write line=82 value=1"}),
            Board("gpio write"));
  EXPECT_EQ(0, g_MainFrm.m_bBusy.load());
}

// The receive side alone: byte streams as the reader appends them, and what
// the main window keeps of the clock, colour and version reports.
TEST(MicomExtract, BadInputChangesNothingAndLosesNoGoodFrame) {
  struct Case {
    const char* name;
    std::vector<const char*> appends;  // one reader append each
    int hour, minute;                   // the clock afterwards (-1: not set)
    int red;                            // LED red afterwards (-1: not set)
  } cases[] = {
      {"plain clock", {"CC 03 03 03 07 45 8D"}, 7, 45, -1},
      {"junk before it in the same read", {"00 55 AA CC CC 03 03 03 07 45 8D"}, 7, 45, -1},
      {"bad checksum, then a good frame", {"CC 03 03 03 09 00 CF CC 03 03 03 07 45 8D"}, 7, 45, -1},
      {"oversize length, then a good frame", {"CC 03 FF 01 CC 03 03 03 07 45 8D"}, 7, 45, -1},
      {"wrong sender, then a good frame", {"CC 05 03 03 09 00 C0 CC 04 03 03 07 45 8A"}, 7, 45, -1},
      {"split over three reads", {"CC 03", "03 03 07", "45 8D"}, 7, 45, -1},
      {"short for its command", {"CC 03 02 03 07 C9"}, -1, -1, -1},
      {"not a clock", {"CC 03 03 03 25 00 EA"}, -1, -1, -1},
      {"two frames in one read", {"CC 03 04 02 10 20 30 C9 CC 03 03 03 07 45 8D"}, 7, 45, 16},
      // A head whose frame the rest cannot complete costs itself alone.
      {"a head promising 244 bytes, then a frame", {"CC 03 F0", "CC 03 03 03 07 45 8D"}, 7, 45, -1},
      {"the same in one read", {"CC 03 F0 CC 03 03 03 07 45 8D"}, 7, 45, -1},
      {"a head inside the lost one's bytes", {"CC 03 F0 11 CC 04 80", "CC 03 03 03 07 45 8D"}, 7, 45, -1},
      // A start byte in a frame's own data, before the frame is whole, is
      // only data.
      {"a start byte among the data, over two reads", {"CC 03 04 02 CC 03", "05 03"}, -1, -1, 0xCC},
  };
  for (const Case& c : cases) {
    static RECEIVE_RING ring;
    ring.Clear();
    Renew(g_MainFrm);
    for (const char* a : c.appends) {
      Bytes b = Hex(a);
      ring.Append(b.data(), static_cast<DWORD>(b.size()));
      CGhostAVCom::Extract(&ring, &g_GhostAVCom);
    }
    int hour = g_MainFrm.m_bClockValid.load() ? g_MainFrm.m_nHour.load() : -1;
    int minute = g_MainFrm.m_bClockValid.load() ? g_MainFrm.m_nMinute.load() : -1;
    int red = g_MainFrm.m_bLinkCheckBits.load() & LINK_BIT_LED ? static_cast<int>(g_MainFrm.LedColour().red) : -1;
    EXPECT_EQ(c.hour, hour) << c.name;
    EXPECT_EQ(c.minute, minute) << c.name;
    EXPECT_EQ(c.red, red) << c.name;
    EXPECT_EQ(0u, ring.Waiting()) << c.name;
  }
}

// A vehicle-bus block carries any bytes, a whole frame too: arriving in
// pieces it is waited for whole, by the size its head claims, and what its
// data holds runs nothing.
TEST_F(MicomLinkTest, AVehicleBusBlockInPiecesIsTakenWhole) {
  Start(kEurope);
  hu::test::FakeWindow updater(CAN_UPDATE_WND, CAN_UPDATE_WND);
  static RECEIVE_RING ring;
  ring.Clear();
  // Eight data bytes: a volume-up key frame and a zero.
  for (const char* piece : {"CC 03 09 18 CC 03 03 01 0F 00 C2", "00 DE"}) {
    Bytes b = Hex(piece);
    ring.Append(b.data(), static_cast<DWORD>(b.size()));
    CGhostAVCom::Extract(&ring, &g_GhostAVCom);
  }
  EXPECT_EQ(0u, ring.Waiting());
  MSG key;
  EXPECT_FALSE(PeekMessage(&key, g_MainFrm.GetSafeHwnd(), WM_SHELL_KEY, WM_SHELL_KEY, PM_REMOVE));
  auto got = updater.Messages(WM_COPYDATA);
  ASSERT_EQ(1u, got.size());
  ASSERT_EQ(sizeof(CAN_BLOCK), got[0].data.size());
  EXPECT_EQ(8, got[0].data[0]);
  EXPECT_EQ(Hex("CC 03 03 01 0F 00 C2 00"), Bytes(got[0].data.begin() + 1, got[0].data.begin() + 9));
}

// The micom's clock runs on the unit clock from the time set and reports
// each new minute; the status bar follows.
TEST_F(MicomLinkTest, TheStatusBarClockTicksWithTheMicomClock) {
  Start(kEurope);
  Micom({"clock", "run"});
  Micom({"clock", "9", "41"});
  ASSERT_TRUE(Until([] { return g_MainFrm.m_bClockValid.load() == 1 && g_MainFrm.m_nMinute.load() == 41; }));
  RunFor(1000);
  EXPECT_EQ(9, g_MainFrm.m_nDrawnHour);
  EXPECT_EQ(41, g_MainFrm.m_nDrawnMinute);
  RunFor(58000);
  ASSERT_TRUE(Until([] { return true; }));
  EXPECT_EQ(41, g_MainFrm.m_nMinute.load()) << "the minute changed early";
  RunFor(2000);
  ASSERT_TRUE(Until([] { return g_MainFrm.m_nMinute.load() == 42; }));
  RunFor(1000);
  EXPECT_EQ(9, g_MainFrm.m_nDrawnHour);
  EXPECT_EQ(42, g_MainFrm.m_nDrawnMinute);
  // Across the hour, and the micom says what it shows.
  RunFor(18 * 60000);
  ASSERT_TRUE(Until([] { return g_MainFrm.m_nHour.load() == 10 && g_MainFrm.m_nMinute.load() == 0; }));
  std::string reply;
  ASSERT_TRUE(sim_->Command({"state"}, &reply));
  EXPECT_NE(std::string::npos, reply.find("micom clock 10:00,")) << reply;
}

// A clock report answers the link check even when its time is no time:
// only the value is left unapplied, so the check does not fail for ever.
TEST(MicomExtract, AnInvalidClockStillAnswersTheLinkCheck) {
  static RECEIVE_RING ring;
  ring.Clear();
  Renew(g_MainFrm);
  Bytes b = Hex("CC 03 03 03 25 00 EA");
  ring.Append(b.data(), static_cast<DWORD>(b.size()));
  CGhostAVCom::Extract(&ring, &g_GhostAVCom);
  EXPECT_EQ(LINK_BIT_CLOCK, g_MainFrm.m_bLinkCheckBits.load() & LINK_BIT_CLOCK);
  EXPECT_EQ(0, g_MainFrm.m_bClockValid.load());
}

// The micom's reader thread stores the key-light colour as it reports it
// while the window thread reads it and sends it on: the window thread never
// sees half of one colour and half of the next.
TEST_F(MicomLinkTest, TheKeyLightColourIsReadWhole) {
  Start(kEurope);
  // The micom's own colour comes with the link check: over before the race.
  RunFor(LINK_CHECK_MS);
  ASSERT_TRUE(Until([] { return g_MainFrm.m_bLinkCheckBits.load() == LINK_BITS_ALL; }));
  const LED_COLOUR reported = g_MainFrm.LedColour();
  auto report = [](BYTE v) {
    Bytes f = {MICOM_START, MICOM_ID_MICOM, 4, MICOM_RPT_LED_COLOUR, v, v, v, 0};
    for (size_t i = 0; i + 1 < f.size(); i++) f.back() ^= f[i];
    return f;
  };
  const Bytes reports[2] = {report(16), report(144)};
  std::atomic<bool> done{false};
  std::thread micom([&] {
    for (int i = 0; i < 300000; i++) g_GhostAVCom.Dispatch(reports[i & 1].data(), 8);
    done = true;
  });
  int reads = 0, torn = 0;
  while (!done) {
    const LED_COLOUR c = g_MainFrm.LedColour();
    reads++;
    const bool uniform = c.red == c.green && c.green == c.blue && (c.red == 16 || c.red == 144);
    torn += !uniform && memcmp(&c, &reported, sizeof(c)) != 0;
  }
  micom.join();
  EXPECT_EQ(0, torn) << "of " << reads << " reads";
  EXPECT_EQ(144u, g_MainFrm.LedColour().blue);
}

// The same for the version the micom reports, which the window thread saves
// with the settings and sends to setup: never half of one report.
TEST_F(MicomLinkTest, TheMicomVersionIsSavedWhole) {
  Start(kEurope);
  RunFor(LINK_CHECK_MS);
  ASSERT_TRUE(Until([] { return g_MainFrm.m_bLinkCheckBits.load() == LINK_BITS_ALL; }));
  const MAIN_SETTING before = g_MainFrm.SettingsRecord();
  auto report = [](BYTE v) {
    Bytes f = {MICOM_START, MICOM_ID_MICOM, 6, MICOM_RPT_VERSION, v, v, v, v, v, 0};
    for (size_t i = 0; i + 1 < f.size(); i++) f.back() ^= f[i];
    return f;
  };
  const Bytes reports[2] = {report(1), report(2)};
  std::atomic<bool> done{false};
  std::thread micom([&] {
    for (int i = 0; i < 300000; i++) g_GhostAVCom.Dispatch(reports[i & 1].data(), 10);
    done = true;
  });
  int reads = 0, torn = 0;
  while (!done) {
    const MAIN_SETTING m = g_MainFrm.SettingsRecord();
    const BYTE* v = m.micomVersion;
    reads++;
    const bool uniform = memcmp(v, v + 1, 4) == 0 && (v[0] == 1 || v[0] == 2);
    torn += !uniform && memcmp(v, before.micomVersion, 5) != 0;
  }
  micom.join();
  EXPECT_EQ(0, torn) << "of " << reads << " reads";
  const BYTE last[5] = {2, 2, 2, 2, 2};
  EXPECT_EQ(0, memcmp(last, g_MainFrm.SettingsRecord().micomVersion, 5));
}

TEST_F(MicomLinkTest, MalformedInputFromTheMicomLosesNoFrameBehindIt) {
  Start(kEurope);
  // The state the micom told at the link's first frame is in; the clock is
  // taken as unknown again.
  ASSERT_TRUE(Until([] { return g_MainFrm.m_bLinkCheckBits.load() == LINK_BITS_ALL; }));
  g_MainFrm.m_bClockValid.store(0);
  Micom({"badsum"});
  Micom({"clock", "9", "0"});
  Micom({"clock", "8", "30"});
  ASSERT_TRUE(Until([] { return g_MainFrm.m_bClockValid.load() == 1; }));
  EXPECT_EQ(8, g_MainFrm.m_nHour.load());
  EXPECT_EQ(30, g_MainFrm.m_nMinute.load());

  Micom({"oversize"});
  Micom({"led", "16", "32", "48"});
  ASSERT_TRUE(Until([] { return g_MainFrm.LedColour().red == 16; }));
  EXPECT_EQ(48u, g_MainFrm.LedColour().blue);

  // A head whose frame would fit but never comes: the report behind it
  // is taken at once, not after the head has swallowed 244 bytes.
  Micom({"oversize", "240"});
  Micom({"clock", "10", "20"});
  ASSERT_TRUE(Until([] { return g_MainFrm.m_nHour.load() == 10; }));
  EXPECT_EQ(20, g_MainFrm.m_nMinute.load());

  Micom({"junk", "7"});
  Micom({"version", "1", "2", "3", "4", "5"});
  ASSERT_TRUE(Until([] { return g_MainFrm.SettingsRecord().micomVersion[4] == 5; }));

  Micom({"split", "2", "20"});
  Micom({"clock", "9", "15"});
  RunFor(100);
  ASSERT_TRUE(Until([] { return g_MainFrm.m_nHour.load() == 9; }));
  EXPECT_EQ(15, g_MainFrm.m_nMinute.load());

  Micom({"sender", "5"});
  Micom({"clock", "1", "1"});
  Micom({"sender", "3"});
  Micom({"clock", "2", "2"});
  ASSERT_TRUE(Until([] { return g_MainFrm.m_nHour.load() == 2; }));
  EXPECT_EQ(2, g_MainFrm.m_nMinute.load());
}

// The release's drain waits a bounded time for the writer, which real time
// under load could starve: on the clock that steps when quiet it cannot.
class MicomReleaseTest : public MicomLinkTest {};

TEST_F(MicomReleaseTest, PortReleaseDrainsTheQueueFirstAndTakesThePortBack) {
  Start(kEurope);
  g_GhostAVCom.SendEjectTest(1);
  g_GhostAVCom.SendEjectTest(2);
  SendMessage(g_MainFrm.GetSafeHwnd(), WM_MICOM_PORT_RELEASE, 1, 0);
  EXPECT_FALSE(g_GhostAVCom.IsPortOpen());
  EXPECT_FALSE(sim_->PortOpen());
  // The audio manager's own notices of its close come between.
  const Bytes audioOff = Hex("CC 01 03 05 03 00 C8");
  ASSERT_TRUE(Until([&] { return !Received().empty() && Received().back() == audioOff; }));
  std::vector<Bytes> got = Received();
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(Hex("CC 01 02 0C 01 C2"), got[0]);
  EXPECT_EQ(audioOff, got.back());  // the audio off reached the micom before the line went
  SendMessage(g_MainFrm.GetSafeHwnd(), WM_MICOM_PORT_RELEASE, 0, 0);
  EXPECT_TRUE(g_GhostAVCom.IsPortOpen());
  EXPECT_TRUE(sim_->PortOpen());
}

// A program that borrowed the line and ended without giving it back
// (killed, crashed) gives it back with its end: the keys, the power states
// and the saving at power-off come back within a second. While it lives
// the line stays lent.
TEST_F(MicomReleaseTest, ABorrowerThatEndsWithoutGivingTheLineBackGivesItBack) {
  Start(kEurope);
  struct Case {
    const char* name;
    const char* cls;
    const char* title;
  } cases[] = {
      {"the micom updater", "Dialog", "ZPW_UPDATE"},
      {"backstage before a Bluetooth-module update", "KVO_Backstage", "KVO_Backstage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int pid = hu::test::SpawnChild(hu::test::BuildPath("system/conductor/tests/micom_borrower"), {c.cls, c.title});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(Until([] { return !g_GhostAVCom.IsPortOpen(); }));
    RunFor(3000);
    EXPECT_FALSE(g_GhostAVCom.IsPortOpen());
    kill(pid, SIGKILL);
    hu::test::WaitChild(pid);
    ASSERT_TRUE(Until([&] {
      RunFor(1000);
      return g_GhostAVCom.IsPortOpen() != FALSE;
    }));
    EXPECT_TRUE(Until([&] { return sim_->PortOpen(); }));
  }
  EXPECT_TRUE(Logged("::CONDUCTOR:ProgramWatch: the micom line's borrower ended: taken back"));
}

}  // namespace
}  // namespace conductortest
