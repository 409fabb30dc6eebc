#include "RdsHardware.h"

#include <atomic>

namespace {

// The board's interrupt and mapping services are not offered by the
// platform yet: until they are, the engine runs without a bit buffer
// (the decoder thread logs the failed mapping and ends).
BOOL NoRequestSysIntr(DWORD, DWORD*) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}
BOOL NoReleaseSysIntr(DWORD) { return FALSE; }
BOOL NoInterruptInitialize(DWORD, HANDLE) { return FALSE; }
void NoInterruptDone(DWORD) {}
void NoInterruptDisable(DWORD) {}
volatile WORD* NoMapBitBuffer(void) { return NULL; }
void NoUnmapBitBuffer(volatile WORD*) {}

const RDS_HARDWARE kPlatformHardware = {
    NoRequestSysIntr, NoReleaseSysIntr, NoInterruptInitialize, NoInterruptDone,
    NoInterruptDisable, NoMapBitBuffer, NoUnmapBitBuffer,
};

std::atomic<const RDS_HARDWARE*> g_pHardware{&kPlatformHardware};

}  // namespace

void RdsSetHardware(const RDS_HARDWARE* hw) { g_pHardware.store(hw ? hw : &kPlatformHardware); }

const RDS_HARDWARE& RdsHardware() { return *g_pHardware.load(); }
