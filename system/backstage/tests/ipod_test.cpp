// The iPod link against the simulated iPod behind POD1:, on the unit clock
// that steps when quiet: the start-up sequence and its failures, browsing
// in pages of six, playback and track texts, artwork and the accessory
// answers.
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "GhostIpod.h"
#include "IpodBitmap.h"
#include "core/clock.h"
#include "hu/cut_safe_save.h"
#include "hu/testing_power_cut.h"
#include "backstage_fixture.h"
#include "core/clock.h"
#include "kvo_messages.h"
#include "sim/ipod/ipod_simulator.h"

namespace backstagetest {
namespace {

using hu::test::FakeWindow;

struct Frame {
  BYTE lingo;
  WORD command;
  Bytes data;
};

std::string Library(int tracks, bool art = true) {
  std::string text = "name Test Pod\nmodel 0x000B0005 1.2.1\noptions 1\nformats 160x160 200x200 240x240\n";
  for (int i = 1; i <= tracks; i++) {
    // Artists of two tracks each, albums of one artist.
    text += "Song " + std::to_string(i) + " | Artist " + std::to_string((i + 1) / 2) + " | Album " +
            std::to_string((i + 1) / 2) + " | Pop | Comp | 3:" + (i < 10 ? "0" : "") + std::to_string(i) + (art && i == 1 ? " | art" : "") + "\n";
  }
  return text;
}

class IpodTest : public BackstageTest {
 protected:
  void SetUp() override {
    BackstageTest::SetUp();
    hu::sim::IpodSimulator::Shutdown();
    ASSERT_TRUE(board_->LoadDriver(u"POD", 1, "sim/ipod/libsim_ipod.so")) << [this] {
      std::string all;
      for (const std::string& l : unit().LogLines()) all += l + "\n";
      return all;
    }();
    sim_ = hu::sim::IpodSimulator::Current();
    ASSERT_TRUE(sim_);
    conductor_ = std::make_unique<FakeWindow>(TEXT("KVO_Conductor"), TEXT("KVO_Conductor"));
    conductor_->Answer(WM_AUDIO_INPUT_SET, 1);
    front_ = std::make_unique<FakeWindow>(TEXT("KVO_Ipod"), TEXT("KVO_Ipod"));
    front_->Answer(WM_COPYDATA, 1);
    std::filesystem::create_directories(unit().fs() + "/NAND Flash/App/appls");
  }
  void TearDown() override {
    BackstageTest::TearDown();
    front_.reset();
    conductor_.reset();
    sim_.reset();
  }

