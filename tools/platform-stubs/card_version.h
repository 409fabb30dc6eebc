// The module updaters' stand-ins read the card's module version as it is.
#pragma once

#include <windows.h>

#include <vector>

// The file's bytes; FALSE when it is missing or too large to be a version.
inline BOOL ReadCardVersion(LPCWSTR path, std::vector<BYTE>* bytes) {
  const DWORD kMaxVersionFile = 4096;
  HANDLE f = CreateFile(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  if (f == INVALID_HANDLE_VALUE) return FALSE;
  DWORD size = GetFileSize(f, NULL);
  BOOL ok = size != INVALID_FILE_SIZE && size <= kMaxVersionFile;
  if (ok) {
    bytes->resize(size);
    DWORD got = 0;
    ok = size == 0 || (ReadFile(f, bytes->data(), size, &got, NULL) && got == size);
  }
  CloseHandle(f);
  return ok;
}
