// The conductor's power-off save (MainSetting.cfg and, in the tracking
// service's editions, CarLocation.cfg) cut at every step: the next start
// reads the settings and the last position from before the save or from
// after it, never a mix or nothing.
#include <filesystem>

#include "GhostNaviCom.h"
#include "conductor_fixture.h"
#include "hu/testing_power_cut.h"

namespace conductortest {
namespace {

class SettingsCutTest : public ConductorTest {
 protected:
  // The host folder that holds the settings files (its name's case is
  // whatever the first program to create it chose).
  std::string SettingsFolder() {
    g_MainFrm.WriteSettings();
    for (const auto& app : std::filesystem::directory_iterator(unit().fs() + "/NAND Flash"))
      for (const auto& e : std::filesystem::recursive_directory_iterator(app.path()))
        if (e.path().filename() == "MainSetting.cfg") return e.path().parent_path().string();
    ADD_FAILURE() << "MainSetting.cfg not saved";
    return unit().fs();
  }
};

TEST_F(SettingsCutTest, ACutAtAnyStepOfThePowerOffSaveLeavesTheOldOrTheNewFiles) {
  Start(kUsaFenwatch);
  // A version v is a balance and a latitude of v + 1; the defaults (0) are
  // none.
  auto save = [](int version) {
    g_MainFrm.m_MainSetting.balance = version + 1;
    GPS_POSITION p = {};
    p.latitude = version + 1;
    g_GhostNaviCom.SetPosition(p);
    g_MainFrm.WriteSettings();
  };
  auto settings = [] {
    g_MainFrm.ReadSettings();
    return g_MainFrm.m_MainSetting.balance - 1;
  };
  auto position = [] {
    g_GhostNaviCom.SetPosition(GPS_POSITION{});
    g_MainFrm.ReadSettings();
    return static_cast<int>(g_GhostNaviCom.Position().latitude) - 1;
  };
  const std::string folder = SettingsFolder();
  EXPECT_GT(hu::test::CheckPowerCuts(folder, save, settings).steps, 0);
  EXPECT_GT(hu::test::CheckPowerCuts(folder, save, position).steps, 0);
}

}  // namespace
}  // namespace conductortest
