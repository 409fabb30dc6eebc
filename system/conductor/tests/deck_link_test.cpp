// The deck link against the deck simulator on COM3: the frames it writes,
// its acknowledgement waits and resends, the status frames and what each
// one changes, the disc player's start at insertion, the panel keys and
// ACC, and the watch that resets a silent or faulty deck through line 91.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "AvManShared.h"
#include "GhostLoader.h"
#include "conductor_fixture.h"
#include "devices/board_control.h"
#include "hu/shared.h"
#include "kvo_messages.h"
#include "sim/deck/deck_simulator.h"

namespace conductortest {
namespace {

class DeckLinkTest : public ConductorTest {
 protected:
  // The link's reader and writer, the deck simulator's scheduler and the
  // test take turns in unit time: frames cross the line in one order
  // however busy the machine.
  hu::test::Unit::Options UnitOptions() override { return {.manual_clock = true, .steps_when_quiet = true}; }
  void StartWithDeck(DWORD edition = kEurope) {
    std::string why;
    ASSERT_TRUE(deck_->Start(&why)) << why;
    Start(edition);
    RunFor(1000);  // timer 123 opens the port
    ASSERT_TRUE(Until([] { return g_GhostLoader.IsPortOpen(); }));
  }
  void TearDown() override {
    ConductorTest::TearDown();
    deck_->Stop();
  }
  void Deck(std::vector<std::string> args) {
    std::string reply;
    ASSERT_TRUE(deck_->Command(args, &reply)) << reply;
  }
  // Frames the deck received, without the status check's version requests
  // (command 130 every 300 ms until the deck is set up).
  std::vector<Bytes> DeckGot() {
    std::vector<Bytes> out;
    for (const Bytes& f : deck_->record().Received())
      if (f.size() < 2 || f[1] != DECK_CMD_SETUP) out.push_back(f);
    return out;
  }
  // The commands the deck received, each once: a resend of the same frame
  // within 700 ms of the first is the same command.
  std::vector<int> DeckCommands() {
    std::vector<int> out;
    std::vector<std::pair<Bytes, uint64_t>> first;
    for (const auto& e : deck_->record().Entries()) {
      if (e.dir != '<' || e.bytes.size() < 2) continue;
      bool resend = false;
      for (const auto& [bytes, at] : first) resend = resend || (bytes == e.bytes && e.time_ms - at <= 700);
      if (resend) continue;
      first.push_back({e.bytes, e.time_ms});
      out.push_back(e.bytes[1]);
    }
    return out;
  }
  std::vector<uint64_t> DeckTimes() {
    std::vector<uint64_t> at;
    for (const auto& e : deck_->record().Entries())
      if (e.dir == '<' && (e.bytes.size() < 2 || e.bytes[1] != DECK_CMD_SETUP)) at.push_back(e.time_ms);
    return at;
  }
  // Runs the unit clock in small steps until `pred` holds.
  template <class Pred>
  bool Soon(Pred pred) {
    return Until([&] {
      RunFor(10);
      return pred();
    });
  }
  // The deck's last entries, for a failure's message.
  std::string RecordTail(size_t n) {
    std::string dump = deck_->record().Dump(), tail;
    size_t at = dump.size();
    for (size_t lines = 0; at > 0 && lines <= n; lines += dump[--at] == '\n') {
    }
    return dump.substr(at);
  }
  bool DeckGotCommand(int command) {
    return Soon([&] {
      auto v = deck_->View().commands;
      return std::find(v.begin(), v.end(), command) != v.end();
    });
  }
  BOOL Command(int code, std::vector<uint8_t> params, UINT size = 9) {
    params.resize(9);
    COPYDATASTRUCT cds = {static_cast<ULONG_PTR>(code), size, params.data()};
    return static_cast<BOOL>(
        SendMessage(g_GhostLoader.GetSafeHwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));
  }
  std::vector<Bytes> Relayed(hu::test::FakeWindow& w, size_t size) {
    std::vector<Bytes> out;
    for (const auto& m : w.Messages(WM_COPYDATA))
      if (m.data_word == CD_DECK_STATE && m.data.size() == size) out.push_back(m.data);
    return out;
  }
  std::vector<std::string> Line91() {
    std::vector<std::string> out;
    for (const std::string& t : board_->TakeRecord())
      if (t.find("line=91") != std::string::npos && t.find("write") != std::string::npos) out.push_back(t);
    return out;
  }

