// Opening a file on a CE path with the platform's rules, for CreateFile and
// the C library's streams alike: dispositions, the read-only attribute,
// share modes (between handles of every process of the unit), attributes
// of new files.
#pragma once

#include <windef.h>

#include <string>
#include <string_view>

namespace hu {

struct FileOpenRequest {
  DWORD access = 0;       // GENERIC_READ | GENERIC_WRITE
  DWORD share = 0;        // FILE_SHARE_*
  DWORD disposition = 0;  // CREATE_NEW ... TRUNCATE_EXISTING
  DWORD attributes = 0;   // FILE_ATTRIBUTE_* of a new file
  bool append = false;    // every write goes to the end
};

struct OpenedFile {
  int fd = -1;  // readable always, writable when asked
  bool existed = false;
  bool readable = false;
  bool writable = false;
  std::string host;
};

// False with the Win32 error in *error.
bool OpenCeFile(std::u16string_view ce_path, const FileOpenRequest& request, OpenedFile* out, DWORD* error);

// True while a handle of any process holds the file without
// FILE_SHARE_DELETE: the file cannot be deleted or renamed then.
bool FileInUse(const std::string& host_path);

DWORD Win32ErrorFromErrno(int err);

}  // namespace hu
