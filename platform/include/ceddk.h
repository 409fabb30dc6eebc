// Register mapping and access: MmMapIoSpace, READ_REGISTER_*, WRITE_REGISTER_*.
#pragma once

#include <windef.h>
