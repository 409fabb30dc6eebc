// For the fuzz targets of the simulators on a serial line: a fresh
// simulator (never started, so nothing reaches a port) takes what the
// system would write, in two arrivals, through its own frame splitter and
// handler. Fresh each run, so that replies scheduled on the unit's manual
// clock do not pile up.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "hu/testing.h"

namespace hu::sim::fuzz {

template <class Sim>
int FeedSerial(const uint8_t* data, size_t size) {
  static hu::test::Unit unit({.manual_clock = true});
  Sim sim;
  size_t half = size / 2;
  sim.Receive(data, half);
  sim.Receive(data + half, size - half);
  return 0;
}

}  // namespace hu::sim::fuzz
