// The seam between CreateFile and the devices: names of the form "XXXn:"
// ("COM2:", "DMB0:", "ADD1:") are devices, not files. CreateFile hands them
// to OpenDevice, which the devices area (platform/devices) implements; the
// returned handle's object does the reads, writes and I/O controls.
#pragma once

#include <windef.h>

#include <string>

namespace hu {

// True for "XXXn:" names: 3 letters, one digit, a colon, nothing after.
bool IsDeviceName(const std::u16string& name);

// Opens a device; INVALID_HANDLE_VALUE with the last error set on failure.
HANDLE OpenDevice(const std::u16string& name, DWORD access, DWORD share, DWORD flags);

}  // namespace hu
