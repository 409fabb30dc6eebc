// The receive loop and the cross-thread send, for the other files of the
// window system.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "protocol/window.h"

namespace hu::win {

struct LocalWindow;

struct Received {
  uint8_t kind = op::kMsgNone;
  op::WireMsg msg{};
  uint64_t send_id = 0;
  int64_t result = 0;
  uint32_t error = 0;
};

// One receive request (flags: op::kGet*), handling every message sent to
// this thread on the way. Returns a posted message, WM_QUIT, the end of
// this thread's send `wait_send`, or nothing.
Received Receive(uint32_t hwnd_filter, UINT min, UINT max, uint32_t flags, uint64_t wait_send);

// Sends through the server to a window of another thread; `error` is 0 or
// why it failed (ERROR_TIMEOUT, ERROR_INVALID_WINDOW_HANDLE).
LRESULT SendRemote(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, uint32_t flags, uint32_t timeout, DWORD* error);

// The children of `parent` (NULL: the top-level windows), top first.
std::vector<HWND> ListChildren(HWND parent);

// True (and the window) for a window of the calling thread.
bool IsOwnThreadWindow(HWND hwnd, std::shared_ptr<LocalWindow>* out);

// TIMERPROCs given to SetTimer in this process: DispatchMessage calls only these.
void RememberTimerProc(TIMERPROC proc);
bool IsTimerProc(TIMERPROC proc);

}  // namespace hu::win
