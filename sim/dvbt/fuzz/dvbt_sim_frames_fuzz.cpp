// The DVB-T simulator's frame splitter and handler on any bytes: the system's
// commands to the DVB-T module on COM6.
#include "sim/dvbt/dvbt_simulator.h"
#include "sim/framework/fuzz/feed_serial.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return hu::sim::fuzz::FeedSerial<hu::sim::DvbtSimulator>(data, size);
}
