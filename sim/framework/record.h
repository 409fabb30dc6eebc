// What a simulator saw and did, in order, with times on the unit clock:
// '<' bytes received from the system, '>' bytes sent to it, '!' notes
// (commands, faults applied, line changes).
#pragma once

#include <stdint.h>

#include <mutex>
#include <string>
#include <vector>

namespace hu::sim {

struct RecordEntry {
  uint64_t time_ms = 0;
  char dir = '!';
  std::vector<uint8_t> bytes;
  std::string note;
};

class Record {
 public:
  void Add(char dir, std::vector<uint8_t> bytes, std::string note = "");
  void Note(std::string note) { Add('!', {}, std::move(note)); }
  std::vector<RecordEntry> Entries() const;
  // Received frames only ('<'), oldest first.
  std::vector<std::vector<uint8_t>> Received() const;
  void Clear();
  // One line per entry: "time dir hex bytes  note".
  std::string Dump() const;

 private:
  static constexpr size_t kMaxEntries = 100000;
  mutable std::mutex lock_;
  std::vector<RecordEntry> entries_;
};

std::string Hex(const std::vector<uint8_t>& bytes);

}  // namespace hu::sim
