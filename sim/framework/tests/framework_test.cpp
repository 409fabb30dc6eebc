// The serial path end to end: a port of the unit backed by a simulator's
// pseudo-terminal (the loop simulator on COM9), the serial calls' rules,
// a reader thread released without being killed, the fault knobs on the
// unit clock, and commands over the control socket.
#include <commapi.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "core/device_open.h"
#include "devices/com_port.h"
#include "hu/testing.h"
#include "protocol/wire.h"
#include "sim/framework/control.h"
#include "sim/loop/loop_simulator.h"

namespace {

HANDLE OpenCom(const char16_t* name) { return hu::OpenDevice(name, 0xC0000000u, 0, 0); }

bool Configure(HANDLE h, DWORD baud) {
  auto port = hu::ComPortOf(h);
  DCB dcb;
  if (!port || !port->GetState(&dcb)) return false;
  dcb.BaudRate = baud;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  COMMTIMEOUTS t = {4096, 0, 0, 0, 0};
  return port->SetState(&dcb) && port->SetTimeouts(&t) && port->SetMask(EV_RXCHAR | EV_TXEMPTY) &&
         port->Purge(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
}

bool WriteAll(HANDLE h, const std::string& s) {
  DWORD put = 0;
  return hu::ComPortOf(h)->Write(s.data(), static_cast<DWORD>(s.size()), &put) && put == s.size();
}

// Reads what arrives until `want` bytes came or 5 s passed (real time).
std::string ReadSome(HANDLE h, size_t want) {
  auto port = hu::ComPortOf(h);
  std::string got;
  for (int i = 0; i < 1000 && got.size() < want; i++) {
    COMSTAT st;
    DWORD errors;
    port->ClearError(&errors, &st);
    if (st.cbInQue) {
      std::string buf(st.cbInQue, '\0');
      DWORD n = 0;
      port->Read(buf.data(), st.cbInQue, &n);
      got.append(buf.data(), n);
    } else {
      usleep(5000);
    }
  }
  return got;
}

template <class Pred>
bool Eventually(Pred pred) {
  for (int i = 0; i < 1000; i++) {
    if (pred()) return true;
    usleep(5000);
  }
  return pred();
}

class SerialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_ = std::make_shared<hu::sim::LoopSimulator>();
    std::string why;
    ASSERT_TRUE(sim_->Start(&why)) << why;
  }
  void TearDown() override { sim_->Stop(); }
  hu::test::Unit unit_;
  std::shared_ptr<hu::sim::LoopSimulator> sim_;
};

TEST_F(SerialTest, PortExchangesBytesWithTheSimulatorAtTheConfiguredSpeed) {
  HANDLE h = OpenCom(u"COM9:");
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  ASSERT_TRUE(Configure(h, 115200));
  EXPECT_EQ(115200u, sim_->SystemBaud());
  EXPECT_TRUE(sim_->PortOpen());
  EXPECT_TRUE(sim_->Dtr());

  ASSERT_TRUE(WriteAll(h, "hello\n"));
  EXPECT_EQ("hello\n", ReadSome(h, 6));
  auto received = sim_->record().Received();
  ASSERT_EQ(1u, received.size());
  EXPECT_EQ("hello\n", std::string(received[0].begin(), received[0].end()));

  // DTR follows the port.
  ASSERT_TRUE(hu::ComPortOf(h)->Escape(CLRDTR));
  EXPECT_FALSE(sim_->Dtr());
  ASSERT_TRUE(hu::ComPortOf(h)->Escape(SETDTR));
  EXPECT_TRUE(sim_->Dtr());

  // The speed changes on the open port (a boot loader's switch): at a speed
  // the simulator does not run, bytes arrive garbled both ways.
  ASSERT_TRUE(Configure(h, 9600));
  EXPECT_EQ(9600u, sim_->SystemBaud());
  ASSERT_TRUE(WriteAll(h, "x\n"));
  ASSERT_TRUE(Eventually([&] { return sim_->record().Dump().find("garbled") != std::string::npos; }));
  int sent = 0;
  for (const auto& e : sim_->record().Entries()) sent += e.dir == '>';
  EXPECT_EQ(1, sent);  // noise is no frame: nothing was echoed
  std::string reply;
  ASSERT_TRUE(sim_->Command({"baud", "9600"}, &reply)) << reply;
  ASSERT_TRUE(WriteAll(h, "at 9600\n"));
  EXPECT_EQ("at 9600\n", ReadSome(h, 8));

  ASSERT_TRUE(CloseHandle(h));
  EXPECT_FALSE(sim_->PortOpen());
  EXPECT_FALSE(sim_->Dtr());
}

