// Virtual-key codes by name, for `hu key`.
#pragma once

#include <string>

namespace hu::launcher {

// The code of `text`: a number 1-254 (decimal or 0x hex), a VK_ name of the
// platform's headers (any case, VK_ may be left out), or a single letter,
// whose code is its upper-case character. -1 when it names no key.
int VirtualKey(const std::string& text);

}  // namespace hu::launcher
