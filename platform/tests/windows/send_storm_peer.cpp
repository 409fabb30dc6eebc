// A peer of the send storm (send_storm_test.cpp). It joins the unit named
// by HU_UNIT with THREADS threads, each with a window "Storm.P.T" and one
// it destroys and makes again ("Storm.P.T.e"), and one short-lived thread
// after another with a window of its own ("Storm.P.x"). Each thread makes
// OPS sends of every kind (SendMessage, SendMessageTimeout with each of
// its flags, SendNotifyMessage, WM_COPYDATA that fits a mailbox and that
// does not) to windows of every peer, chosen by a generator seeded from
// SEED, P and T. Its threads wait for messages in three ways: asleep in
// the process with a timer that sends, asleep with a post to itself that
// sends, and in the server. A handler sends on, up to three deep, may
// answer early with ReplyMessage and then run a message loop of its own,
// and may wait for a thread it makes that sends to it and ends, handling
// what is sent to it meanwhile.
// Every answer is checked; a window that may be gone (made again, on a
// short-lived thread or in a mortal peer, or any once the test said stop)
// may also fail the send with ERROR_INVALID_WINDOW_HANDLE, and a send with
// a time-out may time out.
//
//   send_storm_peer P PROCS MORTALS THREADS OPS SEED OUT
//
// The last MORTALS peers are mortal: the last of all sets "Storm.P.half"
// halfway for the test to kill it, the one before ends itself inside a
// handler. Each sets "Storm.P.done" once its threads made their sends and
// ends when "Storm.stop" is set, writing its counts into the file OUT:
// exit 0 when every answer was right, 1 otherwise (each wrong one on
// stderr).
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr UINT kPlain = WM_APP + 100;   // answered with Expect()
constexpr UINT kNotify = WM_APP + 101;  // sent with SendNotifyMessage
constexpr UINT kGo = WM_APP + 102;      // posted to itself: make the next send
constexpr int kMaxDepth = 3;
// A wait for a thread that sends to its waiter and ends: far beyond its
// time on a loaded machine, short of the test's own patience.
constexpr DWORD kWaitMs = 60000;

int g_index = 0, g_procs = 0, g_mortals = 0, g_threads = 0, g_ops = 0;
uint64_t g_seed = 0;
bool g_mortal = false;
bool g_killed_halfway = false;  // the test kills it; otherwise it ends itself

std::atomic<uint64_t> g_sends{0}, g_nested{0}, g_wrong{0}, g_timeouts{0}, g_gone{0}, g_replied{0}, g_waits{0};
std::atomic<uint64_t> g_notify_sent{0}, g_notify_received{0};
std::atomic<int> g_threads_done{0};
std::atomic<bool> g_stop{false}, g_die{false};

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

struct Rng {
  uint64_t s = 1;
  uint32_t Next() {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return static_cast<uint32_t>((s * 0x2545F4914F6CDD1Dull) >> 32);
  }
  uint32_t Below(uint32_t n) { return n ? Next() % n : 0; }
  bool Chance(uint32_t percent) { return Below(100) < percent; }
};

thread_local Rng t_rng;
thread_local int t_loops = 0;  // message loops this thread runs inside handlers

// What a window's handler answers to kPlain: never 0, so that a failed
// send cannot pass for it.
LRESULT Expect(WPARAM nonce, int depth) {
  return static_cast<LRESULT>(((static_cast<uint32_t>(nonce) * 0x9E3779B1u) ^ static_cast<uint32_t>(depth << 28)) | 1u);
}

uint32_t Fnv(const uint8_t* p, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 16777619u;
  return h;
}

// lParam of kPlain and kNotify, wParam of WM_COPYDATA: the depth, the
// sending thread, and whether the sender is a peer that lives to the end.
LPARAM Tag(int depth) {
  return static_cast<LPARAM>(depth | (g_mortal ? 0 : 0x10) | (static_cast<uint64_t>(GetCurrentThreadId()) << 8));
}
int DepthOf(uint64_t tag) { return static_cast<int>(tag & 0xF); }
bool FromImmortal(uint64_t tag) { return (tag & 0x10) != 0; }
bool FromOtherThread(uint64_t tag) { return (tag >> 8) != GetCurrentThreadId(); }

