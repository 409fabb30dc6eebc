// A stand-in for the DMB chip's stream driver ("DMB"): it opens and closes,
// and its removal is what the upgrader's tests look at.
#include <windows.h>

namespace {
int g_device;
}

extern "C" {

HU_EXPORT DWORD_PTR DMB_Init(LPCWSTR, LPCVOID) { return reinterpret_cast<DWORD_PTR>(&g_device); }
HU_EXPORT BOOL DMB_Deinit(DWORD_PTR) { return TRUE; }
HU_EXPORT DWORD_PTR DMB_Open(DWORD_PTR ctx, DWORD, DWORD) { return ctx; }
HU_EXPORT BOOL DMB_Close(DWORD_PTR) { return TRUE; }

}  // extern "C"
