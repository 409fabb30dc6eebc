// Window timers on the unit clock. A timer that falls due is marked
// pending; its thread gets one WM_TIMER for it when nothing else waits, and
// a timer that falls due again before that still gives one.
#include <winerror.h>
#include <winuser.h>

#include "core/clock.h"
#include "server/windows.h"

namespace hu::server {

void WindowService::ArmTimer(WindowTimer& t) {
  uint64_t key = t.key;
  if (t.server_timer) server_.CancelTimer(t.server_timer);
  t.server_timer = server_.AddTimer(t.due, [this, key] { FireTimer(key); });
}

void WindowService::FireTimer(uint64_t key) {
  auto it = timers_.find(key);
  if (it == timers_.end()) return;
  WindowTimer& t = it->second;
  t.server_timer = 0;
  if (!t.pending) {
    t.pending = true;
    t.pending_order = next_pending_order_++;
  }
  uint64_t now = NowMs();
  t.due += t.elapse;
  if (t.due <= now) t.due = now + t.elapse;  // a late timer does not catch up
  ArmTimer(t);
  Wake(server_.FindThread(t.tid));
}

void WindowService::KillTimersOf(uint32_t hwnd, uint32_t tid) {
  for (auto it = timers_.begin(); it != timers_.end();) {
    bool match = hwnd ? it->second.hwnd == hwnd : (it->second.hwnd == 0 && it->second.tid == tid);
    if (match) {
      if (it->second.server_timer) server_.CancelTimer(it->second.server_timer);
      it = timers_.erase(it);
    } else {
      ++it;
    }
  }
}

WindowTimer* WindowService::PendingTimer(Conn& c, uint32_t hwnd_filter) {
  WindowTimer* best = nullptr;
  for (auto& [k, t] : timers_) {
    if (!t.pending || t.tid != c.tid) continue;
    if (hwnd_filter == 0xFFFFFFFFu && t.hwnd != 0) continue;
    if (hwnd_filter && hwnd_filter != 0xFFFFFFFFu && t.hwnd != hwnd_filter && !IsDescendant(hwnd_filter, t.hwnd))
      continue;
    if (!best || t.pending_order < best->pending_order) best = &t;
  }
  return best;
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
    bool known = false;
    for (auto& [k, t] : timers_)
      if (t.hwnd == 0 && t.tid == c.tid && t.id == id) known = true;
    if (!known) id = next_thread_timer_id_++;
  }
  if (elapse == 0) elapse = 1;
  if (elapse > 0x7FFFFFFFu) elapse = 0x7FFFFFFFu;
  WindowTimer* t = nullptr;
  for (auto& [k, v] : timers_) {
    if (v.hwnd == hwnd && v.id == id && (hwnd || v.tid == c.tid)) {
      t = &v;
      break;
    }
  }
  if (!t) {
    uint64_t key = next_timer_key_++;
    t = &timers_[key];
    t->key = key;
  }
  // Setting an existing timer again starts its period anew.
  t->hwnd = hwnd;
  t->tid = tid;
  t->id = id;
  t->elapse = elapse;
  t->proc = proc;
  t->pending = false;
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
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    WindowTimer& t = it->second;
    if (t.hwnd == hwnd && t.id == id && (hwnd || t.tid == c.tid)) {
      if (t.server_timer) server_.CancelTimer(t.server_timer);
      timers_.erase(it);
      return server_.Reply(c, 0);
    }
  }
  server_.Reply(c, ERROR_INVALID_PARAMETER);
}

}  // namespace hu::server