thread_local const char* t_name = "?";
thread_local int t_depth = 0;  // sends this thread makes now, one inside another

void Wrong(const char* what, const std::string& target, LRESULT got, LRESULT want, DWORD error) {
  g_wrong++;
  fprintf(stderr, "storm peer %d (seed %llu): %s to %s answered %lld, not %lld (error %lu), from thread %s (%lu) %d deep\n",
          g_index, static_cast<unsigned long long>(g_seed), what, target.c_str(), static_cast<long long>(got),
          static_cast<long long>(want), static_cast<unsigned long>(error), t_name,
          static_cast<unsigned long>(GetCurrentThreadId()), t_depth);
}

// ---- Targets ----

struct Target {
  std::string name;
  bool stable;  // a main window of a peer that lives to the end: never gone
};

std::vector<Target> g_targets;
thread_local std::vector<HWND> t_known;
HANDLE g_stop_event = NULL;  // "Storm.stop"

// A stable window goes only once the test said stop: a handler still at
// work then (a late notification's, or one answered early) may find the
// thread of a window it sends to ended, in this peer or another.
bool Stopping() { return g_stop_event && WaitForSingleObject(g_stop_event, 0) == WAIT_OBJECT_0; }

void MakeTargets() {
  for (int p = 0; p < g_procs; p++) {
    const bool immortal = p < g_procs - g_mortals;
    for (int t = 0; t < g_threads; t++) {
      g_targets.push_back({"Storm." + std::to_string(p) + "." + std::to_string(t), immortal});
      g_targets.push_back({"Storm." + std::to_string(p) + "." + std::to_string(t) + ".e", false});
    }
    g_targets.push_back({"Storm." + std::to_string(p) + ".x", false});
  }
}

// A window as this thread last found it: it may be gone since, which a
// send to it must say.
HWND Known(size_t i) {
  if (t_known.size() != g_targets.size()) t_known.assign(g_targets.size(), nullptr);
  if (!t_known[i] || t_rng.Chance(20)) {
    HWND h = FindWindow(TEXT("HuStorm"), Wide(g_targets[i].name).c_str());
    if (h || !g_targets[i].stable) t_known[i] = h;
  }
  return t_known[i];
}

// A sudden end, as a crash: _exit would let the thread sanitizer count a
// thread that finished but was not yet joined as leaked.
[[noreturn]] void Die() {
  raise(SIGKILL);
  _exit(0);
}

void MaybeDie() {
  if (g_die && t_rng.Chance(30)) Die();
}

// ---- Sends ----

void Send(int depth);
void WaitForASender(HWND self, int depth);
// The worker's timer or post to itself: its next send.
void Tick(HWND hwnd, UINT msg, WPARAM id);

