// Blocks of data shared by every process of the unit that uses them.
#pragma once

#include <windef.h>
