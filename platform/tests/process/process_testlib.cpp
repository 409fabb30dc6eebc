// A library for the module tests. Its DllMain counts attaches and detaches
// in the shared block "DLLTEST" and refuses its attach when told to.
#include <hu/shared.h>
#include <windows.h>

#include "dll_test.h"

BOOL WINAPI DllMain(HINSTANCE hinst, DWORD reason, LPVOID) {
  DllTest* t = HuSharedBlock<DllTest>("DLLTEST");
  if (!t) return FALSE;
  if (reason == DLL_PROCESS_ATTACH) {
    if (t->refuse) return FALSE;
    t->attaches++;
    t->instance = hinst;
  } else if (reason == DLL_PROCESS_DETACH) {
    t->detaches++;
  }
  return TRUE;
}
HU_DLL_MAIN(DllMain)

extern "C" HU_EXPORT int TestAdd(int a, int b) { return a + b; }