LRESULT CALLBACK StormProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case kPlain:
    case WM_COPYDATA: {
      const uint64_t tag = msg == kPlain ? static_cast<uint64_t>(lp) : static_cast<uint64_t>(wp);
      const int depth = DepthOf(tag);
      LRESULT answer = 0;
      if (msg == kPlain) {
        answer = Expect(wp, depth);
      } else {
        auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
        answer = static_cast<LRESULT>(Fnv(static_cast<const uint8_t*>(cds->lpData), cds->cbData) ^
                                      static_cast<uint32_t>(cds->dwData));
      }
      const bool other = FromOtherThread(tag);
      bool replied = false;
      if (other) {
        if (!InSendMessage() || (InSendMessageEx(NULL) & (ISMEX_SEND | ISMEX_NOTIFY | ISMEX_REPLIED)) != ISMEX_SEND)
          Wrong("InSendMessageEx in a sent message's handler", "itself", InSendMessageEx(NULL), ISMEX_SEND, 0);
        if (t_rng.Chance(15)) {
          replied = ReplyMessage(answer) != FALSE;
          if (!replied || !(InSendMessageEx(NULL) & ISMEX_REPLIED))
            Wrong("ReplyMessage in a sent message's handler", "itself", replied, 1, 0);
          g_replied++;
          // A loop of its own, as a modal one: what is sent or posted to the
          // thread meanwhile is handled here.
          if (t_loops < 2 && t_rng.Chance(50)) {
            t_loops++;
            MSG m;
            for (int i = 0; i < 20; i++) {
              if (!PeekMessage(&m, NULL, 0, 0, PM_REMOVE)) continue;
              // The thread's own loop ends on WM_QUIT: a modal one leaves
              // it for that loop.
              if (m.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(m.wParam));
                break;
              }
              DispatchMessage(&m);
            }
            t_loops--;
          }
        }
      }
      MaybeDie();
      if (depth < kMaxDepth && t_rng.Chance(35)) {
        g_nested++;
        Send(depth + 1);
      }
      if (depth < kMaxDepth && t_rng.Chance(10)) WaitForASender(hwnd, depth + 1);
      MaybeDie();
      // Once answered, what the handler returns goes nowhere.
      return replied ? ~answer : answer;
    }
    case WM_TIMER:
    case kGo:
      Tick(hwnd, msg, wp);
      return 0;
    case kNotify: {
      const uint64_t tag = static_cast<uint64_t>(lp);
      if (FromOtherThread(tag) && (InSendMessageEx(NULL) & (ISMEX_SEND | ISMEX_NOTIFY)) != ISMEX_NOTIFY)
        Wrong("InSendMessageEx in a notification's handler", "itself", InSendMessageEx(NULL), ISMEX_NOTIFY, 0);
      if (FromImmortal(tag) && GetWindowLongPtr(hwnd, GWLP_USERDATA) == 1) g_notify_received++;
      if (DepthOf(tag) < kMaxDepth && t_rng.Chance(20)) Send(DepthOf(tag) + 1);
      return 0;
    }
  }
  return DefWindowProc(hwnd, msg, wp, lp);
}

