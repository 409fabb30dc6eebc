// Board lines: one kernel request per operation. A read that fails reads
// as a low line (or a supply that is not good).
#pragma once

#include <windows.h>

#include "shareddef.h"

// 1 when the line is high, else 0.
EXTERN_C int GetGpioInput(DWORD dwLine);
// The kernel call's result.
EXTERN_C int SetGpioOutput(DWORD dwLine, DWORD dwLevel);
EXTERN_C int SetGpioIntEnable(DWORD dwLine, DWORD dwOn);
EXTERN_C int SetGpioIntEdge(DWORD dwLine, DWORD dwEdge);
EXTERN_C int ClearGpioInt(DWORD dwLine);
// dwOutput 1 makes the line an output.
EXTERN_C int SetGpioDirection(DWORD dwLine, DWORD dwOutput);
// 1 when the supply switched by the line is good, else 0.
EXTERN_C int GetGpioPowerStatus(DWORD dwLine);
