// The multimedia timers' hooks for the manual clock of tests.
#pragma once

#include <stdint.h>

namespace hu::win {

// The next time a multimedia timer of this process falls due (~0: none).
uint64_t MmTimersNextDeadline();
// Waits (in real time, bounded) until every timer due by now has run.
void MmTimersSettle();

}  // namespace hu::win