// One send of a kind chosen at random to a window chosen at random, its
// answer checked.
void Send(int depth) {
  const size_t i = t_rng.Below(static_cast<uint32_t>(g_targets.size()));
  const Target& target = g_targets[i];
  HWND to = Known(i);
  if (!to) return;
  g_sends++;
  struct Deeper {
    Deeper() { t_depth++; }
    ~Deeper() { t_depth--; }
  } deeper;
  const uint32_t kind = t_rng.Below(7);
  const WPARAM nonce = t_rng.Next();
  SetLastError(0);
  auto gone = [&](DWORD error) { return error == ERROR_INVALID_WINDOW_HANDLE && (!target.stable || Stopping()); };
  switch (kind) {
    case 0:
    case 1: {
      LRESULT got = SendMessage(to, kPlain, nonce, Tag(depth));
      DWORD error = GetLastError();
      if (got == 0 && gone(error)) {
        g_gone++;
      } else if (got != Expect(nonce, depth)) {
        Wrong("SendMessage", target.name, got, Expect(nonce, depth), error);
      }
      break;
    }
    case 2: {
      static const UINT kFlags[] = {SMTO_NORMAL, SMTO_ABORTIFHUNG, SMTO_BLOCK, SMTO_NOTIMEOUTIFNOTHUNG};
      const UINT flags = kFlags[t_rng.Below(4)];
      // A blocked sender may be waited for by its own receiver: its time-out
      // ends that.
      const UINT timeout = flags == SMTO_BLOCK ? 200 : 10000;
      DWORD_PTR got = 0;
      LRESULT ok = SendMessageTimeout(to, kPlain, nonce, Tag(depth), flags, timeout, &got);
      DWORD error = GetLastError();
      if (!ok && error == ERROR_TIMEOUT) {
        g_timeouts++;
      } else if (!ok && gone(error)) {
        g_gone++;
      } else if (!ok || static_cast<LRESULT>(got) != Expect(nonce, depth)) {
        Wrong("SendMessageTimeout", target.name, static_cast<LRESULT>(got), Expect(nonce, depth), error);
      }
      break;
    }
    case 3: {
      BOOL ok = SendNotifyMessage(to, kNotify, nonce, Tag(depth));
      DWORD error = GetLastError();
      if (ok) {
        if (target.stable && !g_mortal) g_notify_sent++;
      } else if (gone(error)) {
        g_gone++;
      } else {
        Wrong("SendNotifyMessage", target.name, ok, TRUE, error);
      }
      break;
    }
    case 4:
    case 5:
    case 6: {
      // Small enough for a mailbox, or not.
      const uint32_t size = kind == 6 ? 2049 + t_rng.Below(4000) : t_rng.Below(300);
      std::vector<uint8_t> bytes(size);
      for (uint8_t& b : bytes) b = static_cast<uint8_t>(t_rng.Next());
      COPYDATASTRUCT cds{static_cast<ULONG_PTR>(nonce), size, bytes.empty() ? nullptr : bytes.data()};
      const LRESULT want = static_cast<LRESULT>(Fnv(bytes.data(), size) ^ static_cast<uint32_t>(nonce));
      LRESULT got = 0;
      DWORD error = 0;
      if (kind == 5) {
        DWORD_PTR r = 0;
        LRESULT ok = SendMessageTimeout(to, WM_COPYDATA, Tag(depth), reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 10000, &r);
        error = GetLastError();
        got = ok ? static_cast<LRESULT>(r) : 0;
        if (!ok && error == ERROR_TIMEOUT) {
          g_timeouts++;
          break;
        }
      } else {
        got = SendMessage(to, WM_COPYDATA, Tag(depth), reinterpret_cast<LPARAM>(&cds));
        error = GetLastError();
      }
      if (got == 0 && gone(error)) {
        g_gone++;
      } else if (got != want) {
        Wrong("WM_COPYDATA", target.name, got, want, error);
      }
      break;
    }
  }
}

// A thread that sends to the window of the thread that made it, and ends.
struct SendBack {
  HWND to;
  WPARAM nonce;
  int depth;
  LRESULT got;
  DWORD error;
};

DWORD WINAPI SendsBack(LPVOID p) {
  auto* job = static_cast<SendBack*>(p);
  SetLastError(0);
  job->got = SendMessage(job->to, kPlain, job->nonce, Tag(job->depth));
  job->error = GetLastError();
  return 0;
}

// Waits for a thread that sends to this one to end, as the system's waits
// for their threads do: its message is handled by the look that follows
// the wait's input, whatever took it meanwhile (the wait this thread left
// with the server, or its mailbox).
void WaitForASender(HWND self, int depth) {
  g_waits++;
  auto job = std::make_unique<SendBack>(SendBack{self, t_rng.Next(), depth, 0, 0});
  HANDLE thread = CreateThread(NULL, 0, SendsBack, job.get(), 0, NULL);
  if (!thread) {
    Wrong("CreateThread", "itself", 0, 1, GetLastError());
    return;
  }
  DWORD rc;
  MSG m;
  while ((rc = MsgWaitForMultipleObjects(1, &thread, FALSE, kWaitMs, QS_SENDMESSAGE)) == WAIT_OBJECT_0 + 1) {
    PeekMessage(&m, NULL, 0, 0, PM_NOREMOVE);
    GetQueueStatus(QS_ALLINPUT);
  }
  if (rc != WAIT_OBJECT_0) {
    Wrong("a wait for a thread that sends to its waiter", "itself", rc, WAIT_OBJECT_0, GetLastError());
    // Left to run: its job must outlive it.
    (void)job.release();
  } else if (job->got == 0 && job->error == ERROR_INVALID_WINDOW_HANDLE && !IsWindow(self)) {
    // A handler run meanwhile (a loop of its own after ReplyMessage) made
    // the window again.
    g_gone++;
  } else if (job->got != Expect(job->nonce, depth)) {
    Wrong("a send from a thread its receiver waits for", "itself", job->got, Expect(job->nonce, depth), job->error);
  }
  CloseHandle(thread);
}

