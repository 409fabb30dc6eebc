// Test support: a temporary unit with its device host on threads of the
// test process and the simulated tuner loaded as RAD1: (which also fills
// the radio bit buffer and raises its interrupt).
#pragma once

#include <memory>
#include <thread>

#include "core/utf.h"
#include "devhost/device_host.h"
#include "hu/testing.h"
#include "tuner_simulator.h"

namespace hu::test {

class TunerUnit {
 public:
  explicit TunerUnit(Unit::Options opts = {}) : unit_(opts) {
    host_ = std::make_unique<devhost::DeviceHost>();
    if (!host_->Start()) abort();
    thread_ = std::thread([this] { host_->Run(); });
    uint32_t error = 0;
    if (!host_->drivers().Load(u"RAD", 1, ToUtf16(BuildPath("sim/tuner/libsim_tuner.so")), u"", nullptr, false,
                               &error, true)) {
      abort();
    }
    sim_ = sim::TunerSimulator::Current();
    if (!sim_) abort();
  }
  ~TunerUnit() {
    // The simulator stops before the host it calls.
    sim_.reset();
    sim::TunerSimulator::Shutdown();
    host_->Stop();
    thread_.join();
    host_.reset();
  }
  Unit& unit() { return unit_; }
  sim::TunerSimulator& sim() { return *sim_; }
  sim::RfWorld& world() { return sim_->world(); }

 private:
  Unit unit_;
  std::unique_ptr<devhost::DeviceHost> host_;
  std::thread thread_;
  std::shared_ptr<sim::TunerSimulator> sim_;
};

}  // namespace hu::test
