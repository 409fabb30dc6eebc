// backview: the hand-over of the video decoder, the camera's signal, the
// mirror, the three ways to end, the foreground rule and the input panel.
#include <sipapi.h>

#include <atomic>
#include <thread>

#include "BackviewFrm.h"
#include "aux_fixture.h"
#include "hung_window.h"

namespace auxtest {
namespace {

const LPCWSTR kSiblings[] = {TEXT("KVO_DMB"),    TEXT("KVO_Ipod"), TEXT("KVO_Video"), TEXT("KVO_Extern"),
                             TEXT("KVO_Loader"), TEXT("KVO_TV"),   TEXT("KVO_DvbT"),  TEXT("KVO_Tellyhub")};

class BackviewTest : public AuxTest {
 protected:
  void SetUp() override {
    AuxTest::SetUp();
    backstage_ = AddFake(TEXT("KVO_Backstage"));
    // Backstage answers the request inside the call.
    backstage_->OnMessage(WM_CAMERA_SETTINGS, [this](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
      log_.Note("settings asked");
      SendMessage(FindWindow(NULL, BACKVIEW_WND), WM_CAMERA_SETTINGS, settings_, 0);
      return 0;
    });
    backstage_->OnMessage(WM_CAMERA_CLOSED, [this](HWND, UINT, WPARAM w, LPARAM) -> LRESULT {
      log_.Note("closed " + std::to_string(w));
      return 0;
    });
    backstage_->OnMessage(WM_KEY_BEEP, [this](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
      log_.Note("beep");
      return 0;
    });
  }
  void TearDown() override {
    End();
    b_.reset();
    AuxTest::TearDown();
  }
  void StartBackview() {
    b_ = std::make_unique<CBackviewFrm>();
    Start(b_.get(), BACKVIEW_WND);
  }
  // One poll for each answer of the camera's sync.
  void Run(const std::string& syncs) {
    for (char c : syncs) {
      video_->syncs.push_back(c == '1');
      Polls(1);
    }
  }
  bool Ended() { return log_.At("source 14 0") >= 0; }
  void AddSiblings() {
    for (LPCWSTR t : kSiblings) AddFake(t);
  }

