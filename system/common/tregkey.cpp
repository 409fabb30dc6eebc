/*
 * Keeps one registry handle and turns the error codes of the Win32 calls into TRUE or FALSE. The
 * value and key calls work on the handle CreateKey last stored, so an opening call has to succeed
 * before them.
 */
#include "tregkey.h"

namespace {

const WCHAR kFileName[] = TEXT("tregkey");

}  // namespace

TRegKey::TRegKey() : m_hKey(NULL) {}

TRegKey::TRegKey(HKEY hRoot, LPCWSTR pszSubKey) : m_hKey(NULL) { CreateKey(hRoot, pszSubKey); }

TRegKey::~TRegKey() { CloseKey(); }

void TRegKey::CloseKey() {
  if (m_hKey) RegCloseKey(m_hKey);
  // Cleared so that the destructor does not close the handle again after an explicit CloseKey.
  m_hKey = NULL;
}

int TRegKey::CreateKey(HKEY hRoot, LPCWSTR pszSubKey) {
  // The old key goes first: if the call below fails, the object holds no key, not the previous
  // one.
  CloseKey();
  DWORD dwDisposition = 0;
  if (RegCreateKeyEx(hRoot, pszSubKey, 0, NULL, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, NULL, &m_hKey,
                     &dwDisposition) != ERROR_SUCCESS) {
    m_hKey = NULL;
    return FALSE;
  }
  return TRUE;
}

int TRegKey::OpenKey(HKEY hRoot, LPCWSTR pszSubKey) { return CreateKey(hRoot, pszSubKey); }

int TRegKey::ReadValue(LPCWSTR pszName, LPVOID pData, DWORD& dwSize, DWORD& dwType) {
  if (!WT_CHECK(m_hKey, kFileName)) return FALSE;
  // A buffer that is too small gives FALSE as well, with the size needed left in dwSize.
  return RegQueryValueEx(m_hKey, pszName, NULL, &dwType, static_cast<LPBYTE>(pData), &dwSize) == ERROR_SUCCESS;
}

int TRegKey::WriteValue(LPCWSTR pszName, LPCVOID pData, DWORD dwSize, DWORD dwType) {
  if (!WT_CHECK(m_hKey, kFileName)) return FALSE;
  return RegSetValueEx(m_hKey, pszName, 0, dwType, static_cast<const BYTE*>(pData), dwSize) == ERROR_SUCCESS;
}

int TRegKey::RemoveValue(LPCWSTR pszName) {
  if (!WT_CHECK(m_hKey, kFileName)) return FALSE;
  return RegDeleteValue(m_hKey, pszName) == ERROR_SUCCESS;
}

int TRegKey::RemoveKey(LPCWSTR pszSubKey) {
  if (!WT_CHECK(m_hKey, kFileName)) return FALSE;
  return RegDeleteKey(m_hKey, pszSubKey) == ERROR_SUCCESS;
}
