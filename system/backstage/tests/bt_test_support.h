// backstage with the Bluetooth module simulator on COM5.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "backstage_fixture.h"
#include "sim/bt/bt_simulator.h"

namespace backstagetest {

inline Bytes Frame(std::initializer_list<uint8_t> head) {
  Bytes f(head);
  f.resize(25, 0);
  return f;
}

class BtTest : public BackstageTest {
 protected:
  void SetUp() override {
    BackstageTest::SetUp();
    // Made on the unit clock: its scheduler takes part in stepping.
    sim_ = std::make_shared<hu::sim::BtSimulator>();
    std::string why;
    ASSERT_TRUE(sim_->Start(&why)) << why;
  }
  void TearDown() override {
    BackstageTest::TearDown();
    if (sim_) sim_->Stop();
  }

  void Sim(std::vector<std::string> args) {
    std::string reply;
    ASSERT_TRUE(sim_->Command(args, &reply)) << reply;
  }

  // Frames the module received, oldest first.
  std::vector<Bytes> Received() { return sim_->record().Received(); }
  std::vector<uint8_t> Codes() {
    std::vector<uint8_t> c;
    for (const Bytes& f : Received()) c.push_back(f.size() > 1 ? f[1] : 0);
    return c;
  }
  size_t CountOf(uint8_t code) {
    size_t n = 0;
    for (uint8_t c : Codes()) n += c == code;
    return n;
  }
  // Times (unit clock) at which the module received frames of `code`.
  std::vector<uint64_t> TimesOf(uint8_t code) {
    std::vector<uint64_t> t;
    for (const auto& e : sim_->record().Entries())
      if (e.dir == '<' && e.bytes.size() > 1 && e.bytes[1] == code) t.push_back(e.time_ms);
    return t;
  }

  // Starts backstage and runs the module's start-up until the keep-alive
  // stage.
  void StartToKeepAlive(DWORD edition = kUsa) {
    Start(edition);
    ASSERT_TRUE(StepUntil(15000, [] { return g_GhostBlueTooth.Stage() == 20; }));
  }

  // A phone connected: link state 5.
  void ConnectPhone() {
    Sim({"load", PhoneFile()});
    Sim({"connect", "0012AB34CD56"});
    ASSERT_TRUE(StepUntil(2000, [] { return g_GhostBlueTooth.LinkState() == 5; }));
  }

  // The module's phones as a file for its load command.
  std::string PhoneFile(const char* text =
                            "phone 0012AB34CD56 Alice phone\n"
                            "pb Bob | m:0123 h:555\n"
                            "pb N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=41=42;;; | o:777\n"
                            "received Carol | m:0999\n") {
    std::string path = unit().root() + "/phones.txt";
    FILE* f = ::fopen(path.c_str(), "w");
    fputs(text, f);
    fclose(f);
    return path;
  }

  LRESULT Request(DWORD code, const void* data, DWORD size) {
    COPYDATASTRUCT cds = {code, size, const_cast<void*>(data)};
    return SendMessage(g_GhostBlueTooth.GetSafeHwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  }

  std::shared_ptr<hu::sim::BtSimulator> sim_;
};

}  // namespace backstagetest
