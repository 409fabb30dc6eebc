// Which files the rear music player gives to the graph: protected ASF files
// (.wma with a "DRM" content encryption object) are refused.
#pragma once

#include <windows.h>

BOOL IsPlayableFile(LPCWSTR pszPath);
// FALSE for a file that cannot be opened or holds a "DRM" encryption object
// in its ASF header; TRUE for any other file (also one that is no ASF file,
// or whose header ends early: the renderer judges it).
BOOL IsUnprotectedAsf(LPCWSTR pszPath);
