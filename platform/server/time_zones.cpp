#include "server/time_zones.h"

#include <string.h>

#include <string>

namespace hu::server {
namespace {

// A transition: the n-th (5: last) weekday of a month, at a local time.
struct Rule {
  WORD month, week, weekday, hour;
};
constexpr Rule kNone = {0, 0, 0, 0};

// Europe: last Sunday of March to last Sunday of October, at 01:00 UTC.
constexpr Rule kEuStart0 = {3, 5, 0, 1}, kEuEnd0 = {10, 5, 0, 2};
constexpr Rule kEuStart1 = {3, 5, 0, 2}, kEuEnd1 = {10, 5, 0, 3};
constexpr Rule kEuStart2 = {3, 5, 0, 3}, kEuEnd2 = {10, 5, 0, 4};
// North America: second Sunday of March to first Sunday of November, 02:00.
constexpr Rule kNaStart = {3, 2, 0, 2}, kNaEnd = {11, 1, 0, 2};

struct Zone {
  const char* name;
  LONG bias;  // minutes: UTC = local + bias
  Rule daylight_start;
  Rule standard_start;
};

constexpr Zone kZones[] = {
    {"UTC", 0, kNone, kNone},
    {"GMT Standard Time", 0, kEuStart0, kEuEnd0},
    {"W. Europe Standard Time", -60, kEuStart1, kEuEnd1},
    {"Central Europe Standard Time", -60, kEuStart1, kEuEnd1},
    {"Central European Standard Time", -60, kEuStart1, kEuEnd1},
    {"Romance Standard Time", -60, kEuStart1, kEuEnd1},
    {"GTB Standard Time", -120, kEuStart2, kEuEnd2},
    {"E. Europe Standard Time", -120, kEuStart2, kEuEnd2},
    {"FLE Standard Time", -120, kEuStart2, kEuEnd2},
    {"South Africa Standard Time", -120, kNone, kNone},
    {"Russian Standard Time", -180, kNone, kNone},
    {"Turkey Standard Time", -180, kNone, kNone},
    {"Arab Standard Time", -180, kNone, kNone},
    {"Arabic Standard Time", -180, kNone, kNone},
    {"Arabian Standard Time", -240, kNone, kNone},
    // The Friday before the last Sunday of March (the fourth Friday but in
    // a year whose March begins on a Friday) to the last Sunday of October,
    // at 02:00.
    {"Israel Standard Time", -120, {3, 4, 5, 2}, {10, 5, 0, 2}},
    {"Iran Standard Time", -210, kNone, kNone},
    {"India Standard Time", -330, kNone, kNone},
    {"SE Asia Standard Time", -420, kNone, kNone},
    {"China Standard Time", -480, kNone, kNone},
    {"Singapore Standard Time", -480, kNone, kNone},
    {"Taipei Standard Time", -480, kNone, kNone},
    {"Korea Standard Time", -540, kNone, kNone},
    {"Tokyo Standard Time", -540, kNone, kNone},
    {"AUS Eastern Standard Time", -600, {10, 1, 0, 2}, {4, 1, 0, 3}},
    {"New Zealand Standard Time", -720, {9, 5, 0, 2}, {4, 1, 0, 3}},
    {"E. South America Standard Time", 180, kNone, kNone},
    {"Eastern Standard Time", 300, kNaStart, kNaEnd},
    {"Central Standard Time", 360, kNaStart, kNaEnd},
    {"Central Standard Time (Mexico)", 360, kNone, kNone},
    {"Mountain Standard Time", 420, kNaStart, kNaEnd},
    {"Pacific Standard Time", 480, kNaStart, kNaEnd},
};

void PutName(WCHAR (&out)[32], const std::string& name) {
  memset(out, 0, sizeof(out));
  for (size_t i = 0; i < name.size() && i < 31; i++) out[i] = static_cast<WCHAR>(name[i]);
}

SYSTEMTIME Transition(const Rule& r) {
  SYSTEMTIME t = {};
  t.wMonth = r.month;
  t.wDay = r.week;
  t.wDayOfWeek = r.weekday;
  t.wHour = r.hour;
  return t;
}

}  // namespace

bool KnownTimeZone(std::u16string_view key_name, TIME_ZONE_INFORMATION& tz) {
  for (const Zone& z : kZones) {
    std::string name = z.name;
    if (key_name.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; i++) same = key_name[i] == static_cast<char16_t>(name[i]);
    if (!same) continue;
    tz = {};
    tz.Bias = z.bias;
    PutName(tz.StandardName, name);
    std::string daylight = name;
    if (size_t at = daylight.find("Standard"); at != std::string::npos) daylight.replace(at, 8, "Daylight");
    PutName(tz.DaylightName, daylight);
    if (z.daylight_start.month) {
      tz.DaylightDate = Transition(z.daylight_start);
      tz.StandardDate = Transition(z.standard_start);
      tz.DaylightBias = -60;
    }
    return true;
  }
  return false;
}

}  // namespace hu::server
