// Window timers on the unit clock. A timer that falls due is marked
// pending; its thread gets one WM_TIMER for it when nothing else waits, and
// a timer that falls due again before that still gives one. So a pending
// timer is not armed again until its thread takes it: thousands of 1 ms
// timers of a thread that never asks for them cost the server nothing
// (they took a core and, past 6000, the server's every answer).
#include <winerror.h>
#include <winuser.h>

#include "core/clock.h"
#include "server/windows.h"

namespace hu::server {

namespace {

// The look-up key of a timer: a window's by its window, a thread timer by
// its thread.
std::tuple<uint32_t, uint32_t, uint64_t> IndexKey(uint32_t hwnd, uint32_t tid, uint64_t id) {
  return {hwnd, hwnd ? 0u : tid, id};
}

}  // namespace

void WindowService::ArmTimer(WindowTimer& t) {
  uint64_t key = t.key;
  if (t.server_timer) server_.CancelTimer(t.server_timer);
  t.server_timer = server_.AddTimer(t.due, [this, key] { FireTimer(key); });
}

void WindowService::SetPending(WindowTimer& t, bool pending) {
  if (t.pending == pending) return;
  auto& mine = pending_timers_[t.tid];
  if (pending) {
    t.pending_order = next_pending_order_++;
    mine.emplace(t.pending_order, t.key);
  } else {
    mine.erase(t.pending_order);
  }
  if (mine.empty()) pending_timers_.erase(t.tid);
  t.pending = pending;
}

void WindowService::FireTimer(uint64_t key) {
  auto it = timers_.find(key);
  if (it == timers_.end()) return;
  WindowTimer& t = it->second;
  t.server_timer = 0;
  if (t.pending) return;  // armed again once its thread takes it
  SetPending(t, true);
  uint64_t now = NowMs();
  t.due += t.elapse;
  if (t.due <= now) t.due = now + t.elapse;  // a late timer does not catch up
  ArmTimer(t);
  Wake(server_.FindThread(t.tid));
}

void WindowService::TimerTaken(WindowTimer& t) {
  SetPending(t, false);
  if (t.server_timer) return;
  // It fell due while pending: the next time of its period from now.
  const uint64_t now = NowMs();
  if (t.due <= now) t.due += ((now - t.due) / t.elapse + 1) * t.elapse;
  ArmTimer(t);
}

void WindowService::EraseTimer(std::map<uint64_t, WindowTimer>::iterator it) {
  WindowTimer& t = it->second;
  if (t.server_timer) server_.CancelTimer(t.server_timer);
  SetPending(t, false);
  timer_index_.erase(IndexKey(t.hwnd, t.tid, t.id));
  timers_.erase(it);
}

void WindowService::KillTimersOf(uint32_t hwnd, uint32_t tid) {
  // A window's timers, or a thread's thread timers: one run of the index.
  auto from = timer_index_.lower_bound({hwnd, hwnd ? 0u : tid, 0});
  std::vector<uint64_t> keys;
  for (auto it = from; it != timer_index_.end(); ++it) {
    if (std::get<0>(it->first) != hwnd || (!hwnd && std::get<1>(it->first) != tid)) break;
    keys.push_back(it->second);
  }
  for (uint64_t key : keys)
    if (auto it = timers_.find(key); it != timers_.end()) EraseTimer(it);
}

WindowTimer* WindowService::PendingTimer(Conn& c, uint32_t hwnd_filter) {
  auto mine = pending_timers_.find(c.tid);
  if (mine == pending_timers_.end()) return nullptr;
  for (const auto& [order, key] : mine->second) {
    auto it = timers_.find(key);
    if (it == timers_.end()) continue;
    WindowTimer& t = it->second;
    if (hwnd_filter == 0xFFFFFFFFu && t.hwnd != 0) continue;
    if (hwnd_filter && hwnd_filter != 0xFFFFFFFFu && t.hwnd != hwnd_filter && !IsDescendant(hwnd_filter, t.hwnd))
      continue;
    return &t;
  }
  return nullptr;
}

void WindowService::OnSetTimer(Conn& c, WireReader& r) {
  uint32_t hwnd = 0, elapse = 0;
  uint64_t id = 0, proc = 0;
  r.Get(hwnd);
  r.Get(id);
  r.Get(elapse);
  r.Get(proc);
  if (!r.AtEnd()) return server_.Refuse(c, "SetTimer: malformed");
  uint32_t tid = c.tid;
  if (hwnd) {
    Window* w = FindOrReply(c, hwnd);
    if (!w) return;
    tid = w->tid;
  } else {
    // A thread timer: the id is made here, unless it names one of the
    // caller's own thread timers.
    if (!timer_index_.count(IndexKey(0, c.tid, id))) id = next_thread_timer_id_++;
  }
  if (elapse == 0) elapse = 1;
  if (elapse > 0x7FFFFFFFu) elapse = 0x7FFFFFFFu;
  WindowTimer* t = nullptr;
  if (auto found = timer_index_.find(IndexKey(hwnd, c.tid, id)); found != timer_index_.end()) {
    t = &timers_[found->second];
  } else {
    // A new timer counts against the setter's bounds.
    Charge charge;
    if (!server_.Take(c, &charge, Kept::kTimers, 1, "a timer")) return server_.Reply(c, ERROR_NOT_ENOUGH_QUOTA);
    uint64_t key = next_timer_key_++;
    t = &timers_[key];
    t->key = key;
    t->charge = std::move(charge);
    timer_index_[IndexKey(hwnd, c.tid, id)] = key;
  }
  // Setting an existing timer again starts its period anew.
  SetPending(*t, false);
  t->hwnd = hwnd;
  t->tid = tid;
  t->id = id;
  t->elapse = elapse;
  t->proc = proc;
  t->due = NowMs() + elapse;
  ArmTimer(*t);
  WireWriter w;
  w.Put(id);
  server_.Reply(c, 0, w);
}

void WindowService::OnKillTimer(Conn& c, WireReader& r) {
  uint32_t hwnd = 0;
  uint64_t id = 0;
  r.Get(hwnd);
  r.Get(id);
  if (!r.AtEnd()) return server_.Refuse(c, "KillTimer: malformed");
  if (hwnd && !Find(hwnd)) return server_.Reply(c, ERROR_INVALID_WINDOW_HANDLE);
  auto found = timer_index_.find(IndexKey(hwnd, c.tid, id));
  if (found == timer_index_.end()) return server_.Reply(c, ERROR_INVALID_PARAMETER);
  if (auto it = timers_.find(found->second); it != timers_.end()) EraseTimer(it);
  server_.Reply(c, 0);
}

}  // namespace hu::server
