// RAD1:, the tuner's stream driver, over the simulated tuner chip; and the
// device-host plugin entry that starts the simulator without the driver.
#include <devload.h>
#include <windows.h>

#include <atomic>

#include "tuner_simulator.h"

namespace {

std::atomic<int> g_inits{0};

hu::sim::TunerSimulator* Sim(DWORD_PTR context) { return reinterpret_cast<hu::sim::TunerSimulator*>(context); }

}  // namespace

extern "C" {

HU_EXPORT DWORD_PTR RAD_Init(LPCWSTR, LPCVOID) {
  auto sim = hu::sim::TunerSimulator::Ensure();
  if (!sim) return 0;
  g_inits++;
  return reinterpret_cast<DWORD_PTR>(sim.get());
}

HU_EXPORT BOOL RAD_Deinit(DWORD_PTR) {
  // The last driver instance takes the simulator with it.
  if (--g_inits == 0) hu::sim::TunerSimulator::Shutdown();
  return TRUE;
}

HU_EXPORT DWORD_PTR RAD_Open(DWORD_PTR context, DWORD, DWORD) { return context; }
HU_EXPORT BOOL RAD_Close(DWORD_PTR) { return TRUE; }

HU_EXPORT DWORD RAD_Read(DWORD_PTR, LPVOID, DWORD) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return static_cast<DWORD>(-1);
}

HU_EXPORT DWORD RAD_Write(DWORD_PTR, LPCVOID, DWORD) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return static_cast<DWORD>(-1);
}

HU_EXPORT DWORD RAD_Seek(DWORD_PTR, LONG, DWORD) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return static_cast<DWORD>(-1);
}

HU_EXPORT BOOL RAD_IOControl(DWORD_PTR open, DWORD code, PBYTE in, DWORD in_size, PBYTE out, DWORD out_size,
                             PDWORD returned) {
  uint32_t ret = 0;
  bool ok = Sim(open)->chip().IoControl(code, in, in_size, out, out_size, &ret);
  if (returned) *returned = ret;
  if (!ok) SetLastError(ERROR_GEN_FAILURE);
  return ok ? TRUE : FALSE;
}

HU_EXPORT void RAD_PowerUp(DWORD_PTR) {}
HU_EXPORT void RAD_PowerDown(DWORD_PTR) {}

// As a device-host plugin the simulator runs from the host's start, so
// that its commands work before the front-end opens RAD1:.
HU_EXPORT int HuDevhostPlugin(void) {
  if (!hu::sim::TunerSimulator::Ensure()) return 1;
  g_inits++;
  return 0;
}

}  // extern "C"
