// The GPS simulator against the system's side of COM1: a file it plays
// arrives byte for byte, with nothing of the receiver's own in between.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/device_open.h"
#include "devices/com_port.h"
#include "hu/testing.h"
#include "sim/framework/tests/system_port.h"
#include "sim/gps/gps_simulator.h"

namespace {

TEST(GpsSimTest, APlayedFileArrivesByteForByteAndAloneTillItEnds) {
  // Time steps only while the simulator's scheduler waits too: a line due
  // at a step is on the wire before the clock moves on, however slow the
  // machine.
  hu::test::Unit unit(hu::test::Unit::Options{.manual_clock = true, .steps_when_quiet = true});
  hu::sim::GpsSimulator sim;
  std::string why, reply;
  ASSERT_TRUE(sim.Start(&why)) << why;
  HANDLE port = hu::OpenDevice(u"COM1:", 0xC0000000u, 0, 0);
  ASSERT_NE(INVALID_HANDLE_VALUE, port);
  // Line ends as recorded: LF alone, CR LF, a blank line, a last line
  // without any.
  const std::string file = "$GPRMC,120000.000,A,3733.4000,N,12658.9000,E,000.0,000.0,141226,,*00\n"
                           "$GPGGA,120000.000,3733.4000,N,12658.9000,E,1,04,2.5,50.0,M,,,,*00\r\n"
                           "\r\n"
                           "$GPTXT,end";
  const std::string path = unit.root() + "/drive.nmea";
  std::ofstream(path, std::ios::binary) << file;
  // A line every 400 ms: the receiver's own second falls while it plays.
  ASSERT_TRUE(sim.Command({"play", path, "400"}, &reply)) << reply;
  Sleep(1300);
  std::vector<uint8_t> got = hu::sim::test::ReadPort(port, file.size() + 1);
  EXPECT_EQ(file, std::string(got.begin(), got.end()));
  // Played out: the receiver speaks again.
  Sleep(800);
  got = hu::sim::test::ReadPort(port, 1);
  EXPECT_EQ("$GPRMC,", std::string(got.begin(), got.end()).substr(0, 7));
  CloseHandle(port);
  sim.Stop();
}

// A file to play that cannot be read is refused with the reason, and the
// simulator goes on: a folder named in its place threw out of the stream's
// read and ended the simulator host, with the micom and every other
// simulator in it.
TEST(GpsSimTest, AFileThatCannotBeReadIsRefusedAndTheSimulatorGoesOn) {
  hu::test::Unit unit;
  hu::sim::GpsSimulator sim;
  std::string why, reply;
  ASSERT_TRUE(sim.Start(&why)) << why;
  const std::string folder = unit.root() + "/drives";
  std::filesystem::create_directory(folder);
  for (const std::string& name : {folder, unit.root() + "/none.nmea"}) {
    EXPECT_FALSE(sim.Command({"play", name}, &reply)) << name;
    EXPECT_EQ("cannot read " + name, reply);
  }
  const std::string path = unit.root() + "/drive.nmea";
  std::ofstream(path, std::ios::binary) << "$GPTXT,end\r\n";
  EXPECT_TRUE(sim.Command({"play", path}, &reply)) << reply;
  sim.Stop();
}

}  // namespace
