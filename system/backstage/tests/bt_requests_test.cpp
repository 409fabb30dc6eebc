// The Bluetooth window's requests, events and timers against the module
// simulator: dialling, calls, disconnects, audio keys and settings, the
// rear zone's audio control and the status record.
#include <string.h>

#include <functional>

#include "bt_test_support.h"
#include "kvo_messages.h"
#include "kvo_records.h"

namespace backstagetest {
namespace {

using hu::test::FakeWindow;

class BtRequestTest : public BtTest {
 protected:
  // The payloads of the frames of `code` the module received since the
  // last Clear, each cut to its length byte.
  std::vector<Bytes> Payloads(uint8_t code) {
    std::vector<Bytes> out;
    for (const Bytes& f : Received())
      if (f[1] == code) out.push_back(Bytes(f.begin() + 3, f.begin() + 3 + f[2]));
    return out;
  }
  void Clear() { sim_->record().Clear(); }

  // Loads phones of these addresses and pairs them one by one. Each change
  // makes the window read the table anew from its first entry, and a read
  // started by the last change may still be going (its count asked again
  // when the answer came late on the clock): the table read whole is waited
  // for, not one entry more than was seen.
  void PairPhones(const std::vector<std::string>& addresses) {
    std::string text;
    for (const std::string& a : addresses) text += "phone " + a + " Phone " + a + "\n";
    Sim({"load", PhoneFile(text.c_str())});
    int paired = 0;
    for (const std::string& a : addresses) {
      Sim({"pair", a});
      paired++;
      ASSERT_TRUE(StepUntil(3000, [&] {
        BT_STATUS s = g_GhostBlueTooth.Status();
        return s.pairedCount == paired && s.pairedRead == paired;
      })) << a;
    }
  }
  // The phone goes; the module is ready without one, and past the 3 s in
  // which CONNECT is refused.
  void ReadyWithoutAPhone() {
    Sim({"drop"});
    ASSERT_TRUE(StepUntil(1000, [] { return g_GhostBlueTooth.LinkState() == 2; }));
    Step(3100);
  }
};

TEST_F(BtRequestTest, DialRequests) {
  StartToKeepAlive();
  ConnectPhone();
  struct Case {
    const char* name;
    std::u16string digits;
    uint8_t code;    // the command sent, 0 none
    Bytes payload;
  };
  const Case cases[] = {
      {"a number", u"0123", 0x2B, {0x01, '0', '1', '2', '3'}},
      {"a short number", u"5", 0x2B, {0x02, '5'}},
      {"redial", u"", 0x2B, {0x00}},
      {"21 digits fit", std::u16string(21, u'7'), 0x2B, [] {
         Bytes b = {0x01};
         b.insert(b.end(), 21, '7');
         return b;
       }()},
      {"22 digits are refused", std::u16string(22, u'7'), 0, {}},
  };
  for (const Case& c : cases) {
    Sim({"call", "0"});
    ASSERT_TRUE(StepUntil(500, [] { return g_GhostBlueTooth.Status().callState == 0; }));
    Step(200);
    Clear();
    Request(REQ_BLUETOOTH_BUTTON_DIAL, c.digits.data(), static_cast<DWORD>(c.digits.size() * 2));
    if (c.code) StepUntil(1000, [&] { return !Payloads(0x2B).empty(); });
    Step(300);
    std::vector<Bytes> got = Payloads(0x2B);
    if (!c.code) {
      EXPECT_TRUE(got.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(1u, got.size()) << c.name;
    EXPECT_EQ(c.payload, got[0]) << c.name;
  }
}

TEST_F(BtRequestTest, DialDuringACallAnswersOrTransfers) {
  StartToKeepAlive();
  ConnectPhone();
  Sim({"call", "in", "0999"});
  ASSERT_TRUE(StepUntil(500, [] { return g_GhostBlueTooth.Status().callState == 1; }));
  Clear();
  Request(REQ_BLUETOOTH_BUTTON_DIAL, u"1", 2);
  ASSERT_TRUE(StepUntil(500, [] { return g_GhostBlueTooth.Status().callState == 3; }));
  EXPECT_EQ(1u, Payloads(0x30).size());
  // In the call: the audio moves to the phone and back.
  Request(REQ_BLUETOOTH_BUTTON_DIAL, u"1", 2);
  ASSERT_TRUE(StepUntil(500, [] { return g_GhostBlueTooth.Status().callState == 2; }));
  Request(REQ_BLUETOOTH_BUTTON_DIAL, u"1", 2);
  ASSERT_TRUE(StepUntil(500, [] { return g_GhostBlueTooth.Status().callState == 3; }));
  EXPECT_EQ(2u, Payloads(0x32).size());
  Request(REQ_BLUETOOTH_BUTTON_HANG_UP, nullptr, 0);
  EXPECT_TRUE(StepUntil(500, [] { return g_GhostBlueTooth.Status().callState == 0; }));
}

TEST_F(BtRequestTest, TheConductorHearsOfCallsUntilAnswered) {
  FakeWindow conductor(TEXT("KVO_Conductor"), TEXT("KVO_Conductor"));
  StartToKeepAlive();
  ConnectPhone();
  Sim({"call", "in", "0999"});
  ASSERT_TRUE(StepUntil(500, [&] { return !conductor.Messages(WM_BT_CALL).empty(); }));
  Step(10100);
  // Posted at once and again every 5 s while it rings.
  EXPECT_EQ(3u, conductor.Messages(WM_BT_CALL).size());
  Sim({"call", "answer"});
  Step(10100);
  auto calls = conductor.Messages(WM_BT_CALL);
  ASSERT_EQ(4u, calls.size());
  EXPECT_EQ(3u, calls.back().wParam);
  ASSERT_FALSE(conductor.Messages(WM_BT_STATE).empty());
  EXPECT_EQ(5u, conductor.Messages(WM_BT_STATE).back().wParam);
}

// Whatever takes the phone away in a call, the conductor hears the call
// end (WM_BT_CALL 0), or the unit stays in it: the phone in front, the
// source muted. No ring comes after it, through a power cycle too.
TEST_F(BtRequestTest, ACallEndsWithItsLink) {
  struct Case {
    const char* name;
    bool answered;  // in the call, or still ringing
    std::function<void()> lose;
    uint64_t within;
    WPARAM link;  // the last link state the conductor hears
  };
  const Case cases[] = {
      {"the module silent for 22 s", true, [this] { Sim({"unplug"}); }, 22000, 0},
      {"the phone dropped", true, [this] { Sim({"drop"}); }, 1000, 2},
      {"a power-off while it rings", false, [] { SendMessage(g_MainFrm.GetSafeHwnd(), WM_POWER_STATE, 0, 0); },
       2000, 2},
      {"a power-off while it rings, the module not answering it", false,
       [this] {
         Sim({"mute", "0x1D"});
         SendMessage(g_MainFrm.GetSafeHwnd(), WM_POWER_STATE, 0, 0);
       },
       2000, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (&c != cases) NewUnit();
    FakeWindow conductor(TEXT("KVO_Conductor"), TEXT("KVO_Conductor"));
    StartToKeepAlive();
    ConnectPhone();
    Sim({"call", "in", "0999"});
    if (c.answered) Sim({"call", "answer"});
    const BYTE call = c.answered ? 3 : 1;
    ASSERT_TRUE(StepUntil(1000, [&] { return g_GhostBlueTooth.Status().callState == call; }));
    c.lose();
    auto ended = [&] {
      auto calls = conductor.Messages(WM_BT_CALL);
      return !calls.empty() && calls.back().wParam == 0;
    };
    ASSERT_TRUE(StepUntil(c.within, ended));
    EXPECT_EQ(0, g_GhostBlueTooth.Status().callState);
    EXPECT_TRUE(StepUntil(1000, [&] {
      auto states = conductor.Messages(WM_BT_STATE);
      return !states.empty() && states.back().wParam == c.link;
    }));
    Sim({"plug"});
    SendMessage(g_MainFrm.GetSafeHwnd(), WM_POWER_STATE, 1, 0);
    const size_t told = conductor.Messages(WM_BT_CALL).size();
    ASSERT_TRUE(StepUntil(20000, [] { return g_GhostBlueTooth.LinkState() == 5; }));
    Step(11000);
    EXPECT_EQ(told, conductor.Messages(WM_BT_CALL).size());
  }
}

TEST_F(BtRequestTest, TwoDisconnectsASecondApartSendOne) {
  StartToKeepAlive();
  ConnectPhone();
  Clear();
  Request(REQ_BLUETOOTH_BUTTON_DIS_CONNECT, nullptr, 0);
  Step(1000);
  Request(REQ_BLUETOOTH_BUTTON_DIS_CONNECT, nullptr, 0);
  Step(300);
  ASSERT_EQ(1u, Payloads(0x1D).size());
  EXPECT_EQ(Bytes{0xFF}, Payloads(0x1D)[0]);
}

TEST_F(BtRequestTest, AudioKeysPressAndRelease) {
  StartToKeepAlive();
  ConnectPhone();
  Clear();
  DWORD pressed = 0, released = 1;
  Request(REQ_BLUETOOTH_AV_PLAY, &pressed, 4);
  ASSERT_TRUE(StepUntil(500, [&] { return Payloads(0x40).size() == 1; }));
  EXPECT_EQ((std::vector<Bytes>{{0, 0}}), Payloads(0x40));
  Request(REQ_BLUETOOTH_AV_PLAY, &released, 4);
  Step(60);
  EXPECT_EQ(1u, Payloads(0x40).size());  // the release waits 100 ms
  ASSERT_TRUE(StepUntil(500, [&] { return Payloads(0x40).size() == 2; }));
  EXPECT_EQ((std::vector<Bytes>{{0, 0}, {0, 1}}), Payloads(0x40));
  // The toggle flipped; a release as one byte (short payload) counts too.
  BYTE one = 1;
  Request(REQ_BLUETOOTH_AV_PLAY, &pressed, 4);
  Request(REQ_BLUETOOTH_AV_PLAY, &one, 1);
  ASSERT_TRUE(StepUntil(500, [&] { return Payloads(0x40).size() == 4; }));
  EXPECT_EQ((std::vector<Bytes>{{0, 0}, {0, 1}, {1, 0}, {1, 1}}), Payloads(0x40));
  Request(REQ_BLUETOOTH_AV_NEXT, nullptr, 0);  // no payload: pressed
  ASSERT_TRUE(StepUntil(500, [&] { return Payloads(0x40).size() == 5; }));
  EXPECT_EQ((Bytes{4, 0}), Payloads(0x40).back());
}

TEST_F(BtRequestTest, ToggleAudioSettingTwice) {
  StartToKeepAlive();
  // The first auto-connect tick makes the setting 'c'.
  ASSERT_TRUE(StepUntil(5000, [&] { return CountOf(0x41) == 1; }));
  BYTE before = g_GhostBlueTooth.Status().flags & 0x10;
  Clear();
  Request(REQ_BLUETOOTH_TOGGLE_AC, nullptr, 0);
  Request(REQ_BLUETOOTH_TOGGLE_AC, nullptr, 0);
  Step(300);
  std::vector<Bytes> got = Payloads(0x41);
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ((Bytes{6, 0, static_cast<uint8_t>(before ? 'a' : 'c'), 0}), got[0]);
  EXPECT_EQ((Bytes{6, 0, static_cast<uint8_t>(before ? 'c' : 'a'), 0}), got[1]);
  EXPECT_EQ(before, g_GhostBlueTooth.Status().flags & 0x10);
}

TEST_F(BtRequestTest, ConnectAndDeleteFindTheSlotByEntryNumber) {
  StartToKeepAlive();
  Sim({"autoconnect", "off"});
  Sim({"load", PhoneFile()});
  Sim({"pair", "0012AB34CD56"});
  // The module's table is read again: entry 0 is the phone.
  ASSERT_TRUE(StepUntil(3000, [] { return g_GhostBlueTooth.Status().pairedRead == 1; }));
  // The module, ready since its start-up, leaves that state and reports
  // itself ready without a phone again.
  Sim({"event", "8", "0", "0", "0", "0", "0", "0"});
  ASSERT_TRUE(StepUntil(1000, [] { return g_GhostBlueTooth.LinkState() == 0; }));
  Sim({"drop"});
  ASSERT_TRUE(StepUntil(1000, [] { return g_GhostBlueTooth.LinkState() == 2; }));
  DWORD one = 1;
  Clear();
  Request(REQ_BLUETOOTH_BUTTON_CONNECT, &one, 4);
  Step(300);
  EXPECT_TRUE(Payloads(0x1B).empty());  // within 3 s of the link becoming ready
  Step(3100);
  Clear();
  struct Case {
    const char* name;
    Bytes payload;
    bool sent;
  };
  const Case cases[] = {
      {"entry 9 names no slot", {9, 0, 0, 0}, false},
      {"entry 200 names no slot", {200}, false},
      {"entry 0 as one byte", {0}, true},
  };
  for (const Case& c : cases) {
    Clear();
    Request(REQ_BLUETOOTH_BUTTON_CONNECT, c.payload.data(), static_cast<DWORD>(c.payload.size()));
    Step(300);
    // The simulator reads the port on its own thread: one that is sent may
    // still be on its way.
    if (c.sent) Until([&] { return !Payloads(0x1B).empty(); });
    std::vector<Bytes> got = Payloads(0x1B);
    ASSERT_EQ(c.sent ? 1u : 0u, got.size()) << c.name;
    if (c.sent) {
      EXPECT_EQ((Bytes{1, 0x00, 0x12, 0xAB, 0x34, 0xCD, 0x56}), got[0]) << c.name;
    }
  }
  DWORD nine = 9;
  Clear();
  Request(REQ_BLUETOOTH_BUTTON_DELETE, &nine, 4);
  Step(300);
  EXPECT_TRUE(Payloads(0x14).empty());
}

// A phone the module forgot leaves its entry empty: the phones behind it
// keep their entry numbers, and a CONNECT naming an entry connects the
// phone of that entry, not the one in the same row of a compacted list.
TEST_F(BtRequestTest, AGapInTheModulesTableKeepsTheEntryNumbers) {
  StartToKeepAlive();
  Sim({"autoconnect", "off"});
  PairPhones({"000000000001", "000000000002", "000000000003"});
  Sim({"unpair", "000000000002"});
  ASSERT_TRUE(StepUntil(3000, [] {
    BT_STATUS s = g_GhostBlueTooth.Status();
    return s.pairedCount == 2 && s.pairedRead == 2 && s.pairedSlots[1][5] == 3;
  }));
  BT_STATUS s = g_GhostBlueTooth.Status();
  EXPECT_EQ(0, s.pairedSlots[0][6]);
  EXPECT_EQ(2, s.pairedSlots[1][6]);  // the third phone is still entry 2
  ReadyWithoutAPhone();
  DWORD entry = 2;
  Clear();
  Request(REQ_BLUETOOTH_BUTTON_CONNECT, &entry, 4);
  // The frame crosses the line in real time: the clock waits for it.
  StepUntil(300, [&] { return !Payloads(0x1B).empty(); });
  Step(300);
  std::vector<Bytes> got = Payloads(0x1B);
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ((Bytes{1, 0, 0, 0, 0, 0, 3}), got[0]);
  // A new phone takes the empty entry.
  Sim({"pair", "000000000002"});
  ASSERT_TRUE(StepUntil(3000, [] { return g_GhostBlueTooth.Status().pairedRead == 3; }));
  EXPECT_EQ(1, g_GhostBlueTooth.Status().pairedSlots[1][6]);
}

// The module's entry 0 empty: an empty slot's entry number reads 0 too, and
// is never chosen; a byte 0 that names no phone sends nothing.
TEST_F(BtRequestTest, AnEmptySlotIsNeverChosen) {
  StartToKeepAlive();
  Sim({"autoconnect", "off"});
  PairPhones({"000000000001", "000000000002"});
  Sim({"unpair", "000000000001"});
  ASSERT_TRUE(StepUntil(3000, [] {
    BT_STATUS s = g_GhostBlueTooth.Status();
    return s.pairedCount == 1 && s.pairedRead == 1 && s.pairedSlots[0][5] == 2;
  }));
  ReadyWithoutAPhone();
  struct Case {
    const char* name;
    DWORD request;
    BYTE entry;
    uint8_t code;  // the command sent, 0 none
    Bytes payload;
  };
  const Case cases[] = {
      {"CONNECT, nothing chosen: the first slot", REQ_BLUETOOTH_BUTTON_CONNECT, 0, 0x1B, {1, 0, 0, 0, 0, 0, 2}},
      {"CONNECT, entry 1", REQ_BLUETOOTH_BUTTON_CONNECT, 1, 0x1B, {1, 0, 0, 0, 0, 0, 2}},
      {"CONNECT, an empty slot's place", REQ_BLUETOOTH_BUTTON_CONNECT, 2, 0, {}},
      {"DELETE, an empty slot's place", REQ_BLUETOOTH_BUTTON_DELETE, 5, 0, {}},
  };
  for (const Case& c : cases) {
    Clear();
    DWORD word = c.entry;
    Request(c.request, &word, 4);
    if (c.code) StepUntil(300, [&] { return !Payloads(c.code).empty(); });
    Step(300);
    EXPECT_TRUE(Payloads(0x14).empty()) << c.name;
    std::vector<Bytes> got = Payloads(0x1B);
    if (!c.code) {
      EXPECT_TRUE(got.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(1u, got.size()) << c.name;
    EXPECT_EQ(c.payload, got[0]) << c.name;
    ReadyWithoutAPhone();
  }
}

TEST_F(BtRequestTest, StatusRecordsGoToTheReadersFromACopy) {
  FakeWindow front(TEXT("KVO_BlueTooth"), TEXT("KVO_BlueTooth"));
  front.Answer(WM_COPYDATA, 1);
  StartToKeepAlive();
  front.Clear();
  Request(REQ_BLUETOOTH_STATUS, nullptr, 0);
  auto got = front.Messages(WM_COPYDATA);
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(static_cast<ULONG_PTR>(CD_BT_STATUS), got[0].data_word);
  ASSERT_EQ(sizeof(BT_STATUS), got[0].data.size());
  EXPECT_EQ(0x01, got[0].data[5] & 0x01);  // initialised
  EXPECT_EQ(reinterpret_cast<WPARAM>(g_GhostBlueTooth.GetSafeHwnd()), got[0].wParam);
}

// Every reader that exists gets the record; one that does not take it is
// logged by name and the others still get theirs.
TEST_F(BtRequestTest, EveryStatusReaderGetsTheRecordAndARefusalIsLogged) {
  constexpr DWORD kUsaFenwatch = 1;  // a tracking-service edition: the tracking program reads too
  struct Reader {
    LPCWSTR title;
    const char* failure;
  } readers[] = {
      {TEXT("KVO_BlueTooth"), "GhostBlueTooth->BlueTooth(WM_COPYDATA) : Fail!!"},
      {TEXT("KVO_Setup"), "GhostBlueTooth->SWSETTING(WM_COPYDATA) : Fail!!"},
      {TEXT("KVO_Fenwatch"), "GhostBlueTooth->FENWATCH(WM_COPYDATA) : Fail!!"},
      {TEXT("Test Program for Phonebook Access Profile(PBAP)"), "GhostBlueTooth->TEST_PBAP(WM_COPYDATA) : Fail!!"},
  };
  std::vector<std::unique_ptr<FakeWindow>> windows;
  for (const Reader& r : readers) {
    windows.push_back(std::make_unique<FakeWindow>(r.title, r.title));
    windows.back()->Answer(WM_COPYDATA, 0);
  }
  StartToKeepAlive(kUsaFenwatch);
  for (auto& w : windows) w->Clear();
  Request(REQ_BLUETOOTH_STATUS, nullptr, 0);
  for (size_t i = 0; i < windows.size(); i++) {
    auto got = windows[i]->Messages(WM_COPYDATA);
    ASSERT_EQ(1u, got.size()) << readers[i].failure;
    EXPECT_EQ(sizeof(BT_STATUS), got[0].data.size()) << readers[i].failure;
    EXPECT_TRUE(Logged(readers[i].failure)) << readers[i].failure;
  }
}

TEST_F(BtRequestTest, RearZoneStartsAndStopsBluetoothAudio) {
  StartToKeepAlive();
  ConnectPhone();
  Sim({"stream", "1"});
  ASSERT_TRUE(StepUntil(500, [] { return g_GhostBlueTooth.StreamState() == 1; }));
  Clear();
  UBAR_DATA ubar = {};
  ubar.rearZoneOn = 1;
  ubar.rearSource = 5;
  COPYDATASTRUCT cds = {CD_UBAR_DATA, sizeof(ubar), &ubar};
  HWND main = g_MainFrm.GetSafeHwnd();
  SendMessage(main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  // Play pressed, released 200 ms later: the module streams.
  ASSERT_TRUE(StepUntil(1000, [&] { return Payloads(0x40).size() >= 2; }));
  EXPECT_EQ((std::vector<Bytes>{{0, 0}, {0, 1}}), Payloads(0x40));
  ASSERT_TRUE(StepUntil(500, [] { return g_GhostBlueTooth.StreamState() == 2; }));
  // A record with the rear zone elsewhere stops it.
  ubar.rearSource = 0;
  SendMessage(main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  ASSERT_TRUE(StepUntil(1000, [&] { return Payloads(0x40).size() >= 4; }));
  EXPECT_EQ((std::vector<Bytes>{{0, 0}, {0, 1}, {2, 0}, {2, 1}}), Payloads(0x40));
  // A short record does nothing.
  ubar.rearSource = 5;
  Clear();
  cds.cbData = sizeof(ubar) - 1;
  SendMessage(main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  Step(300);
  EXPECT_TRUE(Payloads(0x40).empty());
}

// The hold-off counts 0-9: the ninth record after a press asks again.
TEST_F(BtRequestTest, RearZonePlayIsAskedAgainEveryNineRecords) {
  StartToKeepAlive();
  ConnectPhone();
  Sim({"stream", "1"});
  Sim({"mute", "0x40"});  // the phone does not start playing
  ASSERT_TRUE(StepUntil(500, [] { return g_GhostBlueTooth.StreamState() == 1; }));
  Clear();
  UBAR_DATA ubar = {};
  ubar.rearZoneOn = 1;
  ubar.rearSource = 5;
  COPYDATASTRUCT cds = {CD_UBAR_DATA, sizeof(ubar), &ubar};
  // Play presses only: a release read late by the module is not a press.
  auto playPresses = [&] {
    size_t n = 0;
    for (const Bytes& p : Payloads(0x40)) n += p.size() == 2 && p[1] == 0;
    return n;
  };
  std::vector<int> presses;  // records after which a play press went out
  for (int record = 1; record <= 12; record++) {
    size_t before = playPresses();
    SendMessage(g_MainFrm.GetSafeHwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    Step(400);
    // A press due now is waited for, so that one read late by the
    // simulator's thread is not counted against the next record.
    if (record == 1 || record == 10) Until([&] { return playPresses() > before; });
    if (playPresses() > before) presses.push_back(record);
  }
  EXPECT_EQ((std::vector<int>{1, 10}), presses);
}

TEST_F(BtRequestTest, AccOffDisconnectsThePhoneAndAccOnReconnects) {
  StartToKeepAlive();
  ConnectPhone();
  Clear();
  HWND main = g_MainFrm.GetSafeHwnd();
  SendMessage(main, WM_ACC_STATE, 1, 0);
  Step(1600);
  EXPECT_EQ(1u, Payloads(0x1D).size());
  EXPECT_TRUE(Logged("### ACC ON --> OFF [0x2]"));
  ASSERT_TRUE(StepUntil(500, [] { return g_GhostBlueTooth.LinkState() == 2; }));
  SendMessage(main, WM_ACC_STATE, 0, 0);
  // One second later auto-connect restarts; its first tick 3 s after.
  ASSERT_TRUE(StepUntil(5000, [&] { return !Payloads(0x1F).empty(); }));
  EXPECT_TRUE(StepUntil(2000, [] { return g_GhostBlueTooth.LinkState() == 5; }));
}

// The module's one answer to the power-off's or ACC-off's disconnect is
// its link state: one lost left the link "connected" for the whole drive
// while the module had dropped the phone, and the auto-connect, which runs
// only without a phone, never asked for the phone again. The disconnect is
// sent again while the answer does not come; never answered, the power-on's
// or ACC-on's auto-connect asks whatever the link, and the phone comes
// back.
TEST_F(BtRequestTest, ADisconnectWhoseAnswerIsLostStillReconnects) {
  struct Case {
    const char* name;
    UINT msg;
    WPARAM off, on;
    uint64_t silent_ms;  // the module's answers lost until this long after the disconnect
    size_t disconnects;  // sent in all
  } cases[] = {
      {"power, one answer lost", WM_POWER_STATE, 0, 1, 500, 2},
      {"power, every answer lost", WM_POWER_STATE, 0, 1, 4000, 1 + CGhostBlueTooth::kDisconnectAsks},
      {"ACC, one answer lost", WM_ACC_STATE, 1, 0, 500, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (&c != cases) NewUnit();
    StartToKeepAlive();
    ConnectPhone();
    Clear();
    HWND main = g_MainFrm.GetSafeHwnd();
    Sim({"silence", "on"});
    SendMessage(main, c.msg, c.off, 0);
    ASSERT_TRUE(StepUntil(3000, [&] { return CountOf(0x1D) == 1; }));
    Step(c.silent_ms);
    Sim({"silence", "off"});
    Step(5000);
    EXPECT_EQ(c.disconnects, CountOf(0x1D));
    EXPECT_EQ(0u, CountOf(0x1F));
    SendMessage(main, c.msg, c.on, 0);
    EXPECT_TRUE(StepUntil(10000, [&] { return sim_->state().connected == 0; }));
    EXPECT_TRUE(StepUntil(1000, [] { return g_GhostBlueTooth.LinkState() == 5; }));
    EXPECT_LE(1u, CountOf(0x1F));
  }
}

// The phone's disconnect at power-off ends its audio streaming too: the
// module reports the link without a phone and no streaming state, and the
// one left at "playing" had the rear zone's control ask the phone that is
// gone to stop, at every status record.
TEST_F(BtRequestTest, ThePhonesDisconnectEndsItsStreaming) {
  StartToKeepAlive();
  ConnectPhone();
  Sim({"stream", "2"});
  ASSERT_TRUE(StepUntil(1000, [] { return g_GhostBlueTooth.StreamState() == 2; }));
  SendMessage(g_MainFrm.GetSafeHwnd(), WM_POWER_STATE, 0, 0);
  ASSERT_TRUE(StepUntil(3000, [] { return g_GhostBlueTooth.LinkState() == 2; }));
  EXPECT_EQ(0, g_GhostBlueTooth.StreamState());
}

// The power-off and ACC-off disconnects stop the link's keep-alive with
// the phone's timers; power on and ACC on start it again, so that a module
// that stops answering afterwards is still found and reset.
TEST_F(BtRequestTest, TheKeepAliveComesBackWithPowerAndAcc) {
  struct Case {
    const char* name;
    UINT msg;
    WPARAM off, on;
  } cases[] = {{"power", WM_POWER_STATE, 0, 1}, {"ACC", WM_ACC_STATE, 1, 0}};
  for (const Case& c : cases) {
    if (&c != cases) NewUnit();
    StartToKeepAlive();
    ConnectPhone();
    HWND main = g_MainFrm.GetSafeHwnd();
    SendMessage(main, c.msg, c.off, 0);
    ASSERT_TRUE(StepUntil(3000, [&] { return Logged("Module is Disconnected!!"); })) << c.name;
    Clear();
    Step(11000);
    EXPECT_EQ(0u, Payloads(0x04).size()) << c.name;  // off: no keep-alive
    SendMessage(main, c.msg, c.on, 0);
    EXPECT_TRUE(StepUntil(12000, [&] { return Payloads(0x04).size() >= 2; })) << c.name;
  }
}

// What is deleted on disk is deleted in memory: after a factory set, or
// the connected phone's DELETE, a caller is named from no old book and the
// next download writes its records alone. The Bluetooth front end hears
// of it, as after a download, or it went on showing the deleted book.
TEST_F(BtRequestTest, DeletedListsAreGoneInMemory) {
  struct Case {
    const char* name;
    bool factory;  // else DELETE of the connected phone
  };
  const Case cases[] = {{"factory set", true}, {"delete the connected phone", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (&c != cases) NewUnit();
    FakeWindow front(TEXT("KVO_BlueTooth"), TEXT("KVO_BlueTooth"));
    front.Answer(WM_COPYDATA, 1);
    StartToKeepAlive();
    Sim({"autoconnect", "off"});
    ConnectPhone();
    ASSERT_TRUE(StepUntil(3000, [] { return g_GhostBlueTooth.Status().pairedRead == 1; }));
    const std::u16string path(g_GhostBlueTooth.Status().listPath[BT_LIST_PHONEBOOK]);
    // A download ends with the list saved.
    auto download = [&] {
      const size_t saves = LogCount("Save PhoneBook");
      DWORD phonebook = 0;
      Request(REQ_BLUETOOTH_CMD39, &phonebook, 4);
      return StepUntil(3000, [&] { return LogCount("Save PhoneBook") > saves; });
    };
    auto callerName = [&] {
      Sim({"call", "in", "0123"});
      StepUntil(1000, [] { return g_GhostBlueTooth.Status().callState == 1; });
      Step(200);
      std::u16string name(g_GhostBlueTooth.Status().callerName);
      Sim({"call", "end"});
      StepUntil(1000, [] { return g_GhostBlueTooth.Status().callState == 0; });
      return name;
    };
    ASSERT_TRUE(download());
    ASSERT_EQ(u"Bob", callerName());
    front.Clear();
    if (c.factory) {
      SendMessage(g_MainFrm.GetSafeHwnd(), WM_BACKSTAGE_FLAGS, 0x83, 0);
      // The conductor's factory set deletes the files next.
      DeleteFile(path.c_str());
    } else {
      DWORD entry = 0;
      Request(REQ_BLUETOOTH_BUTTON_DELETE, &entry, 4);
      ASSERT_TRUE(StepUntil(3000, [] { return g_GhostBlueTooth.Status().pairedCount == 0; }));
      EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributes(path.c_str()));
    }
    EXPECT_TRUE(g_GhostBlueTooth.List(BT_LIST_PHONEBOOK).empty());
    EXPECT_EQ(1u, front.Messages(WM_BT_PHONEBOOK_CHANGED).size());
    EXPECT_EQ(u"", callerName());
    ASSERT_TRUE(download());
    LINE_LIST saved;
    EXPECT_EQ(2, LoadListFile(path.c_str(), 1252, &saved, nullptr));
    EXPECT_EQ(26u, saved.size());
  }
}

// The connected phone's pairing deleted, the phone stays connected: with no
// phone paired, DISCONNECT still ends the link that is there.
TEST_F(BtRequestTest, TheConnectedPhoneOfADeletedPairingCanBeDisconnected) {
  StartToKeepAlive();
  Sim({"autoconnect", "off"});
  ConnectPhone();
  ASSERT_TRUE(StepUntil(3000, [] { return g_GhostBlueTooth.Status().pairedRead == 1; }));
  DWORD entry = 0;
  Request(REQ_BLUETOOTH_BUTTON_DELETE, &entry, 4);
  ASSERT_TRUE(StepUntil(3000, [] { return g_GhostBlueTooth.Status().pairedCount == 0; }));
  ASSERT_EQ(5, g_GhostBlueTooth.LinkState());
  Clear();
  Request(REQ_BLUETOOTH_BUTTON_DIS_CONNECT, nullptr, 0);
  EXPECT_TRUE(StepUntil(1000, [] { return g_GhostBlueTooth.LinkState() == 2; }));
  EXPECT_EQ(1u, Payloads(0x1D).size());
}

// A paired count above six, one misframed byte away from a good one, is
// asked again a few times and never answered by wiping the module.
TEST_F(BtRequestTest, APairedCountAboveSixIsAskedAgainNotWiped) {
  StartToKeepAlive();
  Sim({"autoconnect", "off"});
  ConnectPhone();
  ASSERT_TRUE(StepUntil(3000, [] { return g_GhostBlueTooth.Status().pairedRead == 1; }));
  Clear();
  Sim({"event", "0x11", "7"});
  // Asked again; the module's answer, one, reads the table again.
  ASSERT_TRUE(StepUntil(3000, [&] { return CountOf(0x10) == 1; }));
  ASSERT_TRUE(StepUntil(3000, [] { return g_GhostBlueTooth.Status().pairedRead == 1; }));
  Step(3000);
  EXPECT_EQ(1u, CountOf(0x10));
  // A module that keeps silent is asked a bounded number of times.
  Sim({"mute", "0x10"});
  Clear();
  Sim({"event", "0x11", "200"});
  Step(10000);
  EXPECT_EQ(CGhostBlueTooth::kPairCountAsks, CountOf(0x10));
  EXPECT_EQ(0u, CountOf(0x15));
  EXPECT_EQ(1, g_GhostBlueTooth.Status().pairedCount);
  EXPECT_EQ(1, sim_->state().paired);
  EXPECT_TRUE(Logged("Paired count 7 above 6, asked again"));
}

// The paired count asked at the link's start, its answer lost: asked again,
// so the table, and with it the auto-connect, does not stay empty until the
// link's next start; a module that never answers is asked a bounded number
// of times. One paired entry's answer lost (at the link's start or after a
// new pairing) ended the reading with the table as far as it had got, empty
// at its first entry, CONNECT and DELETE finding no phone until the link's
// next start: the count is asked again, which reads the table anew, as many
// times.
TEST_F(BtRequestTest, APairedCountWhoseAnswerIsLostIsAskedAgain) {
  struct Case {
    const char* name;
    const char* lost;  // the command whose answers are lost
    bool answers;      // again, after the first ask
  };
  const Case cases[] = {{"the count answered again", "0x10", true},
                        {"the count never answered", "0x10", false},
                        {"an entry answered again", "0x12", true},
                        {"an entry never answered", "0x12", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (&c != cases) NewUnit();
    const bool entry = std::string(c.lost) == "0x12";
    Sim({"load", PhoneFile()});
    Sim({"pair", "0012AB34CD56"});
    Sim({"mute", c.lost});
    StartToKeepAlive();
    if (entry) {
      ASSERT_TRUE(StepUntil(3000, [&] { return CountOf(0x12) == 1; }));
    }
    if (c.answers) Sim({"mute", c.lost});
    Step(10000);
    BT_STATUS s = g_GhostBlueTooth.Status();
    if (c.answers) {
      if (entry) {
        EXPECT_EQ(2u, CountOf(0x10));
      } else {
        EXPECT_GE(CGhostBlueTooth::kPairCountAsks, CountOf(0x10) - 1);
      }
      EXPECT_EQ(1, s.pairedCount);
      EXPECT_EQ(1, s.pairedRead);
      static const BYTE kPhone[6] = {0x00, 0x12, 0xAB, 0x34, 0xCD, 0x56};
      EXPECT_EQ(0, memcmp(kPhone, s.pairedSlots[0], 6));
      EXPECT_LE(1u, CountOf(0x1F));  // the auto-connect asked for
    } else {
      EXPECT_EQ(1 + CGhostBlueTooth::kPairCountAsks, CountOf(0x10));
      if (entry) {
        EXPECT_EQ(1 + CGhostBlueTooth::kPairCountAsks, CountOf(0x12));
      }
      EXPECT_EQ(entry ? 1 : 0, s.pairedCount);
      EXPECT_EQ(0, s.pairedRead);
      EXPECT_TRUE(Logged("Paired count not asked again"));
    }
  }
}

TEST_F(BtRequestTest, FactoryResetFlagClearsThePairings) {
  FakeWindow setup(TEXT("KVO_Setup"), TEXT("KVO_Setup"));
  setup.Answer(WM_COPYDATA, 1);
  StartToKeepAlive();
  Sim({"autoconnect", "off"});
  Sim({"load", PhoneFile()});
  Sim({"pair", "0012AB34CD56"});
  ASSERT_TRUE(StepUntil(3000, [] { return g_GhostBlueTooth.Status().pairedRead == 1; }));
  ASSERT_TRUE(StepUntil(1000, [] { return g_GhostBlueTooth.PairInfo()[2] == u"0012:AB:34CD56"; }));
  Step(300);  // the record of the last entry reaches setup
  Clear();
  setup.Clear();
  SendMessage(g_MainFrm.GetSafeHwnd(), WM_BACKSTAGE_FLAGS, 0x83, 0);
  Step(200);
  EXPECT_EQ(1u, Payloads(0x15).size());
  // Backstage's own table goes with the module's: the status, the pairing
  // file and the requests that act on a paired phone.
  BT_STATUS s = g_GhostBlueTooth.Status();
  EXPECT_EQ(0, s.pairedCount);
  EXPECT_EQ(0, s.pairedSlots[0][0] | s.pairedSlots[0][5]);
  LINE_LIST lines;
  LoadPairInfo(&lines);
  LINE_LIST defaults;
  DefaultPairInfo(&defaults);
  EXPECT_EQ(defaults, lines);
  auto told = setup.Messages(WM_COPYDATA);
  ASSERT_FALSE(told.empty());
  BT_STATUS last;
  ASSERT_EQ(sizeof(last), told.back().data.size());
  memcpy(&last, told.back().data.data(), sizeof(last));
  EXPECT_EQ(0, last.pairedCount);
  Step(3100);
  DWORD entry = 0;
  Request(REQ_BLUETOOTH_BUTTON_CONNECT, &entry, 4);
  Request(REQ_BLUETOOTH_BUTTON_DELETE, &entry, 4);
  Step(300);
  EXPECT_TRUE(Payloads(0x1B).empty());
  EXPECT_TRUE(Payloads(0x14).empty());
}

}  // namespace
}  // namespace backstagetest
