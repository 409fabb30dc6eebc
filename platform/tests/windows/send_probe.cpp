// Sends WM_NULL with SendMessageTimeout, as fast as it can, from THREADS
// threads to every top-level window of the unit named by HU_UNIT, for
// SECONDS seconds, and counts per window what came back: a program that
// keeps answering gives every send its answer. Measurement only; no test
// runs it.
//
//   send_probe [SECONDS [THREADS [TIMEOUT_MS]]]     (default 60 3 5000)
//
// Prints one line per window (handle, title, sent, answered, failed and
// its last error) and the totals; exit 1 when a send went unanswered.
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Counts {
  uint64_t sent = 0;
  uint64_t answered = 0;
  uint64_t failed = 0;
  DWORD last_error = 0;
};

std::string Narrow(const WCHAR* s) {
  std::string out;
  for (; *s; s++) out.push_back(*s < 128 ? static_cast<char>(*s) : '?');
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? atoi(argv[1]) : 60;
  const int threads = argc > 2 ? atoi(argv[2]) : 3;
  const UINT timeout = argc > 3 ? static_cast<UINT>(atoi(argv[3])) : 5000;
  if (seconds <= 0 || threads <= 0 || timeout == 0) {
    fprintf(stderr, "usage: send_probe [SECONDS [THREADS [TIMEOUT_MS]]]\n");
    return 2;
  }
  std::vector<HWND> windows;
  EnumWindows(
      [](HWND h, LPARAM all) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(all)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&windows));
  if (windows.empty()) {
    fprintf(stderr, "send_probe: no top-level window in the unit\n");
    return 2;
  }
  std::mutex lock;
  std::map<HWND, Counts> counts;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::vector<std::thread> senders;
  for (int t = 0; t < threads; t++) {
    senders.emplace_back([&, t] {
      std::map<HWND, Counts> mine;
      for (size_t i = static_cast<size_t>(t); std::chrono::steady_clock::now() < end; i++) {
        const HWND h = windows[i % windows.size()];
        Counts& c = mine[h];
        c.sent++;
        DWORD_PTR result = 0;
        SetLastError(0);
        if (SendMessageTimeout(h, WM_NULL, 0, 0, SMTO_NORMAL, timeout, &result)) {
          c.answered++;
        } else {
          c.failed++;
          c.last_error = GetLastError();
        }
      }
      std::lock_guard<std::mutex> g(lock);
      for (const auto& [h, c] : mine) {
        Counts& all = counts[h];
        all.sent += c.sent;
        all.answered += c.answered;
        all.failed += c.failed;
        if (c.failed) all.last_error = c.last_error;
      }
    });
  }
  for (std::thread& t : senders) t.join();
  Counts total;
  for (HWND h : windows) {
    const Counts& c = counts[h];
    WCHAR title[128] = {};
    GetWindowText(h, title, 128);
    printf("%08lx %-28s sent %8llu answered %8llu unanswered %6llu%s\n",
           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(h)), Narrow(title).c_str(),
           static_cast<unsigned long long>(c.sent), static_cast<unsigned long long>(c.answered),
           static_cast<unsigned long long>(c.failed),
           c.failed ? (" (last error " + std::to_string(c.last_error) + ")").c_str() : "");
    total.sent += c.sent;
    total.answered += c.answered;
    total.failed += c.failed;
  }
  printf("%zu windows, %d threads, %d s: sent %llu, answered %llu, unanswered %llu\n", windows.size(), threads,
         seconds, static_cast<unsigned long long>(total.sent), static_cast<unsigned long long>(total.answered),
         static_cast<unsigned long long>(total.failed));
  return total.failed ? 1 : 0;
}
