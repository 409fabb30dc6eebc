// The conductor's start: its windows in order, the background programs of
// each edition, the source buttons of each edition, one instance only, and
// the main window's answer to every message.
#include <algorithm>
#include <fstream>

#include "conductor_fixture.h"
#include "core/utf.h"
#include "kvo_messages.h"

namespace conductortest {
namespace {

class StartupTest : public ConductorTest {};

TEST_F(StartupTest, WindowsAreCreatedInTheirOrder) {
  Start(kEurope);
  // The three ghost windows and the four others are listed as the conductor must create them. The
  // test reads creation order from the handles: compared as numbers, each must be greater than the
  // one before it.
  const LPCWSTR order[] = {GHOST_AVCOM_WND, GHOST_LOADER_WND, LOADING_WND,      PHONEMUTE_WND,
                           NAVISTATUS_WND,  CONDUCTOR_WND,    GHOST_NAVICOM_WND};
  uintptr_t last = 0;
  for (LPCWSTR name : order) {
    // Holding the name as a string makes the ghost test below compare text; two LPCWSTR values
    // compared with == would only compare addresses.
    const std::u16string n = name;
    HWND w = FindWindow(name, name);
    // A missing window ends the test here, as the style checks below mean nothing on a null
    // handle.
    ASSERT_TRUE(w) << hu::ToUtf8(name);
    EXPECT_GT(reinterpret_cast<uintptr_t>(w), last) << hu::ToUtf8(name);
    last = reinterpret_cast<uintptr_t>(w);
    LONG style = GetWindowLong(w, GWL_STYLE), exstyle = GetWindowLong(w, GWL_EXSTYLE);
    // Ghost windows and the others are exact opposites in both checks: a ghost is disabled and
    // lacks WS_EX_NOANIMATION, while any other window is enabled and has it.
    BOOL ghost = n == GHOST_AVCOM_WND || n == GHOST_LOADER_WND || n == GHOST_NAVICOM_WND;
    EXPECT_EQ(ghost, (style & WS_DISABLED) != 0) << hu::ToUtf8(name);
    EXPECT_EQ(!ghost, (exstyle & WS_EX_NOANIMATION) != 0) << hu::ToUtf8(name);
  }
  HWND main = g_MainFrm.GetSafeHwnd();
  RECT rc;
  GetWindowRect(main, &rc);
  EXPECT_EQ((RECT{0, 0, 800, 480}), rc);
  EXPECT_EQ(main, GetForegroundWindow());
  EXPECT_TRUE(IsWindowVisible(main));
  EXPECT_EQ(0, g_MainFrm.m_bBusy.load());
  EXPECT_TRUE(Logged(" #### CONDUCTOR::LCID Number(4), BuyerCode(0x0400), BuyerIndex(17) #### "));
}

struct ProgramsCase {
  DWORD edition;
  // Each name must have exactly one process, and each process must have started after that of the
  // name before it.
  std::vector<const char16_t*> started;  // in this order
  std::vector<const char16_t*> not_started;
};

class StartupProgramsTest : public ConductorTest, public ::testing::WithParamInterface<ProgramsCase> {};

TEST_P(StartupProgramsTest, BackgroundProgramsOfTheEditionStartInOrder) {
  // These programs are installed whatever the edition, so one that does not run was left out by
  // the edition's choice and not for want of its file.
  for (const char* f : {"mediaplay.exe", "Radio.exe", "vidframe.exe", "sathub.exe", "tellyhub.exe"}) Install(f);
  for (const char* f : {"backstage/backstage", "dmbwatch/dmbwatch"}) {
    // The file name part plus the extension gives the installed name: "backstage/backstage"
    // becomes "backstage.exe".
    std::string name = std::filesystem::path(f).filename().string() + ".exe";
    // The two programs come from the build tree and must be in place before Start, which launches
    // them. A file already there under that name is replaced.
    std::filesystem::copy_file(hu::test::BuildPath(std::string("system/") + f), unit().fs() + "/NAND Flash/APP/" + name,
                               std::filesystem::copy_options::overwrite_existing);
  }
  const ProgramsCase& c = GetParam();
  Start(c.edition);
  // Process ids are handed out upwards and wrap at the system's limit: a
  // later start has the id a little way on, round the circle.
  DWORD limit = 32768;
  // If the file cannot be opened, the extraction leaves the variable alone and the limit stays
  // 32768.
  std::ifstream("/proc/sys/kernel/pid_max") >> limit;
  // Adding the limit before subtracting keeps the unsigned sum from going below zero. With limit
  // 32768, pid 305 after 32760 gives 313 - 1 = 312, under 16384, so it counts as later. Pid 300
  // against 305 gives 32762 and does not. Equal ids give 0 - 1, which wraps to the largest DWORD
  // and also fails.
  auto started_after = [&](DWORD pid, DWORD before) { return (pid + limit - before) % limit - 1 < limit / 2; };
  DWORD last = 0;
  for (const char16_t* name : c.started) {
    std::vector<DWORD> pids = Running(name);
    // None would leave pids[0] out of range, and two would mean a program was started twice, so
    // either ends the test.
    ASSERT_EQ(1u, pids.size()) << hu::ToUtf8(name);
    // Zero marks the first program, which has no earlier one to be compared with.
    if (last) {
      EXPECT_TRUE(started_after(pids[0], last)) << hu::ToUtf8(name) << " " << pids[0] << " after " << last;
    }
    last = pids[0];
  }
  for (const char16_t* name : c.not_started) EXPECT_TRUE(Running(name).empty()) << hu::ToUtf8(name);
}

INSTANTIATE_TEST_SUITE_P(
    Editions, StartupProgramsTest,
    ::testing::Values(
        ProgramsCase{kEurope,
                     {u"mediaplay.exe", u"backstage.exe", u"Radio.exe", u"tellyhub.exe"},
                     {u"vidframe.exe", u"sathub.exe", u"dmbwatch.exe"}},
        ProgramsCase{kKorea,
                     {u"mediaplay.exe", u"backstage.exe", u"Radio.exe", u"dmbwatch.exe"},
                     {u"vidframe.exe", u"sathub.exe", u"tellyhub.exe"}},
        ProgramsCase{kUsaVoxaSat,
                     {u"backstage.exe", u"Radio.exe", u"vidframe.exe", u"sathub.exe"},
                     {u"mediaplay.exe", u"dmbwatch.exe", u"tellyhub.exe"}},
        ProgramsCase{kThailand, {u"mediaplay.exe", u"backstage.exe", u"Radio.exe"},
                     {u"vidframe.exe", u"sathub.exe", u"dmbwatch.exe", u"tellyhub.exe"}}));

TEST_F(StartupTest, RadioAndVidframeStartOnlyWhenTheirWindowsAreMissing) {
  Install("Radio.exe");
  Install("vidframe.exe");
  // Both windows must exist before Start, since the conductor looks for them while it starts. The
  // two programs are installed, so only the windows can hold them back.
  hu::test::FakeWindow shell(RADIOSHELL_WND, RADIOSHELL_WND);
  hu::test::FakeWindow frame(CWM_FRAME_WND, CWM_FRAME_WND);
  Start(kUsaVoxa);
  EXPECT_TRUE(Running(u"Radio.exe").empty());
  EXPECT_TRUE(Running(u"vidframe.exe").empty());
}

struct ButtonsCase {
  DWORD edition;
  std::vector<int> added;
  // Buttons that are never added belong here too: Europe lists 11 and 12 although they are missing
  // from its added list.
  std::vector<int> disabled;  // of all 13
  // Only the buttons named here have their place checked; an empty list checks none.
  std::vector<std::pair<int, RECT>> rects;
};

class StartupButtonsTest : public ConductorTest, public ::testing::WithParamInterface<ButtonsCase> {};

TEST_P(StartupButtonsTest, SourceButtonsOfTheEdition) {
  const ButtonsCase& c = GetParam();
  Start(c.edition);
  // The loop visits every source, so both lists must be complete: a button left out of the added
  // list must not be there, and one left out of the disabled list must be enabled.
  for (int s = 0; s < SRC_COUNT; s++) {
    bool added = std::find(c.added.begin(), c.added.end(), s) != c.added.end();
    bool disabled = std::find(c.disabled.begin(), c.disabled.end(), s) != c.disabled.end();
    EXPECT_EQ(added, g_MainFrm.m_bButtonAdded[s] != 0) << s;
    EXPECT_EQ(!disabled, g_MainFrm.IsButtonEnabled(s) != 0) << s;
  }
  for (const auto& [s, rc] : c.rects) EXPECT_EQ(rc, g_MainFrm.ButtonRect(s)) << s;
}

// Rectangles are left, top, right, bottom. Each one is 120 wide and 160 high, with rows starting
// at 59 and 225. Places shift with the set of buttons: button 10 sits at 522 for kUsaVoxa but at
// 582 for kUsaVoxaSat, where button 5 joins the same row at 461.
INSTANTIATE_TEST_SUITE_P(
    Editions, StartupButtonsTest,
    ::testing::Values(
        // Analogue TV, no partner program: 11 and 12 are never added.
        ButtonsCase{kEurope,
                    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
                    {3, 6, 11, 12},  // no iPod attached, no phone linked
                    {{0, {36, 59, 156, 219}}, {5, {641, 59, 761, 219}}, {6, {101, 225, 221, 385}}}},
        // No TV: button 5 disabled without bitmaps.
        ButtonsCase{kThailand,
                    {0, 1, 2, 3, 4, 6, 7, 8, 9, 10},
                    {3, 5, 6, 11, 12},
                    {{1, {210, 59, 330, 219}}, {7, {210, 225, 330, 385}}}},
        // The internet program: button 11 waits for the modem.
        ButtonsCase{kRussiaNet,
                    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
                    {3, 6, 11, 12},
                    {{6, {157, 225, 277, 385}}, {10, {641, 225, 761, 385}}}},
        // The satellite tuner waits for its first report.
        ButtonsCase{kUsaFenwatch, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {3, 5, 6, 12}, {}},
        // VOXA: no iPod or Bluetooth, rear media in slot 6 disabled, no TV
        // button at all, the VOXA media button.
        ButtonsCase{kUsaVoxa,
                    {0, 1, 2, 4, 7, 8, 9, 10, 12},
                    {3, 4, 5, 6, 11},
                    {{6, {219, 225, 339, 385}}, {10, {522, 59, 642, 219}}, {12, {98, 225, 218, 385}}}},
        ButtonsCase{kUsaVoxaSat,
                    {0, 1, 2, 4, 5, 7, 8, 9, 10, 12},
                    {3, 4, 5, 6, 11},
                    {{5, {461, 59, 581, 219}}, {10, {582, 59, 702, 219}}}}));

TEST_F(StartupTest, NavigationMessagesAreRegisteredByRegion) {
  struct Case {
    DWORD edition;
    const char16_t* broadcast;  // nullptr: none
  } cases[] = {{kKorea, u"UXD_MSG_BROADCAST"}, {kThailand, u"UXD_MSG_BROADCAST"}, {kUsaFenwatch, nullptr}};
  for (const Case& c : cases) {
    Start(c.edition);
    // Registering the same text again returns the same message number, so the test can work out
    // the value the main window should hold. Without a broadcast name the field must stay 0.
    EXPECT_EQ(c.broadcast ? RegisterWindowMessage(c.broadcast) : 0u, g_MainFrm.m_uNaviBroadcast);
    EXPECT_EQ(RegisterWindowMessage(u"EMT_NAVI_DESTROY"), g_MainFrm.m_uNaviDestroy);
    // Ending the conductor by hand lets the next edition start afresh. The framework calls
    // TearDown once more after the last case, so it has to bear a second call.
    TearDown();
  }
}

TEST_F(StartupTest, MainWindowAnswersEveryMessageWith1) {
  Start(kEurope);
  HWND main = g_MainFrm.GetSafeHwnd();
  // WM_NULL and WM_USER + 999 are in the list because default handling would answer them with 0.
  // The casts give the list a single element type.
  for (UINT msg : {static_cast<UINT>(WM_SOURCE_STATE), static_cast<UINT>(WM_BT_STATE), static_cast<UINT>(WM_USER + 999),
                   static_cast<UINT>(WM_NULL), static_cast<UINT>(WM_SHELL_KEY)})
    EXPECT_EQ(1, SendMessage(main, msg, 0, 0)) << std::hex << msg;
}

TEST(ConductorInstance, ASecondInstanceBringsTheFirstForwardAndEnds) {
  // The conductor runs here as a process of its own and not inside the test, so a bare unit takes
  // the place of the fixture.
  hu::test::Unit unit({.manual_clock = false});
  std::filesystem::create_directories(unit.fs() + "/NAND Flash/APP");
  std::filesystem::copy_file(hu::test::BuildPath("system/conductor/conductor"),
                             unit.fs() + "/NAND Flash/APP/Conductor.exe");
  // The test holds the mutex itself and so plays the first instance. It must exist before the
  // first run and stay open until the last one has ended.
  HANDLE mutex = CreateMutex(NULL, TRUE, u"KVO_Conductor");
  auto run = [] {
    PROCESS_INFORMATION pi = {};
    EXPECT_TRUE(CreateProcess(u"\\NAND Flash\\APP\\Conductor.exe", NULL, NULL, NULL, FALSE, 0, NULL, NULL, NULL, &pi));
    // A conductor that took itself for the first instance would go on running and fail here after
    // ten seconds.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pi.hProcess, 10000));
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return code;
  };
  EXPECT_EQ(0u, run());  // no first window to bring forward
  {
    hu::test::FakeWindow first(u"KVO_Conductor", u"KVO_Conductor", WS_POPUP | WS_VISIBLE);
    hu::test::FakeWindow other(u"Other", u"Other", WS_POPUP | WS_VISIBLE);
    // Another window is put in front first, so finding the first window in front afterwards shows
    // that the second instance brought it there.
    SetForegroundWindow(other.hwnd());
    EXPECT_EQ(0xFFFFFFFFu, run());
    EXPECT_EQ(first.hwnd(), GetForegroundWindow());
  }
  // The null title matches any title, so this searches by class name alone.
  EXPECT_FALSE(FindWindow(u"KVO_Ghost_AVCom", NULL));
  CloseHandle(mutex);
}

}  // namespace
}  // namespace conductortest
