// LoaderPassword.cfg. A parental lock must not open by accident: a file too
// short to hold both fields, or one holding a password no one can type,
// reads as missing (lock on, default password), and the file is replaced
// only by a complete new one, so that a power cut leaves the old or the new
// file whole.
#include "parentalpw.h"

#include <string.h>

#include <vector>

#include "hu/cut_safe_save.h"

namespace {

// FALSE when the contents are not a whole record.
BOOL RecordWhole(const BYTE* data, DWORD n, LOADER_PASSWORD_RECORD* pRecord) {
  LOADER_PASSWORD_RECORD record = {};
  // A longer file holds the record first, as it was always read.
  if (n < sizeof(record)) {
    RETAILMSG(1, (TEXT("::LoaderPassword:%s holds %u bytes, not a record \r\n"), LOADER_PASSWORD_FILE,
                  static_cast<UINT>(n)));
    return FALSE;
  }
  memcpy(&record, data, sizeof(record));
  if (record.dwPassword != LOADER_NOT_SET && record.dwPassword > LOADER_PASSWORD_MAX) {
    RETAILMSG(1, (TEXT("::LoaderPassword:%s holds no four-digit password \r\n"), LOADER_PASSWORD_FILE));
    return FALSE;
  }
  *pRecord = record;
  return TRUE;
}

// The file, or the new one a power cut left whole before it could take the
// old one's place.
BOOL ReadRecord(LOADER_PASSWORD_RECORD* pRecord) {
  std::vector<BYTE> file;
  auto whole = [pRecord](const BYTE* data, DWORD n) { return RecordWhole(data, n, pRecord); };
  return hu::LoadFileCutSafe(LOADER_PASSWORD_FILE, &file, whole, LOADER_PASSWORD_NEW_FILE);
}

DWORD DefaultPassword() {
  DWORD dwPassword = LOADER_DEFAULT_PASSWORD;
  HKEY hKey;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, LOADER_DEFAULT_PASSWORD_KEY, 0, 0, &hKey) != ERROR_SUCCESS) return dwPassword;
  DWORD dwType = 0, dwData = 0, cbData = sizeof(dwData);
  if (RegQueryValueEx(hKey, LOADER_DEFAULT_PASSWORD_VALUE, NULL, &dwType, reinterpret_cast<LPBYTE>(&dwData),
                      &cbData) == ERROR_SUCCESS) {
    if (dwType == REG_DWORD && cbData == sizeof(dwData) && dwData <= LOADER_PASSWORD_MAX) {
      dwPassword = dwData;
    } else {
      RETAILMSG(1, (TEXT("::LoaderPassword:%s is no four-digit number, %u used \r\n"),
                    LOADER_DEFAULT_PASSWORD_VALUE, static_cast<UINT>(dwPassword)));
    }
  }
  RegCloseKey(hKey);
  return dwPassword;
}

BOOL WriteRecord(const LOADER_PASSWORD_RECORD& record) {
  return hu::SaveFileCutSafe(LOADER_PASSWORD_FILE, &record, sizeof(record), LOADER_PASSWORD_NEW_FILE);
}

}  // namespace

DWORD GetLoaderPassword(void) {
  LOADER_PASSWORD_RECORD record;
  if (!ReadRecord(&record) || record.dwPassword == LOADER_NOT_SET) return DefaultPassword();
  return record.dwPassword;
}

DWORD GetLoaderLockMode(void) {
  LOADER_PASSWORD_RECORD record;
  if (!ReadRecord(&record) || record.dwLockMode == LOADER_NOT_SET) return LOADER_DEFAULT_LOCK_MODE;
  return record.dwLockMode;
}

CLoaderPassword::CLoaderPassword() : m_dwLoaderLockMode(GetLoaderLockMode()), m_dwLoaderPassword(GetLoaderPassword()) {}

// A value the file did not take is not kept: the disc player reads the
// file, and setup must not show (or check against) another value than it.
int CLoaderPassword::SetLoaderLockMode(DWORD dwMode) {
  if (!WriteRecord({dwMode, m_dwLoaderPassword})) return 0;
  m_dwLoaderLockMode = dwMode;
  return 1;
}

int CLoaderPassword::SetLoaderPassword(DWORD dwPassword) {
  // A password that cannot be typed would lock the disc player for good.
  if (dwPassword > LOADER_PASSWORD_MAX) return 0;
  if (!WriteRecord({m_dwLoaderLockMode, dwPassword})) return 0;
  m_dwLoaderPassword = dwPassword;
  return 1;
}
