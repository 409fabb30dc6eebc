// The shared status values: one block for every process of the unit,
// created by the unit server with its initial values in place, so that
// nobody has to initialise it and no process can see it half made.
#include <hu/shared.h>

#include <atomic>

#include "statusdraw_values.h"

namespace {

constexpr STATUSDRAW_SHARED kInitial = [] {
  STATUSDRAW_SHARED s = {};
  s.nValue[SD_PIP] = 3;
  s.nValue[SD_SDARS] = 3;
  s.nValue[SD_NAVI] = 1;
  return s;
}();

HINSTANCE g_hInstance = NULL;

// Asked at every use: the platform hands back the same block each time
// (and a new one for a process that has joined another unit).
STATUSDRAW_SHARED* Shared() {
  // Without the unit's block (logged by the platform) the values stay in
  // this process, so that drawing still works.
  static STATUSDRAW_SHARED local = kInitial;
  STATUSDRAW_SHARED* shared = HuSharedBlock<STATUSDRAW_SHARED>("STATUSDRAW_SHARED", kInitial);
  return shared ? shared : &local;
}

void Store(int slot, LONG value) {
  std::atomic_ref<LONG>(Shared()->nValue[slot]).store(value, std::memory_order_relaxed);
}

BOOL WINAPI DllMain(HINSTANCE hinst, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_hInstance = hinst;
  return TRUE;
}

}  // namespace

HU_DLL_MAIN(DllMain)

LONG StatusValue(int slot) {
  return std::atomic_ref<LONG>(Shared()->nValue[slot]).load(std::memory_order_relaxed);
}

HINSTANCE StatusdrawInstance() { return g_hInstance; }

void SetStatusdraw_VOLUME(int mute, int volume) {
  Store(SD_MUTE, mute);
  Store(SD_VOLUME, volume);
}

void SetStatusdraw_LCID(DWORD region) { Store(SD_LCID, static_cast<LONG>(region)); }
void SetStatusdraw_BUYERINDEX(DWORD index) { Store(SD_BUYERINDEX, static_cast<LONG>(index)); }
void SetStatusdraw_PIP(int mode) { Store(SD_PIP, mode); }
void SetStatusdraw_SDARS(int type) { Store(SD_SDARS, type); }

void SetStatusdraw_MULTIZONE(int on, int source) {
  Store(SD_MULTIZONE, on);
  Store(SD_MULTIZONE_SRC, source);
}

void SetStatusdraw_BT(int connected) { Store(SD_BT, connected); }
void SetStatusdraw_DISC(int present) { Store(SD_DISC, present); }
void SetStatusdraw_NAVI(int on) { Store(SD_NAVI, on); }
void SetStatusdraw_TPEG(int state) { Store(SD_TPEG, state); }

void SetStatusdraw_EXECUTE(int source, int running) {
  if (source < 0 || source >= SD_SOURCE_COUNT) return;
  Store(SD_EXECUTE + source, running);
}

void SetStatusdraw_TIME(int hour, int minute) {
  Store(SD_HOUR, hour);
  Store(SD_MINUTE, minute);
}

void SetStatusdraw_GP(int on) { Store(SD_GP, on); }

DWORD GetStatusdraw_BUYERINDEX(void) { return static_cast<DWORD>(StatusValue(SD_BUYERINDEX)); }
