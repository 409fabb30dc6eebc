// `hu ping`: whether every top-level window of the unit answers.
#pragma once

namespace hu::launcher {

// Sends WM_NULL to every top-level window at once, each from a thread of
// its own, and prints those that gave no answer within `timeout_ms` (a hung
// program holds one send, not the whole look). Returns how many did not.
int PingWindows(unsigned timeout_ms);

}  // namespace hu::launcher