  std::unique_ptr<CBackviewFrm> b_;
  hu::test::FakeWindow* backstage_ = nullptr;
  WPARAM settings_ = 0;
};

// The camera's signal machine, one row a sequence of polls from the start.
TEST_F(BackviewTest, SignalMachine) {
  struct Row {
    const char* name;
    const char* polls;
    int starts, stops;
    bool ended;
    bool picture;
    const char16_t* text;
  } rows[] = {
      {"never synced, 8 lost polls", "00000000", 0, 0, false, false, u"CAUTION:Objects"},
      {"never synced, the 9th lost poll closes", "000000000", 0, 0, true, false, nullptr},
      {"one lost poll changes nothing", "1011", 1, 0, false, true, u"CAUTION:Objects"},
      {"the second lost poll stops", "100", 1, 1, false, false, u"Deactivating rear view camera."},
      {"four more lost polls keep it open", "1000000", 1, 1, false, false, u"Deactivating"},
      {"the fifth more closes", "10000000", 1, 1, true, false, nullptr},
      {"the signal back first: picture and caution again", "10001", 2, 1, false, true, u"CAUTION:Objects"},
      {"back after a stop, lost again", "1001000000", 2, 2, false, false, u"Deactivating"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TearDown();
    SetUp();
    StartBackview();
    Run(r.polls);
    EXPECT_EQ(r.starts, log_.Count("start"));
    EXPECT_EQ(r.stops, log_.Count("stop"));
    EXPECT_EQ(r.ended, Ended());
    EXPECT_EQ(r.ended, Logged("::BACKVIEW:Sync. is not exist. -> Auto close!!"));
    if (r.ended) {
      EXPECT_TRUE(QuitPosted());
      EXPECT_LE(0, log_.At("cam 0 KVO_Conductor"));
    } else {
      EXPECT_EQ(r.picture, b_->m_nLastSync == 1);
      // The picture shows through: rendered at the signal.
      if (r.picture) {
        EXPECT_TRUE(b_->m_bRenderOn);
      }
    }
    if (r.text) {
      EXPECT_EQ(0u, std::u16string(b_->m_szMessage).find(r.text));
    }
    // Closing on its own is not the user's close: backstage stays armed.
    EXPECT_EQ(-1, log_.At("closed 1"));
  }
}

// Mirrored before the picture starts, each time the signal is found, and
// never before the first.
TEST_F(BackviewTest, MirrorFromBackstagesSettings) {
  for (WPARAM settings : {WPARAM{0}, WPARAM{CAMERA_MIRROR | 1}}) {
    SCOPED_TRACE(settings);
    TearDown();
    SetUp();
    settings_ = settings;
    StartBackview();
    EXPECT_LT(log_.At("settings asked"), log_.At("size full"));
    EXPECT_EQ(settings, b_->m_dwCameraSettings);
    Run("00");
    EXPECT_EQ(0, log_.Count("flip 1"));
    Run("1");
    if (settings & CAMERA_MIRROR) {
      ASSERT_LE(0, log_.At("flip 1"));
      EXPECT_EQ(log_.At("flip 1") + 1, log_.At("start"));
    } else {
      EXPECT_EQ(0, log_.Count("flip 1"));
    }
    Run("11");
    EXPECT_EQ(settings & CAMERA_MIRROR ? 1 : 0, log_.Count("flip 1"));
    EXPECT_LE(0, log_.At("render 1 1 3"));
    EXPECT_LE(0, log_.At("blend 10"));
  }
}

// Start: every program lets go of the decoder before videoin is set up;
// end: 400 ms after videoin's end they take it back.
TEST_F(BackviewTest, BothBroadcastsInOrder) {
  AddSiblings();
  StartBackview();
  std::vector<std::string> order = {"cam 1 KVO_Conductor"};
  for (LPCWSTR t : kSiblings) {
    std::string n;
    for (const WCHAR* p = t; *p; p++) n.push_back(static_cast<char>(*p));
    order.push_back("cam 1 " + n);
  }
  int at = -1;
  for (const std::string& e : order) {
    int next = log_.At(e);
    EXPECT_LT(at, next) << e;
    at = next;
  }
  EXPECT_LT(at, log_.At("init 2"));
  EXPECT_LT(log_.At("init 2"), log_.At("size full"));
  EXPECT_LT(log_.At("size full"), log_.At("port 2"));
  EXPECT_LT(log_.At("port 2"), log_.At("source 14 1"));
  Run("1");
  SendMessage(hwnd(), WM_CLOSE, 0, 0);
  const int deinit = log_.At("deinit"), back = log_.At("cam 0 KVO_Conductor");
  ASSERT_LE(0, deinit);
  EXPECT_LT(deinit, back);
  EXPECT_LE(log_.TimeOf("deinit") + 400, log_.TimeOf("cam 0 KVO_Conductor"));
  for (LPCWSTR t : kSiblings) {
    std::string n;
    for (const WCHAR* p = t; *p; p++) n.push_back(static_cast<char>(*p));
    EXPECT_LT(back, log_.At("cam 0 " + n));
  }
  EXPECT_LT(log_.At("cam 0 KVO_Tellyhub"), log_.At("source 14 0"));
}

// Without videoin the camera cannot show: "PLEASE WAIT!" until it closes,
// and only the conductor hears of the end.
TEST_F(BackviewTest, FailedVideoinInit) {
  AddSiblings();
  initOk_ = FALSE;
  StartBackview();
  EXPECT_FALSE(b_->m_bVideoOk);
  EXPECT_EQ(-1, log_.At("port 2"));
  Run("000000000");
  ASSERT_TRUE(Ended());
  EXPECT_LE(0, log_.At("cam 0 KVO_Conductor"));
  EXPECT_EQ(-1, log_.At("cam 0 KVO_DMB"));
  EXPECT_EQ(-1, log_.At("cam 0 KVO_Extern"));
}

// The user's close tells backstage; the home key also beeps and brings the
// home screen; closing on its own does neither.
TEST_F(BackviewTest, ThreeWaysToEnd) {
  struct Row {
    const char* name;
    UINT msg;
    bool closed, beep, homeInFront;
  } rows[] = {
      {"WM_CLOSE", WM_CLOSE, true, false, false},
      {"WM_GO_HOME", WM_GO_HOME, true, true, true},
      {"auto-close", 0, false, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TearDown();
    SetUp();
    StartBackview();
    Run("1");
    log_.Clear();
    if (r.msg)
      SendMessage(hwnd(), r.msg, 0, 0);
    else
      Run("0000000");
    EXPECT_TRUE(Ended());
    EXPECT_EQ(r.closed, log_.At("closed 1") >= 0);
    EXPECT_EQ(r.beep, log_.At("beep") >= 0);
    EXPECT_EQ(r.homeInFront, GetForegroundWindow() == conductor_->hwnd());
    EXPECT_LE(0, log_.At("cam 0 KVO_Conductor"));
    EXPECT_TRUE(b_->m_bDestroyed);
  }
}

// The shell closes the camera on NEXT, the navigation key or the home key's
// long press, also while it starts: the close is handled inside the request
// for backstage's settings. Once the camera said it ended, nothing of it
// comes back: no up after its down, no port set again after its decoder
// was let go.
TEST_F(BackviewTest, AClosedStartStaysEnded) {
  backstage_->OnMessage(WM_CAMERA_SETTINGS, [this](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
    log_.Note("settings asked");
    SendMessage(FindWindow(NULL, BACKVIEW_WND), WM_CLOSE, 0, 0);
    return 0;
  });
  StartBackview();
  ASSERT_TRUE(Ended());
  EXPECT_TRUE(QuitPosted());
  EXPECT_EQ(0, log_.Count("source 14 1"));
  const int deinit = log_.At("deinit");
  ASSERT_LE(0, deinit);
  EXPECT_EQ(-1, log_.At("port 2", deinit));
  EXPECT_TRUE(b_->m_bClosing);
}

// The end lets go of both fonts.
TEST_F(BackviewTest, TheEndDeletesTheFonts) {
  StartBackview();
  const HFONT fonts[] = {b_->m_hFont, b_->m_hTextFont};
  LOGFONT lf;
  for (HFONT f : fonts) ASSERT_NE(0, GetObject(f, sizeof(lf), &lf));
  SendMessage(hwnd(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(Ended());
  for (HFONT f : fonts) EXPECT_EQ(0, GetObject(f, sizeof(lf), &lf));
  EXPECT_EQ(NULL, b_->m_hFont);
  EXPECT_EQ(NULL, b_->m_hTextFont);
}

// Home: the shell's key for the camera, posted, without a beep.
TEST_F(BackviewTest, HomeButtonAsksTheShell) {
  StartBackview();
  SendMessage(hwnd(), WM_BUTTON_EVENT, MAKELONG(AUX_BUTTON_HOME, BUTTON_EVENT_RELEASE), 0);
  hu::test::PumpMessages();
  auto keys = conductor_->Messages(WM_SHELL_KEY);
  ASSERT_EQ(1u, keys.size());
  EXPECT_EQ(0x10036u, keys[0].wParam);
  EXPECT_EQ(-1, log_.At("beep"));
  EXPECT_FALSE(Ended());
}

TEST_F(BackviewTest, ForegroundRule) {
  auto phone = Fake(TEXT("KVO_BlueTooth"));
  auto other = Fake(TEXT("KVO_Radio"));
  StartBackview();
  SetForegroundWindow(other->hwnd());
  RunFor(1000);
  EXPECT_EQ(hwnd(), GetForegroundWindow());
  SetForegroundWindow(phone->hwnd());
  RunFor(3000);
  EXPECT_EQ(phone->hwnd(), GetForegroundWindow());
}

// Editions with a partner program have an input panel that would cover
// the camera.
TEST_F(BackviewTest, PartnerProgramsHideTheInputPanel) {
  struct Row {
    DWORD edition;
    DWORD panel;
  } rows[] = {{0, SIPF_ON}, {1, SIPF_OFF}, {15, SIPF_OFF}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.edition);
    TearDown();
    SetUp();
    WriteEdition(r.edition);
    SipShowIM(SIPF_ON);
    StartBackview();
    SIPINFO info = {};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(SipGetInfo(&info));
    EXPECT_EQ(r.panel, info.fdwFlags);
  }
}

TEST_F(BackviewTest, SecondInstanceBringsTheFirstForward) {
  HANDLE mutex = CreateMutex(NULL, FALSE, BACKVIEW_WND);
  StartBackview();
  auto other = Fake(TEXT("KVO_Radio"));
  SetForegroundWindow(other->hwnd());
  EXPECT_EQ(-1, BackviewMain(GetModuleHandle(NULL)));
  EXPECT_EQ(hwnd(), GetForegroundWindow());
  CloseHandle(mutex);
}

// A sibling that never answers costs the camera one second, not the
// picture: it is logged and skipped, at the start and at the end.
TEST_F(BackviewTest, HungSiblingIsSkipped) {
  HungWindow dmb(TEXT("KVO_DMB"));
  AddFake(TEXT("KVO_Extern"));
  // The clock moves on once, by the send's limit, while the start waits for
  // the hung window: its time-out is the only deadline until then.
  std::thread clock([&] {
    if (unit_->WaitForDeadline()) unit_->Advance(CAMERA_INFO_TIMEOUT_MS);
  });
  StartBackview();
  clock.join();
  EXPECT_TRUE(Logged("::BACKVIEW:KVO_DMB did not answer WM_REAR_CAM_INFO(1)"));
  EXPECT_LT(log_.At("cam 1 KVO_Extern"), log_.At("init 2"));
  Run("1");
  EXPECT_EQ(1, b_->m_nLastSync);
  EXPECT_TRUE(IsWindowVisible(b_->ControlHwnd()));
  // The hung window goes here, before backview's end broadcast.
}

}  // namespace
}  // namespace auxtest
