// The pop-ups made by the library's C functions: one of each per process,
// closed and freed when the library is unloaded.
#pragma once

namespace skinctl {

void CloseKeyboard();
void CloseVolume();
void CloseStatusBar();

// Keyboard, volume pop-up, status-bar strip, in this order.
inline void CloseSingletons() {
  CloseKeyboard();
  CloseVolume();
  CloseStatusBar();
}

}  // namespace skinctl
