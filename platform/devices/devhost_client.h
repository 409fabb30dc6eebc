// This thread's connection to the unit's device host (run/devhost.sock).
//
// As with the unit server, each thread has its own connection, opened at
// its first call and kept while the thread lives; calls are strictly
// request/reply. Unlike the server, the device host may be absent (a test
// without devices, a unit being started): calls then fail and say so.
#pragma once

#include <stdint.h>

#include "protocol/wire.h"

namespace hu {

// Sends one request and waits for the reply. False when the device host
// cannot be reached (or went away during the call).
bool DevhostCall(uint16_t op, const WireWriter& req, WireMessage* reply, const int* fds = nullptr,
                 int nfds = 0);

// The same for a Win32 call: true when the host answered with success;
// otherwise false with the last error set (the host's status, or
// `no_host_error` when it cannot be reached).
bool DevhostRequest(uint16_t op, const WireWriter& req, WireMessage* reply, uint32_t no_host_error);

// The device host's process id (0 when it cannot be reached).
uint32_t DevhostPid();

}  // namespace hu
