// The unit server's replies as the Win32 calls report them: a failure
// status becomes the last error.
#pragma once

#include <windef.h>

#include "protocol/wire.h"

namespace hu {

// Puts the server handle behind `h` (pseudo handles included) into a
// request; false, with ERROR_INVALID_HANDLE set, when there is none.
bool PutHandle(WireWriter& w, HANDLE h);

// Sends a request; a failure status becomes the last error and false.
// `reply` (may be null) receives the reply.
bool CallOk(uint16_t op, const WireWriter& req, WireMessage* reply = nullptr);

// A reply holding a u32 server handle (then, with `with_last_error`, the
// u32 last error a create reports: ERROR_ALREADY_EXISTS or 0), as a HANDLE
// of this process; NULL with the last error set when the call failed.
HANDLE HandleReply(const WireMessage& r, bool with_last_error);

}  // namespace hu
