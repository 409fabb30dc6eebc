// The GPS receiver simulator: NMEA 0183 sentences on COM1 at 9600 baud.
// With a fix it sends $GPGSA (the fix mode) and $GPRMC (time with three
// decimals, status A, position) once a second on the unit clock; without
// one, $GPRMC with status V. It can also send any sentence, play a file
// byte for byte a line at a time (sending nothing of its own until the file
// ends), and send an over-long run without a line end.
#pragma once

#include <stdint.h>

#include <mutex>
#include <string>
#include <vector>

#include "sim/framework/serial_simulator.h"

namespace hu::sim {

class GpsSimulator : public SerialSimulator {
 public:
  static constexpr int kPort = 1;

  GpsSimulator();
  ~GpsSimulator() override;

  bool Start(std::string* why) override;
  void Stop() override;

  // "$BODY*hh\r\n" with the NMEA checksum of BODY.
  static std::string Sentence(const std::string& body);

 protected:
  bool OnCommand(const std::vector<std::string>& args, std::string* reply) override;
  std::string Help() const override;

 private:
  void Tick();
  void PlayNext(uint64_t generation);
  void SendText(const std::string& s);

  mutable std::mutex lock_;
  bool fix_ = false;
  int mode_ = 3;  // GPGSA mode digit
  std::string lat_ = "0000.0000", ns_ = "N", lon_ = "00000.0000", ew_ = "E";
  uint64_t seconds_ = 0;
  std::vector<std::string> playlist_;
  size_t play_at_ = 0;
  uint32_t play_ms_ = 1000;
  uint64_t play_generation_ = 0;
  bool stopping_ = false;
};

}  // namespace hu::sim
