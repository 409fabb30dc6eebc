// The links' serial port on a simulator's line (the loop simulator on
// COM9 echoes every line): opening, the reader and its ring, write pacing
// on the unit clock, and closing with the reader ending by itself.
#include <gtest/gtest.h>
#include <unistd.h>
#include <windows.h>

#include <mutex>
#include <string>

#include "hu/testing.h"
#include "links/SerialPort.h"
#include "sim/loop/loop_simulator.h"

namespace {

std::mutex g_lock;
std::string g_received;
RECEIVE_RING g_ring;

void Collect(RECEIVE_RING* ring, void*) {
  std::lock_guard<std::mutex> g(g_lock);
  while (ring->Waiting()) {
    g_received.push_back(static_cast<char>(ring->At(0)));
    ring->Consume(1);
  }
}

const SERIAL_READER kReader = {&g_ring, Collect, nullptr, "ThreadWatchCommTest"};

std::string Received() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_received;
}

template <class Pred>
bool Eventually(Pred pred) {
  for (int i = 0; i < 400 && !pred(); i++) usleep(5000);
  return pred();
}

bool Logged(const hu::test::Unit& unit, const std::string& text) {
  for (const std::string& l : unit.LogLines())
    if (l.find(text) != std::string::npos) return true;
  return false;
}

TEST(ReceiveRing, AppendFoldsTheTailAndNeverLapsTheReader) {
  static RECEIVE_RING ring;
  ring.Clear();
  ring.write = ring.read = 9900;
  BYTE bytes[300];
  for (int i = 0; i < 300; i++) bytes[i] = static_cast<BYTE>(i);
  EXPECT_TRUE(ring.Append(bytes, 300));
  EXPECT_EQ(200u, ring.write);
  EXPECT_EQ(300u, ring.Waiting());
  EXPECT_EQ(0, ring.data[9900]);
  EXPECT_EQ(99, ring.data[9999]);
  EXPECT_EQ(100, ring.data[0]);
  EXPECT_EQ(43, ring.data[199]);  // byte 299
  for (DWORD i = 0; i < 300; i++) ASSERT_EQ(static_cast<BYTE>(i), ring.At(i));

  // An append that would lap the read index keeps the newest bytes.
  static BYTE big[SERIAL_RING_SIZE];
  for (int i = 0; i < SERIAL_RING_SIZE; i++) big[i] = static_cast<BYTE>(i % 251);
  EXPECT_FALSE(ring.Append(big, SERIAL_RING_SIZE));
  EXPECT_EQ(static_cast<DWORD>(SERIAL_RING_SIZE - 1), ring.Waiting());
  EXPECT_EQ(big[1], ring.At(0));
  EXPECT_EQ(big[SERIAL_RING_SIZE - 1], ring.At(SERIAL_RING_SIZE - 2));
}

class SerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(sim_.Start(&why)) << why;
    std::lock_guard<std::mutex> g(g_lock);
    g_received.clear();
  }
  void TearDown() override {
    port_.Close();
    sim_.Stop();
  }
  hu::test::Unit unit_{{.manual_clock = true, .sleep_advances_clock = true}};
  hu::sim::LoopSimulator sim_;
  CSerialPort port_;
};

TEST_F(SerialPortTest, OpenConfiguresTheLineAndTheReaderCollects) {
  ASSERT_TRUE(port_.Open(TEXT("COM9:"), 115200, &kReader));
  EXPECT_TRUE(port_.IsOpen());
  EXPECT_EQ(115200u, sim_.SystemBaud());
  EXPECT_TRUE(sim_.Dtr());

  const BYTE line[] = "hello\n";
  EXPECT_EQ(6u, port_.Write(line, 6));
  ASSERT_TRUE(Eventually([] { return Received() == "hello\n"; })) << Received();

  // Opening an open port closes it and fails; the next open succeeds.
  EXPECT_FALSE(port_.Open(TEXT("COM9:"), 115200, &kReader));
  EXPECT_FALSE(port_.IsOpen());
  EXPECT_FALSE(sim_.PortOpen());
  ASSERT_TRUE(port_.Open(TEXT("COM9:"), 9600, &kReader));
  EXPECT_EQ(9600u, sim_.SystemBaud());
}

TEST_F(SerialPortTest, CloseEndsTheWaitingReaderAndIsSafeTwice) {
  ASSERT_TRUE(port_.Open(TEXT("COM9:"), 115200, &kReader));
  usleep(20000);  // the reader is in its wait
  port_.Close();
  EXPECT_FALSE(port_.IsOpen());
  EXPECT_FALSE(sim_.PortOpen());
  EXPECT_FALSE(sim_.Dtr());
  EXPECT_FALSE(Logged(unit_, "Terminate Thread Error"));
  port_.Close();
  EXPECT_FALSE(port_.Open(TEXT("COM8:"), 115200, &kReader));  // no such port
  EXPECT_FALSE(port_.IsOpen());
}

TEST_F(SerialPortTest, WritesStartAtLeast15MsAfterThePreviousOne) {
  ASSERT_TRUE(port_.Open(TEXT("COM9:"), 115200, &kReader));
  const BYTE b[] = "x\n";
  DWORD t0 = GetTickCount();
  port_.Write(b, 2);  // the first write waits for nothing
  EXPECT_EQ(t0, GetTickCount());
  port_.Write(b, 2);
  EXPECT_EQ(t0 + 15, GetTickCount());
  unit_.Advance(5);
  port_.Write(b, 2);
  EXPECT_EQ(t0 + 30, GetTickCount());
  unit_.Advance(15);
  port_.Write(b, 2);  // 15 ms after: at once
  EXPECT_EQ(t0 + 45, GetTickCount());
}

}  // namespace
