// The unit's loader's check of an image, for a program that must know
// before it writes a program or a library into the unit that the loader
// will take it: CreateProcess and LoadLibrary refuse, with the same error,
// every file this check refuses.
#pragma once

#include <windows.h>

namespace hu {

// ERROR_SUCCESS when the file at the CE path `path` is an image the loader
// maps; otherwise the error a start or a load of it fails with
// (ERROR_BAD_EXE_FORMAT for a file that is empty, cut short or no image of
// this board; ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, or the path's own
// error).
DWORD CheckImageFile(LPCWSTR path);

}  // namespace hu