// ---- Threads ----

HWND MakeWindow(const std::string& name, bool stable) {
  HWND h = CreateWindow(TEXT("HuStorm"), Wide(name).c_str(), WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
  if (h && stable) SetWindowLongPtr(h, GWLP_USERDATA, 1);
  return h;
}

// How a thread waits for its messages, and where its sends are made.
enum class Waits { kTimerAsleep, kPostAsleep, kInServer };

// A worker thread's own: its windows and its sends so far.
struct Worker {
  int t = 0;
  std::string name;
  HWND main = nullptr;
  HWND extra = nullptr;  // made again now and then
  int made = 0;
  bool done = false;

  // Its next send, wherever the thread is: its own loop, or one a handler
  // runs, which may take its timer or its post.
  void One() {
    if (done) return;
    Send(0);
    made++;
    if (t_rng.Chance(5)) {
      DestroyWindow(extra);
      extra = MakeWindow(name + ".e", false);
    }
    if (g_mortal && !g_killed_halfway && t == 0 && made == g_ops / 2) g_die = true;
    if (g_mortal && g_killed_halfway && t == 0 && made == g_ops / 2) {
      HANDLE half = CreateEvent(NULL, TRUE, FALSE, Wide("Storm." + std::to_string(g_index) + ".half").c_str());
      SetEvent(half);
    }
    MaybeDie();
    // A handler run during this send may have made the last one already
    // (its timer or its post comes to a loop the handler runs): the
    // thread is counted done once.
    if (made >= g_ops && !done) {
      done = true;
      g_threads_done++;
    }
  }
};

thread_local Worker* t_worker = nullptr;

void Tick(HWND hwnd, UINT msg, WPARAM id) {
  if (!t_worker || hwnd != t_worker->main) return;
  t_worker->One();
  if (msg == WM_TIMER && t_worker->done) KillTimer(hwnd, id);
  if (msg == kGo && !t_worker->done) PostMessage(hwnd, kGo, 0, 0);
}

// Makes its windows, counts itself in `made`, and makes its sends once
// `go` is set.
void RunWorker(int t, HANDLE go, std::atomic<int>* ready, std::atomic<DWORD>* tid) {
  t_rng.s = g_seed * 1000003u + static_cast<uint64_t>(g_index) * 101u + static_cast<uint64_t>(t) + 1;
  static const char* const kNames[] = {"0", "1", "2", "3", "4", "5", "6", "7"};
  t_name = kNames[t % 8];
  Worker w;
  w.t = t;
  w.name = "Storm." + std::to_string(g_index) + "." + std::to_string(t);
  w.main = MakeWindow(w.name, !g_mortal);
  w.extra = MakeWindow(w.name + ".e", false);
  *tid = GetCurrentThreadId();
  (*ready)++;
  WaitForSingleObject(go, INFINITE);
  t_worker = &w;
  const Waits waits = static_cast<Waits>(t % 3);
  if (waits == Waits::kTimerAsleep) SetTimer(w.main, 1, 1, NULL);
  if (waits == Waits::kPostAsleep) PostMessage(w.main, kGo, 0, 0);
  MSG m;
  while (!g_stop) {
    if (waits == Waits::kInServer) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
      while (PeekMessage(&m, NULL, 0, 0, PM_REMOVE)) DispatchMessage(&m);
      w.One();
      continue;
    }
    if (GetMessage(&m, NULL, 0, 0) <= 0) break;
    DispatchMessage(&m);
  }
  t_worker = nullptr;
  DestroyWindow(w.extra);
  DestroyWindow(w.main);
}

