#pragma once

#include <windef.h>

// Milliseconds since the unit started; wraps after 49.7 days like the device's.
DWORD GetTickCount(void);
