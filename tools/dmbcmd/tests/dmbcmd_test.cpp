// dmbcmd in a process of its own against DMB0: in the test's device host,
// over the simulated chip with the default air's database.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <signal.h>

#include "clocked_driver.h"
#include "hu/testing_windows.h"

namespace {

// The window the driver's notices go to.
DWORD NoticeWindow(ClockedDriver& d) {
  DMB_CTRL_INFO ctrl = {};
  SetFilePointer(d.dev, 0, nullptr, 4);
  DWORD got = 0;
  if (!ReadFile(d.dev, &ctrl, sizeof(ctrl), &got, nullptr)) return 0xFFFFFFFFu;
  return ctrl.m_hwnd;
}

// A scan takes the driver's notices for dmbcmd's window while it runs; the
// window that had them (the DMB screen's DLS panel) gets them back once it
// is done.
TEST(DmbCmd, AScanGivesTheNoticesBackToTheWindowThatHadThem) {
  ClockedDriver d(true);
  ASSERT_TRUE(d.Load());
  ASSERT_TRUE(d.Booted()) << d.Sim({"state"});
  hu::test::FakeWindow panel(TEXT("HuFake"), TEXT("DMB DLS"), WS_POPUP);
  const DWORD h = static_cast<DWORD>(reinterpret_cast<uintptr_t>(panel.hwnd()));
  ASSERT_TRUE(d.Io(5, {h}));
  ASSERT_TRUE(d.RunUntil([&] { return NoticeWindow(d) == h; }, 1000, 1));

  const int pid = hu::test::SpawnChild(hu::test::BuildPath("tools/hu/dmbcmd"), {"scan"});
  ASSERT_GT(pid, 0);
  int status = -1;
  bool ended = d.RunUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 150000, 50);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  ASSERT_TRUE(ended) << d.Sim({"state"});
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(d.Flag() & DMB_SF_SCAN);
  EXPECT_EQ(h, NoticeWindow(d));
  EXPECT_EQ("", d.Sim({"violations"}));
}

}  // namespace
