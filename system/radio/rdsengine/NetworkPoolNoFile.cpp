// Until the platform offers files, the pool has no file: loading fails
// (the pool is then cleared) and saving reports the missing service.
#include "NetworkPool.h"
#include "RdsLog.h"
#include "RdsManager.h"

BOOL CNetworkPool::Load() {
  if (RdsMan_NoNetworkFile()) return FALSE;
  RdsLog("ERROR: CNetworkPool::Load - File Open Fail! ec=%d\r\n", static_cast<int>(ERROR_NOT_SUPPORTED));
  return FALSE;
}

BOOL CNetworkPool::Save() {
  if (RdsMan_NoNetworkFile()) return TRUE;
  RdsLog("ERROR: CNetworkPool::Save - File Open Fail! ec=%d\r\n", static_cast<int>(ERROR_NOT_SUPPORTED));
  return FALSE;
}