TEST_F(SerialTest, PortsAreExclusiveAndMustExist) {
  HANDLE a = OpenCom(u"COM9:");
  ASSERT_NE(INVALID_HANDLE_VALUE, a);
  EXPECT_EQ(INVALID_HANDLE_VALUE, OpenCom(u"COM9:"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  ASSERT_TRUE(CloseHandle(a));
  HANDLE b = OpenCom(u"com9:");
  EXPECT_NE(INVALID_HANDLE_VALUE, b);
  CloseHandle(b);

  EXPECT_EQ(INVALID_HANDLE_VALUE, OpenCom(u"COM8:"));  // no simulator holds COM8
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
}

TEST_F(SerialTest, ClearCommErrorCountsAndPurgeDrops) {
  HANDLE h = OpenCom(u"COM9:");
  ASSERT_TRUE(Configure(h, 115200));
  auto port = hu::ComPortOf(h);
  std::string reply;
  ASSERT_TRUE(sim_->Command({"say", "12345"}, &reply));
  COMSTAT st = {};
  DWORD errors = 1;
  ASSERT_TRUE(Eventually([&] { return port->ClearError(&errors, &st) && st.cbInQue == 6; }));
  EXPECT_EQ(0u, errors);

  // A read of what waits returns at once; a read asking for more returns
  // after the interval time-out with what came.
  char buf[16] = {};
  DWORD n = 0;
  ASSERT_TRUE(port->Read(buf, 3, &n));
  EXPECT_EQ(3u, n);
  EXPECT_EQ("123", std::string(buf, 3));
  COMMTIMEOUTS quick = {MAXDWORD, 0, 0, 0, 0};
  ASSERT_TRUE(port->SetTimeouts(&quick));
  ASSERT_TRUE(port->Read(buf, 16, &n));
  EXPECT_EQ(3u, n);
  ASSERT_TRUE(port->Read(buf, 16, &n));
  EXPECT_EQ(0u, n);

  ASSERT_TRUE(sim_->Command({"say", "dropped"}, &reply));
  ASSERT_TRUE(Eventually([&] { return port->ClearError(&errors, &st) && st.cbInQue == 8; }));
  ASSERT_TRUE(port->Purge(PURGE_RXCLEAR));
  ASSERT_TRUE(port->ClearError(&errors, &st));
  EXPECT_EQ(0u, st.cbInQue);
  CloseHandle(h);
}

// The serial reader loop of the system's links: wait, read what waits,
// until the port's owner clears its flag and releases the wait.
TEST_F(SerialTest, ReaderThreadEndsWhenItsWaitIsReleased) {
  HANDLE h = OpenCom(u"COM9:");
  ASSERT_TRUE(Configure(h, 115200));
  auto port = hu::ComPortOf(h);
  std::atomic<bool> open{true};
  std::atomic<int> wakes{0};
  std::mutex got_lock;
  std::string got;
  std::promise<void> ended;
  std::thread reader([&] {
    port->SetMask(EV_RXCHAR | EV_TXEMPTY);
    while (open.load()) {
      DWORD ev = 0;
      port->WaitEvent(&ev);
      wakes++;
      if (ev & EV_RXCHAR) {
        std::string some = ReadSome(h, 1);
        std::lock_guard<std::mutex> g(got_lock);
        got += some;
      }
    }
    ended.set_value();
  });
  std::string reply;
  ASSERT_TRUE(sim_->Command({"say", "ping"}, &reply));
  ASSERT_TRUE(Eventually([&] {
    std::lock_guard<std::mutex> g(got_lock);
    return got.find("ping\n") != std::string::npos;
  }));

  open.store(false);
  ASSERT_TRUE(port->SetMask(0));
  ASSERT_EQ(std::future_status::ready, ended.get_future().wait_for(std::chrono::seconds(5)));
  reader.join();

  // Closing the handle from another thread releases a wait too.
  std::promise<BOOL> result;
  std::thread waiter([&] {
    DWORD ev = 0;
    port->SetMask(EV_RXCHAR);
    result.set_value(port->WaitEvent(&ev));
  });
  usleep(20000);
  ASSERT_TRUE(CloseHandle(h));
  auto f = result.get_future();
  ASSERT_EQ(std::future_status::ready, f.wait_for(std::chrono::seconds(5)));
  EXPECT_FALSE(f.get());
  waiter.join();
}

// A peer that holds each frame until the test lets it go, then echoes it:
// a test that sends its own frames behind the peer's answer must know the
// answer is on the line, and the record shows the frame before that.
class HeldLoop : public hu::sim::LoopSimulator {
 public:
  std::promise<void> entered, release;

 protected:
  void OnFrame(const std::vector<uint8_t>& frame) override {
    entered.set_value();
    release.get_future().wait();
    Send(frame);
  }
};

// The held peer on COM9, the system's port open to it.
class SerialHandledTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(sim_->Start(&why)) << why;
    h_ = OpenCom(u"COM9:");
    ASSERT_TRUE(Configure(h_, 115200));
  }
  void TearDown() override {
    CloseHandle(h_);
    sim_->Stop();
  }
  hu::test::Unit unit_;
  std::shared_ptr<HeldLoop> sim_ = std::make_shared<HeldLoop>();
  HANDLE h_ = INVALID_HANDLE_VALUE;
};

