// Whether the window system has work left: what `hu idle` waits for before a
// script reads the screen.
#include "server/windows.h"

namespace hu::server {

void WindowService::OnIdleState(Conn& c, WireReader& r) {
  if (!r.AtEnd()) return server_.Refuse(c, "IdleState: malformed");
  uint32_t busy = 0;
  for (const auto& [thread, q] : queues_) {
    if (!q->posted.empty() || !q->sent.empty() || !q->receiving.empty()) busy |= op::kBusyMessages;
  }
  for (const auto& [hwnd, w] : windows_) {
    if (w->has_update && IsVisible(*w)) busy |= op::kBusyPaint;
    // A thread that owns windows and is not waiting in a call is handling
    // something; the caller's own thread is the one asking.
    if (w->thread && w->thread != &c && !Waits(w->thread)) busy |= op::kBusyThread;
  }
  // A timer a thread keeps in its process fell due and waits for its
  // thread, which sleeps still.
  for (const auto& [thread, q] : queues_)
    if (TimerWokeIt(thread)) busy |= op::kBusyTimer;
  for (const auto& [key, t] : timers_)
    if (t.pending) busy |= op::kBusyTimer;
  for (const auto& [pid, p] : server_.processes())
    if (p->spawned && !p->gone && !p->input_idle) busy |= op::kBusyStarting;
  WireWriter out;
  out.Put(busy);
  server_.Reply(c, 0, out);
}

}  // namespace hu::server
