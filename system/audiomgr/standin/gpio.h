// Stand-in for the board-line wrappers of the shared helpers, until they
// land: the same names and request format.
#pragma once

#include <windows.h>

int GetGpioInput(DWORD line);
int SetGpioOutput(DWORD line, DWORD level);
