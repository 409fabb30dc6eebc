// Device contexts, bitmaps, raster operations, text and regions.
#pragma once

#include <windef.h>
