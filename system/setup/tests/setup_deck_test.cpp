// The deck settings exchange: packets in, patched groups out, and the group
// read again once the deck had time to take it.
#include "setup_fixture.h"

namespace setuptest {
namespace {

// Fills a fake deck window with traffic and checks both directions of the settings link. Packet
// hands setup a deck packet through WM_COPYDATA, and Commands reads back what setup sent to the
// fake window since the last Clear. Between the two sits the group kept in g_SetupFrm: a setting
// is sent as that whole group with a few bytes patched, and a read request follows 300 ms later on
// the manual clock. Start has to run first, because it creates the deck window and drops the
// opening requests from the record.
struct Command {
  ULONG_PTR code;
  std::vector<uint8_t> params;
  bool operator==(const Command&) const = default;
};

class DeckTest : public SetupTest {
 protected:
  // The base SetUp rebuilds g_SetupFrm in place, so the stub tab can only be attached after it.
  void SetUp() override {
    SetupTest::SetUp();
    g_SetupFrm.m_pSystem = &system_;
  }
  // The fake deck must exist before setup starts, or the first requests would have no window to
  // reach.
  void Start() {
    deck_ = &Fake(TEXT("KVO_Ghost_Loader"));
    StartRunning(kEurope);
    RunFor(300);  // the first requests
    Clear();
  }
  // Short packets are padded with zeros to the full structure and longer input is cut, so a test
  // lists just the bytes it cares about.
  void Packet(std::vector<uint8_t> bytes) {
    DECK_SETTINGS_PACKET p = {};
    memcpy(&p, bytes.data(), std::min(bytes.size(), sizeof(p)));
    Record(CD_DECK_STATE, &p, sizeof(p));
  }
  std::vector<Command> Commands() {
    std::vector<Command> out;
    for (const auto& m : deck_->Messages(WM_COPYDATA)) out.push_back({m.data_word, m.data});
    return out;
  }
  // A read request is command 130 with the status number in byte 0 and eight zero bytes.
  static Command Ask(uint8_t status) { return {130, {status, 0, 0, 0, 0, 0, 0, 0, 0}}; }

