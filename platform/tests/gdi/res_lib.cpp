// A library with resources of its own, for the per-module tests.
#include <windows.h>

#include "core/modules.h"

static const int kAnchor = 0;

HU_EXPORT HMODULE GdiResLibModule() { return hu::ModuleOfAddress(&kAnchor); }
