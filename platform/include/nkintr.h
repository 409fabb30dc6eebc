// Interrupts: InterruptInitialize, InterruptDone, InterruptDisable.
#pragma once

#include <windef.h>
