// KernelIoControl and the interrupt calls: requests to the board model in
// the unit's device host.
#include <nkintr.h>
#include <pkfuncs.h>
#include <string.h>
#include <windows.h>

#include "core/client.h"
#include "core/handles.h"
#include "devices/devhost_client.h"
#include "protocol/device.h"
#include "protocol/kernel.h"

namespace {

BOOL SimpleIntCall(uint16_t opcode, DWORD sysintr) {
  hu::WireWriter w;
  w.Put(static_cast<uint32_t>(sysintr));
  return hu::DevhostRequest(opcode, w, nullptr, ERROR_NOT_SUPPORTED) ? TRUE : FALSE;
}

}  // namespace

BOOL KernelIoControl(DWORD code, LPVOID in, DWORD in_size, LPVOID out, DWORD out_size, LPDWORD returned) {
  // Sizes are checked even when the matching pointer is null, so an oversized count fails either
  // way.
  if (in_size > hu::op::kMaxDeviceIo || out_size > hu::op::kMaxDeviceIo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  hu::WireWriter w;
  w.Put(static_cast<uint32_t>(code));
  // The flag byte tells a null pointer from an empty buffer, since both send zero bytes of data.
  w.Put(static_cast<uint8_t>(in ? 1 : 0));
  w.PutBytes(in, in ? in_size : 0);
  w.Put(static_cast<uint8_t>(out ? 1 : 0));
  w.PutBytes(out, out ? out_size : 0);
  hu::WireMessage r;
  // DevhostCall is used directly because success is decided by the result word inside the reply,
  // not by its status; the status only supplies the last error when that word is zero.
  if (!hu::DevhostCall(hu::op::kKernelIo, w, &r)) {
    SetLastError(ERROR_NOT_SUPPORTED);  // no device host: no board
    return FALSE;
  }
  hu::WireReader rd = r.reader();
  uint32_t result = rd.Take<uint32_t>();
  std::vector<uint8_t> data;
  rd.GetBytes(data, out ? out_size : 0);
  uint32_t n = rd.Take<uint32_t>();
  // The length must match exactly because the copy below takes out_size bytes from data: with
  // out_size 16, a reply of 12 bytes is refused.
  if (!rd.ok() || data.size() != (out ? out_size : 0)) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  if (!result) {
    SetLastError(static_cast<DWORD>(r.hdr.status));
    return FALSE;
  }
  if (out && out_size) memcpy(out, data.data(), out_size);
  if (returned) *returned = n;
  return TRUE;
}

BOOL InterruptInitialize(DWORD idInt, HANDLE hEvent, LPVOID, DWORD) {
  uint32_t sh = hu::ServerHandleOf(hEvent);
  if (!sh) return FALSE;
  uint32_t host = hu::DevhostPid();
  // The pid names the process that receives the duplicate, so without a host the call ends before
  // any duplicate is made.
  if (!host) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  // The board sets the event from the device host: give the host its own
  // handle on it.
  hu::WireWriter dw;
  dw.Put(sh);
  dw.Put(host);
  hu::WireMessage d = hu::ServerCall(hu::op::kDuplicateHandle, dw);
  if (d.hdr.status != 0) {
    SetLastError(static_cast<DWORD>(d.hdr.status));
    return FALSE;
  }
  // This number belongs to the host's process, so it is passed on in the request and not used as a
  // handle here.
  uint32_t host_handle = d.reader().Take<uint32_t>();
  hu::WireWriter w;
  w.Put(static_cast<uint32_t>(idInt));
  w.Put(host_handle);
  return hu::DevhostRequest(hu::op::kIntInit, w, nullptr, ERROR_NOT_SUPPORTED) ? TRUE : FALSE;
}

// There is no return value, so a failed request shows only in the last error.
void InterruptDone(DWORD idInt) { SimpleIntCall(hu::op::kIntDone, idInt); }
void InterruptDisable(DWORD idInt) { SimpleIntCall(hu::op::kIntDisable, idInt); }
