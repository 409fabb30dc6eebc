// Driving the unit's windows from outside, for the launcher and command
// line and for tests: inject touches and keys, list the windows.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace hu::win {

enum class Touch { kDown = 0, kMove = 1, kUp = 2 };

// A touch at screen (x, y). Returns the window that got it (NULL: none).
HWND InjectTouch(Touch kind, int x, int y);
// A key press or release of virtual key `vk`, as keybd_event makes it.
// Returns the window that got it (NULL: none).
HWND InjectKey(BYTE vk, bool up);

struct WindowEntry {
  HWND hwnd = nullptr;
  HWND parent = nullptr;
  HWND owner = nullptr;
  DWORD pid = 0;
  DWORD tid = 0;
  DWORD style = 0;
  DWORD exstyle = 0;
  RECT rect = {0, 0, 0, 0};  // screen
  bool visible = false;      // WS_VISIBLE here and on every ancestor
  unsigned z = 0;            // place among its siblings, 0 = top
  bool foreground = false;
  bool focus = false;
  std::u16string cls;
  std::u16string title;
};

// Every window of the unit: top-level windows in z-order (topmost first),
// each followed by its descendants.
std::vector<WindowEntry> ListWindows();

// What the window system still has to do: a set of op::kBusy* bits
// (protocol/window.h), 0 when it is idle; kIdleUnknown when the unit
// server does not answer.
constexpr uint32_t kIdleUnknown = 0xFFFFFFFFu;
uint32_t IdleState();

// The message a program of the unit registered under `name` (as
// RegisterWindowMessage compares names), without registering it: 0 when
// none did.
UINT FindRegisteredMessage(const std::u16string& name);

}  // namespace hu::win
