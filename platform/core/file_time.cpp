/*
 * Shifts between the 1601 and 1970 epochs and scales seconds to 100-ns ticks and back; nanoseconds
 * below a full tick are dropped.
 */
#include "core/file_time.h"

#include <stdint.h>

namespace hu {
namespace {

constexpr int64_t kEpochDifference = 11644473600LL;  // seconds from 1601 to 1970
constexpr int64_t kTicksPerSecond = 10000000;

}  // namespace

FILETIME FileTimeFromTimespec(const struct timespec& ts) {
  int64_t ticks = (static_cast<int64_t>(ts.tv_sec) + kEpochDifference) * kTicksPerSecond + ts.tv_nsec / 100;
  // A time before 1601 becomes tick 0, as the halves below are taken unsigned.
  if (ticks < 0) ticks = 0;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(ticks);
  ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
  return ft;
}

struct timespec TimespecFromFileTime(const FILETIME& ft) {
  int64_t ticks = static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
  struct timespec ts;
  // 116444736000000000 ticks give 11644473600 seconds, less the difference 0: 1970.
  ts.tv_sec = static_cast<time_t>(ticks / kTicksPerSecond - kEpochDifference);
  ts.tv_nsec = static_cast<long>(ticks % kTicksPerSecond) * 100;
  return ts;
}

}  // namespace hu
