// Driver calls on ADD1:. Every chip access is tried up to CHIP_IO_ATTEMPTS
// times; each failed attempt logs its chip's line (attempt, attempts, last
// error) and calls onFail with the attempt number.
#pragma once

#include <windows.h>

#include <functional>

BOOL ChipIoctl(HANDLE hDev, DWORD dwCode, const void* pIn, DWORD nInSize, void* pOut, DWORD nOutSize,
               DWORD* pReturned, const WCHAR* pszFailFmt, const std::function<void(int)>& onFail = nullptr);
