// The micom simulator's frame splitter and handler on any bytes: the system's
// commands to the micom on COM2.
#include "sim/micom/micom_simulator.h"
#include "sim/framework/fuzz/feed_serial.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return hu::sim::fuzz::FeedSerial<hu::sim::MicomSimulator>(data, size);
}