TEST_F(SerialHandledTest, AFrameIsHandledOnceItsAnswerIsOnTheLine) {
  EXPECT_TRUE(sim_->AllHandled());
  ASSERT_TRUE(WriteAll(h_, "ask\n"));
  ASSERT_EQ(std::future_status::ready, sim_->entered.get_future().wait_for(std::chrono::seconds(5)));
  EXPECT_EQ(1u, sim_->record().Received().size());  // recorded, not answered
  EXPECT_FALSE(sim_->AllHandled());
  sim_->release.set_value();
  ASSERT_TRUE(Eventually([&] { return sim_->AllHandled(); }));
  // The answer was written before the flag fell. The system's side of the
  // line sees it a moment later: the kernel moves a pseudo-terminal's bytes
  // across on a worker of its own.
  size_t sent = 0;
  for (const auto& e : sim_->record().Entries()) {
    if (e.dir == '>') sent += e.bytes.size();
  }
  EXPECT_EQ(4u, sent);
  COMSTAT st;
  DWORD errors;
  EXPECT_TRUE(hu::ComPortOf(h_)->ClearError(&errors, &st));
  EXPECT_EQ(4u, st.cbInQue);
}

// What the simulator wrote is on its way until the system reads it, and the
// port counts it as arrived at once: the kernel's terminal moves it across
// on a worker of its own, which neither count may miss (`hu idle` would
// take a frame on its way for none).
TEST_F(SerialTest, AFrameWrittenIsCountedOnBothSidesAtOnce) {
  HANDLE h = OpenCom(u"COM9:");
  ASSERT_TRUE(Configure(h, 115200));
  auto port = hu::ComPortOf(h);
  std::string reply;
  for (int i = 0; i < 50; i++) {
    ASSERT_TRUE(sim_->Command({"say", "frame" + std::to_string(i % 10)}, &reply)) << reply;
    ASSERT_TRUE(sim_->Command({"busy"}, &reply));
    EXPECT_EQ("busy", reply) << "try " << i;
    COMSTAT st;
    DWORD errors;
    ASSERT_TRUE(port->ClearError(&errors, &st));
    EXPECT_EQ(7u, st.cbInQue) << "try " << i;
    EXPECT_EQ("frame" + std::to_string(i % 10) + "\n", ReadSome(h, 7));
    ASSERT_TRUE(sim_->Command({"busy"}, &reply));
    EXPECT_EQ("idle", reply);
  }
  CloseHandle(h);
}

