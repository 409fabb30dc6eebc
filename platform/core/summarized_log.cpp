/*
 * Thins out a repeating log message: a line after a quiet period is told at once, and those that
 * follow within the period are counted and told as one summary with the latest text. There is no
 * timer here, so a waiting summary comes out only at the next Note or Flush once it is due.
 */
#include "core/summarized_log.h"

#include <stdio.h>

#include <utility>

namespace hu {

SummarizedLog::SummarizedLog(std::string what, std::function<void(const std::string&)> log)
    : what_(std::move(what)), log_(std::move(log)) {}

bool SummarizedLog::Note(uint64_t now_ms, const std::string& line) {
  // Told under the lock, as the summaries are: the log keeps their order.
  std::lock_guard<std::mutex> g(lock_);
  FlushLocked(now_ms);
  if (!told_ || now_ms - told_ms_ >= kPeriodMs) {
    told_ = true;
    told_ms_ = now_ms;
    log_(line);
    return false;
  }
  latest_ = line;
  // True for the first line held back, when a summary begins to wait.
  return counted_++ == 0;
}

uint64_t SummarizedLog::Flush(uint64_t now_ms) {
  std::lock_guard<std::mutex> g(lock_);
  return FlushLocked(now_ms);
}

uint64_t SummarizedLog::FlushLocked(uint64_t now_ms) {
  if (!counted_) return kNothingWaits;
  if (now_ms - told_ms_ < kPeriodMs) return told_ms_ + kPeriodMs;
  char span[32];
  snprintf(span, sizeof(span), "%.1f", static_cast<double>(now_ms - told_ms_) / 1000);
  log_(std::to_string(counted_) + " more " + what_ + " in the last " + span + " s; the latest: " + latest_);
  // The summary opens a new period, so a line noted right after it is counted, not told.
  told_ms_ = now_ms;
  counted_ = 0;
  latest_.clear();
  return kNothingWaits;
}

}  // namespace hu