  void Sim(std::vector<std::string> args) {
    std::string reply;
    ASSERT_TRUE(sim_->Command(args, &reply)) << reply;
  }
  void Load(const std::string& text) {
    std::string why;
    ASSERT_TRUE(sim_->LoadLibrary(text, "test", &why)) << why << "\n" << text;
  }
  // Frames the iPod received, in order.
  std::vector<Frame> Received() {
    std::vector<Frame> out;
    for (const Bytes& f : sim_->record().Received()) {
      if (f.size() < 5) continue;
      Frame x{f[2], f[3], {}};
      size_t data = 4;
      if (f[2] == 4) {
        x.command = static_cast<WORD>(f[3] << 8 | f[4]);
        data = 5;
      }
      x.data.assign(f.begin() + static_cast<long>(data), f.end() - 1);
      out.push_back(x);
    }
    return out;
  }
  std::vector<Bytes> Sent(BYTE lingo, WORD command) {
    std::vector<Bytes> out;
    for (const Frame& f : Received())
      if (f.lingo == lingo && f.command == command) out.push_back(f.data);
    return out;
  }
  IPOD_STATUS Status() { return g_GhostIpod.Status(); }
  static std::u16string Text(const WCHAR* w) { return std::u16string(w); }
  // The last record of `code` the front end got.
  bool LastRecord(DWORD code, IPOD_STATUS* out) {
    bool found = false;
    for (const auto& m : front_->Messages(WM_COPYDATA))
      if (m.data_word == code && m.data.size() == sizeof(IPOD_STATUS)) {
        memcpy(out, m.data.data(), sizeof(IPOD_STATUS));
        found = true;
      }
    return found;
  }
  LRESULT Request(DWORD code, DWORD value, DWORD size = 4) {
    COPYDATASTRUCT cds = {code, size, &value};
    return SendMessage(g_GhostIpod.GetSafeHwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  }
  void Connect(const std::string& library = Library(13)) {
    Load(library);
    Start(kEurope);
    Sim({"plug"});
    ASSERT_TRUE(StepUntil(15000, [this] {
      IPOD_STATUS s = Status();
      return (s.flags & 3) == 3 && s.listState == 0 && Text(s.entry[0]) == u"Music";
    }));
    ASSERT_TRUE(StepUntil(2000, [this] { return Status().repeat == 2 && Status().shuffle == 0; }));
  }
  // A list request, then the page it leads to.
  bool List(DWORD value, std::u16string first_entry) {
    if (!StepUntil(2000, [this] { return Status().listState >= 2 || true; })) return false;
    Request(REQ_IPOD_LIST, value);
    return StepUntil(6000, [&] { return Text(Status().entry[0]) == first_entry; });
  }

  std::shared_ptr<hu::sim::IpodSimulator> sim_;
  std::unique_ptr<FakeWindow> conductor_;
  std::unique_ptr<FakeWindow> front_;
};

TEST_F(IpodTest, ConnectsThroughIdentifyAndRemoteMode) {
  Connect();
  IPOD_STATUS s = Status();
  EXPECT_EQ(u"iPod - Test Pod", Text(s.statusText));
  EXPECT_EQ(0x000B0005u, s.modelId);
  EXPECT_EQ(0x08, s.flags & 0x08);  // model 0x0B shows video
  EXPECT_EQ(u"Videos", Text(s.entry[1]));
  EXPECT_EQ(2u, s.repeat);  // asked back after answering repeat 0 with 2
  EXPECT_EQ(0u, s.shuffle);
  // The order of the start-up.
  std::vector<std::pair<BYTE, WORD>> want = {{0, 0x13}, {0, 0x0F}, {0, 0x24}, {0, 0x2B}, {0, 0x2B}, {0, 0x2B},
                                             {0, 0x05}, {0, 0x0F}, {0, 0x03}, {4, 0x0014}, {4, 0x000E},
                                             {4, 0x002F}, {4, 0x002C}};
  std::vector<std::pair<BYTE, WORD>> got;
  for (const Frame& f : Received())
    if (f.lingo == 0 && f.command == 0x28) continue;  // accessory answers come as asked
    else got.push_back({f.lingo, f.command});
  got.resize(std::min(got.size(), want.size()));
  EXPECT_EQ(want, got);
  EXPECT_EQ((Bytes{0, 0, 0, 0x11, 0, 0, 0, 0, 0, 0, 0, 0}), Sent(0, 0x13)[0]);
  // The accessory answers, as the iPod recorded them.
  std::string reply;
  ASSERT_TRUE(sim_->Command({"state"}, &reply));
  EXPECT_NE(std::string::npos, reply.find("accessory 0: 00 00 02 CF")) << reply;
  EXPECT_NE(std::string::npos, reply.find("accessory 3/4: 04 01 0B")) << reply;
  EXPECT_NE(std::string::npos, reply.find("accessory 3/0: 00 01 00")) << reply;
  EXPECT_NE(std::string::npos, reply.find("accessory 9: 01 00")) << reply;
  EXPECT_NE(std::string::npos, reply.find("accessory 2: 00 0B 00 05 01 00 00")) << reply;
  // The conductor heard of the connection; the front end got the menu.
  bool told = false;
  for (const auto& m : conductor_->Messages(WM_IPOD_STATE)) told |= (m.wParam & 3) == 3;
  EXPECT_TRUE(told);
  IPOD_STATUS front = {};
  ASSERT_TRUE(LastRecord(CD_IPOD_STATUS, &front));
  EXPECT_EQ(u"Music", Text(front.entry[0]));
  // Connected, it polls the play status every second.
  size_t polls = Sent(4, 0x001C).size();
  Step(4500);
  EXPECT_GE(Sent(4, 0x001C).size(), polls + 3);
}

TEST_F(IpodTest, MissingAcknowledgements) {
  Load(Library(3));
  Sim({"noack", "0x13"});
  Start(kEurope);
  Sim({"plug"});
  Step(5000);
  // Identify again every second while it is not acknowledged.
  EXPECT_GE(Sent(0, 0x13).size(), 3u);
  EXPECT_EQ(0u, Sent(0, 0x05).size());
  Sim({"noack", "off"});
  Sim({"noack", "0x05"});
  ASSERT_TRUE(StepUntil(5000, [this] { return Sent(0, 0x05).size() == 1; }));
  // Eleven 200 ms ticks without the ACK of remote mode: reset.
  ASSERT_TRUE(StepUntil(4000, [this] { return Logged("RemoteUI Mode Retry!!"); }));
  EXPECT_EQ(u"NOT CONNECTED", Text(Status().statusText));
  Sim({"noack", "off"});
  ASSERT_TRUE(StepUntil(15000, [this] { return (Status().flags & 3) == 3; }));
}

TEST_F(IpodTest, FifthBadChecksumStopsAndRestartsTheLink) {
  Connect();
  board_->TakeRecord();
  // One bad frame per request: a bad sum drops the whole receive buffer, so
  // two bad frames read together would count once.
  for (size_t bad = 1; bad <= 5; bad++) {
    Sim({"badsum", "1"});
    Request(REQ_IPOD_SHUFFLE_REPEAT, 0x80000000);
    ASSERT_TRUE(StepUntil(3000, [&] { return LogCount("Check Fail!!-rCheckSum") == bad; })) << bad;
    if (bad < 5) {
      EXPECT_FALSE(Logged("Emergency Recovery! ## Stop Module ##")) << bad;
    }
  }
  const int signalled = sim_->Signalled();
  ASSERT_TRUE(StepUntil(1000, [this] { return Logged("Emergency Recovery! ## Stop Module ##"); }));
  // The 500 ms before the restart must not pass before the iPod's removal
  // is told.
  ASSERT_TRUE(Until([&] { return sim_->Signalled() > signalled; }));
  ASSERT_TRUE(StepUntil(1000, [this] { return Logged("Emergency Recovery! ## Restart Module ##"); }));
  EXPECT_EQ(5u, LogCount("Check Fail!!-rCheckSum"));
  auto stop = BoardAccesses("gpio write line=87 value=0");
  auto lines18 = BoardAccesses("gpio write line=18");
  ASSERT_FALSE(stop.empty());
  ASSERT_GE(lines18.size(), 2u);
  // Stopped, the power-good line may wake it again; powered 500 ms later.
  bool enabled = false;
  for (const BoardAccess& a : BoardAccesses("gpio int-enable line=21 value=1")) enabled |= a.ms == stop.front().ms;
  EXPECT_TRUE(enabled);
  uint64_t restart = 0;
  for (const BoardAccess& a : BoardAccesses("gpio write line=18 value=1"))
    if (!restart && a.ms > stop.front().ms) restart = a.ms;
  EXPECT_NEAR(500.0, static_cast<double>(restart - stop.front().ms), 20.0);
  // The link comes back on its own.
  ASSERT_TRUE(StepUntil(15000, [this] { return (Status().flags & 3) == 3; }));
}

// Three bad replies in a row take the link past its no-frame limit: an
// attached iPod is asked on, and the play position goes on with it.
TEST_F(IpodTest, BadRepliesDoNotStopThePolling) {
  Connect();
  Sim({"play", "2"});
  ASSERT_TRUE(StepUntil(5000, [this] { return Text(Status().album) == u"Album 1"; }));
  Step(2000);  // from here only the polls are answered
  Sim({"badsum", "3"});
  ASSERT_TRUE(StepUntil(6000, [this] { return LogCount("Check Fail!!-rCheckSum") == 3; }));
  const size_t polls = Sent(4, 0x001C).size();
  const DWORD position = Status().position;
  Step(4000);
  EXPECT_GE(Sent(4, 0x001C).size(), polls + 3);
  EXPECT_GT(Status().position, position + 2000);
}

// Stray bytes before a reply cost only themselves: NEXT changes the track
// at once, the checksum never fails.
TEST_F(IpodTest, StrayBytesCostOnlyThemselves) {
  Connect();
  Sim({"play", "2"});
  ASSERT_TRUE(StepUntil(5000, [this] { return Text(Status().title) == u"Song 2"; }));
  for (const char* junk : {"2", "1", "7"}) {
    SCOPED_TRACE(junk);
    const std::u16string before = Text(Status().title);
    Sim({"junk", junk});
    Request(REQ_IPOD_PLAY_CONTROL, 3, 1);
    ASSERT_TRUE(StepUntil(3000, [&] { return Text(Status().title) != before && Status().position > 0; }));
  }
  EXPECT_TRUE(Logged("Check Fail!!-MSG_START_BYTE(0xa0)"));
  EXPECT_FALSE(Logged("Check Fail!!-rCheckSum"));
}

// A title of 100 CJK characters (300 bytes) is cut to what the receiver
// holds, at a whole character; the artist and album behind it arrive, and
// the media keys, which need a title, work.
TEST_F(IpodTest, ALongTitleIsCutAndTheRepliesBehindItStay) {
  std::string title;
  for (int i = 0; i < 100; i++) title += "\xE5\xA4\x9C";  // U+591C
  std::string library = "name Long Pod\nmodel 0x000B0005 1.2.1\noptions 1\nformats 200x200\n";
  library += "Short | Artist A | Album A | Pop | Comp | 3:10\n";
  library += title + " | Artist B | Album B | Pop | Comp | 3:20\n";
  library += "After | Artist C | Album C | Pop | Comp | 3:30\n";
  Connect(library);
  Sim({"play", "2"});
  ASSERT_TRUE(StepUntil(5000, [this] { return Text(Status().album) == u"Album B"; }));
  // 257 bytes of text after the lingo and command: 85 whole characters.
  EXPECT_EQ(std::u16string(85, u'\u591C'), Text(Status().title));
  EXPECT_EQ(u"Artist B", Text(Status().artist));
  EXPECT_TRUE(Logged("Frame cut to 260 of"));
  SendMessage(g_GhostIpod.GetSafeHwnd(), WM_KEYUP, 0xB0, 0);
  EXPECT_TRUE(StepUntil(5000, [this] { return Text(Status().title) == u"After"; }));
}

// An untagged file has a title at most: the media keys need a track
// playing or paused, not its artist.
TEST_F(IpodTest, MediaKeysWorkOnATrackWithoutAnArtist) {
  std::string library = "name Plain Pod\nmodel 0x000B0005 1.2.1\noptions 1\nformats 200x200\n";
  library += "Track01 |  |  |  |  | 3:10\nTrack02 |  |  |  |  | 3:20\n";
  Connect(library);
  Sim({"play", "1"});
  ASSERT_TRUE(StepUntil(5000, [this] { return Text(Status().title) == u"Track01" && Status().position > 0; }));
  EXPECT_EQ(u"", Text(Status().artist));
  SendMessage(g_GhostIpod.GetSafeHwnd(), WM_KEYUP, 0xB0, 0);
  EXPECT_TRUE(StepUntil(5000, [this] { return Text(Status().title) == u"Track02"; }));
}

// The iPod taken away while a list step waits for its answer: the front end
// is left on "NOT CONNECTED", not on a top menu the waiting step built.
TEST_F(IpodTest, RemovedWhileAListStepWaits) {
  Connect();
  ASSERT_TRUE(List(0x80000000, u"Playlists"));
  Sim({"silence", "on"});
  Request(REQ_IPOD_LIST, 0x80000000);  // Playlists: waits for its acknowledgement
  Step(300);
  Sim({"unplug"});
  ASSERT_TRUE(StepUntil(5000, [this] { return Text(Status().statusText) == u"NOT CONNECTED"; }));
  Step(6000);  // past the waiting step's time-out
  EXPECT_EQ(u"NOT CONNECTED", Text(Status().statusText));
  EXPECT_EQ(u"", Text(Status().entry[0]));
  IPOD_STATUS front = {};
  ASSERT_TRUE(LastRecord(CD_IPOD_STATUS, &front));
  EXPECT_EQ(u"NOT CONNECTED", Text(front.statusText));
  EXPECT_EQ(u"", Text(front.entry[0]));
  Sim({"silence", "off"});
  Sim({"plug"});
  ASSERT_TRUE(StepUntil(15000, [this] { return (Status().flags & 3) == 3 && Text(Status().entry[0]) == u"Music"; }));
}

TEST_F(IpodTest, SongsInPagesOfSix) {
  Connect();
  ASSERT_TRUE(List(0x80000000, u"Playlists"));  // Music
  ASSERT_TRUE(List(0x80040000, u"Song 1"));     // Songs
  IPOD_STATUS s = Status();
  EXPECT_EQ(13u, s.items);
  EXPECT_EQ(3u, s.pages);
  EXPECT_EQ(1u, s.page);
  EXPECT_EQ(6u, s.entries);
  EXPECT_EQ(u"Songs", Text(s.statusText));
  // Previous on page 1 does nothing; next twice: 6 then 1 entries.
  Request(REQ_IPOD_LIST, 0x00008001);
  Step(200);
  EXPECT_EQ(1u, Status().page);
  ASSERT_TRUE(List(0x00008000, u"Song 7"));
  EXPECT_EQ(6u, Status().entries);
  ASSERT_TRUE(List(0x00008000, u"Song 13"));
  s = Status();
  EXPECT_EQ(3u, s.page);
  EXPECT_EQ(1u, s.entries);
  EXPECT_EQ(u"", Text(s.entry[1]));
  IPOD_STATUS front = {};
  EXPECT_TRUE(StepUntil(1000, [&] { return LastRecord(CD_IPOD_LIST_PAGE, &front) && Text(front.entry[0]) == u"Song 13"; }));
  // Back to page 2.
  ASSERT_TRUE(List(0x00008001, u"Song 7"));
}

TEST_F(IpodTest, ArtistToAlbumsAndBackRestoresThePage) {
  Connect(Library(16));  // eight artists: two pages
  ASSERT_TRUE(List(0x80000000, u"Playlists"));
  ASSERT_TRUE(List(0x80010000, u"Artist 1"));     // Artists
  ASSERT_TRUE(List(0x00008000, u"Artist 7"));     // their page 2
  ASSERT_TRUE(List(0x80010000, u"Album 8"));      // Artist 8's albums
  EXPECT_EQ(u"Artist 8", Text(Status().statusText));
  ASSERT_TRUE(List(0xBFFF0000, u"Artist 7"));     // back: page 2 again
  IPOD_STATUS s = Status();
  EXPECT_EQ(2u, s.page);
  EXPECT_EQ(u"Artists", Text(s.statusText));
  auto all = Sent(4, 0x0017);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ((Bytes{2, 0xFF, 0xFF, 0xFF, 0xFF}), all.back());
  ASSERT_TRUE(List(0xBFFF0000, u"Playlists"));    // back again: the Music menu
}

TEST_F(IpodTest, ListRequestsRefusedWhilePending) {
  Connect();
  Sim({"silence", "on"});
  ASSERT_EQ(1, Request(REQ_IPOD_LIST, 0x80000000));  // Music
  Step(100);
  ASSERT_EQ(1, Request(REQ_IPOD_LIST, 0x80010000));  // Artists: waits for the iPod
  Step(100);
  EXPECT_FALSE(Logged("REQ_IPOD_LIST refused"));
  ASSERT_EQ(1, Request(REQ_IPOD_LIST, 0x00008000));  // taken
  ASSERT_EQ(1, Request(REQ_IPOD_LIST, 0x00008000));  // still pending: refused
  EXPECT_TRUE(Logged("REQ_IPOD_LIST refused"));
}

TEST_F(IpodTest, AckErrorAndTimeOutRecovery) {
  Connect();
  ASSERT_TRUE(List(0x80000000, u"Playlists"));
  Sim({"ackerr", "0x16", "4"});
  Request(REQ_IPOD_LIST, 0x80010000);  // Artists: the reset is refused
  ASSERT_TRUE(StepUntil(2000, [this] { return Logged("ACK_ERROR(ListControlCommandProcessSub_2:Ipod_List_Sub_Step_1)"); }))
      << [this] {
           std::string all;
           for (const std::string& l : unit().LogLines())
             if (l.find("GHOSTIPOD") != std::string::npos) all += l + "\n";
           return all + sim_->record().Dump();
         }();
  ASSERT_TRUE(StepUntil(1000, [this] { return Status().listState == 1; }));
  Sim({"ackerr", "0x16", "0"});
  ASSERT_TRUE(StepUntil(1000, [this] { return Text(Status().entry[0]) == u"Playlists"; }));
  Sim({"silence", "on"});
  Request(REQ_IPOD_LIST, 0x80010000);
  ASSERT_TRUE(StepUntil(6000, [this] { return Logged("Time Out::Emergency Error Recovery!!"); }));
  EXPECT_EQ(0, Status().listState);
}

TEST_F(IpodTest, PlayingATrackBringsItsTextsAndUnmutes) {
  Connect();
  ASSERT_TRUE(List(0x80000000, u"Playlists"));
  ASSERT_TRUE(List(0x80040000, u"Song 1"));
  Request(REQ_IPOD_LIST, 0x80010000);  // Song 2
  ASSERT_TRUE(StepUntil(5000, [this] { return Text(Status().album) == u"Album 1"; }));
  IPOD_STATUS s = Status();
  EXPECT_EQ(u"Song 2", Text(s.title));
  EXPECT_EQ(u"Artist 1", Text(s.artist));
  EXPECT_EQ(1, s.playState);
  EXPECT_EQ(182000u, s.length);
  auto select = Sent(4, 0x0038);
  ASSERT_FALSE(select.empty());
  EXPECT_EQ((Bytes{5, 0, 0, 0, 1, 4}), select.back());  // region 17 sorts by 4
  IPOD_STATUS front = {};
  EXPECT_TRUE(StepUntil(1000, [&] { return LastRecord(CD_IPOD_TRACK_INFO, &front) && Text(front.title) == u"Song 2"; }));
  ASSERT_TRUE(StepUntil(1000, [this] { return !conductor_->Messages(WM_AUDIO_INPUT_SET).empty(); }));
  auto input = conductor_->Messages(WM_AUDIO_INPUT_SET);
  ASSERT_FALSE(input.empty());
  EXPECT_EQ(3u, input.back().wParam);
  EXPECT_EQ(0, input.back().lParam);
  // Next twice before the new track's information: one command.
  size_t before = Sent(4, 0x0029).size();
  Request(REQ_IPOD_PLAY_CONTROL, 3, 1);
  Request(REQ_IPOD_PLAY_CONTROL, 3, 1);
  Step(300);
  EXPECT_EQ(before + 1, Sent(4, 0x0029).size());
  ASSERT_TRUE(StepUntil(5000, [this] { return Text(Status().title) == u"Song 3"; }));
  // Stopped: texts cleared, the conductor mutes the input.
  Request(REQ_IPOD_PLAY_CONTROL, 2, 1);
  ASSERT_TRUE(StepUntil(3000, [this] { return Status().playState == 0; }));
  EXPECT_EQ(u"", Text(Status().title));
  EXPECT_TRUE(StepUntil(1000, [this] { return conductor_->Messages(WM_AUDIO_INPUT_SET).back().lParam == 1; }));
}

// Track texts come in UTF-8 in any script, beyond the 16-bit plane too.
TEST_F(IpodTest, TrackTextsInEveryScript) {
  const struct {
    const char* utf8;
    std::u16string text;
  } rows[] = {{"Straße", u"Straße"},       {"Пустая дорога", u"Пустая дорога"}, {"Λευκή Σελήνη", u"Λευκή Σελήνη"},
              {"شارع القمر", u"شارع القمر"}, {"夜の高速", u"夜の高速"},           {"밤의 도로", u"밤의 도로"},
              {"ถนนยาว", u"ถนนยาว"},         {"שיר הדרך", u"שיר הדרך"},           {"Drive 🚗", u"Drive 🚗"}};
  std::string library = "name Script Pod\nmodel 0x000B0005 1.2.1\noptions 1\nformats 200x200\n";
  // Each its own length: a new length is how the link sees the track change.
  int seconds = 10;
  for (const auto& r : rows)
    library += std::string(r.utf8) + " | " + r.utf8 + " | Album | Pop | Comp | 3:" + std::to_string(seconds++) + "\n";
  Connect(library);
  for (size_t i = 0; i < std::size(rows); i++) {
    Sim({"play", std::to_string(i + 1)});
    EXPECT_TRUE(StepUntil(5000, [&] {
      return Text(Status().title) == rows[i].text && Text(Status().artist) == rows[i].text;
    })) << rows[i].utf8;
  }
}

// The simulator's `state` counts tracks as its `play` takes them, from 1.
TEST_F(IpodTest, SimulatorStateCountsTracksAsPlayDoes) {
  Load(Library(3));
  for (int n : {2, 1, 3}) {
    Sim({"play", std::to_string(n)});
    std::string reply;
    ASSERT_TRUE(sim_->Command({"state"}, &reply));
    const std::string want = "track: " + std::to_string(n) + "/3 \"Song " + std::to_string(n) + "\"";
    EXPECT_NE(std::string::npos, reply.find(want)) << want << "\n" << reply;
  }
}

TEST_F(IpodTest, ArtworkIsWrittenAsA16BitBitmap) {
  Connect();
  Sim({"play", "1"});
  std::string bmp = unit().fs() + "/NAND Flash/App/appls/AlbumArtwork.bmp";
  ASSERT_TRUE(StepUntil(20000, [this] { return Status().artwork.written == 1; }));
  IPOD_STATUS s = Status();
  EXPECT_EQ(2, s.artwork.format.formatId);  // 200 x 200, not 240 x 240
  EXPECT_EQ(200, s.artwork.format.width);
  std::ifstream in(bmp, std::ios::binary);
  Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(54u + 200 * 200 * 2, file.size());
  auto le32 = [&](size_t at) { return file[at] | file[at + 1] << 8 | file[at + 2] << 16 | file[at + 3] << 24; };
  EXPECT_EQ('B', file[0]);
  EXPECT_EQ(static_cast<int>(file.size()), le32(2));
  EXPECT_EQ(54, le32(10));
  EXPECT_EQ(40, le32(14));
  EXPECT_EQ(200, le32(18));
  EXPECT_EQ(200, le32(22));
  EXPECT_EQ(16, file[28]);
  EXPECT_EQ(80000, le32(34));
  // Pixels from 5-6-5 to 5-5-5, in the iPod's order.
  struct {
    int x, y;
  } points[] = {{0, 0}, {199, 0}, {0, 199}, {199, 199}, {57, 123}};
  for (auto p : points) {
    uint16_t in565 = hu::sim::IpodArtworkPixel(p.x, p.y, 200, 200);
    uint16_t want = static_cast<uint16_t>(((in565 >> 1) & 0x7C00) | ((in565 >> 1) & 0x03E0) | (in565 & 0x1F));
    size_t at = 54 + (p.y * 200 + p.x) * 2;
    EXPECT_EQ(want, file[at] | file[at + 1] << 8) << p.x << "," << p.y;
  }
  IPOD_STATUS front = {};
  EXPECT_TRUE(StepUntil(1000, [&] { return LastRecord(CD_IPOD_TRACK_INFO, &front) && front.artwork.written == 1; }));
}

TEST_F(IpodTest, RemovedWhileBrowsingAndBack) {
  Connect();
  ASSERT_TRUE(List(0x80000000, u"Playlists"));
  Sim({"unplug"});
  ASSERT_TRUE(StepUntil(1000, [] { return !g_GhostIpod.IsDeviceOpen(); }));
  EXPECT_TRUE(Logged("Device is Removed!!"));
  ASSERT_TRUE(StepUntil(5000, [this] { return Text(Status().statusText) == u"NOT CONNECTED"; }));
  EXPECT_TRUE(Logged("No Response!!"));
  Sim({"plug"});
  ASSERT_TRUE(StepUntil(15000, [this] { return (Status().flags & 3) == 3 && Text(Status().entry[0]) == u"Music"; }));
}

// The stop waits for the link's threads five seconds in all: a thread held
// by a front end that stops answering does not hold backstage's window
// thread for good, while other windows' messages keep coming. Let go, the
// thread ends on its own and the next start connects as ever.
TEST_F(IpodTest, AStopWaitsForTheLinkThreadsFiveSecondsInAll) {
  Connect();
  hu::test::PumpMessages();
  // The front end moves to a thread of its own, where it stops answering:
  // only a link thread is held, never this one (the window's), which sends
  // to it only inside the request below.
  front_.reset();
  HANDLE release = CreateEvent(NULL, TRUE, FALSE, NULL);
  std::atomic<bool> in_request{false}, held{false}, returned{false}, quit{false};
  std::thread front_end([&] {
    FakeWindow front(TEXT("KVO_Ipod"), TEXT("KVO_Ipod"));
    front.OnMessage(WM_COPYDATA, [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
      if (in_request || returned) return 1;
      held = true;
      WaitForSingleObject(release, INFINITE);
      returned = true;
      return 1;
    });
    while (!quit) {
      hu::test::PumpMessages();
      usleep(1000);
    }
  });
  ASSERT_TRUE(Until([] { return FindWindow(TEXT("KVO_Ipod"), TEXT("KVO_Ipod")) != NULL; }));
  in_request = true;
  Request(REQ_IPOD_LIST, 0x80000000);
  in_request = false;
  // This thread sleeps while the clock steps: it runs no timer meanwhile.
  for (int i = 0; i < 30000 && !held; i++) Sleep(1);
  if (!held) {
    // Ends the front end's thread before failing, or its end would abort
    // every case after this one.
    quit = true;
    SetEvent(release);
    front_end.join();
    CloseHandle(release);
    FAIL() << "the list request never reached the front end";
  }

  FakeWindow records(TEXT("KVO_Records"), TEXT("KVO_Records"));
  std::atomic<bool> closed{false}, done{false};
  // The sender sleeps on the unit clock like backstage's threads, so each
  // of its seconds is seen by the stop before the next one starts.
  std::thread sender = hu::StartClockThread([&] {
    UBAR_DATA ubar = {};
    COPYDATASTRUCT cds = {CD_UBAR_DATA, sizeof(ubar), &ubar};
    // A record a second while the stop waits; the front end answers again
    // after 30 s (without a bound the stop ends only then).
    for (int i = 0; i < 60 && !closed; i++) {
      Sleep(1000);
      if (i < 30) SendMessage(records.hwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
      if (i == 30) SetEvent(release);
    }
    done = true;
  });
  const int signalled = sim_->Signalled();
  const DWORD start = GetTickCount();
  g_GhostIpod.StopLink();
  const DWORD spent = GetTickCount() - start;
  const size_t taken = records.Messages(WM_COPYDATA).size();
  closed = true;
  while (!done) RunFor(10);
  sender.join();
  EXPECT_EQ(CGhostIpod::kThreadEndWaitMs, spent);
  EXPECT_GE(taken, 4u);  // taken while it waited
  EXPECT_TRUE(Logged("::BACKSTAGE:GHOSTIPOD:Link thread did not end in 5000 ms"));

  SetEvent(release);
  ASSERT_TRUE(Until([&] { return returned.load(); }));
  // The iPod's removal is told before the next start.
  ASSERT_TRUE(Until([&] { return sim_->Signalled() > signalled; }));
  g_GhostIpod.StartLink();
  EXPECT_TRUE(StepUntil(15000, [this] { return (Status().flags & 3) == 3 && Text(Status().entry[0]) == u"Music"; }));
  g_GhostIpod.StopLink();
  quit = true;
  front_end.join();
  CloseHandle(release);
}

TEST_F(IpodTest, UsbDriveIpod) {
  Start(kEurope);
  Sim({"usbdrive", "on"});
  ASSERT_TRUE(StepUntil(4000, [this] { return Status().flags & 0x10; }));
  EXPECT_EQ(u"Unsupported iPod is connected!", Text(Status().statusText));
  EXPECT_EQ(0x11, Status().flags & 0x11);
  Sim({"usbdrive", "off"});
  ASSERT_TRUE(StepUntil(4000, [this] { return !(Status().flags & 0x10); }));
  EXPECT_TRUE(Logged("Unsuppored USB iPod is detached!"));
  Sim({"usbdrive", "on"});
  ASSERT_TRUE(StepUntil(4000, [this] { return Status().flags & 0x10; }));
  // The front end's status request cuts the iPod's power.
  board_->TakeRecord();
  Request(REQ_IPOD_STATUS, 0, 0);
  bool cut = false;
  for (const std::string& t : board_->TakeRecord()) cut |= t.rfind("gpio write line=18 value=0", 0) == 0;
  EXPECT_TRUE(cut);
  EXPECT_TRUE(Logged("Unsuppored USB iPod is detached!"));
}

TEST_F(IpodTest, RemoteModeZeroHoldsTheLinkUntilReplugged) {
  Load(Library(3));
  Sim({"remote", "0"});
  Start(kEurope);
  Sim({"plug"});
  ASSERT_TRUE(StepUntil(15000, [this] { return !Sent(0, 0x03).empty(); }));
  Step(5000);
  // Not in remote mode: no name asked, never connected, no polls.
  EXPECT_TRUE(Sent(4, 0x0014).empty());
  EXPECT_TRUE(Sent(4, 0x001C).empty());
  EXPECT_EQ(0, Status().flags & 3);
  EXPECT_EQ(u"CONNECTING...", Text(Status().statusText));
  Sim({"remote", "-1"});
  Sim({"unplug"});
  ASSERT_TRUE(StepUntil(5000, [this] { return Text(Status().statusText) == u"NOT CONNECTED"; }));
  Sim({"plug"});
  ASSERT_TRUE(StepUntil(15000, [this] { return (Status().flags & 3) == 3; }));
}

// The option bits against the model's exceptions, and the firmware the
// accessory claims for each model (a model it does not know gets its own).
struct ModelCase {
  const char* model;
  const char* firmware;
  const char* options;
  BYTE flags;  // video 0x08, line-out 0x20
  const char* answer;
};

class IpodModelTest : public IpodTest, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(IpodModelTest, OptionsAndModelTable) {
  const ModelCase& r = GetParam();
  SCOPED_TRACE(std::string(r.model) + " " + r.firmware + " options " + r.options);
  Load(Library(3));
  Start(kEurope);
  Sim({"unplug"});
  ASSERT_TRUE(StepUntil(5000, [this] { return Text(Status().statusText) == u"NOT CONNECTED"; }));
  Sim({"model", r.model, r.firmware});
  Sim({"options", r.options});
  Sim({"plug"});
  ASSERT_TRUE(StepUntil(15000, [this] { return (Status().flags & 3) == 3 && Text(Status().entry[0]) == u"Music"; }));
  EXPECT_EQ(r.flags, Status().flags & 0x28);
  EXPECT_EQ(r.flags & 0x08 ? u"Videos" : u"", Text(Status().entry[1]));
  std::string reply;
  ASSERT_TRUE(sim_->Command({"state"}, &reply));
  EXPECT_NE(std::string::npos, reply.find(r.answer)) << reply;
}

INSTANTIATE_TEST_SUITE_P(
    Models, IpodModelTest,
    ::testing::Values(ModelCase{"0x00040000", "3.0.0", "1", 0x08, "accessory 2: 00 04 00 00 01 00 00"},
                      ModelCase{"0x00040000", "3.0.0", "2", 0x20, "accessory 2: 00 04 00 00 01 00 00"},
                      ModelCase{"0x00150000", "2.0.0", "1", 0x08, "accessory 2: 00 15 00 00 01 00 00"},
                      ModelCase{"0x00150000", "1.9.9", "3", 0x20, "accessory 2: 00 15 00 00 01 00 00"},
                      ModelCase{"0x00110000", "2.1.0", "1", 0x08, "accessory 2: 00 11 00 00 01 01 00"},
                      ModelCase{"0x00110000", "2.0.5", "1", 0x00, "accessory 2: 00 11 00 00 01 01 00"},
                      // video by the model table
                      ModelCase{"0x00190000", "1.0.0", "0", 0x08, "accessory 2: 00 19 00 00 01 00 00"},
                      // unknown model
                      ModelCase{"0x00990000", "3.4.5", "0", 0x00, "accessory 2: 00 99 00 00 03 04 05"}),
    [](const ::testing::TestParamInfo<ModelCase>& i) { return "case" + std::to_string(i.index); });

// Shuffle and repeat as asked, and as the iPod answers: shuffle by albums
// (2) becomes by songs (1), repeat off (0) becomes all (2).
TEST_F(IpodTest, ShuffleAndRepeatTable) {
  struct Row {
    DWORD request;
    BYTE shuffle, repeat;
  } rows[] = {
      {0x80010000, 1, 2}, {0x80000000, 0, 2}, {0x80020000, 1, 2},
      {0x00008001, 1, 1}, {0x00008000, 1, 2}, {0x80008001, 0, 1},
  };
  Connect();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.request);
    Request(REQ_IPOD_SHUFFLE_REPEAT, r.request);
    EXPECT_TRUE(StepUntil(3000, [&] { return Status().shuffle == r.shuffle && Status().repeat == r.repeat; }))
        << int{Status().shuffle} << " " << int{Status().repeat};
    Step(500);
    EXPECT_EQ(r.shuffle, Status().shuffle);
    EXPECT_EQ(r.repeat, Status().repeat);
  }
  // Shuffle 2 was set back with {1, 1}.
  bool mended = false;
  for (const Bytes& d : Sent(4, 0x002E)) mended |= d == Bytes{1, 1};
  EXPECT_TRUE(mended);
  IPOD_STATUS front = {};
  ASSERT_TRUE(LastRecord(CD_IPOD_PLAY_STATE, &front));
  EXPECT_EQ(0, front.shuffle);
  EXPECT_EQ(1, front.repeat);
}

// A broken image is dropped and logged; a retry on the artwork timer
// fetches it again.
TEST_F(IpodTest, MalformedArtworkIsFetchedAgain) {
  Connect();
  Sim({"artshort"});  // packet 0 without its header
  Sim({"play", "1"});
  ASSERT_TRUE(StepUntil(15000, [this] { return Logged("Artwork packet too short"); }));
  EXPECT_EQ(0, Status().artwork.written);
  ASSERT_TRUE(StepUntil(40000, [this] { return Status().artwork.written == 1; }));
  EXPECT_TRUE(Logged("### Retry!! Artwork Image acquire...(0) ###"));
  EXPECT_EQ(2u, Sent(4, 0x0010).size());
}

// An image larger than the buffer: the iPod would send the same again, so
// the fetch gives up at once; no bitmap, and nothing of it holds the menus,
// next and previous.
TEST_F(IpodTest, ArtworkTooLargeIsGivenUpAtOnce) {
  Connect();
  Sim({"play", "2"});
  ASSERT_TRUE(StepUntil(5000, [this] { return Text(Status().title) == u"Song 2"; }));
  Sim({"artbig", "300", "300"});
  Sim({"play", "1"});
  ASSERT_TRUE(StepUntil(15000, [this] { return Logged("Artwork too large(300x300)"); }));
  const size_t asked = Sent(4, 0x0010).size();
  // Not busy: the menus answer at once.
  ASSERT_TRUE(List(0x80000000, u"Playlists"));
  EXPECT_FALSE(Logged("REQ_IPOD_LIST refused"));
  // Nothing of the fetch is left in flight: next and previous change the
  // track, from the front end and from the media keys.
  Request(REQ_IPOD_PLAY_CONTROL, 3, 1);
  ASSERT_TRUE(StepUntil(5000, [this] { return Text(Status().title) == u"Song 2"; }));
  ASSERT_TRUE(StepUntil(2000, [this] { return Status().position > 0; }));
  SendMessage(g_GhostIpod.GetSafeHwnd(), WM_KEYUP, 0xB0, 0);
  EXPECT_TRUE(StepUntil(5000, [this] { return Text(Status().title) == u"Song 3"; }));
  // Song 1's image is not asked again.
  Step(30000);
  EXPECT_EQ(asked, Sent(4, 0x0010).size());
  EXPECT_EQ(1u, LogCount("Artwork too large(300x300)"));
  EXPECT_EQ(0, Status().artwork.written);
}

// A packet after the last one neither grows the image nor upsets the link.
TEST_F(IpodTest, APacketAfterTheImageIsIgnored) {
  Connect();
  Sim({"artextra"});
  Sim({"play", "1"});
  ASSERT_TRUE(StepUntil(20000, [this] { return Status().artwork.written == 1; }));
  Step(500);
  std::ifstream in(unit().fs() + "/NAND Flash/App/appls/AlbumArtwork.bmp", std::ios::binary);
  Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(54u + 200 * 200 * 2, file.size());
  uint16_t last = hu::sim::IpodArtworkPixel(199, 199, 200, 200);
  uint16_t want = static_cast<uint16_t>(((last >> 1) & 0x7C00) | ((last >> 1) & 0x03E0) | (last & 0x1F));
  ASSERT_GE(file.size(), 2u);
  EXPECT_EQ(want, file[file.size() - 2] | file[file.size() - 1] << 8);
  ASSERT_TRUE(List(0x80000000, u"Playlists"));
}

// With shuffle on, a chosen song is played in order first; shuffle comes
// back on 3 s later.
TEST_F(IpodTest, ATrackChosenWithShuffleOn) {
  Connect();
  Request(REQ_IPOD_SHUFFLE_REPEAT, 0x80010000);
  ASSERT_TRUE(StepUntil(3000, [this] { return Status().shuffle == 1; }));
  ASSERT_TRUE(List(0x80000000, u"Playlists"));
  ASSERT_TRUE(List(0x80040000, u"Song 1"));
  size_t before = Sent(4, 0x002E).size();
  Request(REQ_IPOD_LIST, 0x80010000);  // Song 2
  ASSERT_TRUE(StepUntil(2000, [&] { return Sent(4, 0x002E).size() == before + 1; }));
  EXPECT_EQ((Bytes{0, 1}), Sent(4, 0x002E).back());
  ASSERT_TRUE(StepUntil(5000, [this] { return Text(Status().title) == u"Song 2"; }));
  ASSERT_TRUE(StepUntil(4000, [&] { return Sent(4, 0x002E).size() == before + 2; }));
  EXPECT_EQ((Bytes{1, 1}), Sent(4, 0x002E).back());
  std::string reply;
  ASSERT_TRUE(sim_->Command({"state"}, &reply));
  EXPECT_NE(std::string::npos, reply.find("shuffle: 1")) << reply;
}

// The accessory's names come from its edition, in UTF-8 with a closing zero.
TEST_F(IpodTest, AccessoryNamesOfTheEdition) {
  auto hex = [](const std::string& text) {
    std::string out;
    char buf[4];
    for (unsigned char c : text + std::string(1, '\0')) {
      snprintf(buf, sizeof(buf), " %02X", c);
      out += buf;
    }
    return out;
  };
  Load(Library(3));
  Start(kTurkey);
  Sim({"plug"});
  ASSERT_TRUE(StepUntil(15000, [this] { return (Status().flags & 3) == 3; }));
  std::string reply;
  ASSERT_TRUE(sim_->Command({"state"}, &reply));
  struct {
    int type;
    const char* name;
  } rows[] = {{1, "KVO Head Unit"}, {6, "KVO"}, {7, "HU800-TR"}};
  for (const auto& r : rows)
    EXPECT_NE(std::string::npos, reply.find("accessory " + std::to_string(r.type) + ":" + hex(r.name) + "\n"))
        << r.name << "\n" << reply;
}

// Artwork is asked for only when the track has it and is not one of the
// kinds (0x80, 0x100) whose artwork is not to be fetched.
TEST_F(IpodTest, ArtworkByTrackCapabilities) {
  struct Row {
    const char* caps;
    DWORD kept;
    bool asks;
  } rows[] = {
      {"0x04", 0x04, true}, {"0x84", 0x80, false}, {"0x104", 0x100, false},
      {"0x00", 0x00, false}, {"0x0C", 0x0C, true},
  };
  Connect();
  int track = 2;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.caps);
    Sim({"caps", r.caps});
    size_t asked = 0;
    for (const Bytes& d : Sent(4, 0x000C)) asked += d.size() == 7 && d[0] == 7;
    Sim({"play", std::to_string(track)});
    std::u16string title = u"Song " + std::u16string(1, static_cast<char16_t>(u'0' + track));
    ASSERT_TRUE(StepUntil(5000, [&] { return Text(Status().title) == title; }));
    ASSERT_TRUE(StepUntil(2000, [&] { return Status().capabilities == r.kept; })) << Status().capabilities;
    Step(500);
    size_t now = 0;
    for (const Bytes& d : Sent(4, 0x000C)) now += d.size() == 7 && d[0] == 7;
    EXPECT_EQ(r.asks, now > asked) << asked << " " << now;
    track = track == 2 ? 3 : 2;
  }
}

