// The deck simulator's frame splitter and handler on any bytes: the system's
// commands to the deck on COM3.
#include "sim/deck/deck_simulator.h"
#include "sim/framework/fuzz/feed_serial.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return hu::sim::fuzz::FeedSerial<hu::sim::DeckSimulator>(data, size);
}
