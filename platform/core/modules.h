// Modules: the program and its shared libraries, as HINSTANCE/HMODULE.
//
// An HMODULE is the module's load base address (dladdr's dli_fbase), so any
// code can name its own module with ModuleOfAddress(&something_of_its_own):
// GetModuleHandle(NULL) is the executable's base, LoadLibrary returns the
// library's base, and resources are registered and found by that base.
#pragma once

#include <windef.h>

#include <string>

namespace hu {

// The module containing `addr` (code or data), or NULL.
HMODULE ModuleOfAddress(const void* addr);
// The executable's module.
HMODULE MainModule();
// The host path of a module's file, or "" for an unknown handle.
std::string ModuleHostPath(HMODULE module);

}  // namespace hu
