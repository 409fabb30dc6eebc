/*
 * Asks over the wire for the idle state; a failed call or short reply gives kIdleUnknown.
 */
#include <windows.h>

#include "win/control.h"
#include "win/state.h"

namespace hu::win {

uint32_t IdleState() {
  WireMessage r = Call(op::kIdleState, WireWriter());
  if (Failed(r)) return kIdleUnknown;
  WireReader rd = r.reader();
  uint32_t busy = kIdleUnknown;
  rd.Get(busy);
  return rd.ok() ? busy : kIdleUnknown;
}

}  // namespace hu::win
