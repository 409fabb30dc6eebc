// Window timers. A thread's timers for its own windows, and its thread
// timers, stay in its process (thread_timers.h), and so does a timer another
// thread of the process sets on its windows, unless the window's thread
// waits for its messages in the server then. A timer set on a window of
// another process is kept by the unit server, which marks it for that
// window's thread.
#include <sys/eventfd.h>
#include <unistd.h>
#include <windows.h>

#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

#include "core/client.h"
#include "core/clock.h"
#include "hu/thread_lasting.h"
#include "win/messages.h"
#include "win/state.h"
#include "win/thread_timers.h"

using namespace hu;
using namespace hu::win;

namespace {

struct ThreadTimer {
  uint32_t tid = 0;   // the thread that gets WM_TIMER
  uint32_t hwnd = 0;  // 0: a thread timer
  uint64_t id = 0;
  uint32_t elapse = 0;
  uint64_t proc = 0;
  uint64_t due = 0;
  bool pending = false;
  uint64_t pending_order = 0;
};

struct Table {
  std::mutex m;
  std::vector<ThreadTimer> timers;
  uint64_t next_pending_order = 1;
  uint64_t next_thread_timer_id = 1;
  // Timers this process set on windows of its other threads, which the
  // server keeps: setting the same timer from the window's own thread
  // replaces them.
  std::set<std::pair<uint32_t, uint64_t>> in_server;
  // How each thread that waits for messages waits, for the others that set
  // timers on its windows: asleep in the process on its bell as well, or
  // in the server, which knows only the timers it keeps.
  struct Waiter {
    TimerWait how = TimerWait::kAwake;
    int bell = -1;
  };
  std::map<uint32_t, Waiter> waiters;
};

Table& T() {
  static auto* t = new Table();
  return *t;
}

// A thread's timers end with it.
struct ThreadEnd {
  uint32_t tid = 0;
  ~ThreadEnd() {
    if (!tid) return;
    Table& t = T();
    std::lock_guard<std::mutex> g(t.m);
    std::erase_if(t.timers, [&](const ThreadTimer& x) { return x.tid == tid; });
    t.waiters.erase(tid);
  }
};
ThreadLasting<ThreadEnd> t_end;

// Marks the timer pending if it fell due. A late timer does not catch up:
// it gives one WM_TIMER and keeps its period's phase.
void Fall(Table& t, ThreadTimer& x, uint64_t now) {
  if (x.due > now) return;
  if (!x.pending) {
    x.pending = true;
    x.pending_order = t.next_pending_order++;
  }
  x.due += ((now - x.due) / x.elapse + 1) * x.elapse;
}

bool Takes(uint32_t filter, uint32_t hwnd) {
  if (filter == 0) return true;
  if (filter == 0xFFFFFFFFu) return hwnd == 0;
  return hwnd == filter || (hwnd && IsChild(ToHwnd(filter), ToHwnd(hwnd)));
}

// The calling thread's timers that `filter` takes, as (hwnd, id) keys:
// IsChild may ask the server, never under the table's lock.
std::set<std::pair<uint32_t, uint64_t>> Taken(uint32_t filter, uint32_t tid) {
  std::vector<std::pair<uint32_t, uint64_t>> mine;
  {
    Table& t = T();
    std::lock_guard<std::mutex> g(t.m);
    for (const ThreadTimer& x : t.timers)
      if (x.tid == tid) mine.push_back({x.hwnd, x.id});
  }
  std::set<std::pair<uint32_t, uint64_t>> out;
  for (auto& k : mine)
    if (Takes(filter, k.first)) out.insert(k);
  return out;
}

bool IsKey(const ThreadTimer& x, uint32_t hwnd, uint64_t id) { return x.hwnd == hwnd && x.id == id; }

// Sets (or sets again, starting its period anew) the timer of `tid`;
// gives its id. Under the table's lock.
uint64_t PutTimer(Table& t, uint32_t tid, uint32_t hwnd, uint64_t id, UINT elapse, TIMERPROC proc) {
  uint64_t given = id;
  ThreadTimer* found = nullptr;
  for (ThreadTimer& x : t.timers)
    if (IsKey(x, hwnd, id) && (hwnd || x.tid == tid)) found = &x;
  if (!found) {
    // A thread timer's id is made here, unless it names one of the
    // caller's own thread timers.
    if (!hwnd) given = t.next_thread_timer_id++;
    t.timers.push_back(ThreadTimer{});
    found = &t.timers.back();
  }
  *found = ThreadTimer{};
  found->tid = tid;
  found->hwnd = hwnd;
  found->id = given;
  found->elapse = elapse;
  found->proc = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(proc));
  found->due = NowMs() + elapse;
  return given;
}

