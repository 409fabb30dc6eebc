// The SYSTEM tab: its menu by edition, the Bluetooth page against a fake
// service window and a pairing file, the photo, camera and ETC pages, and
// the steering-wheel key pages, against the micom simulator's learning.
#include <fstream>

#include "setup_fixture.h"
#include "sim/micom/micom_simulator.h"

namespace setuptest {
namespace {

// These three join kEurope, kUsa, kUsaVoxa and kKorea as editions for Open(). The menu test
// expects six rows with SWC for kKoreaDealer and five without it for the other two. On the ETC
// page kKoreaCan is left with the Beep row alone.
constexpr DWORD kKoreaCan = 9;      // code 0x112: the vehicle-bus module
constexpr DWORD kKoreaDealer = 6;   // code 0x142
constexpr DWORD kNoSwcCode = 13;    // code 0x200

// Base of every fixture below. The pages live in the global g_SetupFrm, not in the fixture, so a
// test that loops over editions has to call TearDown() and SetUp() itself between cases.
class SystemTest : public SetupTest {
 protected:
  CSystemTab& Sys() { return g_SetupFrm.m_SystemTab; }
  // Clear() comes last so that beeps and messages from start-up and from the tab switch don't
  // enter a test's counts. A test that wants the start-up traffic calls Start() instead, as
  // CreationAsksForTheStatus does.
  void Open(DWORD edition) {
    StartRunning(edition);
    SwitchTo(SETUP_TAB_SYSTEM);
    Clear();
  }
  // What a window draws on a full repaint.
  struct Drawn {
    // Texts stay in the order they were drawn, with repeats kept; the label checks compare the
    // whole list and so depend on that order.
    std::vector<std::u16string> texts;
    std::vector<UINT> bitmaps;
    std::vector<hu::test::GdiCall> calls;
    // Matches a whole drawn string, not a part of it: "READY" is not found inside a longer text.
    bool Has(const std::u16string& t) const { return std::find(texts.begin(), texts.end(), t) != texts.end(); }
    bool HasBitmap(UINT id) const { return std::find(bitmaps.begin(), bitmaps.end(), id) != bitmaps.end(); }
  };
  // Queued messages are pumped before recording starts, so that painting still pending from
  // earlier steps is not taken for this repaint. UpdateWindow() then sends WM_PAINT at once, which
  // is why the calls can be read on the next line without pumping again.
  static Drawn Paint(HWND hwnd) {
    hu::test::PumpMessages();
    hu::test::StartGdiRecording();
    InvalidateRect(hwnd, NULL, FALSE);
    UpdateWindow(hwnd);
    Drawn d;
    d.calls = hu::test::AllGdiCalls();
    hu::test::StopGdiRecording();
    for (const auto& c : d.calls) {
      if (c.op == "DrawText" || c.op == "ExtTextOut") d.texts.push_back(c.text);
      // An id of 0 is taken as a call without a bitmap.
      if (c.bitmap_id) d.bitmaps.push_back(c.bitmap_id);
    }
    return d;
  }
  static Drawn Paint(CSetupPage& page) { return Paint(page.GetSafeHwnd()); }
};

// ---- Menu ---------------------------------------------------------------------------------------

TEST_F(SystemTest, MenuItemsAndPageIndexesByEdition) {
  struct Case {
    DWORD edition;
    int items;
    // Bottom edge of the menu, 53 per row plus 9: 6 rows give 327, 5 give 274, 4 give 221.
    int bottom;
    std::vector<std::u16string> labels;
    // The window of each menu row, and of the hidden index 7.
    std::vector<std::u16string> windows;
    // Whether index 7 shows the hidden steering page. Of the editions listed, kUsaVoxa alone
    // expects it not to.
    bool hidden_swc;
  };
  const Case cases[] = {
      {kEurope, 6, 327, {u"DVD/CD", u"Bluetooth", u"Photo", u"Rear CAM", u"ETC", u"SWC"},
       {u"LOADER", u"PHONESET", u"TOUCHADJ", u"BACKVIEW", u"ETC", u"SWC"}, true},
      {kUsa, 5, 274, {u"DVD/CD", u"Bluetooth", u"Photo", u"Rear CAM", u"ETC"},
       {u"LOADER", u"PHONESET", u"TOUCHADJ", u"BACKVIEW", u"ETC"}, true},
      {kKoreaCan, 5, 274, {u"DVD/CD", u"Bluetooth", u"Photo", u"Rear CAM", u"ETC"},
       {u"LOADER", u"PHONESET", u"TOUCHADJ", u"BACKVIEW", u"ETC"}, true},
      {kNoSwcCode, 5, 274, {u"DVD/CD", u"Bluetooth", u"Photo", u"Rear CAM", u"ETC"},
       {u"LOADER", u"PHONESET", u"TOUCHADJ", u"BACKVIEW", u"ETC"}, true},
      {kKoreaDealer, 6, 327, {u"DVD/CD", u"Bluetooth", u"Photo", u"Rear CAM", u"ETC", u"SWC"},
       {u"LOADER", u"PHONESET", u"TOUCHADJ", u"BACKVIEW", u"ETC", u"SWC"}, true},
      {kUsaVoxa, 4, 221, {u"DVD/CD", u"Photo", u"Rear CAM", u"ETC"}, {u"LOADER", u"TOUCHADJ", u"BACKVIEW", u"ETC"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edition);
    // The framework calls SetUp() and TearDown() once around the whole test body, so each case
    // ends the previous setup and starts a new one. The last SetUp() is matched by the framework's
    // own TearDown().
    TearDown();
    SetUp();
    Open(c.edition);
    CSystemTab& sys = Sys();
    EXPECT_EQ(c.items, sys.m_nMenuItems);
    EXPECT_EQ(c.bottom, sys.m_rcMenu.bottom);
    Drawn d = Paint(sys.GetSafeHwnd());
    std::vector<std::u16string> labels;
    for (const auto& t : d.texts) labels.push_back(t);
    // The whole list is compared, so one extra text drawn on the tab's own window fails as surely
    // as a missing or misplaced label.
    EXPECT_EQ(c.labels, labels);
    EXPECT_TRUE(d.HasBitmap(c.items == 6 ? 135 : c.items == 5 ? 134 : 133));
    // Each row by touch: the page shown is the row's window.
    const int pitch = c.bottom / c.items;
    // The pitch is rounded down: 327 / 6 and 274 / 5 give 54, 221 / 4 gives 55. With six rows the
    // last is touched at y = 5 * 54 + 2 = 272. Running from the last row to the first makes every
    // touch choose a row other than the one before, and the count after the loop expects one beep
    // for each.
    for (int row = c.items - 1; row >= 0; row--) {
      Touch(sys.GetSafeHwnd(), 60, row * pitch + 2);
      // Page() can return null for an index, hence the check before IsShown(). The loop keeps the
      // highest index shown.
      CSetupPage* shown = nullptr;
      for (int p = 0; p < 8; p++)
        if (sys.Page(p) && sys.Page(p)->IsShown()) shown = sys.Page(p);
      ASSERT_NE(nullptr, shown) << row;
      // The window's title is compared, not the page index, because the index behind a row shifts
      // with the edition: row 1 is PHONESET in kEurope but TOUCHADJ in kUsaVoxa.
      WCHAR name[32] = {};
      GetWindowText(shown->GetSafeHwnd(), name, 32);
      EXPECT_EQ(c.windows[row], std::u16string(name)) << row;
    }
    EXPECT_EQ(static_cast<size_t>(c.items), Beeps());
    // No menu row leads to index 7, so it is asked for directly, after the beeps have been
    // counted.
    sys.ShowPage(7);
    EXPECT_EQ(c.hidden_swc, sys.m_HiddenSwc.IsShown() != FALSE);
  }
}

// The same digits are typed in two places and open a different page in each: on page 3 of the
// loader menu the video format page, on the ETC page the steering mode page. kUsaVoxa shows why
// both are checked, as it opens the first and not the second.
TEST_F(SystemTest, HiddenCodeOpensTheVideoFormatAndSteeringModePagesInServiceEditions) {
  struct Case {
    DWORD edition;
    bool video, swc;
  };
  const Case cases[] = {{kUsa, true, true}, {kUsaVoxa, true, false}, {kEurope, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edition);
    TearDown();
    SetUp();
    Open(c.edition);
    CLoaderMenu& loader = Sys().m_Loader;
    loader.ShowPage(3);
    Digits("3816");
    EXPECT_EQ(c.video, loader.m_Video.IsShown() != FALSE);
    // Without the Bluetooth row the later pages of kUsaVoxa move up by one, so ETC is index 3
    // there and 4 in the other two editions.
    Sys().ShowPage(c.edition == kUsaVoxa ? 3 : 4);  // ETC
    ASSERT_TRUE(Sys().m_Etc.IsShown());
    Digits("3816");
    EXPECT_EQ(c.swc, Sys().m_HiddenSwc.IsShown() != FALSE);
  }
}

// ---- Bluetooth ------------------------------------------------------------------------------------

class BluetoothTest : public SystemTest {
 protected:
  // The service window has to exist before setup starts, because setup already sends it a request
  // while being created. Answering 1 to WM_COPYDATA stands for a request taken; an answer of 0 is
  // logged as a failure.
  void SetUp() override {
    SystemTest::SetUp();
    service_ = &Fake(TEXT("KVO_Ghost_BT"));
    service_->Answer(WM_COPYDATA, 1);
  }
  // Index 1 is the Bluetooth page in kEurope. The second Clear() drops whatever showing the page
  // has caused.
  void OpenPhone() {
    Open(kEurope);
    Sys().ShowPage(1);
    Clear();
  }
  CPhoneSetPage& Phone() { return Sys().m_Phone; }
  // The pairing file backstage writes: a header of two lines, then address
  // and name lines per phone.
  void PairFile(const std::vector<std::u16string>& lines) {
    std::filesystem::create_directories(unit_->fs() + "/NAND Flash/APP/Appls");
    // Written as UTF-16, low byte first and without a byte order mark: "A" becomes 41 00. Binary
    // mode keeps the newline bytes from being changed on the way.
    std::ofstream f(unit_->fs() + "/NAND Flash/APP/Appls/PairInfoList.lst", std::ios::binary);
    for (const auto& l : lines)
      for (char16_t ch : l + u"\n") f.put(static_cast<char>(ch & 0xFF)).put(static_cast<char>(ch >> 8));
  }
  // Sends setup one status record. In each slot the first six bytes are the phone's address and
  // the seventh is its entry number in the module's list. The count is given apart from the slots,
  // so a test can announce more phones than it lists; slots not given stay zero.
  void Status(BYTE link, BYTE count, std::vector<std::array<BYTE, 7>> slots = {}, BYTE profiles = 0,
              std::array<BYTE, 6> connected = {}) {
    BT_STATUS s = {};
    s.linkState = link;
    s.pairedCount = count;
    s.profiles = profiles;
    memcpy(s.phoneAddress, connected.data(), 6);
    for (size_t i = 0; i < slots.size() && i < 6; i++) memcpy(s.pairedSlots[i], slots[i].data(), 7);
    Record(CD_BT_STATUS, &s, sizeof(s));
    hu::test::PumpMessages();  // the page paints the record
  }
  struct Request {
    ULONG_PTR code;
    std::vector<uint8_t> word;
    bool operator==(const Request&) const = default;
  };
  // Gives all requests since the last Clear(), oldest first. Reading doesn't remove them, so it
  // may be called repeatedly.
  std::vector<Request> Requests() {
    std::vector<Request> out;
    for (const auto& m : service_->Messages(WM_COPYDATA)) out.push_back({m.data_word, m.data});
    return out;
  }
  // Not owned: the window goes when its entry in fakes_ is erased, and the pointer must not be
  // used after that.
  hu::test::FakeWindow* service_ = nullptr;
};

// Start() is used without Open(), whose Clear() would drop the very request that is checked.
TEST_F(BluetoothTest, CreationAsksForTheStatus) {
  ASSERT_EQ(1, Start(kEurope));
  const std::vector<Request> want = {{REQ_BLUETOOTH_STATUS, {0, 0, 0, 0}}};
  EXPECT_EQ(want, Requests());
}

TEST_F(BluetoothTest, LinkStatesProfilesAndThePairingAnimation) {
  OpenPhone();
  Status(2, 0);
  Drawn d = Paint(Phone());
  EXPECT_TRUE(d.Has(u"READY"));
  EXPECT_TRUE(d.Has(u"HFP+A2DP"));
  // Each profile has a bit, and the names are joined in bit order: 0x05 has bits 0 and 2, giving
  // HFP and A2DP, while 0x1F further down gives all five. The "HFP+A2DP" above, with a plus sign,
  // is shown in READY with no profile bit set.
  Status(5, 0, {}, 0x05);
  d = Paint(Phone());
  EXPECT_TRUE(d.HasBitmap(506));
  EXPECT_TRUE(d.Has(u"HFP::A2DP"));
  EXPECT_FALSE(d.Has(u"READY"));
  // CONNECTING keeps the profiles; only READY clears them.
  Status(4, 0, {}, 0);
  d = Paint(Phone());
  EXPECT_TRUE(d.Has(u"CONNECTING"));
  EXPECT_TRUE(d.Has(u"HFP::A2DP"));
  Status(6, 0, {}, 0x1F);
  EXPECT_TRUE(Paint(Phone()).Has(u"HFP::HSP::A2DP::PBAP::OPP"));

  // Pairing: the frames 500..505 every 500 ms, then 500 again.
  Status(3, 0);
  d = Paint(Phone());
  EXPECT_TRUE(d.HasBitmap(500));
  EXPECT_FALSE(d.Has(u"READY"));
  std::vector<UINT> frames;
  hu::test::StartGdiRecording();
  // Each period is split into 499 ms and 1 ms and both parts are collected. A timer running too
  // fast would put extra frames in the list, one running too slow would leave some out; either
  // breaks the comparison. The recording is cleared after each part so that no frame is counted
  // twice.
  for (int i = 0; i < 6; i++) {
    RunFor(499);
    for (const auto& c : hu::test::AllGdiCalls())
      if (c.bitmap_id >= 500) frames.push_back(c.bitmap_id);
    hu::test::ClearGdiCalls();
    RunFor(1);
    for (const auto& c : hu::test::AllGdiCalls())
      if (c.bitmap_id >= 500) frames.push_back(c.bitmap_id);
    hu::test::ClearGdiCalls();
  }
  hu::test::StopGdiRecording();
  EXPECT_EQ((std::vector<UINT>{501, 502, 503, 504, 505, 500}), frames);
  // Any other state stops the animation.
  Status(2, 0);
  Paint(Phone());
  // Paint() stops the recording when it is done, so it is started anew here. 1000 ms covers two
  // animation periods.
  hu::test::StartGdiRecording();
  RunFor(1000);
  for (const auto& c : hu::test::AllGdiCalls()) EXPECT_LT(c.bitmap_id, 500u);
  hu::test::StopGdiRecording();
}

TEST_F(BluetoothTest, RowTextsFromThePairingFile) {
  PairFile({u"<Pair Info>", u"", u"0012:34:56789A", u"Phone A", u"xxxx:xx:xxxxxx", u"NO_DEV_NAME",
            u"0A0B:0C:0D0E0F", u"NO_DEV_NAME", u"1111:22:333333"});
  OpenPhone();
  // The second slot supplies the address for row 2, whose line in the file holds only x
  // characters: bytes 00 12 34 56 78 9A become "0012:34:56789A". Row 3 has no name either, but its
  // address is in the file and is shown from there.
  Status(2, 5, {{0, 0, 0, 0, 0, 0, 0}, {0x00, 0x12, 0x34, 0x56, 0x78, 0x9A, 1}});
  Drawn d = Paint(Phone());
  // Row 4 has its address but no name line, row 5 nothing: no text.
  const std::u16string want[5] = {u"      1. Phone A", u"      2. 0012:34:56789A", u"      3. 0A0B:0C:0D0E0F", u"",
                                  u""};
  for (int i = 0; i < 5; i++) {
    WCHAR text[64];
    Phone().RowText(i, text, 64);
    EXPECT_EQ(want[i], std::u16string(text)) << i;
    if (!want[i].empty()) {
      EXPECT_TRUE(d.Has(want[i])) << i;
    }
  }
  // No file: the rows are drawn without text.
  std::filesystem::remove(unit_->fs() + "/NAND Flash/APP/Appls/PairInfoList.lst");
  // No new status record is sent after the file is removed, so the page passes only if it looks at
  // the file again when it paints.
  d = Paint(Phone());
  // Row texts begin with six spaces; rfind() with position 0 returns 0 just for a text that starts
  // with them.
  for (const auto& t : d.texts) EXPECT_NE(0u, t.rfind(u"      ", 0)) << std::string(t.begin(), t.end());
}

// One request word is kept across the presses. Byte 0 is the entry number of the touched row, byte
// 1 is set by CONNECT and DELETE, and the other buttons send the word as they find it. The
// expected list therefore depends on the order of the presses.
TEST_F(BluetoothTest, RequestWordsNameTheModulesEntryNumber) {
  OpenPhone();
  // The module's list has a gap: the slots hold entries 0, 2 and 5.
  Status(2, 3, {{1, 1, 1, 1, 1, 1, 0}, {2, 2, 2, 2, 2, 2, 2}, {3, 3, 3, 3, 3, 3, 5}});
  Clear();
  // Rows begin at y = 84 and are 34 high, so index 1 is touched at 123. Its slot carries entry 2,
  // which becomes byte 0; neither the row index 1 nor the row number is what matters, as the next
  // row shows: index 2 gives 5.
  Touch(Phone(), 300, 84 + 34 * 1 + 5);  // row 2
  EXPECT_EQ(1, Phone().m_nHighlight);
  EXPECT_EQ(1u, Beeps());
  Release(Phone(), 2);  // CONNECT, box unticked
  Touch(Phone(), 300, 84 + 34 * 2 + 5);
  Release(Phone(), 4);  // DELETE
  Release(Phone(), 0);  // PAIR keeps DELETE's 3
  Release(Phone(), 1);
  Release(Phone(), 3);
  // With the box ticked, CONNECT puts 0xFF in byte 1 where it put 1 before.
  Touch(Phone(), 190, 270);  // tick the box
  Release(Phone(), 2);
  const std::vector<Request> want = {
      {REQ_BLUETOOTH_BUTTON_CONNECT, {2, 1, 0, 0}},    {REQ_BLUETOOTH_BUTTON_DELETE, {5, 3, 0, 0}},
      {REQ_BLUETOOTH_BUTTON_PAIRING, {5, 3, 0, 0}},    {REQ_BLUETOOTH_BUTTON_CMD19, {5, 3, 0, 0}},
      {REQ_BLUETOOTH_BUTTON_DIS_CONNECT, {5, 3, 0, 0}}, {REQ_BLUETOOTH_BUTTON_CONNECT, {5, 0xFF, 0, 0}},
  };
  EXPECT_EQ(want, Requests());
  // wParam of WM_COPYDATA names the sending window, here the page itself and not setup's main
  // window.
  for (const auto& m : service_->Messages(WM_COPYDATA))
    EXPECT_EQ(reinterpret_cast<WPARAM>(Phone().GetSafeHwnd()), m.wParam);
  // A row beyond the paired count: nothing, no beep.
  Clear();
  // Index 4 lies at y = 225, while three phones are paired; the highlight stays on index 2 from
  // the earlier touch.
  Touch(Phone(), 300, 84 + 34 * 4 + 5);
  EXPECT_EQ(0u, Beeps());
  EXPECT_EQ(2, Phone().m_nHighlight);
}

// CONNECT and DELETE with no row chosen act on the one listed phone, or do
// nothing: byte 0 stays 0 until a row is touched, and 0 is an empty slot's
// entry number too when the module's entry 0 is empty.
TEST_F(BluetoothTest, ConnectAndDeleteWithNoRowChosen) {
  using Slots = std::vector<std::array<BYTE, 7>>;
  // The last byte is the entry number, so a, b and c3 are entries 0, 1 and 2.
  const std::array<BYTE, 7> a = {1, 1, 1, 1, 1, 1, 0}, b = {2, 2, 2, 2, 2, 2, 1}, c3 = {3, 3, 3, 3, 3, 3, 2};
  struct Case {
    const char* name;
    BYTE count;
    Slots slots;     // listed when a row is touched
    int touched;     // -1 none
    Slots at_press;  // listed at the presses, when it changed
    int expected;    // byte 0 of CONNECT and DELETE, -1 nothing sent
  };
  // In the first case byte 0 must become 1, the entry of the only phone, though no row was
  // touched; left at 0 it would name an entry that holds none. In the fourth, row 1 held entry 1
  // when it was touched and holds entry 2 at the press. Acting on the row index would connect or
  // delete a phone the user did not choose, so nothing may be sent.
  const Case cases[] = {
      {"the module's entry 0 empty, one phone", 1, {b}, -1, {}, 1},
      {"two phones, none chosen", 2, {a, b}, -1, {}, -1},
      {"two phones, the second chosen", 2, {a, b}, 1, {}, 1},
      {"the chosen phone gone, two left", 3, {a, b, c3}, 1, {a, c3}, -1},
      {"a count without its slots", 1, {}, -1, {}, -1},
      {"no phone", 0, {}, -1, {}, -1},
  };
  OpenPhone();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases run on one open page, so the choice and the request word left by the case before
    // are reset by hand.
    Phone().m_bChosen = FALSE;
    Phone().m_dwRequest = 0;
    Status(2, c.count, c.slots);
    if (c.touched >= 0) Touch(Phone(), 300, 84 + 34 * c.touched + 5);
    if (!c.at_press.empty()) Status(2, static_cast<BYTE>(c.at_press.size()), c.at_press);
    Clear();
    Release(Phone(), 2);
    Release(Phone(), 4);
    // Both buttons beep even when no request goes out, so the beep says nothing about sending.
    EXPECT_EQ(2u, Beeps());
    std::vector<Request> want;
    if (c.expected >= 0) {
      const BYTE e = static_cast<BYTE>(c.expected);
      want = {{REQ_BLUETOOTH_BUTTON_CONNECT, {e, 1, 0, 0}}, {REQ_BLUETOOTH_BUTTON_DELETE, {e, 3, 0, 0}}};
    }
    EXPECT_EQ(want, Requests());
  }
}

TEST_F(BluetoothTest, TheConnectedPhoneIsFoundAmongAtMostSixSlots) {
  OpenPhone();
  // A count above six: the connected address lies beyond the six slots
  // (in the record's following bytes) and must not be matched there.
  BT_STATUS s = {};
  s.linkState = 5;
  s.pairedCount = 9;
  // Slot i gets an address of six bytes 0x10 + i and the entry number 10 + i. The connected
  // address, all 0x15, is therefore that of slot 5, and its entry number is 15.
  for (int i = 0; i < 6; i++) {
    memset(s.pairedSlots[i], 0x10 + i, 6);
    s.pairedSlots[i][6] = static_cast<BYTE>(10 + i);
  }
  memset(s.phoneAddress, 0x15, 6);
  Record(CD_BT_STATUS, &s, sizeof(s));
  Paint(Phone());
  // The count of 9 is cut to the six slots the record has. The highlight falls on the connected
  // phone without a touch, and DISCONNECT (button 3) then names entry 15.
  EXPECT_EQ(6, Phone().m_nShownRows);
  EXPECT_EQ(5, Phone().m_nHighlight);
  Release(Phone(), 3);
  ASSERT_EQ(1u, Requests().size());
  EXPECT_EQ(15, Requests()[0].word[0]);
  // Not connected: no highlight, byte 0 kept.
  s.linkState = 2;
  Record(CD_BT_STATUS, &s, sizeof(s));
  Paint(Phone());
  EXPECT_EQ(-1, Phone().m_nHighlight);
  EXPECT_EQ(15u, Phone().m_dwRequest & 0xFF);
}

TEST_F(BluetoothTest, AMissingOrRefusingServiceAndTheAutoConnectNotice) {
  OpenPhone();
  service_->Answer(WM_COPYDATA, 0);
  Release(Phone(), 0);
  EXPECT_TRUE(Logged("- BlueTooth->GhostBlueTooth(WM_COPYDATA) : Fail!!"));
  EXPECT_EQ(1u, Beeps());
  // Takes the service window away; service_ is not used from here on.
  fakes_.erase(u"KVO_Ghost_BT");
  Clear();
  Release(Phone(), 2);  // dropped without a window, still a beep
  EXPECT_EQ(1u, Beeps());
  // The fake window that takes the beeps also receives the auto-connect notice, so the same object
  // is checked under a second name.
  hu::test::FakeWindow& backstage = *beeper_;
  Touch(Phone(), 190, 270);
  auto told = ToConductor(WM_BT_AUTOCONNECT);
  ASSERT_EQ(1u, told.size());
  EXPECT_EQ(1u, told[0].w);
  ASSERT_EQ(1u, backstage.Messages(WM_BT_AUTOCONNECT).size());
  EXPECT_EQ(1u, backstage.Messages(WM_BT_AUTOCONNECT)[0].wParam);
  Touch(Phone(), 190, 270);
  // The earlier notice is still in the list, so the second touch, which unticks the box, is at
  // index 1.
  EXPECT_EQ(0u, ToConductor(WM_BT_AUTOCONNECT)[1].w);
}

}  // namespace
}  // namespace setuptest

