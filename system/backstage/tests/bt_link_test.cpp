// The Bluetooth module link against the module simulator: frames, pacing,
// start-up, the local name, keep-alive and recovery, malformed input.
#include "BtFrame.h"
#include "PhoneFiles.h"
#include "bt_test_support.h"
#include "kvo_messages.h"
#include "sim/framework/module_firmware.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace backstagetest {
namespace {

TEST(BtFrameTest, FramesAreTwentyFiveBytes) {
  BYTE f[BT_FRAME_SIZE];
  BYTE two[2] = {0, 0x0E};
  ASSERT_TRUE(BuildBtFrame(0x36, two, 2, f));
  EXPECT_EQ(Frame({0xEF, 0x36, 0x02, 0x00, 0x0E}), Bytes(f, f + 25));
  ASSERT_TRUE(BuildBtFrame(0x04, nullptr, 0, f));
  EXPECT_EQ(Frame({0xEF, 0x04, 0x00}), Bytes(f, f + 25));
  BYTE big[23] = {};
  EXPECT_TRUE(BuildBtFrame(0x2B, big, 22, f));
  EXPECT_FALSE(BuildBtFrame(0x2B, big, 23, f));
}

TEST(BtFrameTest, TheReceiveBufferKeepsEveryGoodFrame) {
  struct Case {
    const char* name;
    Bytes input;
    std::vector<uint8_t> codes;  // of the frames taken, in order
  };
  Bytes good = Frame({0xEF, 0x21, 1, 1});
  Bytes good2 = Frame({0xEF, 0x3F, 1, 2});
  Bytes garbage(25, 0);
  Bytes oversize = Frame({0xEF, 0x2E, 200});
  auto cat = [](std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
  };
  const Case cases[] = {
      {"two frames in one read", cat({good, good2}), {0x21, 0x3F}},
      {"a stream starting with 0x00", cat({garbage, good}), {0x21}},
      {"noise bytes before a frame", cat({Bytes{1, 2, 3}, good}), {0x21}},
      {"a length over 22 drops that frame only", cat({oversize, good}), {0x21}},
      {"half a frame waits", Bytes(good.begin(), good.begin() + 24), {}},
  };
  for (const Case& c : cases) {
    auto buffer = std::make_unique<CBtReceiveBuffer>();
    buffer->Append(c.input.data(), static_cast<DWORD>(c.input.size()));
    std::vector<uint8_t> got;
    BYTE f[BT_FRAME_SIZE];
    while (buffer->Pending() >= BT_FRAME_SIZE)
      if (buffer->Next(f)) got.push_back(f[1]);
    EXPECT_EQ(c.codes, got) << c.name;
  }
  // A frame's bytes past L read as 0 whatever the module put there.
  auto buffer = std::make_unique<CBtReceiveBuffer>();
  Bytes dirty(25, 0x55);
  dirty[0] = 0xEF;
  dirty[1] = 0x2E;
  dirty[2] = 2;
  buffer->Append(dirty.data(), 25);
  BYTE f[BT_FRAME_SIZE];
  ASSERT_TRUE(buffer->Next(f));
  EXPECT_EQ(Frame({0xEF, 0x2E, 2, 0x55, 0x55}), Bytes(f, f + 25));
}

TEST(BtFrameTest, AFullReceiveBufferCompactsThenDrops) {
  auto buffer = std::make_unique<CBtReceiveBuffer>();
  Bytes good = Frame({0xEF, 0x21, 1, 1});
  Bytes chunk;
  for (int i = 0; i < 2000; i++) chunk.insert(chunk.end(), good.begin(), good.end());  // 50000 bytes
  buffer->Append(chunk.data(), static_cast<DWORD>(chunk.size()));
  BYTE f[BT_FRAME_SIZE];
  for (int i = 0; i < 1600; i++) ASSERT_TRUE(buffer->Next(f));
  // 10000 bytes wait; 50000 more fit once they are moved to the front.
  buffer->Append(chunk.data(), static_cast<DWORD>(chunk.size()));
  EXPECT_EQ(60000u, buffer->Pending());
  buffer->Append(chunk.data(), static_cast<DWORD>(chunk.size()));  // only 5536 bytes fit
  EXPECT_EQ(CBtReceiveBuffer::kSize, buffer->Pending());
  // What was kept still parses frame by frame.
  int frames = 0;
  while (buffer->Pending() >= BT_FRAME_SIZE)
    if (buffer->Next(f)) frames++;
  EXPECT_EQ(65525 / 25, frames);
}

TEST_F(BtTest, StartUpToTheKeepAlive) {
  StartToKeepAlive();
  std::vector<uint8_t> codes = Codes();
  ASSERT_GE(codes.size(), 7u) << sim_->record().Dump();
  std::vector<uint8_t> start(codes.begin(), codes.begin() + 7);
  EXPECT_EQ((std::vector<uint8_t>{0x70, 0x02, 0x04, 0x36, 0x0C, 0x0B, 0x10}), start) << sim_->record().Dump();
  std::vector<Bytes> got = Received();
  EXPECT_EQ(Frame({0xEF, 0x36, 0x02, 0x00, 0x0E}), got[3]);
  EXPECT_EQ(Frame({0xEF, 0x04, 0x00}), got[2]);
  Bytes name = Frame({0xEF, 0x0C, 16});
  const char model[] = "KVO HU800 US";
  std::copy(model, model + 12, name.begin() + 3);
  EXPECT_EQ(name, got[4]);
  EXPECT_EQ("KVO HU800 US", sim_->state().local_name);
  // Pings every 5 s from here.
  size_t pings = CountOf(0x04);
  Step(15100);
  EXPECT_TRUE(StepUntil(500, [&] { return CountOf(0x04) == pings + 3; }));
  // Not sooner: two pings within 5 s would mean another period (the module
  // sees them a little late when the machine is busy).
  std::vector<uint64_t> t = TimesOf(0x04);
  EXPECT_GE(t[t.size() - 1] - t[t.size() - 2], 4500u);
  // The module was reset once, by the link's own start.
  EXPECT_TRUE(Until([&] { return sim_->state().resets == 1; }));
}

// A phone that connects after the link's start has reset the module but
// before the unit initialises it is still there once the start-up is done:
// the module reports its link and the phone again after the init.
TEST_F(BtTest, APhoneConnectedBeforeTheInitStaysReported) {
  Start(kUsa);
  ASSERT_TRUE(Until([&] { return sim_->state().resets == 1; }));
  ASSERT_EQ(0u, CountOf(0x02));
  Sim({"load", PhoneFile()});
  Sim({"connect", "0012AB34CD56"});
  ASSERT_TRUE(StepUntil(15000, [] { return g_GhostBlueTooth.Stage() == 20; }));
  EXPECT_EQ(1u, CountOf(0x02));
  EXPECT_EQ(5, g_GhostBlueTooth.LinkState());
  // The phone's name is asked for and shown.
  EXPECT_TRUE(StepUntil(3000, [] { return g_GhostBlueTooth.Status().phoneName[0] == u'A'; }));
  const BT_STATUS s = g_GhostBlueTooth.Status();
  EXPECT_EQ((std::vector<uint8_t>{0x00, 0x12, 0xAB, 0x34, 0xCD, 0x56}),
            std::vector<uint8_t>(s.phoneAddress, s.phoneAddress + 6));
  EXPECT_EQ(1, s.profiles & 1);
}

TEST_F(BtTest, FramesLeaveAtLeastThirtyMillisecondsApart) {
  StartToKeepAlive();
  sim_->record().Clear();
  // The writer waits 30 ms of unit time after each frame; the module
  // records when each arrived.
  DWORD t0 = GetTickCount();
  for (int i = 0; i < 12; i++) g_GhostBlueTooth.SendCommand(0x35, reinterpret_cast<const BYTE*>(&i), 1);
  ASSERT_TRUE(StepUntil(2000, [&] { return CountOf(0x35) == 12; }));
  EXPECT_GE(GetTickCount() - t0, 11u * 30u);
  std::vector<uint64_t> at = TimesOf(0x35);
  for (size_t i = 1; i < at.size(); i++) EXPECT_GE(at[i] - at[i - 1], 30u) << i;
  std::vector<Bytes> got = Received();
  for (int i = 0; i < 12; i++) EXPECT_EQ(Frame({0xEF, 0x35, 1, static_cast<uint8_t>(i)}), got[i]) << i;
}

TEST_F(BtTest, ADifferentLocalNameIsWrittenAgain) {
  Sim({"name", "OTHER NAME"});
  Start(kUsa);
  ASSERT_TRUE(StepUntil(8000, [&] { return CountOf(0x0B) >= 3; }));
  EXPECT_GE(CountOf(0x0C), 3u);
  EXPECT_TRUE(Logged("BT_LOCAL_NAME acquire Fail! -> Retry!"));
  EXPECT_NE(20, g_GhostBlueTooth.Stage());
  Sim({"name", "-"});
  EXPECT_TRUE(StepUntil(8000, [] { return g_GhostBlueTooth.Stage() == 20; }));
}

// A module that keeps another name is asked again once a second, a few
// times, and then its name is taken: asking again at each answer as well
// made every second add a chain of questions without end.
TEST_F(BtTest, AModuleKeepingAnotherNameIsAskedAFewTimesThenTaken) {
  Sim({"name", "OTHER"});
  Start(kUsa);
  ASSERT_TRUE(StepUntil(15000, [] { return g_GhostBlueTooth.Stage() == 20; }));
  EXPECT_TRUE(Logged("BT_LOCAL_NAME kept as the module has it"));
  EXPECT_EQ(1 + CGhostBlueTooth::kLocalNameRetries, CountOf(0x0B));
  EXPECT_EQ(1 + CGhostBlueTooth::kLocalNameRetries, CountOf(0x0C));
  // A minute of keep-alive asks nothing more, and a restarted link asks as
  // few times again.
  Step(60000);
  EXPECT_EQ(1 + CGhostBlueTooth::kLocalNameRetries, CountOf(0x0B));
  sim_->record().Clear();
  Sim({"unplug"});
  ASSERT_TRUE(StepUntil(20000, [&] { return Logged("Open port Retry"); }));
  Sim({"plug"});
  ASSERT_TRUE(StepUntil(15000, [] { return g_GhostBlueTooth.Stage() == 20; }));
  Step(60000);
  EXPECT_EQ(1 + CGhostBlueTooth::kLocalNameRetries, CountOf(0x0B));
}

// A module silent in the middle of a phonebook transfer: the transfer ends
// after as long as the keep-alive waits, keeping its whole records, and the
// keep-alive goes on to reset the module.
TEST_F(BtTest, AModuleSilentInATransferIsStillWatched) {
  StartToKeepAlive();
  for (std::vector<std::string> e : std::vector<std::vector<std::string>>{
           {"event", "0x38", "1"}, {"event", "0x3B"}, {"event", "0x3C", "1", "65"}, {"event", "0x3E"},
           {"event", "0x3B"}, {"event", "0x3C", "0", "66"}})
    Sim(e);
  ASSERT_TRUE(StepUntil(1000, [] { return g_GhostBlueTooth.Status().transferState == 2; }));
  EXPECT_TRUE(g_GhostBlueTooth.Status().flags & 0x02);
  Sim({"unplug"});
  ASSERT_TRUE(StepUntil(21000, [&] { return Logged("Phonebook transfer silent, ended"); }));
  BT_STATUS s = g_GhostBlueTooth.Status();
  EXPECT_FALSE(s.flags & 0x02);
  LINE_LIST list = g_GhostBlueTooth.List(BT_LIST_PHONEBOOK);
  ASSERT_EQ(13u, list.size());  // the open record dropped, the whole one kept
  EXPECT_EQ(u"A", list[4]);
  LINE_LIST saved;
  EXPECT_EQ(1, LoadListFile(TEXT("\\NAND Flash\\App\\appls\\PhoneBookList.lst"), 1252, &saved, nullptr));
  ASSERT_TRUE(StepUntil(20000, [&] { return Logged("Open port Retry"); }));
  EXPECT_EQ(1u, LogCount("No response from module (3)"));
  Sim({"plug"});
  EXPECT_TRUE(StepUntil(15000, [] { return g_GhostBlueTooth.Stage() == 20; }));
}

TEST_F(BtTest, AModuleThatNeverAnswersIsResetAfterFiveAttempts) {
  Sim({"unplug"});
  Start(kUsa);
  sim_->record().Clear();
  ASSERT_TRUE(StepUntil(10000, [&] { return Logged("Emergency! - Open port Retry (5)"); }));
  EXPECT_EQ(5u, CountOf(0x70));
  // The reset line pulses high, then low, and the module saw it.
  std::vector<BoardAccess> line = BoardAccesses("gpio write line=132 ");
  ASSERT_GE(line.size(), 4u);
  EXPECT_EQ(0u, line[line.size() - 2].text.find("gpio write line=132 value=1"));
  EXPECT_EQ(0u, line[line.size() - 1].text.find("gpio write line=132 value=0"));
  EXPECT_EQ(10u, line[line.size() - 1].ms - line[line.size() - 2].ms);
  EXPECT_TRUE(Until([&] { return sim_->state().resets >= 2; }));
  // Plugged again: the restarted link comes up.
  Sim({"plug"});
  EXPECT_TRUE(StepUntil(15000, [] { return g_GhostBlueTooth.Stage() == 20; }));
}

TEST_F(BtTest, ThreeMissedPingsRestartTheLink) {
  StartToKeepAlive();
  Sim({"unplug"});
  ASSERT_TRUE(StepUntil(20000, [&] { return Logged("Open port Retry"); }));
  EXPECT_EQ(1u, LogCount("No response from module (1)"));
  EXPECT_EQ(1u, LogCount("No response from module (3)"));
  Sim({"plug"});
  EXPECT_TRUE(StepUntil(15000, [] { return g_GhostBlueTooth.Stage() == 20; }));
}

// One ping whose answer is lost costs no reset: the next silent period
// pings again, and the module, answering again, is kept.
TEST_F(BtTest, OneLostPingAnswerCostsNoReset) {
  StartToKeepAlive();
  const int resets = sim_->state().resets;
  Sim({"mute", "4"});
  ASSERT_TRUE(StepUntil(12000, [&] { return Logged("No response from module (1)"); }));
  Sim({"mute", "4"});  // answers again
  Step(30000);
  EXPECT_FALSE(Logged("Open port Retry"));
  EXPECT_EQ(resets, sim_->state().resets);
  EXPECT_EQ(20, g_GhostBlueTooth.Stage());
}

// Only misses in a row count: a module that loses an answer now and then,
// answering in between, is never reset (a call would drop with it).
TEST_F(BtTest, LostAnswersApartCostNoReset) {
  StartToKeepAlive();
  const int resets = sim_->state().resets;
  auto unanswered = [&] {
    size_t n = 0;
    for (const auto& e : sim_->record().Entries()) n += e.note == "muted: no answer";
    return n;
  };
  for (size_t lost = 1; lost <= 4; lost++) {
    SCOPED_TRACE(lost);
    // One ping goes unanswered, the next ones are answered again.
    Sim({"mute", "4"});
    ASSERT_TRUE(StepUntil(6000, [&] { return unanswered() == lost; }));
    Sim({"mute", "4"});
    Step(20000);
    EXPECT_EQ(lost, LogCount("No response from module (1)"));
  }
  EXPECT_EQ(0u, LogCount("No response from module (2)"));
  EXPECT_FALSE(Logged("Open port Retry"));
  EXPECT_EQ(resets, sim_->state().resets);
  EXPECT_EQ(20, g_GhostBlueTooth.Stage());
}

TEST_F(BtTest, MalformedInputLosesNoLaterFrame) {
  StartToKeepAlive();
  Sim({"garbage"});
  Sim({"oversize", "200"});
  Sim({"stream", "2"});
  EXPECT_TRUE(StepUntil(1000, [] { return g_GhostBlueTooth.StreamState() == 2; }));
  EXPECT_TRUE(Logged("Check Fail!! - Header"));
  EXPECT_TRUE(Logged("Check Fail!! - Length[200]"));
}

TEST_F(BtTest, UpdatePreparationStopsTheLink) {
  hu::test::FakeWindow conductor(TEXT("KVO_Conductor"), TEXT("KVO_Conductor"));
  StartToKeepAlive();
  SendMessage(g_GhostBlueTooth.GetSafeHwnd(), WM_BT_UPDATE_PREPARE, 1, 0);
  EXPECT_TRUE(conductor.Messages(WM_MICOM_PORT_RELEASE).empty());
  SendMessage(HWND_BROADCAST, WM_BT_UPDATE_PREPARE, 0, 0);
  ASSERT_TRUE(StepUntil(300, [&] { return CountOf(0x07) == 1; }));
  auto release = conductor.Messages(WM_MICOM_PORT_RELEASE);
  ASSERT_EQ(1u, release.size());
  EXPECT_EQ(1u, release[0].wParam);
  EXPECT_TRUE(g_GhostBlueTooth.IsPortOpen());
  Step(420);
  EXPECT_FALSE(g_GhostBlueTooth.IsPortOpen());
}

// The module reports the version it runs; backstage keeps it in BTVer.dat.
// A module its updater brought to the card's version reports that one from
// the next start on, so the version the update saved stays and the
// upgrader finds nothing left to do.
struct BtVersionCase {
  const char* what;
  const char* module;  // as its updater left it; nullptr: never updated
  const char* saved;   // BTVer.dat before the start; nullptr: none
  const char* kept;    // BTVer.dat after
  bool rewritten;
};

class BtVersionTest : public BtTest, public ::testing::WithParamInterface<BtVersionCase> {};

TEST_P(BtVersionTest, TheModulesVersionIsKeptInBtVerDat) {
  const BtVersionCase& c = GetParam();
  if (c.module) {
    ASSERT_TRUE(hu::sim::SetModuleFirmware(hu::sim::kBtModule, c.module));
  }
  const std::string file = unit().fs() + "/NAND Flash/BTVer.dat";
  if (c.saved) std::ofstream(file, std::ios::binary) << c.saved;
  StartToKeepAlive();
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(c.kept, std::string(std::istreambuf_iterator<char>(in), {}));
  EXPECT_EQ(c.rewritten, Logged(std::string("Change Version Info:(") + c.kept + ")"));
}

INSTANTIATE_TEST_SUITE_P(Cases, BtVersionTest,
                         ::testing::Values(BtVersionCase{"factory", nullptr, nullptr, hu::sim::kBtFactoryFirmware, true},
                                           BtVersionCase{"updated", "2", "2", "2", false},
                                           BtVersionCase{"updated_older_file", "2", "BTM-2.1.7", "2", true}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(BtFirmwareTest, OnlyAVersionTheModuleCanReportIsWritten) {
  hu::test::Unit unit;
  EXPECT_EQ(hu::sim::kBtFactoryFirmware, hu::sim::ModuleFirmware(hu::sim::kBtModule));
  for (const char* bad : {"", "a version too long", "tab\there"}) EXPECT_FALSE(hu::sim::SetModuleFirmware(hu::sim::kBtModule, bad)) << bad;
  EXPECT_EQ(hu::sim::kBtFactoryFirmware, hu::sim::ModuleFirmware(hu::sim::kBtModule));
  EXPECT_TRUE(hu::sim::SetModuleFirmware(hu::sim::kBtModule, "BTM-3.0.0"));
  EXPECT_EQ("BTM-3.0.0", hu::sim::ModuleFirmware(hu::sim::kBtModule));
}

TEST_F(BtTest, TheFirmwareKnobSetsWhatTheModuleReports) {
  Sim({"firmware", "BTM-9.9.9"});
  std::string reply;
  ASSERT_TRUE(sim_->Command({"firmware"}, &reply));
  EXPECT_EQ("BTM-9.9.9", reply);
  EXPECT_FALSE(sim_->Command({"firmware", "far too long a version"}, &reply));
  StartToKeepAlive();
  EXPECT_EQ(std::u16string(u"BTM-9.9.9"), std::u16string(reinterpret_cast<const char16_t*>(g_GhostBlueTooth.Status().firmware)));
}

}  // namespace
}  // namespace backstagetest
