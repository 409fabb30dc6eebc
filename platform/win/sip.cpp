// The input panel: only its shown state exists, one for the process.
#include <sipapi.h>
#include <string.h>
#include <windows.h>

#include <atomic>

namespace {
// Atomic, so that threads can show and query the panel without a lock.
std::atomic<DWORD> g_sip_flags{SIPF_OFF};
}  // namespace

EXTERN_C BOOL SipShowIM(DWORD dwFlag) {
  if (dwFlag != SIPF_ON && dwFlag != SIPF_OFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  g_sip_flags.store(dwFlag);
  RETAILMSG(1, (TEXT("SipShowIM: input panel %s\r\n"), dwFlag == SIPF_ON ? TEXT("on") : TEXT("off")));
  return TRUE;
}

EXTERN_C BOOL SipGetInfo(SIPINFO* pSipInfo) {
  // The caller must set `cbSize` before the call; a smaller structure is refused before anything
  // is written.
  if (!pSipInfo || pSipInfo->cbSize < sizeof(SIPINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Saved across the memset, so the caller gets its own size back even when it is larger than
  // SIPINFO.
  const DWORD size = pSipInfo->cbSize;
  memset(pSipInfo, 0, sizeof(SIPINFO));
  pSipInfo->cbSize = size;
  pSipInfo->fdwFlags = g_sip_flags.load();
  // The whole screen, whether the panel is on or off.
  pSipInfo->rcVisibleDesktop = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  return TRUE;
}