// The other way along the line, for `hu idle` in another process: what the
// system wrote is on its way from the write until the simulator has handled
// it and its answer has been read.
TEST_F(SerialHandledTest, WhatTheSystemWroteIsOnItsWayUntilItsAnswerIsRead) {
  EXPECT_FALSE(sim_->InFlight());
  ASSERT_TRUE(WriteAll(h_, "ask\n"));
  EXPECT_TRUE(sim_->InFlight());  // at once: not yet read, or in hand
  ASSERT_EQ(std::future_status::ready, sim_->entered.get_future().wait_for(std::chrono::seconds(5)));
  EXPECT_TRUE(sim_->InFlight());  // read, held before its answer
  sim_->release.set_value();
  EXPECT_EQ("ask\n", ReadSome(h_, 4));
  EXPECT_TRUE(Eventually([&] { return !sim_->InFlight(); }));
}

// The loop simulator on a manual clock, and the system's side of its port.
struct ClockedLoop {
  hu::test::Unit unit{hu::test::Unit::Options{.manual_clock = true}};
  std::shared_ptr<hu::sim::LoopSimulator> sim = std::make_shared<hu::sim::LoopSimulator>();
  HANDLE h = INVALID_HANDLE_VALUE;
  bool Open() {
    std::string why;
    if (!sim->Start(&why)) return false;
    h = OpenCom(u"COM9:");
    return Configure(h, 115200);
  }
  ~ClockedLoop() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    sim->Stop();
  }
};

TEST(SerialFaultTest, LateAndSplitRepliesRunOnTheUnitClock) {
  ClockedLoop loop;
  ASSERT_TRUE(loop.Open());
  hu::test::Unit& unit = loop.unit;
  auto& sim = loop.sim;
  HANDLE h = loop.h;
  std::string reply;
  ASSERT_TRUE(sim->Command({"late", "100"}, &reply));
  ASSERT_TRUE(sim->Command({"split", "2", "30"}, &reply));
  ASSERT_TRUE(WriteAll(h, "abcde\n"));
  ASSERT_TRUE(Eventually([&] { return sim->scheduler().Pending() == 1; }));
  unit.Advance(99);
  usleep(20000);
  EXPECT_EQ(1u, sim->scheduler().Pending());
  unit.Advance(1);
  EXPECT_EQ("ab", ReadSome(h, 2));
  // The line's next turn is scheduled just after the first piece went
  // out: wait for it before moving the clock, or a busy machine moves it
  // first.
  ASSERT_TRUE(Eventually([&] { return sim->scheduler().Pending() == 1; }));
  unit.Advance(30);
  ASSERT_TRUE(Eventually([&] { return sim->scheduler().Pending() == 1; }));
  EXPECT_EQ("cd", ReadSome(h, 2));
  unit.Advance(30);
  EXPECT_EQ("e\n", ReadSome(h, 2));

  // Junk before a frame, and silence.
  ASSERT_TRUE(sim->Command({"late", "0"}, &reply));
  ASSERT_TRUE(sim->Command({"junk", "3"}, &reply));
  ASSERT_TRUE(sim->Command({"say", "ok"}, &reply));
  std::string got = ReadSome(h, 6);
  EXPECT_EQ(6u, got.size());
  EXPECT_EQ("ok\n", got.substr(3));
  ASSERT_TRUE(sim->Command({"silence", "on"}, &reply));
  ASSERT_TRUE(sim->Command({"say", "lost"}, &reply));
  EXPECT_NE(std::string::npos, sim->record().Dump().find("silenced"));
  EXPECT_FALSE(sim->Command({"split", "0"}, &reply));
  EXPECT_EQ("usage: split N [MS]", reply);
}

