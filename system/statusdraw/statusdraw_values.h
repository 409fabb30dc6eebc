// The shared block as the library's own code reads it.
#pragma once

#include "statusdraw.h"

// The value of one slot (read whole).
LONG StatusValue(int slot);
// The library's module, whose resources hold the bar's bitmaps.
HINSTANCE StatusdrawInstance();
