/*
 * Keeps the stations in a table keyed by frequency, beside one clock, words_, that counts the
 * 16-bit words of air time. NextWord alone moves the clock, whatever is tuned. The streams are not
 * moved with it: one is caught up, by skipping from its origin, when NextWord reads it or
 * WithStream hands it out. The methods take lock_, so the table, the clock and the levels change
 * together.
 */
#include "rf_world.h"

namespace hu::sim {

Station StationOf(uint32_t freq, uint8_t level, const RdsProgramme& p) {
  Station s;
  s.freq = freq;
  s.level = level;
  s.pi = p.pi;
  s.programme = BuildProgramme(p);
  return s;
}

RfWorld::RfWorld() = default;

void RfWorld::AddStation(const Station& station) {
  std::lock_guard<std::mutex> g(lock_);
  OnAir& a = stations_[station.freq];
  a.station = station;
  a.stream = RdsBitStream(station.programme);
  // The new stream starts at its first bit now: after 10 words the origin is 160, and the next
  // word read has a due position of 0.
  a.origin = words_ * 16;
}

bool RfWorld::RemoveStation(uint32_t freq) {
  std::lock_guard<std::mutex> g(lock_);
  return stations_.erase(freq) != 0;
}

bool RfWorld::HasStation(uint32_t freq) const {
  std::lock_guard<std::mutex> g(lock_);
  return stations_.count(freq) != 0;
}

Station RfWorld::StationAt(uint32_t freq) const {
  std::lock_guard<std::mutex> g(lock_);
  auto it = stations_.find(freq);
  return it == stations_.end() ? Station{} : it->second.station;
}

std::vector<Station> RfWorld::Stations() const {
  std::lock_guard<std::mutex> g(lock_);
  std::vector<Station> out;
  for (const auto& [f, a] : stations_) out.push_back(a.station);
  return out;
}

bool RfWorld::SetLevel(uint32_t freq, uint8_t level) {
  std::lock_guard<std::mutex> g(lock_);
  auto it = stations_.find(freq);
  if (it == stations_.end()) return false;
  it->second.station.level = level;
  return true;
}

bool RfWorld::SetProgramme(uint32_t freq, std::vector<RdsGroup> programme) {
  std::lock_guard<std::mutex> g(lock_);
  auto it = stations_.find(freq);
  if (it == stations_.end()) return false;
  // Copied first, because the next line moves the argument into the stream.
  it->second.station.programme = programme;
  it->second.stream = RdsBitStream(std::move(programme));
  it->second.origin = words_ * 16;
  return true;
}

bool RfWorld::WithStream(uint32_t freq, const std::function<void(RdsBitStream&)>& fn) {
  std::lock_guard<std::mutex> g(lock_);
  auto it = stations_.find(freq);
  if (it == stations_.end()) return false;
  OnAir& a = it->second;
  // Bring the stream to the present so that positions mean "from now on".
  uint64_t due = words_ * 16 - a.origin;
  if (due > a.stream.Position()) a.stream.Skip(due - a.stream.Position());
  // Runs with lock_ held, so `fn` must not call back into the world.
  fn(a.stream);
  return true;
}

uint8_t RfWorld::LevelAt(uint32_t freq) const {
  std::lock_guard<std::mutex> g(lock_);
  auto it = stations_.find(freq);
  return it == stations_.end() ? noise_level_ : it->second.station.level;
}

void RfWorld::SetNoiseLevel(uint8_t level) {
  std::lock_guard<std::mutex> g(lock_);
  noise_level_ = level;
}

void RfWorld::SetRdsMinLevel(uint8_t level) {
  std::lock_guard<std::mutex> g(lock_);
  rds_min_level_ = level;
}

void RfWorld::Tune(uint32_t freq) {
  std::function<void()> observer;
  {
    std::lock_guard<std::mutex> g(lock_);
    tuned_ = freq;
    // Copied under the lock but called after its release: the mutex is not recursive, so an
    // observer that asks for Tuned() would otherwise deadlock.
    observer = on_tune_;
  }
  if (observer) observer();
}

void RfWorld::SetTuneObserver(std::function<void()> fn) {
  std::lock_guard<std::mutex> g(lock_);
  on_tune_ = std::move(fn);
}

uint32_t RfWorld::Tuned() const {
  std::lock_guard<std::mutex> g(lock_);
  return tuned_;
}

uint64_t RfWorld::WordsSent() const {
  std::lock_guard<std::mutex> g(lock_);
  return words_;
}

uint16_t RfWorld::NextWord() {
  std::lock_guard<std::mutex> g(lock_);
  // The air position of this word's first bit, taken before the clock moves. The clock also moves
  // when noise is returned, which keeps untuned stations on schedule.
  uint64_t air = words_ * 16;
  words_++;
  auto it = stations_.find(tuned_);
  if (it == stations_.end() || it->second.station.level < rds_min_level_ || it->second.station.programme.empty()) {
    return noise_.NextWord();
  }
  OnAir& a = it->second;
  uint64_t due = air - a.origin;
  if (due > a.stream.Position()) a.stream.Skip(due - a.stream.Position());
  return a.stream.NextWord();
}

}  // namespace hu::sim