// One short-lived thread after another, each with a window that others
// send to; it ends (its window with it) after a few messages.
void Transient() {
  const std::string name = "Storm." + std::to_string(g_index) + ".x";
  Rng rng;
  rng.s = g_seed * 7919u + static_cast<uint64_t>(g_index) + 17;
  while (!g_stop) {
    std::thread([&] {
      t_name = "x";
      t_rng.s = rng.Next() + 1;
      HWND h = MakeWindow(name, false);
      const uint32_t rounds = 1 + rng.Below(20);
      MSG m;
      for (uint32_t i = 0; i < rounds && !g_stop; i++) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 2, QS_ALLINPUT);
        while (PeekMessage(&m, NULL, 0, 0, PM_REMOVE)) DispatchMessage(&m);
      }
      (void)h;  // goes with its thread
    }).join();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) return 2;
  g_index = atoi(argv[1]);
  g_procs = atoi(argv[2]);
  g_mortals = atoi(argv[3]);
  g_threads = atoi(argv[4]);
  g_ops = atoi(argv[5]);
  g_seed = strtoull(argv[6], nullptr, 10);
  const std::string out = argv[7];
  g_mortal = g_index >= g_procs - g_mortals;
  g_killed_halfway = g_index == g_procs - 1;
  WNDCLASS wc = {};
  wc.lpfnWndProc = StormProc;
  wc.lpszClassName = TEXT("HuStorm");
  if (!RegisterClass(&wc)) return 3;
  MakeTargets();
  HANDLE ready = CreateEvent(NULL, TRUE, FALSE, Wide("Storm." + std::to_string(g_index) + ".ready").c_str());
  HANDLE go = CreateEvent(NULL, TRUE, FALSE, TEXT("Storm.go"));
  HANDLE done = CreateEvent(NULL, TRUE, FALSE, Wide("Storm." + std::to_string(g_index) + ".done").c_str());
  HANDLE stop = CreateEvent(NULL, TRUE, FALSE, TEXT("Storm.stop"));
  g_stop_event = stop;
  std::vector<std::thread> threads;
  std::vector<std::atomic<DWORD>> tids(static_cast<size_t>(g_threads));
  // Every window is made before any send: a stable window is never missing.
  std::atomic<int> made{0};
  for (int t = 0; t < g_threads; t++) threads.emplace_back(RunWorker, t, go, &made, &tids[static_cast<size_t>(t)]);
  while (made < g_threads) std::this_thread::yield();
  SetEvent(ready);
  WaitForSingleObject(go, INFINITE);
  std::thread transient(Transient);
  while (g_threads_done < g_threads) Sleep(5);
  if (g_mortal) Die();  // a mortal peer never ends in order
  SetEvent(done);
  WaitForSingleObject(stop, INFINITE);
  g_stop = true;
  for (std::atomic<DWORD>& tid : tids) PostThreadMessage(tid, WM_QUIT, 0, 0);
  for (std::thread& t : threads) t.join();
  transient.join();
  // A host file the test reads (fopen names files of the unit's own).
  char counts[512];
  const int n = snprintf(
      counts, sizeof(counts),
      "sends %llu nested %llu waits %llu replied %llu gone %llu timeouts %llu wrong %llu notify-sent %llu "
      "notify-received %llu\n",
      static_cast<unsigned long long>(g_sends.load()), static_cast<unsigned long long>(g_nested.load()),
      static_cast<unsigned long long>(g_waits.load()),
      static_cast<unsigned long long>(g_replied.load()), static_cast<unsigned long long>(g_gone.load()),
      static_cast<unsigned long long>(g_timeouts.load()), static_cast<unsigned long long>(g_wrong.load()),
      static_cast<unsigned long long>(g_notify_sent.load()), static_cast<unsigned long long>(g_notify_received.load()));
  const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || n <= 0 || write(fd, counts, static_cast<size_t>(n)) != n) g_wrong++;
  if (fd >= 0) close(fd);
  return g_wrong ? 1 : 0;
}
