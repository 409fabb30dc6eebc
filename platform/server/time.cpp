// The unit's system time and time zone.
//
// The system time is the host's UTC (on a manual clock: a fixed start plus
// the manual clock) plus an offset that SetSystemTime moves; the offset is
// kept in the unit's clock.txt, so a set time survives a restart and the
// host's clock is never touched. The zone set by SetTimeZoneInformation is
// kept where the device keeps it, the registry value
// HKEY_LOCAL_MACHINE\Time\TimeZoneInformation; until one is set, the zone
// is the one named by HKEY_LOCAL_MACHINE\Time Zones\Default (or the unit
// setting "timezone").
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <winerror.h>
#include <winreg.h>

#include <string>

#include "core/clock.h"
#include "core/file_ops.h"
#include "core/text_lines.h"
#include "core/time_math.h"
#include "core/unit.h"
#include "core/utf.h"
#include "protocol/time.h"
#include "server/registry.h"
#include "server/services.h"
#include "server/time_zones.h"

namespace hu::server {
namespace {

constexpr size_t kMachine = 2;  // HKEY_LOCAL_MACHINE
// Where a unit on a manual clock starts: 2010-01-01 00:00:00 UTC.
constexpr int64_t kManualStartMs = 1262304000000;
// The extreme system times a SYSTEMTIME can hold (1601 to 30827).
constexpr int64_t kMinMs = time::kFileTimeEpochMs;
constexpr int64_t kMaxMs = 910670515199999;  // 30827-12-31 23:59:59.999

// The registry's form of a zone (the value TZI of a "Time Zones" key).
struct RegTzi {
  LONG Bias;
  LONG StandardBias;
  LONG DaylightBias;
  SYSTEMTIME StandardDate;
  SYSTEMTIME DaylightDate;
};
static_assert(sizeof(RegTzi) == 44, "TZI value");

std::u16string Text(const reg::Value* v) {
  if (!v || (v->type != REG_SZ && v->type != REG_EXPAND_SZ)) return std::u16string();
  std::u16string s(v->data.size() / 2, u'\0');
  if (!s.empty()) memcpy(s.data(), v->data.data(), s.size() * 2);
  size_t nul = s.find(u'\0');
  return nul == std::u16string::npos ? s : s.substr(0, nul);
}

void PutName(WCHAR (&out)[32], const std::u16string& name) {
  memset(out, 0, sizeof(out));
  memcpy(out, name.data(), std::min<size_t>(name.size(), 31) * sizeof(WCHAR));
}

class TimeService : public Service {
 public:
  explicit TimeService(Server& server) : server_(server), registry_(server.Find<RegistryService>()) {
    path_ = server.options().unit_root + "/clock.txt";
    LoadOffset();
    server.Handle(op::kTimeGet, [this](Conn& c, WireReader& r, WireMessage&) { OnGet(c, r); });
    server.Handle(op::kTimeSetSystem, [this](Conn& c, WireReader& r, WireMessage&) { OnSetSystem(c, r); });
    server.Handle(op::kTimeSetZone, [this](Conn& c, WireReader& r, WireMessage&) { OnSetZone(c, r); });
  }

 private:
  int64_t BaseMs() const {
    if (server_.options().manual_clock) return kManualStartMs + static_cast<int64_t>(NowMs());
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
  }

  void LoadOffset() {
    // Lines may end in CR LF, LF or CR alone: the file is a person's to edit.
    int err = 0;
    const std::vector<std::string> lines = ReadTextLines(path_, &err);
    if (err && err != ENOENT)
      server_.Log("clock.txt: cannot read it: %s; the unit's clock keeps the host's time", UnitFileError(err).c_str());
    for (const std::string& line : lines) {
      long long v = 0;
      if (sscanf(line.c_str(), "offset_ms=%lld", &v) == 1 && v > -kMaxMs && v < kMaxMs) offset_ms_ = v;
    }
  }

