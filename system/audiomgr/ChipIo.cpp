/*
 * Sends a driver call and repeats it at once on failure, up to a fixed number of attempts; the
 * returned byte count is passed on only after success.
 */
#include "ChipIo.h"

#include "avmandef.h"

BOOL ChipIoctl(HANDLE hDev, DWORD dwCode, const void* pIn, DWORD nInSize, void* pOut, DWORD nOutSize,
               DWORD* pReturned, const WCHAR* pszFailFmt, const std::function<void(int)>& onFail) {
  for (int attempt = 1; attempt <= CHIP_IO_ATTEMPTS; attempt++) {
    DWORD returned = 0;
    if (DeviceIoControl(hDev, dwCode, const_cast<void*>(pIn), nInSize, pOut, nOutSize, &returned, NULL)) {
      if (pReturned) *pReturned = returned;
      return TRUE;
    }
    // Fetched before logging, which could change the last error.
    DWORD err = GetLastError();
    RETAILMSG(1, (pszFailFmt, attempt, CHIP_IO_ATTEMPTS, err));
    if (onFail) onFail(attempt);
  }
  return FALSE;
}
