/*
 * Asks the unit server for the id of a registered message name; an empty or overlong name, a
 * failed call or a short reply gives 0.
 */
#include <windows.h>

#include "win/control.h"
#include "win/state.h"

namespace hu::win {

UINT FindRegisteredMessage(const std::u16string& name) {
  if (name.empty() || name.size() > op::kMaxMessageName) return 0;
  WireWriter w;
  w.PutStr(name);
  WireMessage r = Call(op::kFindMessage, w);
  if (Failed(r)) return 0;
  WireReader rd = r.reader();
  uint32_t id = 0;
  rd.Get(id);
  return rd.ok() ? id : 0;
}

}  // namespace hu::win
