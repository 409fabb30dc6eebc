// POD1:, the iPod's stream driver, over the simulated iPod; and the
// device-host plugin entry that starts the simulator without the driver.
#include <devload.h>
#include <windows.h>

#include <atomic>

#include "ipod_simulator.h"

namespace {

// Counts successful POD_Init and HuDevhostPlugin calls; the simulator is shut down when POD_Deinit
// brings it back to zero.
std::atomic<int> g_inits{0};

hu::sim::IpodSimulator* Sim(DWORD_PTR context) { return reinterpret_cast<hu::sim::IpodSimulator*>(context); }

}  // namespace

extern "C" {

HU_EXPORT DWORD_PTR POD_Init(LPCWSTR, LPCVOID) {
  auto sim = hu::sim::IpodSimulator::Ensure();
  if (!sim) return 0;
  g_inits++;
  // The context is a bare pointer that owns nothing, so it is valid only while the simulator
  // lives.
  return reinterpret_cast<DWORD_PTR>(sim.get());
}

HU_EXPORT BOOL POD_Deinit(DWORD_PTR) {
  if (--g_inits == 0) hu::sim::IpodSimulator::Shutdown();
  return TRUE;
}

// Only an attached iPod opens.
HU_EXPORT DWORD_PTR POD_Open(DWORD_PTR context, DWORD, DWORD) {
  if (!Sim(context)->Attached()) {
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return 0;
  }
  // Every open gets the device context itself, so handles share one simulator and its unread
  // bytes, and POD_Close has nothing to free.
  return context;
}
HU_EXPORT BOOL POD_Close(DWORD_PTR) { return TRUE; }

// Data moves only through POD_IOControl; the stream calls fail with -1.
HU_EXPORT DWORD POD_Read(DWORD_PTR, LPVOID, DWORD) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return static_cast<DWORD>(-1);
}
HU_EXPORT DWORD POD_Write(DWORD_PTR, LPCVOID, DWORD) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return static_cast<DWORD>(-1);
}
HU_EXPORT DWORD POD_Seek(DWORD_PTR, LONG, DWORD) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return static_cast<DWORD>(-1);
}

HU_EXPORT BOOL POD_IOControl(DWORD_PTR open, DWORD code, PBYTE in, DWORD in_size, PBYTE out, DWORD out_size,
                             PDWORD returned) {
  hu::sim::IpodSimulator* sim = Sim(open);
  if (returned) *returned = 0;
  // Checked again on each call, since the iPod can detach after the open.
  if (!sim->Attached()) {
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return FALSE;
  }
  switch (code) {
    case hu::sim::kIoctlPodRead: {
      if (!out) break;
      // Zero bytes still counts as success.
      DWORD n = sim->Read(out, out_size);
      if (returned) *returned = n;
      return TRUE;
    }
    case hu::sim::kIoctlPodWrite:
      // A break ends in ERROR_INVALID_PARAMETER, while a frame the simulator refuses gives
      // ERROR_GEN_FAILURE.
      if (!in || !in_size) break;
      if (sim->Write(in, in_size)) return TRUE;
      SetLastError(ERROR_GEN_FAILURE);
      return FALSE;
    case hu::sim::kIoctlPodSetIapTimer:
      if (!in || in_size != sizeof(DWORD)) break;
      return TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

HU_EXPORT void POD_PowerUp(DWORD_PTR) {}
HU_EXPORT void POD_PowerDown(DWORD_PTR) {}

HU_EXPORT int HuDevhostPlugin(void) {
  if (!hu::sim::IpodSimulator::Ensure()) return 1;
  // This count keeps the simulator running across driver unloads: plugin 1, POD_Init 2, POD_Deinit
  // back to 1.
  g_inits++;
  return 0;
}

}  // extern "C"
