// LocalAlloc, LocalFree, LocalSize, GlobalMemoryStatus.
#pragma once

#include <windef.h>