void KillInServer(uint32_t hwnd, uint64_t id) {
  WireWriter w;
  w.Put(hwnd);
  w.Put(id);
  Call(op::kKillTimer, w);
}

}  // namespace

namespace hu::win {

bool ThreadHasTimers() {
  uint32_t tid = ServerThreadId();
  Table& t = T();
  std::lock_guard<std::mutex> g(t.m);
  for (const ThreadTimer& x : t.timers)
    if (x.tid == tid) return true;
  return false;
}

bool TakeTimerMessage(uint32_t hwnd_filter, bool remove, op::WireMsg* out) {
  uint32_t tid = ServerThreadId();
  auto taken = Taken(hwnd_filter, tid);
  if (taken.empty()) return false;
  Table& t = T();
  std::lock_guard<std::mutex> g(t.m);
  uint64_t now = NowMs();
  ThreadTimer* best = nullptr;
  for (ThreadTimer& x : t.timers) {
    if (x.tid != tid || !taken.count({x.hwnd, x.id})) continue;
    Fall(t, x, now);
    if (x.pending && (!best || x.pending_order < best->pending_order)) best = &x;
  }
  if (!best) return false;
  *out = op::WireMsg{};
  out->hwnd = best->hwnd;
  out->message = WM_TIMER;
  out->wparam = best->id;
  out->lparam = static_cast<int64_t>(best->proc);
  out->time = static_cast<uint32_t>(now);
  POINT pt{};
  GetCursorPos(&pt);
  out->x = pt.x;
  out->y = pt.y;
  if (remove) best->pending = false;
  return true;
}

uint64_t TimerDueAt(uint32_t hwnd_filter) {
  uint32_t tid = ServerThreadId();
  auto taken = Taken(hwnd_filter, tid);
  Table& t = T();
  std::lock_guard<std::mutex> g(t.m);
  uint64_t first = kForever;
  for (const ThreadTimer& x : t.timers) {
    if (x.tid != tid || !taken.count({x.hwnd, x.id})) continue;
    if (x.pending) return 0;
    first = std::min(first, x.due);
  }
  return first;
}

uint32_t MsUntilTimer(uint32_t hwnd_filter) {
  const uint64_t due = TimerDueAt(hwnd_filter);
  if (due == kForever) return 0xFFFFFFFFu;
  const uint64_t now = NowMs();
  return due <= now ? 0 : static_cast<uint32_t>(std::min<uint64_t>(due - now, 0x7FFFFFFFu));
}

void KillTimersOfWindow(HWND hwnd) {
  uint32_t h = FromHwnd(hwnd);
  Table& t = T();
  std::lock_guard<std::mutex> g(t.m);
  std::erase_if(t.timers, [&](const ThreadTimer& x) { return x.hwnd == h; });
  std::erase_if(t.in_server, [&](const std::pair<uint32_t, uint64_t>& k) { return k.first == h; });
}

int TimerWaitBegin(TimerWait how) {
  uint32_t tid = ServerThreadId();
  if (!tid) return -1;
  t_end->tid = tid;
  Table& t = T();
  std::lock_guard<std::mutex> g(t.m);
  Table::Waiter& w = t.waiters[tid];
  w.how = how;
  if (how != TimerWait::kInProcess) return -1;
  if (w.bell < 0) w.bell = ThreadBell();
  return w.bell;
}

void TimerWaitEnd() {
  uint32_t tid = ServerThreadId();
  Table& t = T();
  std::lock_guard<std::mutex> g(t.m);
  auto it = t.waiters.find(tid);
  if (it == t.waiters.end()) return;
  it->second.how = TimerWait::kAwake;
}

uint64_t WindowTimersNextDeadline() {
  Table& t = T();
  std::lock_guard<std::mutex> g(t.m);
  uint64_t first = ~uint64_t{0};
  for (const ThreadTimer& x : t.timers) first = std::min(first, x.due);
  return first;
}

}  // namespace hu::win

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
  if (lpTimerFunc) RememberTimerProc(lpTimerFunc);
  if (uElapse == 0) uElapse = 1;
  if (uElapse > 0x7FFFFFFFu) uElapse = 0x7FFFFFFFu;
  const uint32_t hwnd = FromHwnd(hWnd);
  const uint64_t id = nIDEvent;
  if (!hWnd || IsOwnThreadWindow(hWnd, nullptr)) {
    uint32_t tid = ServerThreadId();
    bool replaces_server = false;
    Table& t = T();
    uint64_t given = id;
    {
      std::lock_guard<std::mutex> g(t.m);
      given = PutTimer(t, tid, hwnd, id, uElapse, lpTimerFunc);
      replaces_server = hwnd && t.in_server.erase({hwnd, id}) != 0;
    }
    t_end->tid = tid;
    if (replaces_server) KillInServer(hwnd, id);
    if (hWnd) return nIDEvent ? nIDEvent : 1;
    return static_cast<UINT_PTR>(given);
  }
  // A window of another thread of this process that waits for its messages
  // here: the timer falls due in the process too, and the thread, asleep
  // until its own next timer, is woken to sleep until this one.
  if (std::shared_ptr<LocalWindow> lw = FindLocal(hWnd); lw && lw->tid) {
    bool replaces_server = false, kept = false;
    {
      Table& t = T();
      std::lock_guard<std::mutex> g(t.m);
      auto it = t.waiters.find(lw->tid);
      if (it != t.waiters.end() && it->second.how != TimerWait::kInServer) {
        PutTimer(t, lw->tid, hwnd, id, uElapse, lpTimerFunc);
        replaces_server = t.in_server.erase({hwnd, id}) != 0;
        if (it->second.how == TimerWait::kInProcess) (void)eventfd_write(it->second.bell, 1);
        kept = true;
      }
    }
    if (kept) {
      if (replaces_server) KillInServer(hwnd, id);
      return nIDEvent ? nIDEvent : 1;
    }
  }
  // A window of another process, or of a thread that waits in the server:
  // the server keeps the timer, in place of one kept in the process.
  {
    Table& t = T();
    std::lock_guard<std::mutex> g(t.m);
    std::erase_if(t.timers, [&](const ThreadTimer& x) { return IsKey(x, hwnd, id); });
  }
  WireWriter w;
  w.Put(hwnd);
  w.Put(id);
  w.Put(static_cast<uint32_t>(uElapse));
  w.Put(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(lpTimerFunc)));
  WireMessage r = Call(op::kSetTimer, w);
  if (Failed(r)) return 0;
  {
    Table& t = T();
    std::lock_guard<std::mutex> g(t.m);
    t.in_server.insert({hwnd, id});
  }
  return nIDEvent ? nIDEvent : 1;
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
  const uint32_t hwnd = FromHwnd(hWnd);
  const uint64_t id = uIDEvent;
  {
    uint32_t tid = hwnd ? 0 : ServerThreadId();
    Table& t = T();
    std::lock_guard<std::mutex> g(t.m);
    // Its pending WM_TIMER goes with it.
    size_t n = std::erase_if(t.timers, [&](const ThreadTimer& x) { return IsKey(x, hwnd, id) && (hwnd || x.tid == tid); });
    if (n) return TRUE;
    t.in_server.erase({hwnd, id});
  }
  WireWriter w;
  w.Put(hwnd);
  w.Put(id);
  return Failed(Call(op::kKillTimer, w)) ? FALSE : TRUE;
}
