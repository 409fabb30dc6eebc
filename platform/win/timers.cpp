// Window timers: kept by the unit server on the unit clock.
#include <windows.h>

#include "win/messages.h"
#include "win/state.h"

using namespace hu;
using namespace hu::win;

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
  if (lpTimerFunc) RememberTimerProc(lpTimerFunc);
  WireWriter w;
  w.Put(FromHwnd(hWnd));
  w.Put(static_cast<uint64_t>(nIDEvent));
  w.Put(static_cast<uint32_t>(uElapse));
  w.Put(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(lpTimerFunc)));
  WireMessage r = Call(op::kSetTimer, w);
  if (Failed(r)) return 0;
  uint64_t id = r.reader().Take<uint64_t>();
  if (hWnd) return nIDEvent ? nIDEvent : 1;
  return static_cast<UINT_PTR>(id);
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
  WireWriter w;
  w.Put(FromHwnd(hWnd));
  w.Put(static_cast<uint64_t>(uIDEvent));
  return Failed(Call(op::kKillTimer, w)) ? FALSE : TRUE;
}
