#include "devices/device_handle.h"

#include <string.h>
#include <windows.h>

#include "core/device_open.h"
#include "devices/com_port.h"
#include "devices/devhost_client.h"
#include "protocol/byte_runs.h"
#include "protocol/device.h"

namespace hu {
namespace {

// Sends a request about an open device; false (last error set) when the
// host is gone or refused it.
bool Call(uint16_t opcode, const WireWriter& w, WireMessage* reply) {
  if (!DevhostCall(opcode, w, reply)) {
    SetLastError(ERROR_DEV_NOT_EXIST);
    return false;
  }
  return true;
}

// The driver's DWORD result; 0xFFFFFFFF carries its error.
DWORD ResultOf(const WireMessage& r, WireReader& rd) {
  uint32_t result = rd.Take<uint32_t>();
  if (!rd.ok()) {
    SetLastError(ERROR_INVALID_DATA);
    return 0xFFFFFFFFu;
  }
  if (r.hdr.status != 0) SetLastError(static_cast<DWORD>(r.hdr.status));
  return result;
}

}  // namespace

BOOL DeviceHandle::Close() {
  WireWriter w;
  w.Put(open_id_);
  return DevhostRequest(op::kDevClose, w, nullptr, ERROR_DEV_NOT_EXIST) ? TRUE : FALSE;
}

BOOL DeviceHandle::Read(void* buf, DWORD n, DWORD* got) {
  if (got) *got = 0;
  if (n > op::kMaxDeviceIo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  WireWriter w;
  w.Put(open_id_);
  w.Put(static_cast<uint32_t>(n));
  WireMessage r;
  if (!Call(op::kDevRead, w, &r)) return FALSE;
  WireReader rd = r.reader();
  DWORD result = ResultOf(r, rd);
  std::vector<uint8_t> data;
  if (!rd.GetBytes(data, n)) {
    SetLastError(r.hdr.status ? static_cast<DWORD>(r.hdr.status) : ERROR_INVALID_DATA);
    return FALSE;
  }
  if (!data.empty() && buf) memcpy(buf, data.data(), data.size());
  if (result == 0xFFFFFFFFu) return FALSE;
  if (got) *got = result;
  return TRUE;
}

BOOL DeviceHandle::Write(const void* buf, DWORD n, DWORD* put) {
  if (put) *put = 0;
  if (n > op::kMaxDeviceIo || (n && !buf)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  WireWriter w;
  w.Put(open_id_);
  w.PutBytes(buf, n);
  WireMessage r;
  if (!Call(op::kDevWrite, w, &r)) return FALSE;
  WireReader rd = r.reader();
  DWORD result = ResultOf(r, rd);
  if (result == 0xFFFFFFFFu) return FALSE;
  if (put) *put = result;
  return TRUE;
}

DWORD DeviceHandle::SetPointer(LONG distance, LONG*, DWORD move_method) {
  WireWriter w;
  w.Put(open_id_);
  w.Put(static_cast<int32_t>(distance));
  w.Put(static_cast<uint32_t>(move_method));
  WireMessage r;
  if (!Call(op::kDevSeek, w, &r)) return 0xFFFFFFFFu;
  WireReader rd = r.reader();
  return ResultOf(r, rd);
}

BOOL DeviceHandle::IoControl(DWORD code, void* in, DWORD in_size, void* out, DWORD out_size, DWORD* returned) {
  if (in_size > op::kMaxDeviceIo || out_size > op::kMaxDeviceIo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!out) out_size = 0;
  // The out buffer goes as its size and its bytes up to the last one that
  // is not zero, and comes back as the one stretch the driver changed: a
  // reader that polls with a large, mostly empty buffer every millisecond
  // then moves a few bytes, not the whole buffer twice.
  const uint8_t* out_bytes = static_cast<const uint8_t*>(out);
  const uint32_t out_used = out ? static_cast<uint32_t>(BytesUpToLastNonZero(out_bytes, out_size)) : 0;
  WireWriter w;
  w.Put(open_id_);
  w.Put(static_cast<uint32_t>(code));
  w.Put(static_cast<uint8_t>(in ? 1 : 0));
  w.PutBytes(in, in ? in_size : 0);
  w.Put(static_cast<uint8_t>(out ? 1 : 0));
  w.Put(static_cast<uint32_t>(out_size));
  w.PutBytes(out, out_used);
  w.Put(static_cast<uint8_t>(returned ? 1 : 0));
  w.Put(static_cast<uint32_t>(returned ? *returned : 0));
  WireMessage r;
  if (!Call(op::kDevIoControl, w, &r)) return FALSE;
  WireReader rd = r.reader();
  uint32_t result = rd.Take<uint32_t>();
  uint32_t changed_at = rd.Take<uint32_t>();
  std::vector<uint8_t> changed;
  rd.GetBytes(changed, out_size);
  uint32_t returned_value = rd.Take<uint32_t>();
  if (!rd.ok() || changed_at > out_size || changed.size() > out_size - changed_at) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  // The out buffer and the count come back as the driver left them,
  // whatever it answered.
  if (!changed.empty()) memcpy(static_cast<uint8_t*>(out) + changed_at, changed.data(), changed.size());
  if (returned) *returned = returned_value;
  if (!result) {
    SetLastError(static_cast<DWORD>(r.hdr.status));
    return FALSE;
  }
  return TRUE;
}

HANDLE OpenStreamDevice(const std::u16string& name, DWORD access, DWORD share) {
  WireWriter w;
  w.PutStr(name);
  w.Put(static_cast<uint32_t>(access));
  w.Put(static_cast<uint32_t>(share));
  WireMessage r;
  // No device host: no stream devices.
  if (!DevhostRequest(op::kDevOpen, w, &r, ERROR_FILE_NOT_FOUND)) return INVALID_HANDLE_VALUE;
  uint32_t id = r.reader().Take<uint32_t>();
  if (!id) {
    SetLastError(ERROR_INVALID_DATA);
    return INVALID_HANDLE_VALUE;
  }
  return AddHandle(std::make_shared<DeviceHandle>(id));
}

HANDLE OpenDevice(const std::u16string& name, DWORD access, DWORD share, DWORD) {
  if (!IsDeviceName(name)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto upper = [](char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; };
  if (upper(name[0]) == u'C' && upper(name[1]) == u'O' && upper(name[2]) == u'M')
    return ComPort::Open(name[3] - u'0', access, share);
  return OpenStreamDevice(name, access, share);
}

}  // namespace hu
