// TRegKey: one open registry key, closed when the object dies. Opening
// always creates a missing key.
#pragma once

#include "common.h"

class WINTOOLS_API TRegKey {
 public:
  TRegKey();
  TRegKey(HKEY hRoot, LPCWSTR pszSubKey);
  virtual ~TRegKey();
  // An object owns its key: a copy would close it a second time.
  TRegKey(const TRegKey&) = delete;
  TRegKey& operator=(const TRegKey&) = delete;

  void CloseKey();
  int CreateKey(HKEY hRoot, LPCWSTR pszSubKey);
  int OpenKey(HKEY hRoot, LPCWSTR pszSubKey);
  // dwSize: in, the buffer's size in bytes; out, the value's size.
  int ReadValue(LPCWSTR pszName, LPVOID pData, DWORD& dwSize, DWORD& dwType);
  int WriteValue(LPCWSTR pszName, LPCVOID pData, DWORD dwSize, DWORD dwType);
  int RemoveValue(LPCWSTR pszName);
  int RemoveKey(LPCWSTR pszSubKey);

 protected:
  HKEY m_hKey;
};
