// The interrupt side of the bit decoder: Thrd_RdsIST turns the RDS
// interrupt into a wake-up of the decoder thread.
#pragma once

#include <windows.h>

extern HANDLE g_hEventRdsIST;
extern HANDLE g_hEventRdsBitBufferNotEmpty;

BOOL RdsIST_Init(void);
BOOL RdsIST_DeInit(void);
// TRUE between a successful RdsIST_Init and RdsIST_DeInit.
BOOL RdsIST_Started(void);

// The storm rule for one wake-up that came `elapsedMs` after its wait
// began: TRUE when it is one too many in a row (the interrupt is then
// given up); *pRun counts the fast wake-ups so far.
BOOL RdsIST_TooFrequent(DWORD elapsedMs, int* pRun);
