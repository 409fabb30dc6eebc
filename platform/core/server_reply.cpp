/*
 * Translates between wire messages and Win32 conventions: local handles go out as server handles,
 * and replies come back as local handles or a last error.
 */
#include "core/server_reply.h"

#include <windows.h>

#include "core/client.h"
#include "core/handles.h"

namespace hu {

bool PutHandle(WireWriter& w, HANDLE h) {
  uint32_t sh = ServerHandleOf(h);
  if (!sh) return false;
  w.Put(sh);
  return true;
}

bool CallOk(uint16_t op, const WireWriter& req, WireMessage* reply) {
  WireMessage r = ServerCall(op, req);
  bool ok = r.hdr.status == 0;
  if (!ok) SetLastError(static_cast<DWORD>(r.hdr.status));
  // Moved only after the status has been read from it.
  if (reply) *reply = std::move(r);
  return ok;
}

HANDLE HandleReply(const WireMessage& r, bool with_last_error) {
  if (r.hdr.status != 0) {
    SetLastError(static_cast<DWORD>(r.hdr.status));
    return NULL;
  }
  WireReader rd = r.reader();
  uint32_t h = rd.Take<uint32_t>();
  uint32_t last_error = with_last_error ? rd.Take<uint32_t>() : 0;
  if (!rd.ok() || !h) {
    SetLastError(ERROR_INVALID_HANDLE);
    return NULL;
  }
  HANDLE local = AddServerHandle(h);
  // Set after AddServerHandle, so that the caller sees the reply's code, or 0 when none was asked
  // for.
  SetLastError(last_error);
  return local;
}

}  // namespace hu
