// keyhelper: text values of the registry and the path of the navigation
// program, for the conductor and setup. Key paths are under
// HKEY_LOCAL_MACHINE; results are non-zero on success.
#pragma once

#include <windows.h>

#define KEYHELPER_API EXTERN_C DLLEXPORT

// Reads the text value `value` of `key` into `buffer`. *size is the buffer's
// size in bytes on entry (callers pass 520) and the bytes stored, terminator
// included, on return. The text is always terminated within the buffer; a
// value that is not text, or a text that does not fit, is not read.
KEYHELPER_API int ReadRegInfo(LPCWSTR key, LPCWSTR value, LPWSTR buffer, DWORD* size);

// Stores `text` as the text value `value` of `key`, creating the key.
KEYHELPER_API int WriteRegInfo(LPCWSTR key, LPCWSTR value, LPCWSTR text);

// Fills `buffer` (MAX_PATH characters) with the full path of the navigation
// program: the MapAppFolder and MapAppName values of SOFTWARE\MAPPATH.
KEYHELPER_API int ReadMapPath(LPWSTR buffer);
