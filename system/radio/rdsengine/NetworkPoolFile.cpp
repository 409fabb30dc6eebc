// Rds.DB: the band records, then the preset records, then one byte that is
// the XOR of all the bytes before it. The counts are not stored: they are
// those of the pool that reads or writes the file.
#include <string.h>

#include <vector>

#include "hu/cut_safe_save.h"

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

// Replaced whole through the platform's cut-safe save: a power cut leaves
// the old pool or the new one.
BOOL CNetworkPool::Save() {
  if (RdsMan_NoNetworkFile()) return TRUE;
  if (!bandNwp || !presetNwp) return FALSE;
  CRdsLock lock(m_cs);
  CreateDirectory(RDS_NETWORK_DIR1, NULL);
  CreateDirectory(RDS_NETWORK_DIR2, NULL);
  const DWORD bands = static_cast<DWORD>(m_byBands) * RDS_NETWORK_SIZE;
  const DWORD presets = static_cast<DWORD>(m_byPresets) * RDS_NETWORK_SIZE;
  std::vector<BYTE> file(bands + presets + 1);
  memcpy(file.data(), bandNwp, bands);
  memcpy(file.data() + bands, presetNwp, presets);
  BYTE sum = 0;
  for (DWORD i = 0; i < bands + presets; i++) sum ^= file[i];
  file[bands + presets] = sum;
  if (!hu::SaveFileCutSafe(RDS_NETWORK_FILE, file.data(), static_cast<DWORD>(file.size()))) {
    RETAILMSG(1, (TEXT("ERROR: CNetworkPool::Save - File Save Fail! ec=%d\r\n"), static_cast<int>(GetLastError())));
    return FALSE;
  }
  return TRUE;
}