// Bytes leave in the order they were sent, at the line speed, however late
// the scheduler runs its turns: a frame sent while the last one's bytes
// still wait for a late turn goes behind them, paced or split.
TEST(SerialFaultTest, ALateSchedulerKeepsTheLinesOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> knob;
  };
  const Case cases[] = {{"paced", {"pace", "on"}}, {"split", {"split", "7", "5"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClockedLoop loop;
    ASSERT_TRUE(loop.Open());
    auto& sim = loop.sim;
    std::string reply;
    ASSERT_TRUE(sim->Command(c.knob, &reply)) << reply;
    const std::string a(120, 'a'), b(40, 'b');
    ASSERT_TRUE(sim->Command({"say", a}, &reply));
    // The scheduler held up: the turns of the first line fall due while
    // it cannot run them.
    std::promise<void> held, release;
    sim->scheduler().After(0, [&] {
      held.set_value();
      release.get_future().wait();
    });
    ASSERT_EQ(std::future_status::ready, held.get_future().wait_for(std::chrono::seconds(5)));
    loop.unit.Advance(200);
    ASSERT_TRUE(sim->Command({"say", b}, &reply));
    release.set_value();
    for (int i = 0; i < 20; i++) {
      // Every turn is scheduled only after the last one ran.
      Eventually([&] { return sim->scheduler().CaughtUp(); });
      loop.unit.Advance(20);
    }
    EXPECT_EQ(a + "\n" + b + "\n", ReadSome(loop.h, a.size() + b.size() + 2));
  }
}

// A loop simulator behind its control socket.
class SimControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(sim->Start(&why)) << why;
    ASSERT_TRUE(control.Start({sim}, &why)) << why;
  }
  void TearDown() override {
    control.Stop();
    sim->Stop();
  }
  hu::test::Unit unit;
  std::shared_ptr<hu::sim::LoopSimulator> sim = std::make_shared<hu::sim::LoopSimulator>();
  hu::sim::ControlServer control;
};

TEST_F(SimControlTest, CommandsReachASimulatorByName) {
  EXPECT_EQ(std::vector<std::string>{"loop"}, hu::sim::ListSimulators(unit.root()));

  HANDLE h = OpenCom(u"COM9:");
  ASSERT_TRUE(Configure(h, 115200));
  std::string reply;
  bool ok = false;
  ASSERT_TRUE(hu::sim::SendSimCommand(unit.root(), "loop", {"say", "from", "outside"}, &reply, &ok));
  EXPECT_TRUE(ok) << reply;
  EXPECT_EQ("from outside\n", ReadSome(h, 13));

  ASSERT_TRUE(hu::sim::SendSimCommand(unit.root(), "loop", {"fly"}, &reply, &ok));
  EXPECT_FALSE(ok);
  EXPECT_EQ("unknown command: fly (try: help)", reply);
  ASSERT_TRUE(hu::sim::SendSimCommand(unit.root(), "loop", {"record"}, &reply, &ok));
  EXPECT_NE(std::string::npos, reply.find("command: say from outside"));
  EXPECT_FALSE(hu::sim::SendSimCommand(unit.root(), "nosuch", {"help"}, &reply, &ok));
  EXPECT_EQ("no simulator named nosuch is running", reply);
  CloseHandle(h);
}

