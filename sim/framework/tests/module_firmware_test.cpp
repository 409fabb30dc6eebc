// The modules' firmware versions kept with the unit: only a version the
// module can report is written, and a file holding anything else reads as
// the factory version.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/unit.h"
#include "hu/testing.h"
#include "hu/testing_power_cut.h"
#include "sim/framework/module_firmware.h"

namespace {

using hu::sim::kBtModule;
using hu::sim::kDvbtModule;
using hu::sim::ModuleFirmwareKind;

TEST(ModuleFirmwareTest, OnlyAVersionTheModuleCanReportIsKept) {
  const struct {
    const ModuleFirmwareKind& kind;
    const char* version;
    bool valid;
  } cases[] = {
      {kBtModule, "2", true},
      {kBtModule, "BTM-3.0.0", true},
      {kBtModule, "ABCDEFGHIJKLMN", true},   // 14 characters
      {kBtModule, "ABCDEFGHIJKLMNO", false},  // 15: no room for the terminator
      {kBtModule, "", false},
      {kBtModule, "tab\there", false},
      {kDvbtModule, "DVBT-MOD-2.0.0", true},
      {kDvbtModule, "2-0.0.0", true},
      {kDvbtModule, "ABCDEFGHIJKLMNOPQRST-255.255.255", true},  // a name of 20
      {kDvbtModule, "ABCDEFGHIJKLMNOPQRSTU-1.0.0", false},      // 21
      {kDvbtModule, "2", false},
      {kDvbtModule, "-1.0.0", false},
      {kDvbtModule, "DVBT-MOD-256.0.0", false},
      {kDvbtModule, "DVBT-MOD-01.0.0", false},  // backstage would write 1.0.0
      {kDvbtModule, "DVBT-MOD-1.0", false},
      {kDvbtModule, "DVBT-MOD-1.0.0x", false},
      {kDvbtModule, "DVBT-MOD-+1.0.0", false},
      {kDvbtModule, "DVBT\nMOD-1.0.0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    hu::test::Unit unit;
    EXPECT_EQ(c.kind.factory, hu::sim::ModuleFirmware(c.kind));
    EXPECT_EQ(c.valid, hu::sim::SetModuleFirmware(c.kind, c.version));
    EXPECT_EQ(c.valid ? c.version : c.kind.factory, hu::sim::ModuleFirmware(c.kind));
    // Whatever was written there by hand counts only when the module could
    // report it.
    std::ofstream(hu::UnitRoot() + "/" + c.kind.file, std::ios::trunc) << c.version << "\n";
    EXPECT_EQ(c.valid ? c.version : c.kind.factory, hu::sim::ModuleFirmware(c.kind));
  }
}

TEST(ModuleFirmwareTest, TheDvbtVersionSplitsAsTheModuleReportsIt) {
  std::string name;
  uint8_t n[3] = {};
  ASSERT_TRUE(hu::sim::SplitDvbtFirmware("DVBT-MOD-1.4.2", &name, n));
  EXPECT_EQ("DVBT-MOD", name);
  EXPECT_EQ(1, n[0]);
  EXPECT_EQ(4, n[1]);
  EXPECT_EQ(2, n[2]);
}

// An update of the module cut anywhere leaves it running the old version or
// the new one.
TEST(ModuleFirmwareTest, APowerCutLeavesTheOldVersionOrTheNew) {
  hu::test::Unit unit;
  const std::string versions[] = {"BTM-2.1.7", "2", "3"};
  auto load = [&] {
    const std::string v = hu::sim::ModuleFirmware(kBtModule);
    for (int i = 0; i < 3; i++)
      if (v == versions[i]) return i;
    return -1;
  };
  hu::test::PowerCutResult r = hu::test::CheckPowerCuts(
      hu::UnitRoot(), [&](int version) { ASSERT_TRUE(hu::sim::SetModuleFirmware(kBtModule, versions[version])); }, load);
  EXPECT_GT(r.steps, 0);
}

}  // namespace