  std::shared_ptr<hu::sim::DeckSimulator> deck_ = std::make_shared<hu::sim::DeckSimulator>();
};

TEST(DeckFrames, CommandsAreFramedByTheirParameterCount) {
  struct Case {
    int command;
    Bytes params;
    const char* frame;  // "" = not framed
  } cases[] = {
      {3, {0x25, 1, 2, 3, 4, 5, 6}, "08 03 25 01 02 03 04 05 C0"},
      {64, {9}, "02 40 BD"},
      {81, {5, 7}, "03 51 05 A6"},
      {94, {2, 16}, "04 5E 02 10 8B"},
      {6, {'e', 'n', 'e', 'n', 0, 0, 8}, "09 06 65 6E 65 6E 00 00 08 42"},
      {102, {8}, "02 66 97"},
      {4, {1, 2, 3, 4, 5, 6, 7, 8, 9}, "0B 04 01 02 03 04 05 06 07 08 09 C3"},
      {191, {1}, "02 BF 3E"},
      {192, {}, ""},
  };
  for (const Case& c : cases) {
    BYTE params[9] = {};
    std::copy(c.params.begin(), c.params.end(), params);
    BYTE frame[16];
    DWORD n = CGhostLoader::BuildFrame(static_cast<BYTE>(c.command), params, frame);
    EXPECT_EQ(Hex(c.frame), Bytes(frame, frame + n)) << c.command;
    // The simulator reads the same table.
    EXPECT_EQ(CGhostLoader::ParamCount(c.command), hu::sim::DeckSimulator::ParamCount(c.command)) << c.command;
  }
  for (int c = 1; c < 256; c++) EXPECT_EQ(CGhostLoader::ParamCount(c), hu::sim::DeckSimulator::ParamCount(c)) << c;
}

TEST_F(DeckLinkTest, DeckCommandsAreRefusedWithABadCodeOrSizeOrWhileThePortIsClosed) {
  Start(kEurope);  // no deck: the port stays closed
  EXPECT_EQ(0, Command(64, {}));
  deck_->Stop();
  deck_ = std::make_shared<hu::sim::DeckSimulator>();
  std::string why;
  ASSERT_TRUE(deck_->Start(&why)) << why;
  RunFor(1000);
  ASSERT_TRUE(Until([] { return g_GhostLoader.IsPortOpen(); }));
  EXPECT_EQ(0, Command(0, {}));
  EXPECT_EQ(0, Command(192, {}));
  EXPECT_EQ(0, Command(64, {}, 8));
  EXPECT_EQ(1, Command(64, {}));
  ASSERT_TRUE(DeckGotCommand(64));
  RunFor(100);
  EXPECT_EQ(1u, deck_->View().commands.size());
}

TEST_F(DeckLinkTest, AnUnacknowledgedCommandGoesOutFourTimes200MsApart) {
  StartWithDeck();
  Deck({"ack", "none"});
  deck_->record().Clear();
  const uint64_t t0 = GetTickCount();
  ASSERT_EQ(1, Command(79, {}));
  // The link writes and the deck reads (and stamps) on threads of their own
  // in real time: the clock moves a millisecond at a time, each a moment
  // apart, so that a busy machine's threads lag behind it by no more than a
  // few milliseconds of it.
  for (size_t n = 1; n <= 4; n++) {
    ASSERT_TRUE(Until([&] {
      RunFor(1);
      return DeckGot().size() >= n;
    })) << n;
  }
  for (int i = 0; i < 80; i++) Soon([] { return true; });
  std::vector<uint64_t> at = DeckTimes();
  ASSERT_EQ(4u, at.size());
  EXPECT_LE(t0, at[0]);
  // Never early; each resend is measured from the command.
  for (int i = 1; i < 4; i++) {
    EXPECT_GE(static_cast<int64_t>(at[i] - t0), 200 * i) << i;
    EXPECT_LE(static_cast<int64_t>(at[i] - t0), 200 * i + 60) << i;
  }
  for (const Bytes& f : DeckGot()) EXPECT_EQ(Hex("02 4F AE"), f);

  // Acknowledged, it goes out once; command 1 and commands from 128 on
  // are never waited for.
  auto settle = [&] {
    for (int i = 0; i < 80; i++) Soon([] { return true; });
  };
  settle();
  Deck({"ack", "ok"});
  deck_->record().Clear();
  ASSERT_EQ(1, Command(80, {}));
  ASSERT_EQ(1, Command(1, {}));
  ASSERT_TRUE(Soon([&] { return DeckGot().size() >= 2; }));
  settle();
  Deck({"ack", "none"});
  ASSERT_EQ(1, Command(128, {}));
  ASSERT_TRUE(Soon([&] { return DeckGot().size() >= 3; }));
  settle();
  std::vector<Bytes> got = DeckGot();
  ASSERT_EQ(3u, got.size());
  EXPECT_EQ(80, got[0][1]);
  EXPECT_EQ(1, got[1][1]);
  EXPECT_EQ(128, got[2][1]);
}

TEST_F(DeckLinkTest, ResetCommandIsPrecededByTheSpecialFrame20MsBefore) {
  StartWithDeck();
  deck_->record().Clear();
  g_GhostLoader.SendCommand(DECK_CMD_RESET, 0);
  ASSERT_TRUE(Soon([&] { return DeckGot().size() >= 2; }));
  std::vector<uint64_t> at = DeckTimes();
  std::vector<Bytes> got = DeckGot();
  EXPECT_EQ(Hex("09 06 65 6E 65 6E 00 00 08 42"), got[0]);
  EXPECT_EQ(Hex("02 66 97"), got[1]);
  // The simulator stamps arrivals as the test's clock steps by 10 ms; the
  // special frame may be stamped one step late.
  EXPECT_GE(at[1] - at[0], 10u);
  EXPECT_TRUE(Soon([&] { return deck_->View().resets == 1; }));
}

// The deck's reader thread stores the version the deck reports while the
// window thread saves it with the settings and sends it to setup: the window
// thread never sees half of one report and half of the next.
TEST_F(DeckLinkTest, TheDeckVersionIsSavedWhole) {
  StartWithDeck();
  const Bytes reports[2] = {Hex("06 CA 31 31 31 31 00"), Hex("06 CA 32 32 32 32 00")};
  std::atomic<bool> done{false};
  std::thread deck([&] {
    for (int i = 0; i < 100000; i++) g_GhostLoader.OnStatus(reports[i & 1].data(), 7);
    done = true;
  });
  int reads = 0, ours = 0, torn = 0;
  while (!done) {
    const MAIN_SETTING m = g_MainFrm.SettingsRecord();
    reads++;
    if (m.deckVersion[0] != '1' && m.deckVersion[0] != '2') continue;  // the deck's own
    ours++;
    torn += memchr(m.deckVersion, m.deckVersion[0] ^ 3, 4) != NULL;
  }
  deck.join();
  EXPECT_GT(ours, 0);
  EXPECT_EQ(0, torn) << "of " << reads << " reads";
}

TEST_F(DeckLinkTest, StatusFramesAndWhatTheyChange) {
  hu::test::FakeWindow loader(LOADER_WND, LOADER_WND);
  hu::test::FakeWindow setup(SETUP_WND, SETUP_WND);
  StartWithDeck();
  HANDLE f = CreateFile(LOADER_RESUME_FILE, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
  ASSERT_NE(INVALID_HANDLE_VALUE, f);
  CloseHandle(f);

  // Version '1' '2' '3': 123 and no command 94; '6' '0' '0': 600 and 94.
  Deck({"version", "1", "2", "3"});
  ASSERT_TRUE(Soon([] { return g_MainFrm.m_nDeckVersion.load() == 123; }));
  ASSERT_TRUE(Soon([&] { return !loader.Messages(WM_SOURCE_PARAM).empty(); }));
  EXPECT_EQ(123u, loader.Messages(WM_SOURCE_PARAM).back().wParam);
  EXPECT_EQ('1', g_MainFrm.SettingsRecord().deckVersion[1]);
  EXPECT_EQ(1, g_GhostLoader.SetupStage());
  Deck({"version", "6", "0", "0"});
  ASSERT_TRUE(DeckGotCommand(94));
  // The link queues command 94 before it keeps the number.
  EXPECT_TRUE(Soon([] { return g_MainFrm.m_nDeckVersion.load() == 600; }));
  std::vector<Bytes> got = DeckGot();
  EXPECT_EQ(1, std::count(got.begin(), got.end(), Hex("04 5E 02 10 8B")));
  // A byte that is no digit counts 3 in the hundreds, 0 below.
  Deck({"version", "x", "y", "5"});
  ASSERT_TRUE(Soon([] { return g_MainFrm.m_nDeckVersion.load() == 305; }));

  // Disc state: micom command 8 with the slot's bytes; the icon; 1 stores only.
  loader.Clear();
  Deck({"status", "0xCB", "1", "0"});
  Deck({"status", "0xCB", "3", "0"});
  ASSERT_TRUE(Soon([] { return g_MainFrm.m_bDiscState.load() == 1; }));
  ASSERT_TRUE(Soon([&] { return sim_->View().deck_a == 3; }));
  int relayed1 = 0, relayed3 = 0, length3 = 0;
  ASSERT_TRUE(Soon([&] {
    relayed1 = relayed3 = 0;
    for (const Bytes& r : Relayed(loader, sizeof(DECK_STATE))) {
      if (r[0] != 0xCB) continue;
      relayed1 += r[DECK_SLOT_CB] == 1;
      relayed3 += r[DECK_SLOT_CB] == 3;
      if (r[DECK_SLOT_CB] == 3) length3 = r[1];
    }
    return relayed3 == 1;
  }));
  EXPECT_EQ(0, relayed1);
  // Byte 1 is the frame's L + 1 bytes less 2: 3 for 04 CB 03 00 and its sum,
  // 14 for a name frame of 13 data bytes.
  EXPECT_EQ(3, length3);
  Deck({"status", "0xD5", "2", "0", "1", "3", "0", "0", "0", "0", "0", "0", "0", "0", "0x41"});
  int length5 = 0;
  ASSERT_TRUE(Soon([&] {
    for (const Bytes& r : Relayed(loader, sizeof(DECK_STATE)))
      if (r[0] == 0xD5) length5 = r[1];
    return length5 != 0;
  }));
  EXPECT_EQ(14, length5);
  Deck({"status", "0xCB", "7", "0"});
  ASSERT_TRUE(Soon([] { return g_MainFrm.m_bDiscState.load() == 0; }));
  EXPECT_TRUE(Soon([] { return GetFileAttributes(LOADER_RESUME_FILE) == INVALID_FILE_ATTRIBUTES; }));

  // Play state, disc kind and audio mode.
  struct Play {
    int p, state;
  } plays[] = {{0, 1}, {2, 3}, {3, 3}, {5, 5}, {8, 2}, {10, 0}, {11, 1}, {14, 1}};
  int marker = 100;
  // A marker behind each frame: once it is stored, the frame before it is
  // handled.
  auto mark = [&] {
    marker++;
    Deck({"status", "0xC2", std::to_string(marker)});
    return Soon([&] { return g_GhostLoader.StateByte(3) == marker; });
  };
  for (const Play& c : plays) {
    Deck({"status", "0xCC", std::to_string(c.p), "0", "0"});
    ASSERT_TRUE(mark()) << c.p;
    EXPECT_EQ(c.state, g_MainFrm.m_nDeckPlayState.load()) << c.p;
  }
  struct Kind {
    int t, kind, mode;
  } kinds[] = {{1, 1, 0xFF}, {9, 2, 0x10}, {0x82, 2, 0x10}, {3, 4, 0x10}, {5, 3, 0x10},
               {7, 5, 0x10}, {0x30, 6, 0x10}, {0x40, 0, 0x00}, {2, 1, 0x00}};
  for (const Kind& c : kinds) {
    Deck({"status", "0xCD", std::to_string(c.t), "0"});
    ASSERT_TRUE(mark()) << c.t;
    EXPECT_EQ(c.kind, g_GhostLoader.DiscKind()) << c.t;
    // 0x20 waits for the audio parameter.
    EXPECT_EQ(c.mode, g_GhostLoader.AudioMode()) << c.t;
  }
  EXPECT_FALSE(setup.Messages(WM_SETUP_VIDEO_STATE).empty());
  EXPECT_EQ(1u, setup.Messages(WM_SETUP_VIDEO_STATE).back().wParam);

  // Settings statuses also reach setup as a 10-byte packet.
  Deck({"tv", "2"});
  ASSERT_TRUE(Soon([&] { return !Relayed(setup, sizeof(DECK_SETTINGS_PACKET)).empty(); }));
  EXPECT_EQ(Hex("C3 02 00 00 00 00 00 00 00 00"), Relayed(setup, sizeof(DECK_SETTINGS_PACKET)).back());
}

// A DVD's audio mode waits for its audio parameter and comes with it: a deck
// that tells the disc's type first and its audio after (as it answers the
// player's request for its whole state after a power-on, which forgets
// both) is heard without telling the type again. A disc source whose mode
// never reaches the audio manager stays muted.
TEST_F(DeckLinkTest, ADvdsModeToldBeforeItsAudioParameterComesWithIt) {
  LoadAudioChips();
  StartWithDeck();
  const AM_CONTROL& control = HuSharedBlock<AM_SHARED>(AM_SHARED_NAME)->control;
  int marker = 100;
  auto mark = [&] {
    marker++;
    Deck({"status", "0xC2", std::to_string(marker)});
    return Soon([&] { return g_GhostLoader.StateByte(3) == marker; });
  };
  struct Case {
    const char* what;
    const char* channels;  // byte 3 of 0xD2
    BYTE param;
  } cases[] = {{"at the start, stereo", "2", 2}, {"after a power-on, 5.1", "12", 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_GhostLoader.ResetZoneBytes();
    Deck({"status", "0xCD", "1", "0"});
    ASSERT_TRUE(mark());
    EXPECT_EQ(0xFF, g_GhostLoader.AudioMode());
    Deck({"status", "0xD2", "0", "0", "2", c.channels, "0", "0", "0"});
    ASSERT_TRUE(mark());
    EXPECT_EQ(0x20, g_GhostLoader.AudioMode());
    EXPECT_EQ(c.param, g_GhostLoader.AudioParam());
    EXPECT_EQ(0x20, control.multiZoneMode);
    EXPECT_EQ(c.param, control.multiZoneParam);
  }
}

TEST_F(DeckLinkTest, ChecksumIsSkippedForSettingsStatusesOnlyAndALengthOtherThanTheSlotsIsDropped) {
  hu::test::FakeWindow loader(LOADER_WND, LOADER_WND);
  StartWithDeck();
  Deck({"badsum"});
  Deck({"status", "0xC3", "0x25", "0", "0", "0", "0", "0", "0"});
  ASSERT_TRUE(Soon([] { return g_GhostLoader.StateByte(DECK_SLOT_C3) == 0x25; }));
  Deck({"badsum"});
  Deck({"status", "0xCE", "4", "0", "1", "0"});
  Deck({"status", "0xCE", "5", "0", "0", "0", "0"});  // one byte too many
  Deck({"status", "0xC2", "7"});
  ASSERT_TRUE(Soon([] { return g_GhostLoader.StateByte(3) == 7; }));
  EXPECT_EQ(0, g_GhostLoader.StateByte(49));
  EXPECT_TRUE(Logged("ParsingLdData : CRC Error"));
  EXPECT_TRUE(Logged("status 0xCE with length 7 dropped"));
}

// A length byte whose frame never comes costs itself: the statuses behind
// it are taken as they come, not swallowed into up to 145 bytes of a frame
// that is none. A code no status has is known at once; a plausible one as
// soon as a checked status stands whole behind it.
TEST_F(DeckLinkTest, ALengthByteWithoutItsFrameCostsItselfAlone) {
  StartWithDeck();
  struct Case {
    const char* what;
    std::vector<std::string> head;
    bool checked_behind;  // a checked status follows the settings status
  } cases[] = {
      {"a code no status has", {"raw", "0x90", "0x10"}, false},
      {"a length that promises 145 bytes", {"raw", "0x90", "0xCB"}, true},
      {"a length and a settings code", {"raw", "0x40", "0xC5"}, true},
  };
  int marker = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    marker++;
    Deck(c.head);
    Deck({"status", "0xC2", std::to_string(marker)});
    if (c.checked_behind) Deck({"status", "0xCC", "2", "0", "0"});
    EXPECT_TRUE(Soon([&] { return g_GhostLoader.StateByte(3) == marker; }));
    if (c.checked_behind) {
      EXPECT_EQ(3, g_MainFrm.m_nDeckPlayState.load());
      g_MainFrm.m_nDeckPlayState.store(1);
    }
  }
}

TEST_F(DeckLinkTest, InsertionStartsTheDiscPlayerAndEjectReportsTheDiscGone) {
  Install("discplayer.exe");
  StartWithDeck();
  Deck({"insert", "dvd"});
  ASSERT_TRUE(Soon([&] { return Running(u"discplayer.exe").size() == 1; }));
  EXPECT_EQ(1, g_MainFrm.m_bDiscState.load());
  EXPECT_EQ(3, g_MainFrm.m_nDeckPlayState.load());
  EXPECT_EQ(1, g_GhostLoader.DiscKind());
  // Loaded and ready: the deck takes pause and play (once the player's own
  // start, which may play, is over).
  ASSERT_TRUE(Soon([] { return g_GhostLoader.DiscMode() == 1; }));
  for (int i = 0; i < 200; i++) Soon([] { return true; });
  auto sent = [&](int command) {
    auto v = deck_->View().commands;
    return std::count(v.begin(), v.end(), command);
  };
  for (int command : {DECK_CMD_PAUSE, DECK_CMD_PLAY}) {
    const auto before = sent(command);
    SendMessage(g_GhostLoader.GetSafeHwnd(), WM_KEYUP, VK_MEDIA_PLAY_PAUSE, 0);
    ASSERT_TRUE(Soon([&] { return sent(command) > before; })) << command;
    const int state = command == DECK_CMD_PAUSE ? 2 : 3;
    ASSERT_TRUE(Soon([&] { return g_MainFrm.m_nDeckPlayState == state; })) << command;
  }
  Micom({"disc", "1"});  // the eject key
  ASSERT_TRUE(DeckGotCommand(67));
  ASSERT_TRUE(Soon([] { return g_MainFrm.m_bDiscState.load() == 0; }));
}

TEST_F(DeckLinkTest, PanelKeysAndAcc) {
  StartWithDeck();
  Deck({"status", "0xCB", "3", "0"});  // disc mode 1
  ASSERT_TRUE(Soon([] { return g_GhostLoader.DiscMode() == 1; }));
  HWND w = g_GhostLoader.GetSafeHwnd();
  struct Key {
    WPARAM vk;
    const char* frame;
  } keys[] = {{VK_RETURN, "03 51 05 A6"}, {VK_ESCAPE, "03 51 06 A5"}, {VK_LEFT, "03 51 03 A8"},
              {VK_NUMPAD7, "03 52 07 A3"}, {VK_MEDIA_NEXT_TRACK, "02 4F AE"}, {VK_MEDIA_STOP, "03 42 01 B9"}};
  for (const Key& k : keys) {
    deck_->record().Clear();
    SendMessage(w, WM_KEYUP, k.vk, 0);
    ASSERT_TRUE(Soon([&] { return !DeckGot().empty(); })) << k.vk;
    EXPECT_EQ(Hex(k.frame), DeckGot()[0]) << k.vk;
  }
  // ACC off while playing pauses and ACC on plays again; while stopped, no.
  struct Acc {
    int play;
    std::vector<int> off, on;
  } accs[] = {{3, {74}, {70}}, {5, {70, 74}, {70}}, {1, {}, {}}};
  for (const Acc& c : accs) {
    // Let every earlier command be answered before the record starts.
    for (int i = 0; i < 50; i++) Soon([] { return true; });
    g_MainFrm.m_nDeckPlayState = c.play;
    deck_->record().Clear();
    SendMessage(w, WM_ACC_STATE, 1, 0);
    SendMessage(w, WM_ACC_STATE, 0, 0);
    std::vector<int> want = c.off;
    want.insert(want.end(), c.on.begin(), c.on.end());
    ASSERT_TRUE(Soon([&] { return DeckGot().size() >= want.size(); })) << c.play;
    for (int i = 0; i < 30; i++) Soon([] { return true; });
    // A frame the deck has not acknowledged within 200 ms goes out again: on a
    // busy machine the clock can pass that before the answer is read, so a
    // repeat counts as one command.
    std::vector<int> got;
    for (const Bytes& f : DeckGot())
      if (got.empty() || got.back() != f[1]) got.push_back(f[1]);
    EXPECT_EQ(want, got) << c.play;
  }
}

TEST_F(DeckLinkTest, SilenceResetsTheDeckThroughLine91AndReopensThePort) {
  hu::test::FakeWindow setup(SETUP_WND, SETUP_WND);
  StartWithDeck();
  // A DVD: setup is told, and told again when the reset forgets it.
  Deck({"status", "0xCD", "1", "0"});
  // The link's reader takes the deck's frames in real time while the clock
  // stands: a frame it takes late would restart the silence after `quiet`.
  // A marker frame seen means every frame before it was taken.
  Deck({"status", "0xC9", "0x5A", "0xA5", "0x3C", "0xC3"});
  ASSERT_TRUE(Until([] { return g_GhostLoader.StateByte(34) == 0x5A && g_GhostLoader.StateByte(37) == 0xC3; }));
  Deck({"silence", "on"});
  RunFor(1000);
  Line91();
  const uint64_t quiet = GetTickCount();  // no frame is accepted from here on
  uint64_t high = 0, low = 0, open = 0;
  for (int second = 0; second < 25 && !open; second++) {
    RunFor(1000);
    hu::test::PumpMessages();
    for (const std::string& t : Line91()) {
      if (t.find("value=1") != std::string::npos) high = GetTickCount();
      if (t.find("value=0") != std::string::npos) low = GetTickCount();
    }
    // The port opens on the link's own thread: give it real time to catch
    // up with the clock before looking.
    if (low && GetTickCount() > low && Until([] { return g_GhostLoader.IsPortOpen(); })) open = GetTickCount();
    if (high && !low) {
      EXPECT_FALSE(g_GhostLoader.IsPortOpen());
    }
  }
  ASSERT_TRUE(high && low && open) << quiet << " " << high << " " << low << " " << open << " silence "
                                   << g_GhostLoader.SilenceCount();
  EXPECT_GE(high - quiet, 16000u);
  EXPECT_LE(high - quiet, 21000u);
  EXPECT_EQ(1000u, low - high);
  EXPECT_EQ(1000u, open - low);
  EXPECT_EQ(0xFF, g_GhostLoader.AudioMode());
  auto kinds = setup.Messages(WM_SETUP_VIDEO_STATE);
  ASSERT_EQ(2u, kinds.size());
  EXPECT_EQ(1u, kinds[0].wParam);
  EXPECT_EQ(0u, kinds[1].wParam);
  EXPECT_EQ(0, kinds[1].lParam);
  // The deck counts the hold (`hu sim deck state`: "line 91 resets").
  EXPECT_TRUE(Until([&] { return deck_->View().line_resets == 1; }));
  EXPECT_EQ(0, deck_->View().resets);
}

TEST_F(DeckLinkTest, FaultsMarkTheDeckForResetAtTheNextTick) {
  struct Case {
    std::vector<std::string> fault;
    bool marks;
  } cases[] = {
      {{"junklen", "6"}, true}, {{"junklen", "5"}, false}, {{"errors", "6"}, true},
      {{"errors", "5"}, false}, {{"idle", "10"}, true},    {{"idle", "9"}, false},
  };
  StartWithDeck();
  // No acknowledgement (result 0) may come between the error results, and
  // the deck's own disc-state reports must not add to a run of idle states.
  Deck({"ack", "none"});
  int marker = 0;
  auto setup_requests = [&] {
    size_t n = 0;
    for (const Bytes& f : deck_->record().Received()) n += f.size() >= 2 && f[1] == DECK_CMD_SETUP;
    return n;
  };
  bool setting_up = false;  // after a reset the shell asks for the set-up every 300 ms
  // The fault and the marker behind it take some milliseconds of the clock
  // to come through the line, and more when the machine is loaded: they
  // start just after the shell's silence tick, a second before the next
  // one, which must not reset the deck (and lose the marker) in between.
  // The tick is found once, on the count it raises; any frame the deck sends
  // sets the count back to 0 on the link's own thread, maybe before the test
  // reads it, so the later ticks are found on the clock: a window timer keeps
  // its phase.
  uint64_t tick_at = 0;
  {
    int last = g_GhostLoader.SilenceCount();
    for (int ms = 0; ms < 10000 && !tick_at; ms++) {
      RunFor(1);
      const int now = g_GhostLoader.SilenceCount();
      if (now > last) tick_at = GetTickCount();
      last = now;
    }
  }
  ASSERT_NE(0u, tick_at);
  auto just_after_silence_tick = [&] {
    const uint64_t now = GetTickCount();
    const uint64_t next = tick_at + ((now - tick_at) / 1000 + 1) * 1000;
    RunFor(next - now);
    return GetTickCount() == next;
  };
  for (const Case& c : cases) {
    marker++;
    ASSERT_TRUE(just_after_silence_tick()) << c.fault[0];
    // Then start just after a set-up request: the deck answers each with
    // the status 0xC2 0, which would cover the marker were it to come
    // before the marker is seen; the next one is 300 ms away.
    if (setting_up) {
      const size_t requests = setup_requests();
      ASSERT_TRUE(Until([&] {
        RunFor(1);
        return setup_requests() > requests;
      }));
      // The deck records a request before it answers: its answer must be
      // on the line before the frames below, not behind the marker.
      ASSERT_TRUE(Until([&] { return deck_->AllHandled(); }));
    }
    Deck({"status", "0xC2", "0"});  // an accepted frame: the silence count starts over
    ASSERT_TRUE(Soon([] { return g_GhostLoader.StateByte(3) == 0; }));
    Line91();
    Deck(c.fault);
    Deck({"status", "0xCB", "7", "0"});
    Deck({"status", "0xC2", std::to_string(marker)});  // behind the fault
    // The clock moves a millisecond at a time, so that however slowly the
    // frames come in, the shell's next tick does not reset the deck before
    // the marker is through.
    ASSERT_TRUE(Until([&] {
      RunFor(1);
      return g_GhostLoader.StateByte(3) == marker;
    })) << c.fault[0] << ": state byte " << int(g_GhostLoader.StateByte(3)) << "\n"
        << RecordTail(24);
    RunFor(1000);  // the next tick
    bool reset = false;
    for (const std::string& t : Line91()) reset = reset || t.find("value=1") != std::string::npos;
    EXPECT_EQ(c.marks, reset) << c.fault[0] << " " << c.fault[1];
    setting_up = setting_up || reset;
    if (reset) {
      // The reset's own waits run on the link's thread, which can start
      // each of them late on a loaded machine: the clock goes on in small
      // steps until the port is open again.
      RunFor(2000);
      ASSERT_TRUE(Until([&] {
        RunFor(10);
        return g_GhostLoader.IsPortOpen();
      }));
    }
  }
  EXPECT_TRUE(Logged("LD COM ERROR : cnt = 6"));
}

TEST_F(DeckLinkTest, UnansweredStatusCheckReopensThePort) {
  StartWithDeck();
  Deck({"status", "0xCB", "7", "0"});
  ASSERT_TRUE(Soon([] { return g_GhostLoader.StateByte(DECK_SLOT_CB) == 7; }));
  Deck({"silence", "on"});
  RunFor(3000);  // stage 1, version requests every 300 ms
  ASSERT_TRUE(DeckGotCommand(130));
  EXPECT_EQ(Hex("03 82 0A 70"), deck_->record().Received().back());
  RunFor(3000);
  ASSERT_TRUE(Soon([this] { return Logged("LD COM Emergency"); }));

  // A deck that answers: the version ends the check.
  Deck({"silence", "off"});
  RunFor(3000);
  ASSERT_TRUE(Soon([] { return g_GhostLoader.SetupStage() >= 1; }));
  RunFor(6000);
  EXPECT_GE(g_GhostLoader.SetupStage(), 1);
}

// Timer 124: after a deck reset the link asks for the deck's groups and
// sets the TV system of the unit's region (576 lines where the region's
// composite format says so), then stops.
TEST_F(DeckLinkTest, AfterAResetTheTvSystemOfTheRegionIsSet) {
  struct Case {
    DWORD edition;
    int wanted;        // the TV-system nibble the deck ends with
    bool command3;     // whether the link had to send it
  } cases[] = {{kEurope, 2, true}, {kUsaVoxa, 1, false}};
  for (const Case& c : cases) {
    StartWithDeck(c.edition);
    // The start's own check runs: it asks for the set-up every 300 ms.
    auto polls = [&] {
      int n = 0;
      for (const Bytes& f : deck_->record().Received()) n += f.size() > 2 && f[1] == DECK_CMD_SETUP && f[2] == 2;
      return n;
    };
    ASSERT_TRUE(Soon([&] { return polls() >= 2; })) << c.edition;
    deck_->record().Clear();
    ASSERT_TRUE(Command(DECK_CMD_RESET, {0}));
    ASSERT_TRUE(DeckGotCommand(DECK_CMD_RESET)) << c.edition;
    for (int i = 0; i < 160; i++) {  // 8 s: two phases of ten 200 ms ticks, and more
      RunFor(50);
      hu::test::PumpMessages();
      usleep(2000);
    }
    ASSERT_TRUE(Soon([&] { return (g_GhostLoader.StateByte(DECK_SLOT_C3) & 0x0F) == c.wanted; })) << c.edition;
    std::vector<int> commands = DeckCommands();
    // (The set-up's own check may repeat it while the deck's report is on its way.)
    EXPECT_EQ(c.command3, std::count(commands.begin(), commands.end(), DECK_CMD_TV_SYSTEM) > 0) << c.edition;
    // The deck itself ends there, never sent to a system of 0 on the way.
    for (const Bytes& f : deck_->record().Received()) {
      if (f.size() > 2 && f[1] == DECK_CMD_TV_SYSTEM) {
        EXPECT_NE(0, f[2] & 0x0F) << c.edition;
      }
    }
    std::string state;
    ASSERT_TRUE(deck_->Command({"state"}, &state));
    EXPECT_NE(std::string::npos, state.find("tv system " + std::to_string(c.wanted) + "\n")) << c.edition << state;
    // Stopped: no more set-up requests.
    deck_->record().Clear();
    for (int i = 0; i < 40; i++) {
      RunFor(50);
      hu::test::PumpMessages();
      usleep(2000);
    }
    int asked = 0;
    for (const Bytes& f : deck_->record().Received()) asked += f.size() > 1 && f[1] == DECK_CMD_SETUP;
    EXPECT_EQ(0, asked) << c.edition;
    TearDown();
    deck_ = std::make_shared<hu::sim::DeckSimulator>();
  }
}

// Timer 103: with a disc loaded and its player not running, the deck is
// paused while it plays and stopped after ten quiet seconds; with the rear
// zone on the disc, it is told to play when the rear zone asked for it.
TEST_F(DeckLinkTest, DeckPollPausesAndStopsADiscNobodyListensTo) {
  struct Case {
    const char* name;
    bool discRuns;
    int play;          // the deck's play state
    bool rearDisc, watch;
    int seconds;
    std::vector<int> sent;
  } cases[] = {
      {"disc player runs", true, 3, false, false, 12, {}},
      {"playing unheard", false, 3, false, false, 1, {DECK_CMD_PAUSE}},
      {"paused for eleven seconds", false, 2, false, false, 11, {DECK_CMD_STOP}},
      {"paused for twenty-two seconds", false, 2, false, false, 22, {DECK_CMD_STOP}},
      {"stopped", false, 1, false, false, 11, {}},
      {"rear zone asked for the disc", false, 2, true, true, 1, {DECK_CMD_PLAY}},
      {"rear zone on the disc", false, 2, true, false, 3, {}},
  };
  StartWithDeck();
  Deck({"ack", "ok"});
  for (const Case& c : cases) {
    // A loaded machine can leave the link behind the test's clock long
    // enough to reset a deck it thinks silent, and a deck held in reset sends
    // nothing: the report goes again until the link has it.
    Deck({"status", "0xCB", "5", "0"});
    int waited = 0;
    ASSERT_TRUE(Soon([&] {
      if (g_GhostLoader.StateByte(DECK_SLOT_CB) == 5) return true;
      if (++waited % 100 == 0) Deck({"status", "0xCB", "5", "0"});
      return false;
    })) << c.name;
    g_MainFrm.m_bRunning[SRC_DISC] = c.discRuns;
    g_MainFrm.m_MainSetting.rearZoneOn = c.rearDisc;
    g_MainFrm.m_MainSetting.rearSource = c.rearDisc ? 1 : 0;
    g_MainFrm.m_nDeckWatchCount = 0;
    g_MainFrm.m_nLastDeckCommand = 0;
    // The poll's ticks at the end of each second below.
    SetTimer(g_MainFrm.GetSafeHwnd(), TIMER_DECK_POLL, 1000, NULL);
    deck_->record().Clear();
    for (int second = 0; second < c.seconds; second++) {
      // The deck's own reports may move these; the case holds them.
      g_MainFrm.m_nDeckPlayState = c.play;
      g_MainFrm.m_bDeckWatch = c.watch && second == 0;
      // The link and the deck answer in real time: each step leaves them
      // a moment before the clock moves on.
      for (int step = 0; step < 10; step++) {
        RunFor(100);
        hu::test::PumpMessages();
        usleep(2000);
      }
    }
    auto polled = [&] {
      std::vector<int> out;
      for (int command : DeckCommands())
        if (command == DECK_CMD_PAUSE || command == DECK_CMD_STOP || command == DECK_CMD_PLAY ||
            command == DECK_CMD_PLAY_69)
          out.push_back(command);
      return out;
    };
    // The link writes on the unit clock: let it run, short of the next tick,
    // until what was sent has arrived and nothing more is on its way.
    for (int ms = 0; ms < 700; ms += 10) {
      RunFor(10);
      hu::test::PumpMessages();
      usleep(polled().size() >= c.sent.size() ? 1000 : 5000);
    }
    std::vector<int> sent = polled();
    EXPECT_EQ(c.sent, sent) << c.name;
  }
}

}  // namespace
}  // namespace conductortest
