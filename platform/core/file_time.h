// FILETIME (100-ns steps since 1601) from and to the host's file times.
#pragma once

#include <time.h>
#include <timezoneapi.h>
#include <windef.h>

namespace hu {

FILETIME FileTimeFromTimespec(const struct timespec& ts);
struct timespec TimespecFromFileTime(const FILETIME& ft);

}  // namespace hu
