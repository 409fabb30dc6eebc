// System interrupts: a SYSINTR obtained with IOCTL_HAL_REQUEST_SYSINTR is
// bound to an event; the board sets the event when the interrupt fires.
#pragma once

#include <windef.h>

#define SYSINTR_NOP 0
#define SYSINTR_RESCHED 1
#define SYSINTR_BREAK 2
#define SYSINTR_DEVICES 8
#define SYSINTR_FIRMWARE (SYSINTR_DEVICES + 8)
#define SYSINTR_MAXIMUM 72
#define SYSINTR_UNDEFINED 0xFFFFFFFF

// Binds `hEvent` (an auto-reset event) to the system interrupt and enables
// it. The event is set when the interrupt fires; the interrupt stays masked
// until InterruptDone.
BOOL InterruptInitialize(DWORD idInt, HANDLE hEvent, LPVOID pvData, DWORD cbData);
// Acknowledges: unmasks the interrupt. A source that is still asserted
// (a level interrupt) fires again at once.
void InterruptDone(DWORD idInt);
// Unbinds the event and disables the interrupt.
void InterruptDisable(DWORD idInt);
