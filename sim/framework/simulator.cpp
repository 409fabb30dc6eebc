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

namespace {

// The commands of every simulator.
const std::string kOwnHelp =
    "help            this list\nrecord          what was received and sent\nclear           forget the record\n"
    "busy            busy while a frame is on its way either way, else idle\n"
    "health          ok, or what keeps the device from working as the unit needs it\n";

// The folder of the command running on this thread.
thread_local std::string t_caller_folder;

// The synopsis of `cmd` in a help text ("press KEY" of "press KEY   a
// short press"), or "" when no line is about it.
std::string Synopsis(const std::string& help, const std::string& cmd) {
  size_t at = 0;
  while (at < help.size()) {
    size_t end = help.find('\n', at);
    if (end == std::string::npos) end = help.size();
    const std::string line = help.substr(at, end - at);
    at = end + 1;
    if (line.compare(0, cmd.size(), cmd) != 0 || (line.size() > cmd.size() && line[cmd.size()] != ' ')) continue;
    const size_t gap = line.find("  ");
    return line.substr(0, gap);
  }
  return "";
}

}  // namespace

std::string Simulator::CallerFile(const std::string& name) {
  if (name.empty() || name[0] == '/' || t_caller_folder.empty()) return name;
  return t_caller_folder + "/" + name;
}

bool Simulator::Command(const std::vector<std::string>& args, std::string* reply, const std::string& caller_folder) {
  reply->clear();
  if (args.empty()) {
    *reply = "no command (try: help)";
    return false;
  }
  const std::string& cmd = args[0];
  if (cmd == "help" && args.size() == 1) {
    *reply = kOwnHelp + Help();
    return true;
  }
  if (cmd == "health" && args.size() == 1) {
    *reply = Health();
    if (reply->empty()) *reply = "ok";
    return true;
  }
  if (cmd == "busy" && args.size() == 1) {  // with arguments: a simulator's own (the NAND's status reads)
    *reply = InFlight() ? "busy" : "idle";
    return true;
  }
  if (cmd == "record" && args.size() == 1) {
    *reply = RecordText();
    return true;
  }
  if (cmd == "clear" && args.size() == 1) {
    ClearRecord();
    return true;
  }
  t_caller_folder = caller_folder;
  const bool done = OnCommand(args, reply);
  t_caller_folder.clear();
  if (done) {
    std::string line;
    for (const std::string& a : args) line += (line.empty() ? "" : " ") + a;
    record_.Note("command: " + line);
    return true;
  }
  if (!reply->empty()) return false;
  // A command of its own given the wrong words is no unknown command.
  const std::string synopsis = Synopsis(Help() + kOwnHelp, cmd);
  *reply = synopsis.empty() ? "unknown command: " + cmd + " (try: help)" : "usage: " + synopsis;
  return false;
}

}  // namespace hu::sim