// Videos: choosing the first list walks down the first record of each
// level to the tracks by itself.
TEST_F(IpodTest, VideosChooseTheFirstRecordDownToTheTracks) {
  Connect();  // model 0x0B: video
  Request(REQ_IPOD_LIST, 0x80010000);  // Videos
  // By genre first.
  ASSERT_TRUE(StepUntil(6000, [this] { return Status().listState == 4 && Text(Status().entry[0]) == u"Pop"; }));
  EXPECT_EQ(u"Videos", Text(Status().statusText));
  std::vector<Bytes> hierarchy = Sent(4, 0x003B);
  ASSERT_FALSE(hierarchy.empty());
  EXPECT_EQ((Bytes{2}), hierarchy.back());
  size_t before = Sent(4, 0x0038).size();
  Request(REQ_IPOD_LIST, 0x80000000);  // the first genre
  ASSERT_TRUE(StepUntil(8000, [this] { return Text(Status().entry[0]) == u"Song 1"; })) << [this] {
    std::string all;
    for (const std::string& l : unit().LogLines())
      if (l.find("GHOSTIPOD") != std::string::npos) all += l + "\n";
    IPOD_STATUS s = Status();
    all += "state " + std::to_string(s.listState) + " entries " + std::to_string(s.entries) + "\n";
    for (int i = 0; i < 6; i++) {
      std::u16string e = Text(s.entry[i]);
      all += std::string(e.begin(), e.end()) + "|";
    }
    return all + sim_->record().Dump();
  }();
  IPOD_STATUS s = Status();
  EXPECT_EQ(2u, s.entries);
  EXPECT_EQ(u"Song 2", Text(s.entry[1]));
  std::vector<Bytes> select = Sent(4, 0x0038);
  ASSERT_EQ(before + 3, select.size());
  EXPECT_EQ((Bytes{4, 0, 0, 0, 0, 4}), select[before]);
  EXPECT_EQ((Bytes{2, 0, 0, 0, 0, 4}), select[before + 1]);
  EXPECT_EQ((Bytes{3, 0, 0, 0, 0, 4}), select[before + 2]);
}

// A cut at any step of the artwork's save leaves the old picture or the
// new one, whole, twice in a row: the front end never reads half of one.
TEST_F(IpodTest, APowerCutInTheArtworkSaveLeavesTheOldOrTheNewPicture) {
  std::filesystem::create_directories(unit().fs() + "/NAND Flash/App/appls");
  auto save = [](int version) {
    const Bytes pixels(8 * 4 * 2, static_cast<BYTE>(version));
    ASSERT_TRUE(CGhostIpod::SaveArtwork(pixels.data(), 8, 4));
  };
  auto load = [] {
    std::vector<BYTE> file;
    if (!hu::LoadFileCutSafe(IPOD_ARTWORK_FILE, &file) || file.size() != 54u + 8 * 4 * 2) return -1;
    for (int v = 0; v < 3; v++) {
      const Bytes pixels(8 * 4 * 2, static_cast<BYTE>(v));
      if (file == BuildArtworkBitmap(pixels.data(), 8, 4)) return v;
    }
    return -1;
  };
  EXPECT_GT(hu::test::CheckPowerCuts(unit().fs() + "/NAND Flash/App/appls", save, load).cuts, 0);
}

}  // namespace
}  // namespace backstagetest
