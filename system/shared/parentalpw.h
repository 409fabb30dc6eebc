// The parental lock of the disc player: its lock mode and password in
// LoaderPassword.cfg, which setup writes and the disc player reads.
#pragma once

#include <windows.h>

#include "shareddef.h"

// The stored password, or the default password when the file is missing,
// unreadable or damaged or the password is not set.
DWORD GetLoaderPassword(void);
// The stored lock mode (0 = off), or LOADER_DEFAULT_LOCK_MODE (on) when the
// file is missing, unreadable or damaged or the mode is not set.
DWORD GetLoaderLockMode(void);

// The lock mode and password as their owner (setup's main window) keeps
// them: read from the file at construction and kept current by the
// setters, which write the file anew.
class CLoaderPassword {
 public:
  CLoaderPassword();

  // Writes {dwMode, the kept password} and keeps dwMode. 1 when the file was
  // written; 0 when it was not, the old file and the kept value staying as
  // they were.
  int SetLoaderLockMode(DWORD dwMode);
  // Writes {the kept mode, dwPassword} and keeps dwPassword; 1 or 0 as above.
  // A password of more than four digits is refused (0, nothing kept).
  int SetLoaderPassword(DWORD dwPassword);

  DWORD m_dwLoaderLockMode;
  DWORD m_dwLoaderPassword;
};