// What every simulator answers whatever its device: a command of its own
// given other words tells its usage (it said "unknown command"), `health`
// what keeps the device from working, and a relative file a command names
// is in the working folder of whoever sent it (it was the folder the unit
// was started from).
class FileSim : public hu::sim::Simulator {
 public:
  FileSim() : Simulator("files") {}
  void SetTrouble(std::string t) {
    std::lock_guard<std::mutex> g(lock_);
    trouble_ = std::move(t);
  }
  std::string Health() const override {
    std::lock_guard<std::mutex> g(lock_);
    return trouble_;
  }

 protected:
  bool OnCommand(const std::vector<std::string>& a, std::string* reply) override {
    if (a[0] != "where" || a.size() != 2) return false;
    *reply = CallerFile(a[1]);
    return true;
  }
  std::string Help() const override { return "where FILE      the file a command would read\n"; }

 private:
  mutable std::mutex lock_;
  std::string trouble_;
};

TEST(SimFramework, UsageHealthAndTheCallersFiles) {
  hu::test::Unit unit;
  auto sim = std::make_shared<FileSim>();
  hu::sim::ControlServer control;
  std::string why;
  ASSERT_TRUE(control.Start({sim}, &why)) << why;
  struct Case {
    std::vector<std::string> args;
    bool ok;
    std::string reply;
  } cases[] = {
      {{"where"}, false, "usage: where FILE"},
      {{"where", "a", "b"}, false, "usage: where FILE"},
      {{"help", "me"}, false, "usage: help"},
      {{"health", "now"}, false, "usage: health"},
      {{"fly"}, false, "unknown command: fly (try: help)"},
      {{"health"}, true, "ok"},
      {{"where", "/abs/file"}, true, "/abs/file"},
  };
  for (const Case& k : cases) {
    std::string reply;
    bool ok = false;
    ASSERT_TRUE(hu::sim::SendSimCommand(unit.root(), "files", k.args, &reply, &ok));
    EXPECT_EQ(k.ok, ok) << k.args[0];
    EXPECT_EQ(k.reply, reply) << k.args[0];
  }
  char cwd[4096];
  ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
  std::string reply;
  bool ok = false;
  ASSERT_TRUE(hu::sim::SendSimCommand(unit.root(), "files", {"where", "data/x.txt"}, &reply, &ok));
  EXPECT_EQ(std::string(cwd) + "/data/x.txt", reply);
  // In the process (a test's own call), a name stays as it is.
  ASSERT_TRUE(sim->Command({"where", "data/x.txt"}, &reply));
  EXPECT_EQ("data/x.txt", reply);
  sim->SetTrouble("waits in its boot loader");
  ASSERT_TRUE(hu::sim::SendSimCommand(unit.root(), "files", {"health"}, &reply, &ok));
  EXPECT_EQ("waits in its boot loader", reply);
  control.Stop();
}

TEST_F(SimControlTest, SilentConnectionsHoldNoCommandUp) {
  // Connections that send nothing, or half a request, and stay.
  std::vector<int> silent;
  for (int i = 0; i < 40; i++) {
    int fd = hu::WireConnect(unit.root() + "/run/sim/loop.sock");
    ASSERT_GE(fd, 0);
    if (i % 2) {
      hu::WireHeader h{100, 1, 0, 0, 0};
      ASSERT_EQ(static_cast<ssize_t>(sizeof(h)), send(fd, &h, sizeof(h), MSG_NOSIGNAL));
    }
    silent.push_back(fd);
  }
  // Each would have held the simulators for seconds: the command line gives
  // up after ten.
  for (int i = 0; i < 3; i++) {
    std::string reply;
    bool ok = false;
    ASSERT_TRUE(hu::sim::SendSimCommand(unit.root(), "loop", {"help"}, &reply, &ok)) << reply;
    EXPECT_TRUE(ok) << reply;
  }
  for (int fd : silent) close(fd);
}

}  // namespace
