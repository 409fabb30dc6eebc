// The GPS link: the NMEA parser and coordinate conversion, the sentence
// extractor over split and over-long input, and the port opening only in
// the tracking-service editions while no navigation program runs.
#include <filesystem>

#include "GhostNaviCom.h"
#include "conductor_fixture.h"
#include "kvo_messages.h"
#include "sim/gps/gps_simulator.h"

namespace conductortest {
namespace {

void Feed(RECEIVE_RING& ring, const std::string& s) {
  ring.Append(reinterpret_cast<const BYTE*>(s.data()), static_cast<DWORD>(s.size()));
  CGhostNaviCom::Extract(&ring, &g_GhostNaviCom);
}

TEST(GpsParse, SentencesAndCoordinates) {
  struct Case {
    const char* sentence;
    bool changed;
    DWORD fix;
    LONG latitude, longitude;
  } cases[] = {
      {"$GPGSA,A,3,04,05,,,,,,,,,,,2.5,1.3,2.1*3F\r\n", true, 2, 0, 0},
      {"$GPGSA,A,3,04,05,,,,,,,,,,,2.5,1.3,2.1*3F\r\n", false, 2, 0, 0},
      {"$GPGSA,A,1,,,,,,,,,,,,,,,*1E\r\n", true, 0, 0, 0},
      {"$GPGSA,A,x,,,,*1E\r\n", false, 0, 0, 0},
      {"$GPRMC,123519.000,A,4807.0380,N,01131.0000,E,022.4,084.4,230394,,*00\r\n", true, 0, 4811730, 1151666},
      {"$GPRMC,123519.000,A,4807.0380,N,01131.0000,E,022.4,084.4,230394,,*00\r\n", false, 0, 4811730, 1151666},
      {"$GPRMC,123520.000,V,4907.0380,N,01131.0000,E,022.4,084.4,230394,,*00\r\n", false, 0, 4811730, 1151666},
      {"$GPRMC,123521.000,A,3723.4567,S,12205.1234,W,0,0,141226,,*00\r\n", true, 0, -3739094, -12208539},
      // Two decimals only: the hemisphere is never read, the value is what was
      // built, and the longitude's fixed column lands inside its field.
      {"$GPRMC,123522.000,A,3723.45,S,12205.1234,W,0,0,141226,,*00\r\n", true, 0, 62057, -208539},
      {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n", false, 0, 62057, -208539},
  };
  Renew(g_GhostNaviCom);
  for (const Case& c : cases) {
    std::string s = c.sentence;
    EXPECT_EQ(c.changed, g_GhostNaviCom.ParseSentence(s.data(), static_cast<DWORD>(s.size()))) << c.sentence;
    GPS_POSITION p = g_GhostNaviCom.Position();
    EXPECT_EQ(c.fix, p.fix) << c.sentence;
    EXPECT_EQ(c.latitude, p.latitude) << c.sentence;
    EXPECT_EQ(c.longitude, p.longitude) << c.sentence;
  }
  EXPECT_EQ(3739094, CGhostNaviCom::ConvertCoordinate("3723.4567,N", 11));
  EXPECT_EQ(-3739094, CGhostNaviCom::ConvertCoordinate("3723.4567,S", 11));
  EXPECT_EQ(37 / 6, CGhostNaviCom::ConvertCoordinate("37x23.4567,N", 12));  // breaks off early
}

class GpsExtractTest : public ConductorTest {};

TEST_F(GpsExtractTest, SplitSentencesAreTakenOnceAndOverLongRunsAreDropped) {
  static RECEIVE_RING ring;
  ring.Clear();
  Renew(g_GhostNaviCom);
  const std::string rmc = "$GPRMC,123519.000,A,4807.0380,N,01131.0000,E,022.4,084.4,230394,,*00\r\n";
  Feed(ring, "noise" + rmc.substr(0, 30));
  EXPECT_EQ(0, g_GhostNaviCom.Position().latitude);
  Feed(ring, rmc.substr(30));
  EXPECT_EQ(4811730, g_GhostNaviCom.Position().latitude);
  EXPECT_EQ(0u, ring.Waiting());

  // 300 bytes from a '$' without a line end: dropped, the next sentence reads.
  Feed(ring, "$GPTXT," + std::string(293, 'X'));
  Feed(ring, "$GPGSA,A,2,,,,*00\r\n");
  EXPECT_EQ(1u, g_GhostNaviCom.Position().fix);
  EXPECT_EQ(0u, ring.Waiting());

  // A sentence cut short costs itself, not the one behind it.
  Feed(ring, "$GPRMC,1235");
  Feed(ring, "$GPGSA,A,3,,,,*00\r\n");
  EXPECT_EQ(2u, g_GhostNaviCom.Position().fix);
  EXPECT_EQ(0u, ring.Waiting());
}

class GpsLinkTest : public ConductorTest {
 protected:
  void TearDown() override {
    ConductorTest::TearDown();
    gps_->Stop();
  }
  // The receiver on the line and the tracking edition's shell up, its GPS
  // port open.
  void StartTrackingEditionWithItsPortOpen() {
    std::string why;
    ASSERT_TRUE(gps_->Start(&why)) << why;
    Start(kUsaFenwatch);
    RunFor(2000);
    ASSERT_TRUE(Until([] { return g_GhostNaviCom.IsPortOpen(); }));
  }
  std::shared_ptr<hu::sim::GpsSimulator> gps_ = std::make_shared<hu::sim::GpsSimulator>();
};

TEST_F(GpsLinkTest, PortOpensOnlyInTrackingEditionsWithoutNavigation) {
  std::string why;
  ASSERT_TRUE(gps_->Start(&why)) << why;
  struct Case {
    DWORD edition;
    bool navigation;
    bool open;
  } cases[] = {{kUsaFenwatch, false, true}, {kUsaFenwatch, true, false}, {kEurope, false, false}};
  for (const Case& c : cases) {
    Start(c.edition);
    if (c.navigation) g_MainFrm.m_bRunning[SRC_NAVI] = 1;
    RunFor(2000);
    hu::test::PumpMessages();
    EXPECT_EQ(c.open, g_GhostNaviCom.IsPortOpen() != FALSE) << c.edition << " " << c.navigation;
    TearDown();
    gps_ = std::make_shared<hu::sim::GpsSimulator>();
    ASSERT_TRUE(gps_->Start(&why)) << why;
  }
}

TEST_F(GpsLinkTest, PositionsReachTheTrackingProgram) {
  hu::test::FakeWindow fenwatch(FENWATCH_WND, FENWATCH_WND);
  ASSERT_NO_FATAL_FAILURE(StartTrackingEditionWithItsPortOpen());
  std::string reply;
  ASSERT_TRUE(gps_->Command({"fix", "4807.0380", "N", "01131.0000", "E"}, &reply)) << reply;
  ASSERT_TRUE(Until([&] {
    RunFor(100);
    for (const auto& m : fenwatch.Messages(WM_COPYDATA))
      if (m.data_word == CD_GPS_POSITION && m.data.size() == 12) {
        GPS_POSITION p;
        memcpy(&p, m.data.data(), 12);
        if (p.fix == 2 && p.latitude == 4811730 && p.longitude == 1151666) return true;
      }
    return false;
  }));
}

// "Navigation stopped" hands the receiver back to the shell: an open port
// stays open (opening it again would close it), a closed one opens.
TEST_F(GpsLinkTest, ANavigationStopOpensOnlyAClosedPort) {
  hu::test::FakeWindow fenwatch(FENWATCH_WND, FENWATCH_WND);
  ASSERT_NO_FATAL_FAILURE(StartTrackingEditionWithItsPortOpen());
  const UINT running = RegisterWindowMessage(TEXT("NAV_RUNNING"));
  struct Case {
    const char* name;
    bool closedBefore;
  } cases[] = {{"port open", false}, {"a second report", false}, {"port closed", true}, {"open again", false}};
  for (const Case& c : cases) {
    if (c.closedBefore) g_GhostNaviCom.ClosePort();
    SendMessage(g_MainFrm.GetSafeHwnd(), running, 0, 0);
    EXPECT_TRUE(g_GhostNaviCom.IsPortOpen()) << c.name;
  }
  // And the positions still come.
  std::string reply;
  ASSERT_TRUE(gps_->Command({"fix", "4807.0380", "N", "01131.0000", "E"}, &reply)) << reply;
  EXPECT_TRUE(Until([&] {
    RunFor(100);
    for (const auto& m : fenwatch.Messages(WM_COPYDATA))
      if (m.data_word == CD_GPS_POSITION && m.data.size() == 12) return true;
    return false;
  }));
}

// A navigation that ends without its "stopped" (killed, crashed) hands the
// receiver back all the same, once the shell sees it gone: the car's
// position goes on reaching the tracking program.
TEST_F(GpsLinkTest, ANavigationThatEndsWithoutAWordHandsTheReceiverBack) {
  ASSERT_NO_FATAL_FAILURE(StartTrackingEditionWithItsPortOpen());
  const HWND main = g_MainFrm.GetSafeHwnd();
  auto navi = std::make_unique<hu::test::FakeWindow>(g_MainFrm.m_szMapWndName, g_MainFrm.m_szMapWndName,
                                                     WS_POPUP | WS_VISIBLE);
  g_GhostNaviCom.ClosePort();  // as its launch does: it reads the receiver itself
  SendMessage(main, RegisterWindowMessage(TEXT("NAV_RUNNING")), 1, 0);
  RunFor(2000);
  EXPECT_FALSE(g_GhostNaviCom.IsPortOpen());
  EXPECT_EQ(1, g_MainFrm.m_bRunning[SRC_NAVI]);
  navi.reset();
  RunFor(1000);
  EXPECT_EQ(0, g_MainFrm.m_bRunning[SRC_NAVI]);
  EXPECT_TRUE(g_GhostNaviCom.IsPortOpen());

  // One whose program cannot be started (a file that is no program) is
  // neither marked running nor left the receiver.
  const std::string folder = unit().fs() + "/SDMMC Card/Wayfell";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(hu::test::BuildPath("tools/nav_export/libnav_export.so"), folder + "/nav_export.dll",
                             std::filesystem::copy_options::overwrite_existing);
  HANDLE h = CreateFile(g_MainFrm.m_szNaviPath, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
  ASSERT_NE(INVALID_HANDLE_VALUE, h) << hu::ToUtf8(g_MainFrm.m_szNaviPath);
  DWORD put = 0;
  WriteFile(h, "text", 4, &put, NULL);
  CloseHandle(h);
  EXPECT_EQ(0, g_MainFrm.ExecuteApp(main, TEXT(""), SRC_NAVI, 1));
  EXPECT_EQ(0, g_MainFrm.m_bRunning[SRC_NAVI]);
  EXPECT_TRUE(g_GhostNaviCom.IsPortOpen());
}

}  // namespace
}  // namespace conductortest
