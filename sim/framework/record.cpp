/*
 * A bounded log shared between threads: each method that touches the entries holds the lock, and
 * readers get copies, so they can go on while others add.
 */
#include "sim/framework/record.h"

#include <stdio.h>

#include "core/clock.h"

namespace hu::sim {

void Record::Add(char dir, std::vector<uint8_t> bytes, std::string note) {
  std::lock_guard<std::mutex> g(lock_);
  // At 100000 entries the oldest 10000 go at once, so that the costly shift of the rest comes once
  // in 10000 additions, not at each.
  if (entries_.size() >= kMaxEntries) entries_.erase(entries_.begin(), entries_.begin() + kMaxEntries / 10);
  entries_.push_back({NowMs(), dir, std::move(bytes), std::move(note)});
}

std::vector<RecordEntry> Record::Entries() const {
  std::lock_guard<std::mutex> g(lock_);
  return entries_;
}

std::vector<std::vector<uint8_t>> Record::Received() const {
  std::lock_guard<std::mutex> g(lock_);
  std::vector<std::vector<uint8_t>> v;
  for (const RecordEntry& e : entries_)
    if (e.dir == '<') v.push_back(e.bytes);
  return v;
}

void Record::Clear() {
  std::lock_guard<std::mutex> g(lock_);
  entries_.clear();
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string s;
  char buf[4];
  for (size_t i = 0; i < bytes.size(); i++) {
    snprintf(buf, sizeof(buf), i ? " %02X" : "%02X", bytes[i]);
    s += buf;
  }
  return s;
}

std::string Record::Dump() const {
  std::string out;
  // Works on a copy, so the lock is not held during the slow formatting.
  for (const RecordEntry& e : Entries()) {
    out += std::to_string(e.time_ms) + " " + e.dir + " " + Hex(e.bytes);
    if (!e.note.empty()) out += (e.bytes.empty() ? "" : "  ") + e.note;
    out += "\n";
  }
  return out;
}

}  // namespace hu::sim
