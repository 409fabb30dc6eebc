/*
 * Carries the reason for a failed call back to its caller.
 */
#pragma once

#include <windef.h>
#include <winerror.h>

DWORD GetLastError(void);
void SetLastError(DWORD dwErrCode);
