#include "tools/hu/ping.h"

#include <stdio.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/error_words.h"
#include "core/utf.h"
#include "win/control.h"

namespace hu::launcher {

int PingWindows(unsigned timeout_ms) {
  std::vector<win::WindowEntry> windows;
  for (const win::WindowEntry& w : win::ListWindows())
    if (!w.parent) windows.push_back(w);
  std::vector<DWORD> error(windows.size(), 0);
  // Each sending thread holds a connection to the unit server, which takes
  // at most 1,024 of a process: a thread a window had those past it
  // refused when more windows were up, and the tool took that for a unit
  // that was not running. A bounded number of senders share the windows
  // out; each window still has the whole time to answer.
  constexpr size_t kSenders = 64;
  std::atomic<size_t> next{0};
  std::vector<std::thread> senders;
  for (size_t t = 0; t < std::min(kSenders, windows.size()); t++) {
    senders.emplace_back([&] {
      for (size_t i; (i = next.fetch_add(1)) < windows.size();) {
        DWORD_PTR result = 0;
        SetLastError(0);
        if (!SendMessageTimeout(windows[i].hwnd, WM_NULL, 0, 0, SMTO_NORMAL, timeout_ms, &result))
          error[i] = GetLastError() ? GetLastError() : ERROR_TIMEOUT;
      }
    });
  }
  for (std::thread& t : senders) t.join();
  int silent = 0;
  for (size_t i = 0; i < windows.size(); i++) {
    // A window destroyed meanwhile has nobody left to answer for.
    if (!error[i] || error[i] == ERROR_INVALID_WINDOW_HANDLE) continue;
    printf("0x%08lX title=\"%s\" pid=%u no answer within %u ms: %s (error %u)\n",
           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(windows[i].hwnd)), ToUtf8(windows[i].title).c_str(),
           static_cast<unsigned>(windows[i].pid), timeout_ms, Win32ErrorWords(error[i]).c_str(),
           static_cast<unsigned>(error[i]));
    silent++;
  }
  return silent;
}

}  // namespace hu::launcher
