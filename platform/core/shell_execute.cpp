// ShellExecuteEx: the shell's way to start a program, here CreateProcess
// with the shell's reporting.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "core/log.h"
#include "core/process_start.h"
#include "core/utf.h"

namespace {

// The size the device's callers give.
constexpr DWORD kDeviceInfoSize = 60;

// The show commands that bring the program's window forward.
bool Activates(int show) {
  switch (show) {
    case SW_SHOWNORMAL:
    case SW_SHOWMAXIMIZED:
    case SW_SHOW:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
      return true;
    default:
      return false;
  }
}

// Gives the shell's code for `hInstApp`, where values up to 32 mean failure. An error without a
// case of its own becomes SE_ERR_NOASSOC.
INT_PTR ShellError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return SE_ERR_FNF;
    case ERROR_PATH_NOT_FOUND: return SE_ERR_PNF;
    case ERROR_ACCESS_DENIED: return SE_ERR_ACCESSDENIED;
    case ERROR_NOT_ENOUGH_MEMORY: return SE_ERR_OOM;
    default: return SE_ERR_NOASSOC;
  }
}

}  // namespace

// Accepts the default verb or "open", starts the program through StartUnitProgram and reports the
// outcome twice: in `hInstApp` and as the return value with the last error.
BOOL ShellExecuteEx(LPSHELLEXECUTEINFO pExecInfo) {
  if (!pExecInfo || (pExecInfo->cbSize != sizeof(SHELLEXECUTEINFO) && pExecInfo->cbSize != kDeviceInfoSize)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool keep_process = (pExecInfo->fMask & SEE_MASK_NOCLOSEPROCESS) != 0;
  // Cleared before anything can fail, so that a caller who asked for the process never finds a
  // stale handle there.
  if (keep_process) pExecInfo->hProcess = NULL;
  std::u16string verb = hu::Str16(pExecInfo->lpVerb);
  if (!verb.empty() && verb != u"open") {
    pExecInfo->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(SE_ERR_NOASSOC));
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  // A local copy gives StartUnitProgram a writable buffer in place of the caller's string.
  std::u16string parameters = hu::Str16(pExecInfo->lpParameters);
  PROCESS_INFORMATION pi = {};
  if (!pExecInfo->lpFile ||
      !hu::StartUnitProgram(pExecInfo->lpFile, parameters.data(), Activates(pExecInfo->nShow), &pi, pExecInfo->nShow)) {
    // Read before logging, which may change the last error, and set again below.
    DWORD error = pExecInfo->lpFile ? GetLastError() : static_cast<DWORD>(ERROR_FILE_NOT_FOUND);
    // Never a message box: the failure goes to the log.
    hu::LogText("platform: ShellExecuteEx " + hu::ToUtf8(hu::Str16(pExecInfo->lpFile)) + " failed, error " +
                std::to_string(error) + "\n");
    pExecInfo->hInstApp = reinterpret_cast<HINSTANCE>(ShellError(error));
    SetLastError(error);
    return FALSE;
  }
  // The structure has no field for the thread, so its handle is closed here. The process handle
  // passes to the caller under SEE_MASK_NOCLOSEPROCESS and is closed otherwise.
  CloseHandle(pi.hThread);
  if (keep_process) {
    pExecInfo->hProcess = pi.hProcess;
  } else {
    CloseHandle(pi.hProcess);
  }
  // Callers test for a value above 32 as success.
  pExecInfo->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(33));
  return TRUE;
}
