// Stream drivers: ActivateDeviceEx, RegisterDevice, DeactivateDevice, device information.
#pragma once

#include <windef.h>