namespace setuptest {
namespace {

// ---- Photo, rear camera, ETC ------------------------------------------------------------------------

TEST_F(SystemTest, PhotoSecondsGoToTheConductorAndThePhotoViewer) {
  hu::test::FakeWindow& photo = Fake(TEXT("KVO_Photo"));
  // Set before Open(), so that setup starts from 9 seconds and the first step up reaches 10.
  ms_.slideShowSeconds = 9;
  Open(kEurope);
  CPhotoPage& page = Sys().m_Photo;
  struct Step {
    int button;
    int seconds;  // after; 0: nothing sent, no beep
  };
  // Button 1 adds a second, 0 takes one off and 2 returns to 5. The range is 1 to 10: a press
  // beyond either end sends nothing and is silent. Each step goes on from the value the last one
  // left.
  const Step steps[] = {{1, 10}, {1, 0}, {2, 5}, {0, 4}, {0, 3}, {0, 2}, {0, 1}, {0, 0}, {1, 2}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.button);
    Clear();
    Release(page, s.button);
    auto told = ToConductor(WM_SOURCE_PARAM);
    if (!s.seconds) {
      EXPECT_TRUE(told.empty());
      EXPECT_EQ(0u, Beeps());
      continue;
    }
    ASSERT_EQ(1u, told.size());
    EXPECT_EQ(static_cast<WPARAM>(s.seconds), told[0].w);
    ASSERT_EQ(1u, photo.Messages(WM_SOURCE_PARAM).size());
    EXPECT_EQ(static_cast<WPARAM>(s.seconds), photo.Messages(WM_SOURCE_PARAM)[0].wParam);
    EXPECT_EQ(1u, Beeps());
  }
  Sys().ShowPage(2);
  EXPECT_TRUE(Paint(page).Has(u"2 sec"));
}

TEST_F(SystemTest, CameraSwitchesArePackedIntoOneWord) {
  ms_.backstageFlags = 0x06;  // camera and mirror on
  Open(kEurope);
  CCameraPage& page = Sys().m_Camera;
  struct Step {
    POINT at;
    WPARAM sent;  // ~0: nothing
  };
  // The high byte is the camera and the low byte the mirror. Both start on, so camera off gives
  // 0x0001 and mirror off later gives 0x0100. At y = 50 lies the camera's row, at 125 the
  // mirror's; x = 360 is ON, 520 is OFF, and the last point at x = 450 hits neither.
  const Step steps[] = {
      {{520, 50}, 0x0001},  // camera off, mirror on
      {{520, 50}, ~0u},     // no change
      {{360, 50}, 0x0101},  {{520, 125}, 0x0100}, {{360, 125}, 0x0101}, {{450, 60}, ~0u},
  };
  for (const Step& s : steps) {
    Clear();
    Touch(page, s.at.x, s.at.y);
    auto told = ToConductor(WM_CAMERA_SET);
    if (s.sent == ~0u) {
      EXPECT_TRUE(told.empty());
      EXPECT_EQ(0u, Beeps());
    } else {
      ASSERT_EQ(1u, told.size());
      EXPECT_EQ(s.sent, told[0].w);
      EXPECT_EQ(1u, Beeps());
    }
  }
}

TEST_F(SystemTest, EtcRowsByEditionAndWhatEachSends) {
  struct Case {
    DWORD edition;
    // Empty means that the labels are not checked in this case, not that none are drawn.
    std::vector<std::u16string> labels;
    int row;  // whose OFF radio is touched
    UINT msg;  // 0: nothing
    WPARAM w;
    LPARAM l;
  };
  // WM_ETC_SET carries every switch, not just the changed one: Beep in the high byte of wParam,
  // Auto Close in the low byte, the third row in lParam. With all of them on, Beep off gives
  // 0x0001 and 1, Auto Close off gives 0x0100 and 1. TV Diversity has a message of its own. Rows
  // an edition lacks are touched as well, to see that nothing is sent.
  const Case cases[] = {
      {kEurope, {u"Beep", u"Auto Close", u"Phone Mute", u"TV Diversity"}, 0, WM_ETC_SET, 0x0001, 1},
      {kEurope, {}, 1, WM_ETC_SET, 0x0100, 1},
      {kEurope, {}, 2, WM_ETC_SET, 0x0101, 0},
      {kEurope, {}, 3, WM_TV_DIVERSITY, 0, 0},
      {kKorea, {u"Beep", u"Auto Close", u"Phone Mute"}, 3, 0, 0, 0},
      {kUsaVoxa, {u"Beep", u"Auto Close", u"Rear Seat Button"}, 2, WM_ETC_SET, 0x0101, 0},
      {kKoreaCan, {u"Beep"}, 1, 0, 0, 0},
      {kKoreaCan, {}, 0, WM_ETC_SET, 0x0001, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.edition << " row " << c.row);
    TearDown();
    SetUp();
    // All switches start on, so that touching an OFF radio is always a change. TV Diversity is not
    // among these fields and is switched on by a message once setup runs.
    ms_.backstageFlags = 1;
    ms_.etcSettings = 1;
    ms_.phoneMute = 1;
    Open(c.edition);
    SendMessage(hwnd_, WM_TV_DIVERSITY, 1, 0);
    CEtcPage& page = Sys().m_Etc;
    Sys().ShowPage(c.edition == kUsaVoxa ? 3 : 4);
    if (!c.labels.empty()) {
      Drawn d = Paint(page);
      std::vector<std::u16string> labels;
      for (const auto& t : d.texts)
        if (t != u"ON" && t != u"OFF" && t != u"Unlock" && t != u"Lock") labels.push_back(t);
      EXPECT_EQ(c.labels, labels);
      if (c.edition == kUsaVoxa) {
        EXPECT_TRUE(d.Has(u"Unlock"));
        EXPECT_TRUE(d.Has(u"Lock"));
      }
    }
    Clear();
    Touch(page, 520, 50 + 75 * c.row);
    std::vector<Sent> sent;
    // Both messages are collected, so a row that sends the wrong one, or both, fails the checks
    // below.
    for (const Sent& s : ToConductor())
      if (s.msg == WM_ETC_SET || s.msg == WM_TV_DIVERSITY) sent.push_back(s);
    if (!c.msg) {
      EXPECT_TRUE(sent.empty());
      EXPECT_EQ(0u, Beeps());
      continue;
    }
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(c.msg, sent[0].msg);
    EXPECT_EQ(c.w, sent[0].w);
    EXPECT_EQ(c.l, sent[0].l);
    EXPECT_EQ(1u, Beeps());
  }
}

// ---- Steering-wheel keys --------------------------------------------------------------------------

class SwcTest : public SystemTest {
 protected:
  CSwcPage& Swc() { return Sys().m_Swc; }
  void OpenSwc() {
    Open(kEurope);
    Sys().ShowPage(5);
    Clear();
  }
  // Only the press; the release is sent apart by Up(), because START and the key cells act at the
  // press, the channel and erase buttons at the release.
  void Press(POINT at) { Touch(Swc(), at.x, at.y); }
  // The release is sent at 0, 0, away from the buttons, so what it triggers depends on the button
  // pressed before and not on where it lands.
  void Up() { SendMessage(Swc().GetSafeHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(0, 0)); }
  // The list grows until Clear(), so the expectations below repeat the earlier requests and add
  // the new one at the end.
  std::vector<std::pair<WPARAM, LPARAM>> Learns() {
    std::vector<std::pair<WPARAM, LPARAM>> out;
    for (const Sent& s : ToConductor(WM_SWC_LEARN)) out.push_back({s.w, s.l});
    return out;
  }
  static constexpr POINT kChannel = {250, 100};
  static constexpr POINT kStart = {400, 100};
  static constexpr POINT kErase = {550, 100};
  static POINT Cell(int k) {
    RECT r = CSwcPage::KeyCell(k);
    return {r.left + 5, r.top + 5};
  }
};

TEST_F(SwcTest, PressesAndReleasesSendTheLearningRequests) {
  OpenSwc();
  using L = std::vector<std::pair<WPARAM, LPARAM>>;
  Press(Cell(3));  // learning off: nothing
  EXPECT_EQ(L{}, Learns());
  EXPECT_EQ(0u, Beeps());
  Press(kStart);  // acts at the press
  // With 254 in the second place the first value is 1 to begin learning and 0 to end it. With a
  // key number it is the channel: {0, 3} is key 3 of channel 0, {1, 3} that of channel 1.
  EXPECT_EQ((L{{1, 254}}), Learns());
  Up();
  Press(Cell(3));
  SWC_KEY_TABLE keys = {};
  keys.learned[0][3] = 1;
  Record(CD_SWC_KEYS, &keys, sizeof(keys));
  Press(Cell(3));  // learned already
  Press(kErase);
  EXPECT_EQ((L{{1, 254}, {0, 3}}), Learns());
  Up();  // the erase acts at the release, wherever it is
  EXPECT_EQ((L{{1, 254}, {0, 3}, {0, 255}}), Learns());
  // The channel change while learning ends learning at the micom too.
  Press(kChannel);
  EXPECT_EQ(3u, Learns().size());
  Up();
  EXPECT_EQ((L{{1, 254}, {0, 3}, {0, 255}, {0, 254}}), Learns());
  EXPECT_EQ(1, Swc().m_nChannel);
  EXPECT_FALSE(Swc().m_bLearning);
  Press(kStart);
  Press(Cell(3));  // channel 1's key 3 is not learned
  EXPECT_EQ((L{{1, 254}, {0, 3}, {0, 255}, {0, 254}, {1, 254}, {1, 3}}), Learns());
  // Two presses of START, two of a cell, one erase and one channel change. The cell touched while
  // learning was off and the one already learned stay silent.
  EXPECT_EQ(6u, Beeps());
  // Closing setup while learning ends it once.
  Clear();
  SendMessage(hwnd_, WM_CLOSE, 0, 0);
  EXPECT_EQ((L{{0, 254}}), Learns());
  // The window was closed just now and TearDown() still follows, so the handle is dropped.
  hwnd_ = NULL;
}

TEST_F(SwcTest, CellsShowTheChannelsHalfOfTheTable) {
  OpenSwc();
  SWC_KEY_TABLE keys = {};
  keys.learned[0][0] = 1;
  keys.learned[1][9] = 1;
  Record(CD_SWC_KEYS, &keys, sizeof(keys));
  // A learned cell is recognized by bitmap 126 drawn exactly at the corner of KeyCell(k). The
  // table is indexed by channel and then key, so the two entries set above must never show
  // together.
  auto learned = [&] {
    std::vector<int> cells;
    Drawn d = Paint(Swc());
    for (const auto& c : d.calls)
      if (c.bitmap_id == 126)
        for (int k = 0; k < 10; k++)
          if (c.rect.left == CSwcPage::KeyCell(k).left && c.rect.top == CSwcPage::KeyCell(k).top) cells.push_back(k);
    return cells;
  };
  EXPECT_EQ(std::vector<int>{0}, learned());
  EXPECT_TRUE(Paint(Swc()).Has(u"CH 1"));
  Press(kChannel);
  Up();
  EXPECT_EQ(std::vector<int>{9}, learned());
  EXPECT_TRUE(Paint(Swc()).Has(u"CH 2"));
}

// The micom simulator behind the fake conductor: each learning request
// setup sends is taken by the micom as the conductor passes it on (command
// 19), so that page and micom can be compared.
class WheelMicom : public hu::sim::MicomSimulator {
 public:
  using MicomSimulator::OnCommand;
  // Builds the frame the simulator expects and hands it over directly. The last byte is the XOR of
  // all bytes before it, the start byte included. kStart here is a frame byte, not the button
  // position of the same name in SwcTest.
  void Take(WPARAM b0, LPARAM b1) {
    std::vector<uint8_t> f = {kStart, kSystemId, 3, 19, static_cast<uint8_t>(b0), static_cast<uint8_t>(b1)};
    uint8_t x = 0;
    for (uint8_t b : f) x ^= b;
    f.push_back(x);
    OnFrame(f);
  }
};

// Each sequence runs once for each way the micom may take 254: as setting learning to the value
// sent, or as flipping it. A repeated {1, 254} would leave learning on in the first and switch it
// off in the second, so the page agrees with both only if it sends 254 just when the state really
// changes.
TEST_F(SwcTest, StartChannelAndCloseLeaveTheMicomAsThePageSaysInBothReadingsOf254) {
  enum Act { kStartAct, kCellAct, kChannelAct, kEraseAct, kCloseAct };
  struct Case {
    std::vector<Act> acts;
  };
  const Case cases[] = {
      {{kStartAct, kStartAct}},
      {{kStartAct, kCellAct, kChannelAct}},
      {{kStartAct, kEraseAct, kChannelAct, kStartAct, kStartAct}},
      {{kStartAct, kCellAct, kCloseAct}},
      {{kChannelAct, kStartAct, kChannelAct, kChannelAct, kCloseAct}},
      {{kCloseAct}},
  };
  for (const char* reading : {"set", "toggle"}) {
    for (const Case& c : cases) {
      // c refers into the array, so the difference of the addresses is the index of the case.
      SCOPED_TRACE(testing::Message() << reading << " case " << (&c - cases));
      TearDown();
      SetUp();
      WheelMicom micom;
      std::string why, reply;
      ASSERT_TRUE(micom.Start(&why)) << why;
      ASSERT_TRUE(micom.Command({"clock", "freeze"}, &reply));
      ASSERT_TRUE(micom.Command({"swclearn", reading}, &reply));
      OpenSwc();
      conductor_->OnMessage(WM_SWC_LEARN, [&](HWND, UINT, WPARAM w, LPARAM l) -> LRESULT {
        micom.Take(w, l);
        return 0;
      });
      bool closed = false;
      for (Act a : c.acts) {
        switch (a) {
          case kStartAct: Press(kStart); Up(); break;
          case kCellAct: Press(Cell(2)); Up(); break;
          case kChannelAct: Press(kChannel); Up(); break;
          case kEraseAct: Press(kErase); Up(); break;
          case kCloseAct:
            SendMessage(hwnd_, WM_CLOSE, 0, 0);
            hwnd_ = NULL;
            closed = true;
            break;
        }
        // Compared after every act, not only at the end, so a mismatch that a later act would
        // cancel is still seen. Once setup is closed there is no page left to compare.
        if (!closed) {
          EXPECT_EQ(Swc().m_bLearning != 0, micom.Wheel().learning);
        }
      }
      // A sequence that ends in a channel change or a close must leave the micom out of learning.
      // One that ends in START may leave it either way, and the comparison above is enough.
      if (closed || c.acts.back() != kStartAct) {
        EXPECT_FALSE(micom.Wheel().learning);
      }
      micom.Stop();
    }
  }
}

TEST_F(SystemTest, HiddenSteeringModePage) {
  struct Case {
    DWORD edition;
    int mode;
    int radio;
    bool sent;
    size_t lines;  // description lines drawn in red
  };
  // A radio is sent only when it differs from the mode in force: mode 1 with radio 1 sends
  // nothing, mode 0 with radio 1 does. Mode 3 depends on the edition: touching radio 0 is silent
  // in kUsa but sent in kEurope. Mode 255 draws no description, and a radio can still be chosen
  // from it.
  const Case cases[] = {
      {kUsa, 0, 1, true, 2},   {kUsa, 1, 1, false, 2}, {kUsa, 2, 0, true, 5},
      {kUsa, 3, 0, false, 1},  {kEurope, 3, 0, true, 1}, {kUsa, 255, 2, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.edition << " mode " << c.mode);
    TearDown();
    SetUp();
    Open(c.edition);
    SendMessage(hwnd_, WM_SWC_MODE, c.mode, 0);
    CHiddenSwcPage& page = Sys().m_HiddenSwc;
    Sys().ShowPage(7);
    Drawn d = Paint(page);
    // Description lines are told from the page's other texts by their pure red color.
    size_t red = 0;
    for (const auto& call : d.calls)
      if ((call.op == "DrawText" || call.op == "ExtTextOut") && call.text_color == RGB(255, 0, 0)) {
        red++;
        EXPECT_TRUE(call.format & DT_NOPREFIX) << "an ampersand of the text would underline";
      }
    EXPECT_EQ(c.lines, red);
    Clear();
    RECT r = CHiddenSwcPage::Radio(c.radio);
    Touch(page, r.left + 3, r.top + 3);
    auto sent = ToConductor(WM_SWC_MODE);
    EXPECT_EQ(c.sent ? 1u : 0u, sent.size());
    if (c.sent) {
      EXPECT_EQ(static_cast<WPARAM>(c.radio), sent[0].w);
    }
    // Checked after the touch: the page still holds the mode it was given at the start, even when
    // a request has gone out.
    EXPECT_EQ(c.mode, page.m_nMode);  // the radio moves with the micom's answer only
  }
}

}  // namespace
}  // namespace setuptest
