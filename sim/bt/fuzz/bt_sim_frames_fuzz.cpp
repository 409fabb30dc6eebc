// The Bluetooth simulator's frame splitter and handler on any bytes: the system's
// commands to the Bluetooth module on COM5.
#include "sim/bt/bt_simulator.h"
#include "sim/framework/fuzz/feed_serial.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return hu::sim::fuzz::FeedSerial<hu::sim::BtSimulator>(data, size);
}
