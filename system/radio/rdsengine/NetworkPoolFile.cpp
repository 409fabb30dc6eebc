// Rds.DB: the band records, then the preset records, then one byte that is
// the XOR of all the bytes before it. The counts are not stored: they are
// those of the pool that reads or writes the file.
#include <string.h>

#include "NetworkPool.h"
#include "RdsManager.h"

BOOL CNetworkPool::ReadRecords(HANDLE hFile, RDS_NETWORK* records, BYTE count, LPCWSTR what, BYTE* pSum) {
  DWORD size = static_cast<DWORD>(count) * RDS_NETWORK_SIZE;
  DWORD got = 0;
  if (!ReadFile(hFile, records, size, &got, NULL)) {
    RETAILMSG(1, (TEXT("ERROR: CNetworkPool::Load - %s - ReadFile Fail! \r\n"), what));
    return FALSE;
  }
  if (got != size) {
    RETAILMSG(1, (TEXT("ERROR: CNetworkPool::Load - %s - read File Size unmatched! \r\n"), what));
    return FALSE;
  }
  const BYTE* bytes = reinterpret_cast<const BYTE*>(records);
  for (DWORD i = 0; i < size; i++) *pSum ^= bytes[i];
  return TRUE;
}

BOOL CNetworkPool::WriteRecords(HANDLE hFile, const RDS_NETWORK* records, BYTE count, LPCWSTR what, BYTE* pSum) {
  DWORD size = static_cast<DWORD>(count) * RDS_NETWORK_SIZE;
  DWORD written = 0;
  if (!WriteFile(hFile, records, size, &written, NULL)) {
    RETAILMSG(1, (TEXT("ERROR: CNetworkPool::Save - %s - WriteFile Fail! \r\n"), what));
    return FALSE;
  }
  if (written != size) {
    RETAILMSG(1, (TEXT("ERROR: CNetworkPool::Save - %s - Written File Size unmatched! \r\n"), what));
    return FALSE;
  }
  const BYTE* bytes = reinterpret_cast<const BYTE*>(records);
  for (DWORD i = 0; i < size; i++) *pSum ^= bytes[i];
  return TRUE;
}

BOOL CNetworkPool::Load() {
  if (RdsMan_NoNetworkFile()) return FALSE;
  if (!bandNwp || !presetNwp) return FALSE;
  CRdsLock lock(m_cs);
  HANDLE hFile = CreateFile(RDS_NETWORK_FILE, GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (hFile == INVALID_HANDLE_VALUE) {
    RETAILMSG(1, (TEXT("ERROR: CNetworkPool::Load - File Open Fail! ec=%d\r\n"), static_cast<int>(GetLastError())));
    return FALSE;
  }
  BYTE sum = 0;
  if (!ReadRecords(hFile, bandNwp, m_byBands, TEXT("bandNwp"), &sum) ||
      !ReadRecords(hFile, presetNwp, m_byPresets, TEXT("presetNwp"), &sum)) {
    CloseHandle(hFile);
    return FALSE;
  }
  BYTE stored = 0;
  DWORD got = 0;
  if (!ReadFile(hFile, &stored, 1, &got, NULL)) {
    RETAILMSG(1, (TEXT("ERROR: CNetworkPool::Load - Check Sum - ReadFile Fail! \r\n")));
    CloseHandle(hFile);
    return FALSE;
  }
  CloseHandle(hFile);
  if (got != 1) {
    RETAILMSG(1, (TEXT("ERROR: CNetworkPool::Load - Check sum read Fail! \r\n")));
    return FALSE;
  }
  if (stored != sum) {
    RETAILMSG(1, (TEXT("ERROR: CNetworkPool::Load - Check sum Fail! \r\n")));
    return FALSE;
  }
  // The checksum is one byte: a record whose entry count does not fit the
  // record would still make every list operation run past it.
  RDS_NETWORK* arrays[2] = {bandNwp, presetNwp};
  BYTE counts[2] = {m_byBands, m_byPresets};
  for (int a = 0; a < 2; a++) {
    for (int i = 0; i < counts[a]; i++) {
      if (arrays[a][i].count > RDS_NETWORK_AFS) {
        RETAILMSG(1, (TEXT("ERROR: CNetworkPool::Load - entry count out of range! \r\n")));
        return FALSE;
      }
    }
  }
  // The seconds counter starts anew with each run: no stored time holds.
  for (int a = 0; a < 2; a++) {
    for (int i = 0; i < counts[a]; i++) {
      for (RDS_AF_ENTRY& e : arrays[a][i].af) {
        e.piTime = -1;
        e.seenTime = -1;
      }
    }
  }
  return TRUE;
}

BOOL CNetworkPool::Save() {
  if (RdsMan_NoNetworkFile()) return TRUE;
  if (!bandNwp || !presetNwp) return FALSE;
  CRdsLock lock(m_cs);
  CreateDirectory(RDS_NETWORK_DIR1, NULL);
  CreateDirectory(RDS_NETWORK_DIR2, NULL);
  HANDLE hFile = CreateFile(RDS_NETWORK_FILE, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (hFile == INVALID_HANDLE_VALUE) {
    RETAILMSG(1, (TEXT("ERROR: CNetworkPool::Save - File Open Fail! ec=%d\r\n"), static_cast<int>(GetLastError())));
    return FALSE;
  }
  BYTE sum = 0;
  if (!WriteRecords(hFile, bandNwp, m_byBands, TEXT("bandNwp"), &sum) ||
      !WriteRecords(hFile, presetNwp, m_byPresets, TEXT("presetNwp"), &sum)) {
    CloseHandle(hFile);
    return FALSE;
  }
  DWORD written = 0;
  if (!WriteFile(hFile, &sum, 1, &written, NULL)) {
    RETAILMSG(1, (TEXT("ERROR: CNetworkPool::Save - Check sum WriteFile Fail! \r\n")));
    CloseHandle(hFile);
    return FALSE;
  }
  if (written != 1) {
    RETAILMSG(1, (TEXT("ERROR: CNetworkPool::Save - Check sum write Fail! \r\n")));
    CloseHandle(hFile);
    return FALSE;
  }
  CloseHandle(hFile);
  return TRUE;
}
