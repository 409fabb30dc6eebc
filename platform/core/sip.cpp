// The input panel's state, per process, as the last SipShowIM set it.
#include <sipapi.h>

#include <atomic>

#include "core/log.h"

namespace {

std::atomic<DWORD> g_sip_flags{SIPF_OFF};

}  // namespace

BOOL SipShowIM(DWORD dwFlag) {
  if (dwFlag != SIPF_ON && dwFlag != SIPF_OFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  g_sip_flags = dwFlag;
  hu::LogText(dwFlag == SIPF_ON ? "input panel shown\n" : "input panel hidden\n");
  return TRUE;
}

BOOL SipGetInfo(SIPINFO* pSipInfo) {
  if (!pSipInfo || pSipInfo->cbSize != sizeof(SIPINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD size = pSipInfo->cbSize;
  *pSipInfo = SIPINFO{};
  pSipInfo->cbSize = size;
  pSipInfo->fdwFlags = g_sip_flags;
  // The whole screen stays visible: there is no panel to cover it.
  pSipInfo->rcVisibleDesktop = {0, 0, 800, 480};
  return TRUE;
}