  void SaveOffset() {
    char text[128];
    int n = snprintf(text, sizeof(text), "# The unit's clock: system time = host UTC + offset_ms.\noffset_ms=%lld\n",
                     static_cast<long long>(offset_ms_));
    if (int err = ReplaceHostFile(path_, path_ + ".tmp", text, static_cast<size_t>(n), 0600))
      server_.Log("clock: cannot replace %s: %s", path_.c_str(), strerror(err));
  }

  TIME_ZONE_INFORMATION Zone() {
    TIME_ZONE_INFORMATION tz = {};
    if (registry_) {
      const reg::Value* set = registry_->Query(kMachine, u"Time", u"TimeZoneInformation");
      if (set && set->data.size() == sizeof(tz)) {
        memcpy(&tz, set->data.data(), sizeof(tz));
        if (time::ZoneValid(tz)) return tz;
      }
      std::u16string name = Text(registry_->Query(kMachine, u"Time Zones", u"Default"));
      if (name.empty()) name = ToUtf16(UnitSetting("timezone", ""));
      if (!name.empty() && FromRegistry(name, tz)) return tz;
      if (!name.empty() && KnownTimeZone(name, tz)) return tz;
      if (!name.empty()) server_.Log("time zone \"%s\" is not known; using UTC", ToUtf8(name).c_str());
    }
    KnownTimeZone(u"UTC", tz);
    return tz;
  }

  bool FromRegistry(const std::u16string& name, TIME_ZONE_INFORMATION& tz) {
    std::u16string key = u"Time Zones\\" + name;
    const reg::Value* tzi = registry_->Query(kMachine, key, u"TZI");
    if (!tzi || tzi->data.size() != sizeof(RegTzi)) return false;
    RegTzi r;
    memcpy(&r, tzi->data.data(), sizeof(r));
    tz = {};
    tz.Bias = r.Bias;
    tz.StandardBias = r.StandardBias;
    tz.DaylightBias = r.DaylightBias;
    tz.StandardDate = r.StandardDate;
    tz.DaylightDate = r.DaylightDate;
    std::u16string std_name = Text(registry_->Query(kMachine, key, u"Std"));
    PutName(tz.StandardName, std_name.empty() ? name : std_name);
    PutName(tz.DaylightName, Text(registry_->Query(kMachine, key, u"Dlt")));
    if (!time::ZoneValid(tz)) {
      server_.Log("time zone \"%s\": its TZI value is out of range", ToUtf8(name).c_str());
      return false;
    }
    return true;
  }

  void OnGet(Conn& c, WireReader& r) {
    if (!r.AtEnd()) return server_.Refuse(c, "TimeGet: malformed");
    TIME_ZONE_INFORMATION tz = Zone();
    WireWriter w;
    w.Put(BaseMs() + offset_ms_);
    w.Put(tz);
    server_.Reply(c, 0, w);
  }

  void OnSetSystem(Conn& c, WireReader& r) {
    int64_t ms = 0;
    r.Get(ms);
    if (!r.AtEnd()) return server_.Refuse(c, "TimeSetSystem: malformed");
    if (ms < kMinMs || ms > kMaxMs) return server_.Reply(c, ERROR_INVALID_PARAMETER);
    offset_ms_ = ms - BaseMs();
    SaveOffset();
    server_.Reply(c, 0);
  }

  void OnSetZone(Conn& c, WireReader& r) {
    TIME_ZONE_INFORMATION tz;
    r.Get(tz);
    if (!r.AtEnd()) return server_.Refuse(c, "TimeSetZone: malformed");
    if (!time::ZoneValid(tz) || !registry_) return server_.Reply(c, ERROR_INVALID_PARAMETER);
    tz.StandardName[31] = 0;
    tz.DaylightName[31] = 0;
    std::vector<uint8_t> bytes(sizeof(tz));
    memcpy(bytes.data(), &tz, sizeof(tz));
    registry_->Set(kMachine, u"Time", u"TimeZoneInformation", REG_BINARY, std::move(bytes));
    server_.Reply(c, 0);
  }

  Server& server_;
  RegistryService* registry_;
  std::string path_;
  int64_t offset_ms_ = 0;
};

}  // namespace

std::unique_ptr<Service> MakeTimeService(Server& s) { return std::make_unique<TimeService>(s); }

}  // namespace hu::server
