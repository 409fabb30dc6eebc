// The password pop-up's own loop, and the home key of the video programs.
#include "GoHome.h"
#include "PasswordPopup.h"
#include "setup_fixture.h"

namespace setuptest {
namespace {

class PopupTest : public SetupTest {
 protected:
  // Runs the pop-up; while its loop runs, `keys` are posted to it, then the
  // clock moves on by `ms` (0: it does not). -1 as a key moves another
  // window to the front.
  int RunPopup(std::vector<int> keys, uint64_t ms) {
    driver_ = std::make_unique<hu::test::FakeWindow>(TEXT("PopupDriver"), TEXT("PopupDriver"));
    driver_->OnMessage(WM_USER + 1, [this, keys, ms](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
      HWND popup = FindWindow(PASSWORD_POPUP_WND, NULL);
      if (!popup) return 0;
      for (int k : keys) {
        if (k < 0) SetForegroundWindow(hwnd_);
        else PostMessage(popup, WM_KEYDOWN, k, 0);
      }
      PostMessage(driver_->hwnd(), WM_USER + 2, 0, 0);
      return 0;
    });
    driver_->OnMessage(WM_USER + 2, [this, ms](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
      seen_ = popup_.m_nTypedCount;
      if (ms) unit_->Advance(ms);
      return 0;
    });
    PostMessage(driver_->hwnd(), WM_USER + 1, 0, 0);
    return popup_.DoModal(GetModuleHandle(NULL), hwnd_);
  }

  void TearDown() override {
    driver_.reset();
    popup_.Destroy();
    SetupTest::TearDown();
  }

  CPasswordPopup popup_;
  std::unique_ptr<hu::test::FakeWindow> driver_;
  int seen_ = -1;
};

std::vector<int> Keys(const char* digits) {
  std::vector<int> k;
  for (; *digits; digits++) k.push_back(VK_NUMPAD0 + (*digits - '0'));
  return k;
}

TEST_F(PopupTest, RightWrongFifthDigitAndEscape) {
  StartRunning(kEurope);
  const DWORD pw = g_SetupFrm.m_LoaderPassword->m_dwLoaderPassword;
  char right[8];
  snprintf(right, sizeof(right), "%04u", static_cast<unsigned>(pw));
  char wrong[8];
  snprintf(wrong, sizeof(wrong), "%04u", static_cast<unsigned>((pw + 1) % 10000));
  struct Case {
    std::string digits;
    bool escape;
    int result;
    int typed_after;  // typed count when the keys were handled
  };
  const Case cases[] = {
      {right, false, 1, 4},
      {std::string(wrong) + right, false, 1, 4},
      {std::string(right) + "5", false, 1, 5},  // a fifth digit while closing changes nothing
      {"12", true, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.digits);
    std::vector<int> keys = Keys(c.digits.c_str());
    seen_ = -1;
    if (c.escape) keys.push_back(VK_ESCAPE);
    EXPECT_EQ(1, RunPopup(keys, 200));
    EXPECT_EQ(c.result, popup_.m_nResult);
    EXPECT_EQ(c.typed_after, seen_);
    EXPECT_FALSE(FindWindow(PASSWORD_POPUP_WND, NULL));
  }
  EXPECT_EQ(std::u16string(u"Password : * * * *"), std::u16string(CPasswordPopup::PromptText(5)));
}

TEST_F(PopupTest, WrongDigitsClearAndKeepItOpenUntilAnotherWindowComesForward) {
  StartRunning(kEurope);
  const DWORD pw = g_SetupFrm.m_LoaderPassword->m_dwLoaderPassword;
  char wrong[8];
  snprintf(wrong, sizeof(wrong), "%04u", static_cast<unsigned>((pw + 1) % 10000));
  std::vector<int> keys = Keys(wrong);
  keys.push_back(-1);  // setup's window comes to the front
  EXPECT_EQ(1, RunPopup(keys, 200));
  EXPECT_EQ(0, popup_.m_nResult);
  EXPECT_EQ(0, seen_);
  EXPECT_EQ(4u, Beeps());
}

TEST(GoHomeTest, ActsAsAReleaseOfTheHomeButton) {
  hu::test::Unit unit({.manual_clock = true});
  hu::test::FakeWindow program(TEXT("KVO_Extern"), TEXT("KVO_Extern"));
  EXPECT_EQ(E_FAIL, OnGoHome(program.hwnd()));
  auto got = program.Messages(WM_BUTTON_EVENT);
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(0x30001u, got[0].wParam);
}

}  // namespace
}  // namespace setuptest
