#include "tools/hu/ping.h"

#include <stdio.h>
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "core/utf.h"
#include "win/control.h"

namespace hu::launcher {

int PingWindows(unsigned timeout_ms) {
  std::vector<win::WindowEntry> windows;
  for (const win::WindowEntry& w : win::ListWindows())
    if (!w.parent) windows.push_back(w);
  std::vector<DWORD> error(windows.size(), 0);
  std::vector<std::thread> senders;
  for (size_t i = 0; i < windows.size(); i++) {
    senders.emplace_back([&, i] {
      DWORD_PTR result = 0;
      SetLastError(0);
      if (!SendMessageTimeout(windows[i].hwnd, WM_NULL, 0, 0, SMTO_NORMAL, timeout_ms, &result))
        error[i] = GetLastError() ? GetLastError() : ERROR_TIMEOUT;
    });
  }
  for (std::thread& t : senders) t.join();
  int silent = 0;
  for (size_t i = 0; i < windows.size(); i++) {
    // A window destroyed meanwhile has nobody left to answer for.
    if (!error[i] || error[i] == ERROR_INVALID_WINDOW_HANDLE) continue;
    printf("0x%08lX title=\"%s\" pid=%u no answer within %u ms (error %u)\n",
           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(windows[i].hwnd)), ToUtf8(windows[i].title).c_str(),
           static_cast<unsigned>(windows[i].pid), timeout_ms, static_cast<unsigned>(error[i]));
    silent++;
  }
  return silent;
}

}  // namespace hu::launcher
