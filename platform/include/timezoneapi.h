// System time, local time and time zones.
#pragma once

#include <windef.h>
