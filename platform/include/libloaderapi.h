// Modules: the program and its libraries.
//
// An HMODULE (HINSTANCE) is the module's load base address.
// GetModuleHandle(NULL) is the program's. LoadLibrary takes a CE path, or a
// bare file name looked up (case-insensitively) in the program's folder,
// "\NAND Flash\APP\" and "\Windows\"; "coredll.dll" is the platform itself.
#pragma once

#include <windef.h>

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

HMODULE LoadLibrary(LPCWSTR lpLibFileName);
#define LoadLibraryW LoadLibrary
BOOL FreeLibrary(HMODULE hLibModule);
// Finds a function the module itself exports (extern "C" names).
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
FARPROC GetProcAddress(HMODULE hModule, LPCWSTR lpProcName);
FARPROC GetProcAddressW(HMODULE hModule, LPCWSTR lpProcName);
FARPROC GetProcAddressA(HMODULE hModule, LPCSTR lpProcName);
// NULL: the program. A name: a loaded module of that file name.
HMODULE GetModuleHandle(LPCWSTR lpModuleName);
#define GetModuleHandleW GetModuleHandle
// The module's CE path ("\NAND Flash\APP\Conductor.exe"), or its host path
// when it lies outside the unit. A name that does not fit is cut, the
// result is nSize and the last error ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileName(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
#define GetModuleFileNameW GetModuleFileName
// Thread notifications are never sent here; this only says yes.
BOOL DisableThreadLibraryCalls(HMODULE hLibModule);

// A library's DllMain. Write, in one source file of the library:
//
//   BOOL WINAPI DllMain(HINSTANCE hinst, DWORD reason, LPVOID reserved) { ... }
//   HU_DLL_MAIN(DllMain)
//
// DllMain is then called with the library's HINSTANCE and
// DLL_PROCESS_ATTACH when the library is loaded into a process (with the
// program when it is linked at build time, or by LoadLibrary), and with
// DLL_PROCESS_DETACH when it is unloaded (FreeLibrary of the last reference,
// or the process's normal end). A FALSE from the attach makes LoadLibrary
// fail with ERROR_DLL_INIT_FAILED. Thread notifications are not sent.
typedef BOOL(WINAPI* PDLL_MAIN)(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved);
void HuDllAttach(const void* address_in_module, PDLL_MAIN dll_main);
void HuDllDetach(const void* address_in_module, PDLL_MAIN dll_main);
#define HU_DLL_MAIN(fn)                                                                 \
  __attribute__((constructor)) static void HuDllMainAttach_() {                         \
    HuDllAttach(reinterpret_cast<const void*>(&HuDllMainAttach_), fn);                  \
  }                                                                                     \
  __attribute__((destructor)) static void HuDllMainDetach_() {                          \
    HuDllDetach(reinterpret_cast<const void*>(&HuDllMainAttach_), fn);                  \
  }