  StubSystemTab system_;
  hu::test::FakeWindow* deck_ = nullptr;
};

TEST_F(DeckTest, PacketsAreDecodedAndOnlyTheirChangedPagesRedrawn) {
  Start();
  // The video format is the low half of the byte: 0x12 gives 2.
  Packet({0xC3, 0x12, 7});
  EXPECT_EQ(2, g_SetupFrm.m_nVideoFormat);
  EXPECT_EQ(7, g_SetupFrm.m_byC3Data1);
  Packet({0xC4, 1, 2, 3, 0, 0, 5, 6, 7, 8});
  EXPECT_EQ(2, g_SetupFrm.m_byC4Data1);
  EXPECT_EQ(8, g_SetupFrm.m_byChannelDelay[3]);
  // A zero pair is language index 8 (subtitles off), and the level is 1-based in the packet but
  // 0-based in the member: 4 becomes 3.
  Packet({0xC6, 'f', 'r', 'k', 'o', 0, 0, 4});
  EXPECT_EQ(1, g_SetupFrm.m_nMenuLanguage);
  EXPECT_EQ(5, g_SetupFrm.m_nAudioLanguage);
  EXPECT_EQ(8, g_SetupFrm.m_nSubtitleLanguage);
  EXPECT_EQ(3, g_SetupFrm.m_nParentalLevel);
  const std::vector<DeckPage> first = {
      DECK_PAGE_VIDEO,         DECK_PAGE_INITIALISE,     DECK_PAGE_SPDIF,
      DECK_PAGE_SPEAKER,       DECK_PAGE_OUTPUT,         DECK_PAGE_OUTPUT,
      DECK_PAGE_CHANNEL,       DECK_PAGE_MENU_LANGUAGE,  DECK_PAGE_AUDIO_LANGUAGE,
      DECK_PAGE_SUBTITLE_LANGUAGE, DECK_PAGE_PARENTAL};
  EXPECT_EQ(first, system_.invalidated);

  // The same values again redraw nothing; one changed field its own pages.
  system_.invalidated.clear();
  Packet({0xC3, 0x12, 7});
  // Only data byte 2 differs from the earlier packet (3 became 9), which redraws the output page
  // once.
  Packet({0xC4, 1, 2, 9, 0, 0, 5, 6, 7, 8});
  Packet({0xC6, 'f', 'r', 'k', 'o', 0, 0, 5});
  Packet({0xC5, 1, 1, 1});  // not a settings group
  EXPECT_EQ((std::vector<DeckPage>{DECK_PAGE_OUTPUT, DECK_PAGE_PARENTAL}), system_.invalidated);
  EXPECT_TRUE(Commands().empty());
}

TEST_F(DeckTest, AC6PacketSetupCannotShowIsRepairedAndEveryGroupReadAgain) {
  struct Case {
    std::vector<uint8_t> packet;
    std::vector<uint8_t> repair;
  } cases[] = {
      {{0xC6, 'e', 'n', 'x', 'x', 'k', 'o', 0}, {'e', 'n', 'e', 'n', 'k', 'o', 8, 0, 0}},
      {{0xC6, 0, 'e', 't', 'h', 0, 0, 9, 0xAA}, {'e', 'n', 't', 'h', 0, 0, 8, 0xAA, 0}},
      {{0xC6, 'r', 'u', 'r', 'u', 'E', 'N', 3}, {'r', 'u', 'r', 'u', 'e', 'n', 3, 0, 0}},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh main window and a fresh fake deck, so the fixture is cycled by hand;
    // gtest's own TearDown then closes the last case.
    TearDown();
    SetUp();
    Start();
    Packet(c.packet);
    // An unknown, half-zero or upper-case pair becomes "en", and a level outside 1 to 8 becomes 8.
    // Valid bytes pass through, including 0xAA after the level.
    EXPECT_EQ((std::vector<Command>{{6, c.repair}}), Commands());
    EXPECT_TRUE(system_.invalidated.empty());
    EXPECT_EQ(0, g_SetupFrm.m_DeckCache[2].code);  // not kept
    Clear();
    RunFor(300);
    // The delayed read asks for status 3, then 6.
    EXPECT_EQ((std::vector<Command>{Ask(3), Ask(6)}), Commands());
  }
}

// Every expected command is patched from the packets received here, not from the previous case:
// item 1 still sends 0xA1 although item 0 has just sent 0xA2. Sending therefore leaves the kept
// group alone until the deck reports a new one. Item 0 replaces only the low half of its byte
// (0xA1 with 0x12 gives 0xA2), and item 9 turns index 7 into level 8.
TEST_F(DeckTest, ASettingPatchesTheKeptGroupAndReadsItOnce300MsLater) {
  Start();
  Packet({0xC3, 0xA1, 7, 0x33});
  Packet({0xC4, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  Packet({0xC6, 'e', 'n', 'f', 'r', 'e', 's', 4, 0x44});
  struct Case {
    int item;
    BYTE value, a, b, c;
    Command sent;
  } cases[] = {
      {0, 0x12, 0, 0, 0, {3, {0xA2, 7, 0x33, 0, 0, 0, 0, 0, 0}}},
      {1, 0x55, 0, 0, 0, {3, {0xA1, 0x55, 0x33, 0, 0, 0, 0, 0, 0}}},
      {2, 0x66, 0, 0, 0, {4, {1, 0x66, 3, 4, 5, 6, 7, 8, 9}}},
      {3, 0x77, 0, 0, 0, {4, {0x77, 2, 3, 4, 5, 6, 7, 8, 9}}},
      {4, 10, 11, 12, 13, {4, {1, 2, 3, 4, 5, 10, 11, 12, 13}}},
      {5, 0x88, 0, 0, 0, {4, {1, 2, 0x88, 4, 5, 6, 7, 8, 9}}},
      {6, 'k', 'o', 0, 0, {6, {'k', 'o', 'f', 'r', 'e', 's', 4, 0x44, 0}}},
      {7, 'j', 'a', 0, 0, {6, {'e', 'n', 'j', 'a', 'e', 's', 4, 0x44, 0}}},
      {8, 0, 0, 0, 0, {6, {'e', 'n', 'f', 'r', 0, 0, 4, 0x44, 0}}},
      {9, 7, 0, 0, 0, {6, {'e', 'n', 'f', 'r', 'e', 's', 8, 0x44, 0}}},
  };
  static const uint8_t kStatus[3] = {3, 4, 6};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    Clear();
    g_SetupFrm.SetDeckSetting(c.item, c.value, c.a, c.b, c.c);
    EXPECT_EQ((std::vector<Command>{c.sent}), Commands());
    EXPECT_TRUE(g_SetupFrm.DeckChangePending());
    // One millisecond short of the delay nothing more has gone out; the next one ends the pending
    // state.
    RunFor(299);
    EXPECT_EQ(1u, Commands().size());
    RunFor(1);
    EXPECT_FALSE(g_SetupFrm.DeckChangePending());
    // The long run shows that the read is not repeated.
    RunFor(1000);
    const int group = c.item < 2 ? 0 : c.item < 6 ? 1 : 2;
    EXPECT_EQ((std::vector<Command>{c.sent, Ask(kStatus[group])}), Commands());
  }
  // Items outside the table send nothing.
  Clear();
  g_SetupFrm.SetDeckSetting(10, 1, 0, 0, 0);
  g_SetupFrm.SetDeckSetting(-1, 1, 0, 0, 0);
  RunFor(1000);
  EXPECT_TRUE(Commands().empty());
}

TEST_F(DeckTest, ASecondSettingRestartsTheCountdownAndOneReadFollows) {
  Start();
  Packet({0xC4, 1, 2, 3});
  g_SetupFrm.SetDeckSetting(3, 5, 0, 0, 0);
  RunFor(200);
  g_SetupFrm.SetDeckSetting(3, 6, 0, 0, 0);
  RunFor(200);
  // At 400 ms the first countdown would already have fired at 300; the second setting moved the
  // read to 500.
  EXPECT_EQ(2u, Commands().size());
  RunFor(100);
  RunFor(1000);
  auto sent = Commands();
  ASSERT_EQ(3u, sent.size());
  EXPECT_EQ(Ask(4), sent[2]);
}

TEST_F(DeckTest, NothingIsSentForAGroupNeverReceivedOrWithoutTheDeckWindow) {
  Start();
  // These items cover all three groups, none of which has arrived yet.
  for (int item : {0, 2, 6, 9}) g_SetupFrm.SetDeckSetting(item, 1, 0, 0, 0);
  RunFor(1000);
  EXPECT_TRUE(Commands().empty());
  EXPECT_FALSE(g_SetupFrm.DeckChangePending());

  // The deck window gone: a kept group is not sent, and the repair's
  // re-reading is skipped as well.
  Packet({0xC3, 1});
  // This destroys the window deck_ points to, so Commands must not be called after it; the checks
  // below use the pending flag and the log.
  fakes_.erase(TEXT("KVO_Ghost_Loader"));
  g_SetupFrm.SetDeckSetting(0, 2, 0, 0, 0);
  EXPECT_FALSE(g_SetupFrm.DeckChangePending());
  Packet({0xC6, 'x', 'x', 'e', 'n', 'e', 'n', 1});
  RunFor(1000);
  EXPECT_TRUE(Logged("repaired"));
}

TEST_F(DeckTest, InitialiseSendsTheStoredLevelAndReadsTheGroupsAgain) {
  Start();
  Packet({0xC6, 'e', 'n', 'e', 'n', 'e', 'n', 6});
  Clear();
  g_SetupFrm.InitialiseDeck();
  // Byte 0 carries the level as the deck numbers it, 6, not the 0-based index 5.
  EXPECT_EQ((std::vector<Command>{{102, {6, 0, 0, 0, 0, 0, 0, 0, 0}}}), Commands());
  RunFor(300);
  EXPECT_EQ((std::vector<Command>{{102, {6, 0, 0, 0, 0, 0, 0, 0, 0}}, Ask(3), Ask(6)}), Commands());
}

TEST(DeckLanguages, CodesAndIndexes) {
  const struct {
    BYTE first, second;
    int index;
  } cases[] = {{'e', 'n', 0}, {'f', 'r', 1}, {'e', 's', 2}, {'z', 'h', 3}, {'j', 'a', 4}, {'k', 'o', 5},
               {'r', 'u', 6}, {'t', 'h', 7}, {0, 0, 8},     {0, 'e', -1},  {'e', 0, -1},  {'E', 'N', -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.index, LangCodeToIndex(c.first, c.second)) << c.first << c.second;
    if (c.index < 0) continue;
    // Seeded with ones so that index 8, which must write two zeros, cannot pass by writing
    // nothing.
    BYTE pair[2] = {1, 1};
    LangIndexToCode(c.index, pair);
    EXPECT_EQ(c.first, pair[0]);
    EXPECT_EQ(c.second, pair[1]);
  }
  // Index 8 is the last valid one, so 9 is the first to fall back to "en".
  for (int outside : {-1, 9, 100}) {
    BYTE pair[2] = {};
    LangIndexToCode(outside, pair);
    EXPECT_EQ('e', pair[0]);
    EXPECT_EQ('n', pair[1]);
  }
}

}  // namespace
}  // namespace setuptest
