// A simulator: one peer of the system (a module on a serial line, a chip
// behind a register window, a device behind a stream driver). It keeps a
// record of what it received and sent, and takes text commands ("press 10",
// "junk 3") from tests (Command, in-process) and from `hu sim NAME ...`
// (the control socket run/sim/NAME.sock).
//
// Every simulator understands: help, record, clear, busy, health. A
// protocol simulator adds its own commands in OnCommand and lists them in
// Help.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/framework/record.h"
#include "sim/framework/scheduler.h"

namespace hu::sim {

class Simulator {
 public:
  explicit Simulator(std::string name) : name_(std::move(name)) {}
  virtual ~Simulator() = default;
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  const std::string& name() const { return name_; }
  Record& record() { return record_; }
  Scheduler& scheduler() { return scheduler_; }

  // Attaches to the unit (opens the transport). False with a reason in *why.
  virtual bool Start(std::string* why) { return true; }
  // Detaches; safe to call twice.
  virtual void Stop() { scheduler_.Stop(); }

  // Runs one command. False for an unknown command or bad arguments, with
  // the reason in *reply. A relative file name in it is in `caller_folder`
  // (the working folder of `hu sim`), when one is given.
  bool Command(const std::vector<std::string>& args, std::string* reply, const std::string& caller_folder = {});

  // True while something the simulator sent has not reached the system
  // yet (`busy`: what `hu idle` waits for).
  virtual bool InFlight() const { return false; }

  // What keeps the device from working as the unit needs it (a micom held
  // in its boot loader), one line; empty when nothing does (`health`:
  // "ok"). `hu status` calls the unit degraded for it.
  virtual std::string Health() const { return ""; }

 protected:
  // The record as `record` shows it, and `clear`: a simulator whose peer
  // runs in other processes keeps its record elsewhere.
  virtual std::string RecordText() { return record_.Dump(); }
  virtual void ClearRecord() { record_.Clear(); }

  // The simulator's own commands; return false with *reply empty for a
  // command it does not know, or for one of its Help lines given other
  // arguments (the usage from that line is the reply).
  virtual bool OnCommand(const std::vector<std::string>& args, std::string* reply) { return false; }
  // A file a command names, as its caller meant it: a relative name is in
  // the caller's working folder, not the simulator's.
  static std::string CallerFile(const std::string& name);
  // One line per command of its own: "press KEY   press a front key".
  virtual std::string Help() const { return ""; }

 private:
  std::string name_;
  Record record_;
  Scheduler scheduler_;
};

// Argument helpers for commands: a number (decimal or 0x hex) in range.
bool ParseNumber(const std::string& s, long long lo, long long hi, long long* out);
// args[from..] as bytes; false when one is no byte or their count is
// outside [lo, hi].
bool ParseBytes(const std::vector<std::string>& args, size_t from, size_t lo, size_t hi, std::vector<uint8_t>* out);

}  // namespace hu::sim
