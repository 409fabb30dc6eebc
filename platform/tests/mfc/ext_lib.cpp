// An extension library for the framework tests: it joins the resource
// search at load, as the control library does.
#include <afxext.h>

static AFX_EXTENSION_MODULE g_module = {FALSE, nullptr, nullptr};

BOOL WINAPI DllMain(HINSTANCE inst, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    if (!AfxInitExtensionModule(g_module, inst)) return FALSE;
    new CDynLinkLibrary(g_module);
  } else if (reason == DLL_PROCESS_DETACH) {
    AfxTermExtensionModule(g_module);
  }
  return TRUE;
}
HU_DLL_MAIN(DllMain)

HU_EXPORT HMODULE MfcExtLibModule() { return g_module.hModule; }
