// The disc-player pages of the SYSTEM tab: what each shows of the deck's
// last packets and the group each button sends, by deck firmware and
// edition; the preference and parental-lock pages.
#include <fstream>

#include "PasswordPopup.h"
#include "setup_fixture.h"

namespace setuptest {
namespace {

// Drives the disc-player pages through window messages and checks what reaches a fake deck window.
// Open starts setup with a chosen edition and firmware, Packet plays the deck's report, a test
// then shows a page and touches it, and Commands returns the groups sent since the last Clear.
// Table tests cycle TearDown and SetUp by hand so that each row starts on a fresh main window. Two
// derived fixtures add the password file and, for the parental page, a helper window that types
// into the modal pop-up.
struct Command {
  ULONG_PTR code;
  std::vector<uint8_t> params;
  bool operator==(const Command&) const = default;
};

class DiscTest : public SetupTest {
 protected:
  // Splits the firmware number into ASCII digits: 310 gives '3', '1', '0' and 299 gives '2', '9',
  // '9'. This has to happen before StartRunning, because the fake conductor sends ms_ to setup
  // while setup is starting. The 300 ms run and Clear then remove the opening requests from the
  // counts.
  void Open(DWORD edition, int firmware = 310) {
    ms_.deckVersion[1] = static_cast<BYTE>('0' + firmware / 100);
    ms_.deckVersion[2] = static_cast<BYTE>('0' + firmware / 10 % 10);
    ms_.deckVersion[3] = static_cast<BYTE>('0' + firmware % 10);
    deck_ = &Fake(TEXT("KVO_Ghost_Loader"));
    StartRunning(edition);
    SwitchTo(SETUP_TAB_SYSTEM);
    RunFor(300);
    Clear();
  }
  // Pads the bytes with zeros to the packet size. SendMessage is synchronous, so setup has
  // processed the packet when this returns.
  void Packet(std::vector<uint8_t> bytes) {
    DECK_SETTINGS_PACKET p = {};
    memcpy(&p, bytes.data(), std::min(bytes.size(), sizeof(p)));
    Record(CD_DECK_STATE, &p, sizeof(p));
  }
  // Needs Open first, which sets deck_. Read requests land in the same list as setting commands,
  // so counts taken after 300 ms include them.
  std::vector<Command> Commands() {
    std::vector<Command> out;
    for (const auto& m : deck_->Messages(WM_COPYDATA)) out.push_back({m.data_word, m.data});
    return out;
  }
  CLoaderMenu& Loader() { return g_SetupFrm.m_SystemTab.m_Loader; }
  CDvdAudioMenu& Audio() { return Loader().m_Audio; }
  static std::u16string ValueOf(const CDeckValuePage& page, int row) {
    // Zero-filled, so a row that writes no text yields an empty string.
    WCHAR v[CDeckValuePage::kValueChars] = {};
    page.Value(row, v);
    return v;
  }
  // Rows without a label are left out, so a page that hides rows gives a shorter list: firmware
  // 299 shows just FRONT and SUBWOOFER on the speaker page.
  static std::vector<std::u16string> Rows(const CDeckValuePage& page) {
    std::vector<std::u16string> out;
    for (int r = 0; r < 4; r++)
      if (page.Label(r)) out.push_back(std::u16string(page.Label(r)) + u"=" + ValueOf(page, r));
    return out;
  }
  // The file is two 4-byte values, lock mode then password. The password is stored as a number, so
  // 42 stands for the digits 0042. The path comes from unit_, so call this after SetUp; the tests
  // do it before Open.
  void WritePasswordFile(DWORD mode, DWORD password) {
    std::filesystem::create_directories(unit_->fs() + "/NAND Flash/APP/Appls");
    std::ofstream f(unit_->fs() + "/NAND Flash/APP/Appls/LoaderPassword.cfg", std::ios::binary);
    f.write(reinterpret_cast<const char*>(&mode), 4).write(reinterpret_cast<const char*>(&password), 4);
  }
  hu::test::FakeWindow* deck_ = nullptr;
};

TEST_F(DiscTest, AudioPagesShowTheC4PacketAndSendTheWholeGroup) {
  struct Case {
    DWORD edition;
    int firmware;
    // Byte 0 holds the SPDIF fields, byte 1 the speaker sizes and the downmix, byte 2 the DRC
    // step, and bytes 5 to 8 the delays for centre, subwoofer, rear left and rear right.
    std::vector<uint8_t> c4;  // data bytes 0-8
    int page;                 // 0 speaker, 1 output, 2 SPDIF, 3 delay
    // An empty list means the rows are not checked in that case.
    std::vector<std::u16string> rows;
    int button;
    std::vector<uint8_t> sent;  // the command's 9 bytes; empty: nothing
  };
  const std::vector<uint8_t> zero(9, 0);
  // Takes the vector by value, so `zero` stays unchanged for the other rows.
  auto with = [](std::vector<uint8_t> v, int i, uint8_t b) {
    v[i] = b;
    return v;
  };
  // In byte 1, front is 0x80, rear 0x60, centre 0x18, subwoofer 0x04 and downmix 0x03. Rear
  // forward from 0 gives 0x20, but 0x40 on the VOXA edition, which skips that step; rear back from
  // 0 wraps to 0x40. From 0xFC, rear forward clears 0x60 and leaves 0x9C. DRC counts eighths, 3
  // being 37.5%, and wraps between 8 and 0. New decks show delays in steps of 10 cm, so 17 reads
  // 170 cm; centre wraps from 17 to 0, and a subwoofer value of 60 also goes to 0.
  const Case cases[] = {
      {kEurope, 310, zero, 0, {u"FRONT=Large", u"REAR=Large", u"CENTER=Large", u"SUBWOOFER=On"}, 2, with(zero, 1, 0x40)},
      {kEurope, 310, zero, 0, {u"FRONT=Large", u"REAR=Large", u"CENTER=Large", u"SUBWOOFER=On"}, 3, with(zero, 1, 0x20)},
      {kUsaVoxa, 310, zero, 0, {u"FRONT=Large", u"REAR=Large", u"CENTER=Large", u"SUBWOOFER=On"}, 3, with(zero, 1, 0x40)},
      {kEurope, 310, with(zero, 1, 0xFC), 0, {u"FRONT=Small", u"REAR=Off", u"CENTER=Off", u"SUBWOOFER=Off"}, 3,
       with(zero, 1, 0x9C)},  // REAR 3 ▶ 0
      {kEurope, 310, with(zero, 1, 0x08), 0, {u"FRONT=Large", u"REAR=Large", u"CENTER=Small", u"SUBWOOFER=On"}, 4,
       with(zero, 1, 0x00)},
      {kEurope, 310, zero, 0, {}, 1, with(zero, 1, 0x80)},
      {kEurope, 310, zero, 0, {}, 6, {}},  // no such button on a new deck
      {kEurope, 299, with(zero, 1, 0x04), 0, {u"FRONT=Large", u"SUBWOOFER=Off"}, 7, with(zero, 1, 0x00)},
      {kEurope, 310, zero, 1, {u"DOWNMIX=LT/RT", u"DRC=OFF"}, 0, with(zero, 1, 0x03)},
      {kEurope, 310, with(zero, 2, 3), 1, {u"DOWNMIX=LT/RT", u"DRC=37.5%"}, 3, with(zero, 2, 4)},
      {kEurope, 310, with(zero, 2, 4), 1, {u"DOWNMIX=LT/RT", u"DRC=50%"}, 2, with(zero, 2, 3)},
      {kEurope, 310, with(zero, 2, 8), 1, {u"DOWNMIX=LT/RT", u"DRC=FULL"}, 3, with(zero, 2, 0)},
      {kEurope, 310, zero, 1, {}, 2, with(zero, 2, 8)},
      {kUsa, 310, zero, 2, {u"SETTING=STREAM", u"MAX FREQ=96KHz"}, 2, with(zero, 0, 0x08)},
      {kUsa, 310, with(zero, 0, 0x08), 2, {u"SETTING=STREAM", u"MAX FREQ=96KHz"}, 3, with(zero, 0, 0x04)},
      {kUsa, 310, with(zero, 0, 0x04), 2, {u"SETTING=STREAM", u"MAX FREQ=48KHz"}, 2, with(zero, 0, 0x08)},
      {kUsa, 310, with(zero, 0, 0x01), 2, {u"SETTING=OFF", u"MAX FREQ=96KHz"}, 0, with(zero, 0, 0x03)},
      {kUsa, 310, with(zero, 0, 0x03), 2, {u"SETTING=PCM", u"MAX FREQ=96KHz"}, 1, with(zero, 0, 0x01)},
      {kEurope, 299, {0, 0, 0, 0, 0, 5, 5, 9, 9}, 3, {u"CENTER=5 ms", u"SUBWOOFER=15 ms"}, 1, {0, 0, 0, 0, 0, 0, 5, 9, 9}},
      {kEurope, 299, {0, 0, 0, 0, 0, 0, 5, 9, 9}, 3, {u"CENTER=0 ms", u"SUBWOOFER=15 ms"}, 0, {0, 0, 0, 0, 0, 5, 5, 9, 9}},
      {kEurope, 299, {0, 0, 0, 0, 0, 0, 5, 9, 9}, 3, {}, 5, {}},  // rear rows are off on old decks
      {kEurope, 300, {0, 0, 0, 0, 0, 17, 51, 1, 2}, 3,
       {u"CENTER=170 cm", u"SUBWOOFER=510 cm", u"REAR LEFT=10 cm", u"REAR RIGHT=20 cm"}, 1,
       {0, 0, 0, 0, 0, 0, 51, 1, 2}},
      {kEurope, 300, {0, 0, 0, 0, 0, 17, 51, 0, 2}, 3, {}, 4, {0, 0, 0, 0, 0, 17, 51, 51, 2}},
      {kEurope, 300, {0, 0, 0, 0, 0, 17, 60, 0, 2}, 3, {}, 3, {0, 0, 0, 0, 0, 17, 0, 0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.edition << " fw " << c.firmware << " page " << c.page << " btn " << c.button);
    TearDown();
    SetUp();
    Open(c.edition, c.firmware);
    // The packet code comes first, so data byte i of the table is packet byte i + 1.
    std::vector<uint8_t> packet = {0xC4};
    packet.insert(packet.end(), c.c4.begin(), c.c4.end());
    Packet(packet);
    Audio().ShowPage(c.page);
    CDeckValuePage* pages[4] = {&Audio().m_Speaker, &Audio().m_Output, &Audio().m_Spdif, &Audio().m_Channel};
    if (!c.rows.empty()) {
      EXPECT_EQ(c.rows, Rows(*pages[c.page]));
    }
    // A button works only when its window's button group shows it.
    const DWORD state = pages[c.page]->m_Buttons.GetButtonState(c.button);
    if (state != BUTTON_STATE_DISABLED && pages[c.page]->m_Buttons.GetButtonStyle(c.button) != 0)
      Release(*pages[c.page], c.button);
    if (c.sent.empty()) {
      EXPECT_TRUE(Commands().empty());
    } else {
      // Comparing the whole list proves that exactly one command went out and that the untouched
      // bytes were returned as received.
      EXPECT_EQ((std::vector<Command>{{4, c.sent}}), Commands());
    }
  }
}

// The change at 0 ms blocks the one at 200 ms, and the read goes out at 300 ms. The final count of
// three shows that the blocked release was dropped, not queued for later.
TEST_F(DiscTest, AChangeIsPendingFor300MsAndNoPacketSendsNothing) {
  Open(kEurope);
  CAudioSpeakerPage& speaker = Audio().m_Speaker;
  Release(speaker, 1);  // no C4 packet yet: a beep, nothing sent
  EXPECT_EQ(1u, Beeps());
  EXPECT_TRUE(Commands().empty());
  Packet({0xC4, 0, 0});
  Release(speaker, 1);
  RunFor(200);
  Release(speaker, 1);  // still pending: ignored
  EXPECT_EQ(1u, Commands().size());
  RunFor(100);  // read again; the deck answers with the old value
  Packet({0xC4, 0, 0});
  Release(speaker, 1);
  EXPECT_EQ(3u, Commands().size());  // 4, the read, 4
  EXPECT_EQ(4u, Commands()[2].code);
}

TEST_F(DiscTest, DvdAudioMenuByEdition) {
  struct Case {
    DWORD edition;
    int items, bottom;
    int row2_page;
  };
  // Row 2 opens page 2 (SPDIF) only on the four-item menu; the three-item menus go straight to
  // page 3, so a row number is not a page number.
  const Case cases[] = {{kEurope, 3, 168, 3}, {kUsa, 4, 221, 2}, {kUsaVoxa, 3, 168, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edition);
    TearDown();
    SetUp();
    Open(c.edition);
    EXPECT_EQ(c.items, Audio().m_nMenuItems);
    EXPECT_EQ(c.bottom, Audio().m_rcMenu.bottom);
    // Aims 3 pixels into the third row: 168 / 3 = 56 gives y = 115, and 221 / 4 = 55 gives y =
    // 113.
    Touch(Audio().GetSafeHwnd(), 60, 2 * (c.bottom / c.items) + 3);
    EXPECT_EQ(c.row2_page, Audio().GetCurrentPage());
  }
}

// Every label of the disc menu and its pages fits the box it is drawn in,
// whatever face stands in for the unit's own: "Initialization" in the
// menu's row, "Rear Seat Button" and the like.
TEST_F(DiscTest, LabelsFitTheirBoxes) {
  Open(kEurope);
  std::vector<HWND> windows = {Loader().GetSafeHwnd()};
  for (int page = 0; page < 4; page++) {
    Loader().ShowPage(page);
    // Only children visible on the page just shown are collected; the menu itself is already in
    // the list.
    for (HWND w = GetWindow(Loader().GetSafeHwnd(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
      if (IsWindowVisible(w)) windows.push_back(w);
  }
  std::vector<std::u16string> drawn;
  for (HWND w : windows) EXPECT_EQ(std::vector<std::u16string>{}, TextsWiderThanTheirBoxes(w, &drawn));
  // Guards against an empty pass: had no text been recorded, the loop above would find nothing too
  // wide and succeed.
  EXPECT_NE(drawn.end(), std::find(drawn.begin(), drawn.end(), u"Initialization"));
}

TEST_F(DiscTest, VideoFormatRadiosAndInitialise) {
  Open(kEurope);
  Packet({0xC3, 0x01, 7});
  Packet({0xC6, 'e', 'n', 'e', 'n', 0, 0, 5});
  CInitializePage& init = Loader().m_Initialize;
  Loader().ShowPage(3);
  // Touching the format already in use sends nothing.
  Touch(init, 340, 180);  // NTSC: already
  EXPECT_TRUE(Commands().empty());
  Touch(init, 340, 250);  // PAL
  // Only the format changes, from 1 to 2; the 7 beside it comes back from the packet.
  EXPECT_EQ((std::vector<Command>{{3, {0x02, 7, 0, 0, 0, 0, 0, 0, 0}}}), Commands());
  // Runs past the 300 ms delay so that the format change and its read are over before Initialise
  // is pressed, and Clear then drops both.
  RunFor(400);
  Clear();
  Release(init, 0);
  ASSERT_FALSE(Commands().empty());
  // Only the first command is compared; its byte 0 is the level from the C6 packet.
  EXPECT_EQ((Command{102, {5, 0, 0, 0, 0, 0, 0, 0, 0}}), Commands()[0]);
  EXPECT_EQ(1u, Beeps());
}

TEST_F(DiscTest, LanguagePagesByFirmware) {
  struct Case {
    int firmware;
    int page;  // 0 disc menu, 1 audio, 2 subtitle
    std::vector<uint8_t> c6;
    // Choices use the language indexes: 5 is Korean, 7 Thai and 8 the zero pair, meaning subtitles
    // off.
    int choice;  // radio touched
    std::vector<uint8_t> sent;
    bool thai_shown;
  };
  // The page picks which pair of the group changes: page 0 bytes 0 and 1, page 1 bytes 2 and 3,
  // page 2 bytes 4 and 5. Choice 7 on page 1 thus puts 't', 'h' after the menu language. With
  // firmware 299 a stored Thai setting has no radio to touch, yet the page can still move away
  // from it to English.
  const Case cases[] = {
      {310, 0, {'e', 'n', 'f', 'r', 0, 0, 4}, 5, {'k', 'o', 'f', 'r', 0, 0, 4, 0, 0}, true},
      {310, 1, {'e', 'n', 'f', 'r', 0, 0, 4}, 7, {'e', 'n', 't', 'h', 0, 0, 4, 0, 0}, true},
      {310, 2, {'e', 'n', 'f', 'r', 'j', 'a', 4}, 8, {'e', 'n', 'f', 'r', 0, 0, 4, 0, 0}, true},
      {310, 2, {'e', 'n', 'f', 'r', 0, 0, 4}, 8, {}, true},     // already off
      {299, 1, {'e', 'n', 't', 'h', 0, 0, 4}, 7, {}, false},    // no THAI
      {299, 1, {'e', 'n', 't', 'h', 0, 0, 4}, 0, {'e', 'n', 'e', 'n', 0, 0, 4, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.firmware << " page " << c.page << " choice " << c.choice);
    TearDown();
    SetUp();
    Open(kEurope, c.firmware);
    std::vector<uint8_t> packet = {0xC6};
    packet.insert(packet.end(), c.c6.begin(), c.c6.end());
    Packet(packet);
    CPreferencesMenu& prefer = Loader().m_Preferences;
    Loader().ShowPage(1);
    prefer.ShowPage(c.page);
    CChoicePage* pages[3] = {&prefer.m_Disc, &prefer.m_Audio, &prefer.m_Subtitle};
    CChoicePage& page = *pages[c.page];
    EXPECT_EQ(c.thai_shown, page.ChoiceShown(7) != FALSE);
    // Handles waiting messages before recording starts, so the calls examined come from the forced
    // repaint.
    hu::test::PumpMessages();
    hu::test::StartGdiRecording();
    InvalidateRect(page.GetSafeHwnd(), NULL, FALSE);
    UpdateWindow(page.GetSafeHwnd());
    bool thai = false, yellow_current = false;
    for (const auto& call : hu::test::AllGdiCalls()) {
      if (call.text == u"THAI") thai = true;
      if (call.text == page.ChoiceText(page.Current()) && call.text_color == RGB(255, 255, 0)) yellow_current = true;
    }
    hu::test::StopGdiRecording();
    EXPECT_EQ(c.thai_shown, thai);
    // The current choice is drawn in yellow, except when it is Thai on a deck that hides Thai;
    // then no line is highlighted.
    EXPECT_EQ(c.thai_shown || page.Current() != 7, yellow_current);
    RECT r = CChoicePage::RadioRect(c.choice);
    Clear();
    // Two pixels inside the corner is enough to hit the radio.
    Touch(page, r.left + 2, r.top + 2);
    if (c.sent.empty()) {
      EXPECT_TRUE(Commands().empty());
      // A touch with no effect is silent too.
      EXPECT_EQ(0u, Beeps());
    } else {
      EXPECT_EQ((std::vector<Command>{{6, c.sent}}), Commands());
      EXPECT_EQ(1u, Beeps());
    }
  }
}

// The pop-up runs its own loop: a driver window types into it from inside.
class ParentalTest : public DiscTest {
 protected:
  // Call this before the touch that opens the pop-up. The posted message waits until the pop-up's
  // own loop dispatches it; the handler then finds the pop-up and posts the keys to it. The second
  // message is posted after the keys and moves the manual clock by 200 ms, which the blocked test
  // cannot do itself. If no pop-up is found, popped_ stays false.
  void TypeIntoPopup(const char* digits) {
    driver_ = std::make_unique<hu::test::FakeWindow>(TEXT("PopupDriver"), TEXT("PopupDriver"));
    std::string keys = digits;
    driver_->OnMessage(WM_USER + 1, [this, keys](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
      HWND popup = FindWindow(PASSWORD_POPUP_WND, NULL);
      if (!popup) return 0;
      popped_ = true;
      for (char k : keys) PostMessage(popup, WM_KEYDOWN, k == 'x' ? VK_ESCAPE : VK_NUMPAD0 + (k - '0'), 0);
      PostMessage(driver_->hwnd(), WM_USER + 2, 0, 0);
      return 0;
    });
    driver_->OnMessage(WM_USER + 2, [this](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
      unit_->Advance(200);
      return 0;
    });
    PostMessage(driver_->hwnd(), WM_USER + 1, 0, 0);
  }
  void TearDown() override {
    // The driver window goes first because the base TearDown destroys the unit its handler uses.
    driver_.reset();
    DiscTest::TearDown();
  }
  std::unique_ptr<hu::test::FakeWindow> driver_;
  bool popped_ = false;
};

TEST_F(ParentalTest, TheLevelChangesAtOnceWithoutLockAndThroughThePopUpWithIt) {
  struct Case {
    DWORD mode;
    const char* typed;  // into the pop-up; x cancels
    bool sent, popped;
  };
  // "1111x" enters a wrong password and then cancels: the pop-up has to survive the wrong attempt
  // and still send nothing.
  const Case cases[] = {{0, "", true, false}, {1, "1357", true, true}, {1, "x", false, true}, {1, "1111x", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    TearDown();
    SetUp();
    WritePasswordFile(c.mode, 1357);
    Open(kEurope);
    Packet({0xC6, 'e', 'n', 'e', 'n', 0, 0, 4});
    Loader().ShowPage(1);
    Loader().m_Preferences.ShowPage(3);
    CPreferParentalPage& page = Loader().m_Preferences.m_Parental;
    EXPECT_EQ(3, page.Current());
    // The fixture object is shared by all rows, so the flag from the previous one must be cleared.
    popped_ = false;
    // Without the lock no pop-up loop runs, so no driver is started.
    if (c.mode) TypeIntoPopup(c.typed);
    RECT r = CChoicePage::RadioRect(6);  // "7. NC17"
    Touch(page, r.left + 2, r.top + 2);
    EXPECT_EQ(c.popped, popped_);
    if (c.sent) {
      // Choice 6 is sent as level 7, since the deck counts from 1.
      EXPECT_EQ((std::vector<Command>{{6, {'e', 'n', 'e', 'n', 0, 0, 7, 0, 0}}}), Commands());
    } else {
      EXPECT_TRUE(Commands().empty());
    }
  }
}

class PasswordTest : public DiscTest {
 protected:
  CPasswordMenu& Menu() { return Loader().m_Password; }
  // By default the lock is on and the password is 42, typed as 0042. The file is written before
  // setup starts, and Clear drops whatever opening the pages caused.
  void OpenPassword(int page, DWORD mode = 1, DWORD password = 42) {
    WritePasswordFile(mode, password);
    Open(kEurope);
    Loader().ShowPage(2);
    Menu().ShowPage(page);
    Clear();
  }
  // The copy held by the main window; tests compare it with GetLoaderPassword and
  // GetLoaderLockMode to see that both agree.
  CLoaderPassword& Kept() { return *g_SetupFrm.m_LoaderPassword; }
  static void ReadOnly(bool on) {
    ASSERT_TRUE(SetFileAttributes(LOADER_PASSWORD_FILE, on ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL));
  }
};

TEST_F(PasswordTest, LockModeNeedsTheKeptPasswordWithItsLeadingZeros) {
  OpenPassword(0, 1, 42);
  CPasswordModePage& page = Menu().m_Mode;
  Digits("0042");  // no entry yet: the digits are not the page's
  EXPECT_EQ(1u, Kept().m_dwLoaderLockMode);
  Touch(page, 300, 90);  // OFF
  EXPECT_TRUE(page.m_bEntry);
  EXPECT_EQ(1u, Beeps());
  Digits("1234");
  EXPECT_TRUE(page.m_bEntry);  // wrong: a new attempt
  EXPECT_EQ(1u, Kept().m_dwLoaderLockMode);
  // Two digits counted, not six, shows that the wrong attempt was discarded in full. The next two
  // complete 0042.
  Digits("00");
  EXPECT_EQ(2, page.m_nDigits);
  Digits("42");
  EXPECT_FALSE(page.m_bEntry);
  EXPECT_EQ(0u, Kept().m_dwLoaderLockMode);
  EXPECT_EQ(0u, GetLoaderLockMode());  // the disc player reads the same
  // The lock is already off, so no password is asked for.
  Touch(page, 300, 90);  // OFF again: nothing
  EXPECT_FALSE(page.m_bEntry);
}

TEST_F(PasswordTest, ChangeSteps) {
  struct Step {
    const char* digits;
    int step, outcome;
    DWORD kept;
  };
  // Step 0 takes the old password, 1 the new one and 2 its confirmation. A confirmation that
  // differs stays at step 2 and keeps the first new entry, so 0007 can still be confirmed after
  // 0008. Outcome 1 means saved, and until then the kept password remains 42.
  const Step steps[] = {
      {"0041", 0, 0, 42},  // wrong old password
      {"0042", 1, 0, 42},  {"0007", 2, 0, 42}, {"0008", 2, 0, 42},  // confirmation differs
      {"0007", 0, 1, 7},   {"7", 0, 0, 7},                          // the first digit clears the notice
  };
  OpenPassword(1, 1, 42);
  CPasswordChangePage& page = Menu().m_Change;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.digits);
    Digits(s.digits);
    EXPECT_EQ(s.step, page.m_nStep);
    EXPECT_EQ(s.outcome, page.m_nOutcome);
    EXPECT_EQ(s.kept, Kept().m_dwLoaderPassword);
  }
  EXPECT_EQ(7u, GetLoaderPassword());
  EXPECT_EQ(4u, Beeps() / 5);  // 21 digits, one beep each
}

TEST_F(PasswordTest, AFileThatCannotBeWrittenKeepsTheOldValuesAndSaysSo) {
  OpenPassword(1, 1, 42);
  ReadOnly(true);
  CPasswordChangePage& change = Menu().m_Change;
  // Twelve digits run through all three steps at once: old 0042, new 0007, confirmation 0007. The
  // write then fails and the outcome is -1.
  Digits("004200070007");
  EXPECT_EQ(-1, change.m_nOutcome);
  EXPECT_EQ(42u, Kept().m_dwLoaderPassword);
  EXPECT_TRUE(Logged("parental password not saved"));
  hu::test::PumpMessages();
  hu::test::StartGdiRecording();
  InvalidateRect(change.GetSafeHwnd(), NULL, FALSE);
  UpdateWindow(change.GetSafeHwnd());
  bool red = false;
  for (const auto& c : hu::test::AllGdiCalls())
    if (c.text == u"NOT SAVED" && c.text_color == RGB(255, 0, 0)) red = true;
  hu::test::StopGdiRecording();
  EXPECT_TRUE(red);
  // The lock-mode page must behave the same way: a correct password, a failed write and the lock
  // still on.
  Menu().ShowPage(0);
  CPasswordModePage& mode = Menu().m_Mode;
  Touch(mode, 300, 90);
  Digits("0042");
  EXPECT_TRUE(mode.m_bNotSaved);
  EXPECT_EQ(1u, Kept().m_dwLoaderLockMode);
  // With normal attributes restored, reading back gives mode 1 and password 42, so neither failed
  // attempt altered what is stored.
  ReadOnly(false);
  EXPECT_EQ(1u, GetLoaderLockMode());
  EXPECT_EQ(42u, GetLoaderPassword());
}

}  // namespace
}  // namespace setuptest
