// ShellExecuteEx: starts a program by CE path.
#pragma once

#include <windef.h>
#include <winreg.h>

#define SEE_MASK_NOCLOSEPROCESS 0x00000040
#define SEE_MASK_FLAG_NO_UI 0x00000400

#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31

typedef struct _SHELLEXECUTEINFO {
  DWORD cbSize;  // sizeof(SHELLEXECUTEINFO); the device's 60 is taken too
  ULONG fMask;
  HWND hwnd;
  LPCWSTR lpVerb;  // NULL or "open"
  LPCWSTR lpFile;  // the program's CE path
  LPCWSTR lpParameters;  // its command line
  LPCWSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;  // > 32 on success, an SE_ERR_ code on failure
  LPVOID lpIDList;
  LPCWSTR lpClass;
  HKEY hkeyClass;
  DWORD dwHotKey;
  HANDLE hIcon;
  HANDLE hProcess;  // with SEE_MASK_NOCLOSEPROCESS: the started process
} SHELLEXECUTEINFO, *LPSHELLEXECUTEINFO;

// Starts lpFile with lpParameters, as CreateProcess does; never shows an
// error box (failures are logged and reported through the last error).
BOOL ShellExecuteEx(LPSHELLEXECUTEINFO pExecInfo);
#define ShellExecuteExW ShellExecuteEx
typedef SHELLEXECUTEINFO SHELLEXECUTEINFOW;
typedef SHELLEXECUTEINFO* LPSHELLEXECUTEINFOW;
