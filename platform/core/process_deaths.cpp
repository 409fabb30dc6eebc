/*
 * Asks the unit server for its list of dead programs and decodes the reply, treating an error
 * status as an empty list.
 */
#include "core/process_deaths.h"

#include "core/client.h"
#include "protocol/process.h"

std::vector<hu::ProcessDeath> hu::ProcessDeaths() {
  WireMessage r = ServerCall(op::kProcessDied, WireWriter());
  WireReader rd = r.reader();
  std::vector<ProcessDeath> v;
  uint32_t n = r.hdr.status == 0 ? rd.Take<uint32_t>() : 0;
  for (uint32_t i = 0; i < n && rd.ok(); i++) {
    ProcessDeath d;
    d.pid = rd.Take<uint32_t>();
    rd.GetStr8(d.name, 4096);
    rd.GetStr8(d.how, 4096);
    d.started_again = rd.Take<uint32_t>() != 0;
    // A record cut short is dropped, and the loop then ends.
    if (rd.ok()) v.push_back(d);
  }
  return v;
}
