// Kernel I/O controls of the board: KernelIoControl and its codes.
#pragma once

#include <windef.h>
