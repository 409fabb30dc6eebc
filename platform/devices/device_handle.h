// A handle on a stream driver's device ("DMB0:", "ADD1:"): every call goes
// to the unit's device host, which calls the driver's entry points with the
// open context that XXX_Open returned for this handle.
#pragma once

#include <windef.h>

#include "core/handles.h"

namespace hu {

class DeviceHandle : public HandleObject {
 public:
  explicit DeviceHandle(uint32_t open_id) : open_id_(open_id) {}
  uint32_t open_id() const { return open_id_; }

  BOOL Close() override;
  BOOL Read(void* buf, DWORD n, DWORD* got) override;
  BOOL Write(const void* buf, DWORD n, DWORD* put) override;
  // The move method reaches the driver's XXX_Seek unchecked (drivers use it
  // as a selector); the result is the driver's.
  DWORD SetPointer(LONG distance, LONG* distance_high, DWORD move_method) override;
  BOOL IoControl(DWORD code, void* in, DWORD in_size, void* out, DWORD out_size, DWORD* returned) override;

 private:
  uint32_t open_id_;
};

// Opens a device of the device host.
HANDLE OpenStreamDevice(const std::u16string& name, DWORD access, DWORD share);

}  // namespace hu
