// I/O control codes (CTL_CODE) and DeviceIoControl.
#pragma once

#include <windef.h>
