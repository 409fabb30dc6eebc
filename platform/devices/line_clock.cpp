#include "devices/line_clock.h"

#include <map>
#include <memory>

#include "core/clock.h"

namespace hu {
namespace {

struct Line {
  std::mutex lock;  // a reader's wait and a writer's hand-off
  std::condition_variable cv;
  bool served = false;
  uint64_t to_peer = 0;  // bytes written by the system, not yet handled by the simulator
  uint64_t held = 0;     // the token they hold (its stepping run), 0: none
};

// Never destroyed: ports and simulators may still close while exit()
// destroys static objects.
std::mutex& TableLock() {
  static std::mutex* m = new std::mutex();
  return *m;
}
Line& LineOf(dev_t line) {
  static auto* table = new std::map<dev_t, std::unique_ptr<Line>>();
  std::lock_guard<std::mutex> g(TableLock());
  auto& l = (*table)[line];
  if (!l) l = std::make_unique<Line>();
  return *l;
}

// Under TableLock.
void Settle(Line& l) {
  if (l.to_peer > 0 && l.held == 0 && ClockStepsWhenQuiet()) l.held = ClockHoldToken();
  if (l.to_peer == 0 && l.held != 0) {
    ClockDropHeldToken(l.held);
    l.held = 0;
  }
}

}  // namespace

void LineServedHere(dev_t line, bool on) {
  Line& l = LineOf(line);
  std::lock_guard<std::mutex> g(TableLock());
  l.served = on;
  l.to_peer = 0;
  Settle(l);
}

void LinePeerTook(dev_t line, size_t n) {
  Line& l = LineOf(line);
  std::lock_guard<std::mutex> g(TableLock());
  l.to_peer = n < l.to_peer ? l.to_peer - n : 0;
  Settle(l);
}

void LineWakeReaders(dev_t line) {
  Line& l = LineOf(line);
  std::lock_guard<std::mutex> g(l.lock);
  ClockNotify(l.cv);
}

bool LineAllTaken(dev_t line) {
  Line& l = LineOf(line);
  std::lock_guard<std::mutex> g(TableLock());
  return l.to_peer == 0;
}

void LineToPeer(dev_t line, long n) {
  if (n == 0) return;
  Line& l = LineOf(line);
  std::lock_guard<std::mutex> g(TableLock());
  if (!l.served) return;
  if (n > 0) l.to_peer += static_cast<uint64_t>(n);
  else l.to_peer = static_cast<uint64_t>(-n) < l.to_peer ? l.to_peer - static_cast<uint64_t>(-n) : 0;
  Settle(l);
}

void LineToPeerDropped(dev_t line) {
  Line& l = LineOf(line);
  std::lock_guard<std::mutex> g(TableLock());
  // Some of it may still reach the simulator (what the terminal had passed
  // on before the purge); its count then stops at nothing.
  l.to_peer = 0;
  Settle(l);
}

std::mutex& LineLock(dev_t line) { return LineOf(line).lock; }
std::condition_variable& LineCv(dev_t line) { return LineOf(line).cv; }

}  // namespace hu
