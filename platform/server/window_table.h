// The seam between the window service (server/windows*.cpp) and the display
// service (server/display*.cpp): the display reads the windows' places and
// order from here to give top-level windows their surfaces and to compose
// the screen. The window service implements it (its Service class also
// derives from WindowTable, so Server::Find<WindowTable>() finds it).
#pragma once

#include <stdint.h>
#include <windef.h>

#include <vector>

namespace hu::server {

struct WindowView {
  uint32_t hwnd = 0;
  uint32_t parent = 0;       // 0 for a top-level window
  uint32_t owner = 0;        // owner window of a pop-up, 0 if none
  uint32_t pid = 0;          // owning process
  uint32_t style = 0;
  uint32_t exstyle = 0;
  RECT rect = {0, 0, 0, 0};  // screen coordinates
  bool visible = false;      // WS_VISIBLE here and on every ancestor
  std::vector<RECT> region;  // window region in window coordinates; empty: none
};

class WindowTable {
 public:
  virtual ~WindowTable() = default;
  // Top-level windows, topmost first (WS_EX_TOPMOST ones before the rest).
  virtual std::vector<WindowView> TopLevelsInZOrder() const = 0;
  virtual bool GetWindow(uint32_t hwnd, WindowView* out) const = 0;
};

}  // namespace hu::server
