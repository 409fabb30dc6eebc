// The device manager's registry side: the "\Drivers\Active\<n>" keys of the
// loaded devices (values Key and Name), and the device keys that
// ActivateDeviceEx reads (values Prefix, Dll, Index).
#pragma once

#include <stdint.h>

#include <string>

#include "devhost/drivers.h"

namespace hu::devhost {

void WriteActiveKey(const Driver& d);
void RemoveActiveKey(const Driver& d);
// Reads HKEY_LOCAL_MACHINE\<key>; false with `*error` set when the key or a
// value is missing.
bool ReadDeviceKey(const std::u16string& key, std::u16string* prefix, std::u16string* dll, uint32_t* index,
                   uint32_t* error);

}  // namespace hu::devhost
