// The library's entry point as an extension module, and the switch of the
// resource handle to its own bitmaps and templates.
#include <afxext.h>

#include "skinctl.h"
#include "skinctl_singletons.h"

static AFX_EXTENSION_MODULE g_skinctl_module = {FALSE, nullptr, nullptr};

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    OutputDebugStringW(TEXT("\r\nSKINCTL.DLL Initializing !\r\n"));
    DisableThreadLibraryCalls(instance);
    if (!AfxInitExtensionModule(g_skinctl_module, instance)) return FALSE;
    new CDynLinkLibrary(g_skinctl_module);
  } else if (reason == DLL_PROCESS_DETACH) {
    skinctl::CloseSingletons();
    OutputDebugStringW(TEXT("SKINCTL.DLL Terminating !\r\n"));
    AfxTermExtensionModule(g_skinctl_module);
  }
  return TRUE;
}
HU_DLL_MAIN(DllMain)

HINSTANCE Set_Skinctl_Resource() {
  HINSTANCE previous = AfxGetResourceHandle();
  AfxSetResourceHandle(g_skinctl_module.hResource);
  return previous;
}
