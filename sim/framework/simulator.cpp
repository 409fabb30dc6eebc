#include "sim/framework/simulator.h"

#include <stdlib.h>

namespace hu::sim {

bool ParseNumber(const std::string& s, long long lo, long long hi, long long* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  long long v = strtoll(s.c_str(), &end, 0);
  if (!end || *end || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool ParseBytes(const std::vector<std::string>& a, size_t from, size_t lo, size_t hi, std::vector<uint8_t>* out) {
  if (a.size() < from + lo || a.size() > from + hi) return false;
  for (size_t i = from; i < a.size(); i++) {
    long long v;
    if (!ParseNumber(a[i], 0, 255, &v)) return false;
    out->push_back(static_cast<uint8_t>(v));
  }
  return true;
}

bool Simulator::Command(const std::vector<std::string>& args, std::string* reply) {
  reply->clear();
  if (args.empty()) {
    *reply = "no command (try: help)";
    return false;
  }
  const std::string& cmd = args[0];
  if (cmd == "help") {
    *reply = "help            this list\nrecord          what was received and sent\nclear           forget the record\n"
             "busy            busy while a frame is on its way either way, else idle\n" +
             Help();
    return true;
  }
  if (cmd == "busy" && args.size() == 1) {  // with arguments: a simulator's own (the NAND's status reads)
    *reply = InFlight() ? "busy" : "idle";
    return true;
  }
  if (cmd == "record") {
    *reply = RecordText();
    return true;
  }
  if (cmd == "clear") {
    ClearRecord();
    return true;
  }
  if (OnCommand(args, reply)) {
    std::string line;
    for (const std::string& a : args) line += (line.empty() ? "" : " ") + a;
    record_.Note("command: " + line);
    return true;
  }
  if (reply->empty()) *reply = "unknown command: " + cmd + " (try: help)";
  return false;
}

}  // namespace hu::sim
