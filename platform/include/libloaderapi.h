// Modules: LoadLibrary, GetProcAddress, GetModuleFileName, resources.
#pragma once

#include <windef.h>
