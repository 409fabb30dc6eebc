// ADD1:, the stream driver of the audio chips, as the device host loads it
// (unit.conf "driver.ADD1=PATH"), and the device-host plugin entry that
// starts the chips without the driver. One instance serves every process
// of the unit; it answers `hu sim audiochips ...` while it is loaded.
#include <devload.h>
#include <windows.h>

#include <memory>
#include <mutex>

#include "core/log.h"
#include "sim/audiochips/audio_chips.h"
#include "sim/framework/control.h"

namespace hu::sim {
namespace {

std::mutex g_lock;
std::shared_ptr<AudioChips> g_chips;
std::unique_ptr<ControlServer> g_control;
int g_users = 0;  // the driver instance and the plugin entry

AudioChips* Ensure() {
  std::lock_guard<std::mutex> g(g_lock);
  if (!g_chips) {
    g_chips = std::make_shared<AudioChips>();
    g_control = std::make_unique<ControlServer>();
    std::string why;
    if (!g_control->Start({g_chips}, &why)) LogText("audiochips: no control socket: " + why);
  }
  g_users++;
  return g_chips.get();
}

void Release() {
  std::unique_ptr<ControlServer> control;
  std::shared_ptr<AudioChips> chips;
  {
    std::lock_guard<std::mutex> g(g_lock);
    if (g_users == 0 || --g_users > 0) return;
    control = std::move(g_control);
    chips = std::move(g_chips);
  }
  if (control) control->Stop();
  if (chips) chips->Stop();
}

}  // namespace

AudioChips* CurrentAudioChips() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_chips.get();
}

}  // namespace hu::sim

using hu::sim::AudioChips;

extern "C" {

HU_EXPORT DWORD_PTR ADD_Init(LPCWSTR, LPCVOID) { return reinterpret_cast<DWORD_PTR>(hu::sim::Ensure()); }

// The last user takes the chips with it.
HU_EXPORT BOOL ADD_Deinit(DWORD_PTR) {
  hu::sim::Release();
  return TRUE;
}

HU_EXPORT DWORD_PTR ADD_Open(DWORD_PTR ctx, DWORD, DWORD) { return ctx; }

HU_EXPORT BOOL ADD_Close(DWORD_PTR) { return TRUE; }

HU_EXPORT BOOL ADD_IOControl(DWORD_PTR open, DWORD dwCode, PBYTE pBufIn, DWORD dwLenIn, PBYTE pBufOut,
                             DWORD dwLenOut, PDWORD pdwActualOut) {
  AudioChips* chips = reinterpret_cast<AudioChips*>(open);
  uint32_t returned = 0, error = 0;
  if (!chips->IoControl(dwCode, pBufIn, pBufIn ? dwLenIn : 0, pBufOut, pBufOut ? dwLenOut : 0, &returned, &error)) {
    SetLastError(error);
    return FALSE;
  }
  if (pdwActualOut) *pdwActualOut = returned;
  return TRUE;
}

// As a device-host plugin the chips exist from the host's start, so that
// their commands work before a program opens ADD1:.
HU_EXPORT int HuDevhostPlugin(void) { return hu::sim::Ensure() ? 0 : 1; }

}  // extern "C"
