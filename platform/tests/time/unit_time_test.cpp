// The unit's own clock and zone: set by programs, kept across a restart,
// never the host's.
#include <gtest/gtest.h>
#include <time.h>
#include <windows.h>

#include <filesystem>
#include <fstream>

#include "../common/raw_client.h"
#include "hu/registry_text.h"
#include "hu/testing.h"
#include "protocol/time.h"
#include "test_times.h"

namespace {

std::string TempRoot() {
  char tmpl[] = "/tmp/hu-timetest-XXXXXX";
  return mkdtemp(tmpl);
}

TEST(UnitClock, SystemTimeFollowsTheManualClockAndSetTimeSurvivesARestart) {
  std::string root = TempRoot();
  {
    hu::test::Unit unit({.manual_clock = true, .root = root});
    SYSTEMTIME now;
    GetSystemTime(&now);
    EXPECT_EQ("2010-01-01 00:00:00.000", Show(now));
    SYSTEMTIME start = St(2008, 1, 1, 12, 0, 0, 0);
    ASSERT_TRUE(SetSystemTime(&start));
    GetSystemTime(&now);
    EXPECT_EQ("2008-01-01 12:00:00.000", Show(now));
    EXPECT_EQ(2u, now.wDayOfWeek);
    unit.Advance(1500);
    GetSystemTime(&now);
    EXPECT_EQ("2008-01-01 12:00:01.500", Show(now));
    FILETIME ft, expected;
    GetSystemTimeAsFileTime(&ft);
    SystemTimeToFileTime(&now, &expected);
    EXPECT_EQ(0, CompareFileTime(&ft, &expected));
    SYSTEMTIME bad = St(2008, 2, 30);
    EXPECT_FALSE(SetSystemTime(&bad));
  }
  {
    hu::test::Unit unit({.manual_clock = true, .root = root});
    SYSTEMTIME now;
    GetSystemTime(&now);
    EXPECT_EQ("2008-01-01 12:00:00.000", Show(now));  // the set time holds; the new clock restarts at 0
  }
  std::filesystem::remove_all(root);
}

// clock.txt edited by hand on another system: its lines end in CR LF or a
// CR alone, and the offset is read all the same.
TEST(UnitClock, TheClockFileIsReadWhateverItsLinesEndIn) {
  const std::pair<const char*, const char*> ends[] = {{"LF", "\n"}, {"CR LF", "\r\n"}, {"CR", "\r"}};
  for (const auto& [name, end] : ends) {
    SCOPED_TRACE(name);
    std::string root = TempRoot();
    std::ofstream(root + "/clock.txt", std::ios::binary)
        << "# The unit's clock: system time = host UTC + offset_ms." << end << "offset_ms=86400000" << end;
    {
      hu::test::Unit unit({.manual_clock = true, .root = root});
      SYSTEMTIME now;
      GetSystemTime(&now);
      EXPECT_EQ("2010-01-02 00:00:00.000", Show(now));
    }
    std::filesystem::remove_all(root);
  }
}

TEST(UnitClock, ARealUnitsTimeIsItsOwn) {
  std::string root = TempRoot();
  {
    hu::test::Unit unit({.root = root});
    SYSTEMTIME start = St(2008, 1, 1, 12, 0, 0, 0);
    ASSERT_TRUE(SetSystemTime(&start));
    SYSTEMTIME now;
    GetSystemTime(&now);
    EXPECT_EQ(2008, now.wYear);
    EXPECT_GE(time(nullptr), 1700000000);  // the host's clock is untouched
  }
  {
    hu::test::Unit unit({.root = root});
    SYSTEMTIME now;
    GetSystemTime(&now);
    EXPECT_EQ(2008, now.wYear);
    EXPECT_EQ(1, now.wMonth);
  }
  std::filesystem::remove_all(root);
}

TEST(UnitZone, DefaultNamedInTheRegistryThenSetAndKept) {
  hu::test::Unit unit({.manual_clock = true});
  TIME_ZONE_INFORMATION tz;
  EXPECT_EQ(static_cast<DWORD>(TIME_ZONE_ID_UNKNOWN), GetTimeZoneInformation(&tz));
  EXPECT_EQ(0, tz.Bias);  // UTC until a zone is named

  // The edition names its zone; the platform knows it by that key name.
  EXPECT_EQ(0u, hu::test::LoadRegistryText("[HKEY_LOCAL_MACHINE\\Time Zones]\n"
                                           "\"Default\"=sz:\"Korea Standard Time\\0\"\n"));
  EXPECT_EQ(static_cast<DWORD>(TIME_ZONE_ID_UNKNOWN), GetTimeZoneInformation(&tz));
  EXPECT_EQ(-540, tz.Bias);
  EXPECT_EQ(std::u16string(u"Korea Standard Time"), std::u16string(tz.StandardName));
  SYSTEMTIME start = St(2008, 1, 1, 12, 0, 0, 0), local;
  SetSystemTime(&start);
  GetLocalTime(&local);
  EXPECT_EQ("2008-01-01 21:00:00.000", Show(local));

  // Getting and setting it back makes it the unit's zone: a later default
  // does not move it.
  ASSERT_TRUE(SetTimeZoneInformation(&tz));
  hu::test::LoadRegistryText("[HKEY_LOCAL_MACHINE\\Time Zones]\n\"Default\"=sz:\"Pacific Standard Time\"\n");
  TIME_ZONE_INFORMATION now;
  GetTimeZoneInformation(&now);
  EXPECT_EQ(-540, now.Bias);

  // With the unit's own setting gone, a zone described in the registry in
  // the device's TZI form.
  HKEY time_key = NULL;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_LOCAL_MACHINE, TEXT("Time"), 0, 0, &time_key));
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteValue(time_key, TEXT("TimeZoneInformation")));
  RegCloseKey(time_key);
  EXPECT_EQ(0u, hu::test::LoadRegistryText(
                    "[HKEY_LOCAL_MACHINE\\Time Zones]\n\"Default\"=sz:\"Test Zone\"\n"
                    "[HKEY_LOCAL_MACHINE\\Time Zones\\Test Zone]\n\"Std\"=sz:\"Test Std\"\n\"Dlt\"=sz:\"Test Dlt\"\n"
                    // bias -90, standard bias 0, daylight bias -60, no transitions
                    "\"TZI\"=binary:a6 ff ff ff 00 00 00 00 c4 ff ff ff 00 00 00 00 00 00 00 00 00 00 00 00 "
                    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"));
  GetTimeZoneInformation(&now);
  EXPECT_EQ(-90, now.Bias);
  EXPECT_EQ(std::u16string(u"Test Std"), std::u16string(now.StandardName));
  EXPECT_EQ(std::u16string(u"Test Dlt"), std::u16string(now.DaylightName));

  TIME_ZONE_INFORMATION bad = tz;
  bad.Bias = 5000;
  EXPECT_FALSE(SetTimeZoneInformation(&bad));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

TEST(UnitZone, LocalTimesUseTheZoneInForce) {
  hu::test::Unit unit({.manual_clock = true});
  hu::test::LoadRegistryText("[HKEY_LOCAL_MACHINE\\Time Zones]\n\"Default\"=sz:\"W. Europe Standard Time\"\n");
  // Local time in summer: two hours ahead of UTC.
  SYSTEMTIME summer = St(2024, 7, 1, 12, 0, 0, 0), utc;
  ASSERT_TRUE(SetLocalTime(&summer));
  GetSystemTime(&utc);
  EXPECT_EQ("2024-07-01 10:00:00.000", Show(utc));
  TIME_ZONE_INFORMATION tz;
  EXPECT_EQ(static_cast<DWORD>(TIME_ZONE_ID_DAYLIGHT), GetTimeZoneInformation(&tz));

  // File times move by the bias in force now, as on the platform.
  FILETIME ft, local, back;
  SYSTEMTIME winter = St(2024, 1, 1, 0, 0, 0, 0), shown;
  SystemTimeToFileTime(&winter, &ft);
  ASSERT_TRUE(FileTimeToLocalFileTime(&ft, &local));
  FileTimeToSystemTime(&local, &shown);
  EXPECT_EQ("2024-01-01 02:00:00.000", Show(shown));
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
  EXPECT_EQ(0, CompareFileTime(&ft, &back));
}

TEST(UnitZone, TheUnitSettingNamesTheZoneWhenTheRegistryDoesNot) {
  std::string root = TempRoot();
  { std::ofstream(root + "/unit.conf") << "timezone=Tokyo Standard Time\n"; }
  {
    hu::test::Unit unit({.manual_clock = true, .root = root});
    TIME_ZONE_INFORMATION tz;
    GetTimeZoneInformation(&tz);
    EXPECT_EQ(-540, tz.Bias);
    EXPECT_EQ(std::u16string(u"Tokyo Standard Time"), std::u16string(tz.StandardName));
  }
  std::filesystem::remove_all(root);
}


TEST(UnitClock, MalformedRequestsDropTheClientNotTheServer) {
  hu::test::Unit unit;
  hu::WireWriter short_zone, trailing;
  for (int i = 0; i < 171; i++) short_zone.Put(static_cast<uint8_t>(0));
  trailing.Put(static_cast<uint8_t>(0));
  EXPECT_TRUE(hu::test::DroppedFor(unit.root(), hu::op::kTimeSetZone, short_zone));
  EXPECT_TRUE(hu::test::DroppedFor(unit.root(), hu::op::kTimeGet, trailing));
  EXPECT_TRUE(hu::test::DroppedFor(unit.root(), hu::op::kTimeSetSystem, trailing));
  SYSTEMTIME now;
  GetSystemTime(&now);
  EXPECT_GE(now.wYear, 2010);
}

}  // namespace

namespace {

// exit() destroys static objects while a multimedia timer's thread still
// waits on the clock: the clock's state must outlive it. Run a few times,
// as the fault shows in some runs only.
TEST(UnitTime, ReturningFromMainWithAMultimediaTimerRunningExitsCleanly) {
  hu::test::Unit unit;
  for (int i = 0; i < 12; i++) {
    int pid = hu::test::SpawnChild(hu::test::BuildPath("platform/tests/time/time_exit_child"), {});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(0, hu::test::WaitChild(pid)) << "run " << i;
  }
}

}  // namespace

#include "hu/testing_power_cut.h"

namespace {

// The set time's file: a cut at any step of its save leaves the old time or
// the new one, whole, twice in a row.
TEST(UnitClock, APowerCutAtAnyStepOfTheClocksSaveLeavesTheOldOrTheNewTime) {
  std::string root = TempRoot();
  {
    hu::test::Unit unit({.manual_clock = true, .root = root});
    auto save = [&](int version) {
      SYSTEMTIME t = St(2008, 1, static_cast<WORD>(1 + version), 12, 0, 0, 0);
      ASSERT_TRUE(SetSystemTime(&t));
    };
    // What the unit reads at its next start: the offset line, whole. The
    // manual clock stands still, so the days apart are the versions apart.
    long long first = 0;
    auto offset = [&](long long* ms) {
      std::ifstream in(root + "/clock.txt");
      std::string line;
      while (std::getline(in, line))
        if (sscanf(line.c_str(), "offset_ms=%lld", ms) == 1) return true;
      return false;
    };
    save(0);
    ASSERT_TRUE(offset(&first));
    auto load = [&]() {
      long long ms = 0;
      if (!offset(&ms) || (ms - first) % 86400000 != 0) return -1;
      return static_cast<int>((ms - first) / 86400000);
    };
    hu::test::PowerCutResult r = hu::test::CheckPowerCuts(root, save, load);
    EXPECT_GE(r.steps, 5);
    EXPECT_GT(r.cuts, 0);
  }
  std::filesystem::remove_all(root);
}

}  // namespace
