// A log line that a flood from outside repeats (a dropped connection, a
// request nobody handles): told at most once a second, so that the flood
// does not rotate the unit's log history away. The first after a quiet
// second is told whole, at once; those that follow within the second are
// counted, and told as one line with their number and the latest of them
// once the second is over. Any thread may call it.
#pragma once

#include <stdint.h>

#include <functional>
#include <mutex>
#include <string>

namespace hu {

class SummarizedLog {
 public:
  static constexpr uint64_t kPeriodMs = 1000;
  static constexpr uint64_t kNothingWaits = ~0ull;

  // `what` names the counted lines in a summary ("connections dropped");
  // `log` writes one line.
  SummarizedLog(std::string what, std::function<void(const std::string&)> log);

  // One more line at `now_ms` of a real clock. True when it was counted for
  // a summary that was not waiting before (its owner's loop has a deadline
  // to wait for now).
  bool Note(uint64_t now_ms, const std::string& line);
  // Tells the summary once its second is over. Returns the time to call
  // again, or kNothingWaits.
  uint64_t Flush(uint64_t now_ms);

 private:
  uint64_t FlushLocked(uint64_t now_ms);

  const std::string what_;
  const std::function<void(const std::string&)> log_;
  std::mutex lock_;
  bool told_ = false;      // a line was told at told_ms_
  uint64_t told_ms_ = 0;
  uint64_t counted_ = 0;   // since then
  std::string latest_;
};

}  // namespace hu
