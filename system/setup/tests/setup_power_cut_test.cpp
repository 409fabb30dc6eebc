// The conductor's settings file, cut at every step of its write, and what
// setup shows from the record the conductor then sends it: the old values or
// the new ones, never the defaults.
#include "MainFrm.h"
#include "hu/testing_power_cut.h"
#include "setup_fixture.h"

namespace setuptest {
namespace {

TEST_F(SetupTest, SettingsFileCutAtEveryStepShowsOldOrNewValuesInSetup) {
  StartRunning(kEurope);
  Renew(g_MainFrm);
  g_MainFrm.ReadSettings();
  g_MainFrm.WriteSettings();
  std::string folder;
  for (const auto& e : std::filesystem::recursive_directory_iterator(unit_->fs()))
    if (strcasecmp(e.path().filename().c_str(), "MainSetting.cfg") == 0) folder = e.path().parent_path();
  ASSERT_FALSE(folder.empty());
  // Version v: balance v + 3 and maximum volume v + 20 (defaults 0 and 10).
  auto save = [&](int version) {
    g_MainFrm.m_MainSetting.balance = version + 3;
    g_MainFrm.m_MainSetting.maxStartVolume = version + 20;
    g_MainFrm.WriteSettings();
  };
  auto load = [&]() -> int {
    Renew(g_MainFrm);
    g_MainFrm.ReadSettings();
    Record(CD_MAIN_SETTING, &g_MainFrm.m_MainSetting, sizeof(MAIN_SETTING));
    const CSpkCtrlPage& spk = g_SetupFrm.m_AudioTab.m_SpkCtrl;
    if (spk.m_nBalance - 3 != spk.m_nMaxVolume - 20) return -1;  // a mix of two versions
    return spk.m_nBalance >= 3 ? spk.m_nBalance - 3 : -1;
  };
  hu::test::PowerCutResult r = hu::test::CheckPowerCuts(folder, save, load);
  EXPECT_GT(r.steps, 3);
  EXPECT_GT(r.cuts, r.steps);
  Renew(g_MainFrm);
}

}  // namespace
}  // namespace setuptest
