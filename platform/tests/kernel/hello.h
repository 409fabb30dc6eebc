// The Hello a bare client says to the unit server or to the device host.
#pragma once

#include <unistd.h>

#include "protocol/device.h"
#include "protocol/session.h"
#include "protocol/wire.h"

namespace hu::test {

inline WireWriter HelloBody(bool server, const char* name, pid_t pid = getpid()) {
  WireWriter w;
  w.Put(static_cast<uint32_t>(pid));
  if (server) {
    w.Put(0u);  // no thread token
    w.PutStr8(name);
    w.PutStr(u"");
  } else {
    w.PutStr8(name);
  }
  return w;
}

inline uint16_t HelloOp(bool server) { return server ? op::kHello : op::kDevHello; }

}  // namespace hu::test
