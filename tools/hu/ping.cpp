#include "tools/hu/ping.h"

#include <stdio.h>
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "core/utf.h"

namespace hu::launcher {

int PingWindows(unsigned timeout_ms) {
  std::vector<HWND> windows;
  EnumWindows(
      [](HWND h, LPARAM all) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(all)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&windows));
  std::vector<DWORD> error(windows.size(), 0);
  std::vector<std::thread> senders;
  for (size_t i = 0; i < windows.size(); i++) {
    senders.emplace_back([&, i] {
      DWORD_PTR result = 0;
      SetLastError(0);
      if (!SendMessageTimeout(windows[i], WM_NULL, 0, 0, SMTO_NORMAL, timeout_ms, &result))
        error[i] = GetLastError() ? GetLastError() : ERROR_TIMEOUT;
    });
  }
  for (std::thread& t : senders) t.join();
  int silent = 0;
  for (size_t i = 0; i < windows.size(); i++) {
    // A window destroyed meanwhile has nobody left to answer for.
    if (!error[i] || error[i] == ERROR_INVALID_WINDOW_HANDLE) continue;
    WCHAR title[128] = {};
    GetWindowText(windows[i], title, 128);
    DWORD pid = 0;
    GetWindowThreadProcessId(windows[i], &pid);
    printf("0x%08lX title=\"%s\" pid=%u no answer within %u ms (error %u)\n",
           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(windows[i])), ToUtf8(title).c_str(),
           static_cast<unsigned>(pid), timeout_ms, static_cast<unsigned>(error[i]));
    silent++;
  }
  return silent;
}

}  // namespace hu::launcher
