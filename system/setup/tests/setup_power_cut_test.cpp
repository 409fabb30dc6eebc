// The files behind setup's settings, cut at every step of their write: the
// conductor's settings file, read back through the record it sends setup,
// and the parental password file: the old values or the new ones, never the
// defaults.
#include "MainFrm.h"
#include "parentalpw.h"
#include "hu/testing_power_cut.h"
#include "setup_fixture.h"

namespace setuptest {
namespace {

// Where a file of the unit lies on the host, by its name.
std::string HostFolderOf(const std::string& root, const char* name) {
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (strcasecmp(e.path().filename().c_str(), name) == 0) return e.path().parent_path();
  return "";
}

class PowerCutTest : public SetupTest {
 protected:
  // Setup running beside a conductor that has written its settings file
  // once; the host folder of that file.
  std::string StartWithSettingsFile() {
    StartRunning(kEurope);
    Renew(g_MainFrm);
    g_MainFrm.ReadSettings();
    g_MainFrm.WriteSettings();
    return HostFolderOf(unit_->fs(), "MainSetting.cfg");
  }
};

TEST_F(PowerCutTest, SettingsFileCutAtEveryStepShowsOldOrNewValuesInSetup) {
  const std::string folder = StartWithSettingsFile();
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


// Photo seconds and the ETC beep, set by touch on setup's pages, reach the
// conductor, which writes them at the power-off; cut at every step of that
// write, the unit comes back with both old or both new, never the defaults
// (5 seconds, beep on).
TEST_F(PowerCutTest, PhotoSecondsAndEtcBeepSetByTouchSurviveACutAtEveryStep) {
  const std::string folder = StartWithSettingsFile();
  ASSERT_FALSE(folder.empty());
  for (UINT msg : {WM_SOURCE_PARAM, WM_ETC_SET})
    conductor_->OnMessage(msg, [](HWND, UINT m, WPARAM w, LPARAM l) { return g_MainFrm.OnStateMessage(m, w, l); });
  SwitchTo(SETUP_TAB_SYSTEM);
  CSystemTab& sys = g_SetupFrm.m_SystemTab;
  // Version v: v + 7 seconds (never the default 5), the beep on for odd v.
  auto save = [&](int version) {
    Record(CD_MAIN_SETTING, &g_MainFrm.m_MainSetting, sizeof(MAIN_SETTING));
    sys.ShowPage(2);
    while (sys.m_Photo.m_nSeconds != version + 7) Release(sys.m_Photo, sys.m_Photo.m_nSeconds < version + 7 ? 1 : 0);
    sys.ShowPage(4);
    const int beep = version & 1;
    if (sys.m_Etc.m_nValue[0] != beep) Touch(sys.m_Etc, beep ? 360 : 515, 50);
    g_MainFrm.WriteSettings();  // as at the power-off
  };
  auto load = [&]() -> int {
    Renew(g_MainFrm);
    g_MainFrm.ReadSettings();
    Record(CD_MAIN_SETTING, &g_MainFrm.m_MainSetting, sizeof(MAIN_SETTING));
    const int version = sys.m_Photo.m_nSeconds - 7;
    if (version < 0) return -1;
    return sys.m_Etc.m_nValue[0] == (version & 1) ? version : -1;  // else a mix of two versions
  };
  hu::test::PowerCutResult r = hu::test::CheckPowerCuts(folder, save, load);
  EXPECT_GT(r.steps, 3);
  EXPECT_GT(r.cuts, r.steps);
  Renew(g_MainFrm);
}

// A new parental password typed on the password page is written at once;
// cut at every step, the disc player and a new setup read the old password
// or the new one, never the built-in default.
TEST_F(SetupTest, ANewParentalPasswordSurvivesACutAtEveryStep) {
  const std::string appls = unit_->fs() + "/NAND Flash/APP/Appls";
  std::filesystem::create_directories(appls);
  StartRunning(kEurope);
  SwitchTo(SETUP_TAB_SYSTEM);
  CLoaderMenu& loader = g_SetupFrm.m_SystemTab.m_Loader;
  loader.ShowPage(2);
  loader.m_Password.ShowPage(1);
  auto type = [&](DWORD number) {
    char digits[8];
    snprintf(digits, sizeof(digits), "%04u", static_cast<unsigned>(number));
    Digits(digits);
  };
  // Version v: the password 1000 + v.
  auto save = [&](int version) {
    g_SetupFrm.m_LoaderPassword.emplace();  // what the disk holds now is the old password
    type(g_SetupFrm.m_LoaderPassword->m_dwLoaderPassword);
    ASSERT_EQ(1, loader.m_Password.m_Change.m_nStep);
    type(1000 + version);
    type(1000 + version);
  };
  auto load = [&]() -> int {
    const DWORD player = GetLoaderPassword();
    if (CLoaderPassword().m_dwLoaderPassword != player) return -1;
    return player >= 1000 && player <= 1002 ? static_cast<int>(player - 1000) : -1;
  };
  hu::test::PowerCutResult r = hu::test::CheckPowerCuts(appls, save, load);
  EXPECT_GT(r.steps, 3);
  EXPECT_GT(r.cuts, r.steps);
}

}  // namespace
}  // namespace setuptest
