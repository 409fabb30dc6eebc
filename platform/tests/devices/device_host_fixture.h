// A temporary unit with its device host on threads of the test process.
#pragma once

#include <string>
#include <thread>

#include "devhost/device_host.h"
#include "hu/testing.h"

namespace hu::test {

class DeviceUnit {
 public:
  explicit DeviceUnit(Unit::Options opts = {}) : unit_(opts) {
    host_ = std::make_unique<devhost::DeviceHost>();
    if (!host_->Start()) abort();
    thread_ = std::thread([this] { host_->Run(); });
  }
  ~DeviceUnit() {
    host_->Stop();
    thread_.join();
    host_.reset();
  }
  Unit& unit() { return unit_; }
  devhost::DeviceHost& host() { return *host_; }

 private:
  Unit unit_;
  std::unique_ptr<devhost::DeviceHost> host_;
  std::thread thread_;
};

}  // namespace hu::test
