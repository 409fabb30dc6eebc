// Files and folders on the unit's file system, by CE path.
#pragma once

#include <windef.h>
