// The error pop-up and the parental password pad.
#include <functional>

#include "loader_fixture.h"

namespace loadertest {
namespace {

class PopupTest : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    Start();
    Insert(1);
    ClearCommands();
  }
  void Keys(const std::vector<int>& keys) {
    for (int k : keys) f().Popup().PasswordKey(k);
  }
  void Password(const std::string& bytes) { WriteFile("NAND Flash/APP/Appls/LoaderPassword.cfg", bytes); }
};

TEST_F(PopupTest, PasswordTable) {
  const std::string k1234("\1\0\0\0\322\4\0\0", 8);
  struct Case {
    const char* what;
    std::string file;  // "" none
    std::vector<int> keys;
    std::vector<Command> sent;
    int digits, entry;
  } cases[] = {
      {"five digits keep the last four", k1234, {1, 2, 3, 4, 5}, {}, 4, 2345},
      {"enter with no digit", k1234, {20}, {}, 0, 0},
      {"wrong password", k1234, {1, 2, 3, 5, 20}, {Cmd(106, {0})}, 0, 0},
      {"right password", k1234, {1, 2, 3, 4, 20}, {Cmd(106, {1})}, 0, 0},
      {"no file: the default password", "", {6, 2, 0, 3, 20}, {Cmd(106, {1})}, 0, 0},
      {"password not set: the default", std::string("\1\0\0\0\377\377\377\377", 8), {6, 2, 0, 3, 20},
       {Cmd(106, {1})}, 0, 0},
      {"other keys change nothing", k1234, {1, 12, -1, 21}, {}, 1, 1},
      {"short file counts as missing", std::string("\0\0\0\0", 4), {6, 2, 0, 3, 20}, {Cmd(106, {1})}, 0, 0},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(unit_->fs() + "/NAND Flash/APP/Appls/LoaderPassword.cfg");
    if (!c.file.empty()) Password(c.file);
    Keys({20});  // clears the entry
    Keys({1});
    Keys({20});
    ClearCommands();
    Keys(c.keys);
    EXPECT_EQ(c.sent, Commands()) << c.what;
    EXPECT_EQ(c.digits, f().Popup().DigitCount()) << c.what;
    EXPECT_EQ(c.entry, f().Popup().Entry()) << c.what;
  }
  EXPECT_EQ(std::u16string(u"_ _ _ _"), CPopupErrorWnd::Mask(0));
  EXPECT_EQ(std::u16string(u"_ * * *"), CPopupErrorWnd::Mask(3));
  EXPECT_EQ(std::u16string(u"* * * *"), CPopupErrorWnd::Mask(4));
}

TEST_F(PopupTest, LockFlowThroughTheKeys) {
  Password(std::string("\1\0\0\0\322\4\0\0", 8));
  Deck(0xD2, {0, 0, 0, 0, 11, 0, 0});
  HWND popup = f().Popup().GetSafeHwnd();
  ASSERT_TRUE(IsWindowVisible(popup));
  for (int vk : {97, 98, 99, 101, 13}) KeyUp(vk);
  EXPECT_EQ(std::vector<Command>{Cmd(106, {0})}, CommandsCoded(106));
  EXPECT_TRUE(IsWindowVisible(popup));  // the pad stays until the deck says otherwise
  EXPECT_EQ(0, f().Popup().DigitCount());
  ClearCommands();
  for (int vk : {97, 98, 99, 100, 13}) KeyUp(vk);
  EXPECT_EQ(std::vector<Command>{Cmd(106, {1})}, CommandsCoded(106));
  EXPECT_TRUE(CommandsCoded(81).empty());  // enter went to the pad, not the deck's cursor
  Deck(0xD2, {0, 0, 0, 0, 0, 0, 0});
  EXPECT_FALSE(IsWindowVisible(popup));
}

// The digits typed belong to the question they answer: when the disc
// leaves, or the deck takes the pad down, they go too, and the next pad
// starts empty.
TEST_F(PopupTest, TypedDigitsGoWithTheirQuestion) {
  Password(std::string("\1\0\0\0\322\4\0\0", 8));
  struct Case {
    const char* what;
    std::function<void()> away;
  };
  const Case cases[] = {
      {"the disc leaves", [&] {
         Deck(0xCB, {6, 0});
         Insert(1);
       }},
      {"the pad taken down", [&] { Deck(0xD2, {0, 0, 0, 0, 0, 0, 0}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Deck(0xD2, {0, 0, 0, 0, 11, 0, 0});
    for (int vk : {97, 98}) KeyUp(vk);
    ASSERT_EQ(2, f().Popup().DigitCount());
    c.away();
    Deck(0xD2, {0, 0, 0, 0, 11, 0, 0});
    EXPECT_EQ(0, f().Popup().DigitCount());
    EXPECT_EQ(0, f().Popup().Entry());
    ClearCommands();
    for (int vk : {97, 98, 99, 100, 13}) KeyUp(vk);
    EXPECT_EQ(std::vector<Command>{Cmd(106, {1})}, CommandsCoded(106));
    Deck(0xD2, {0, 0, 0, 0, 0, 0, 0});
  }
}

// The pad keeps inside the window whatever its width: up when the split
// screen comes, or shown while it lasts.
TEST_F(PopupTest, ThePadStaysInsideTheWindowOfASplitScreen) {
  Password(std::string("\1\0\0\0\322\4\0\0", 8));
  navi_ = std::make_unique<hu::test::FakeWindow>(TEXT("Lumo"), TEXT("Lumo"));
  const UINT broadcast = RegisterWindowMessage(UXD_MSG_BROADCAST_NAME);
  HWND popup = f().Popup().GetSafeHwnd();
  auto left = [&] {
    RECT p, w;
    GetWindowRect(popup, &p);
    GetWindowRect(hwnd(), &w);
    EXPECT_LE(w.left, p.left);
    EXPECT_GE(w.right, p.right);
    return p.left;
  };
  struct Case {
    int answer;
    LONG left;  // the pad's on the screen
  } cases[] = {{0, 431}, {1, 331}, {2, 231}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Deck(0xD2, {0, 0, 0, 0, 11, 0, 0});
    ASSERT_TRUE(IsWindowVisible(popup));
    SetForegroundWindow(hwnd());
    SendMessage(hwnd(), broadcast, NAVBC_SPLIT, c.answer);
    EXPECT_EQ(c.left, left()) << "up when the window changed";
    Deck(0xD2, {0, 0, 0, 0, 0, 0, 0});
    Deck(0xD2, {0, 0, 0, 0, 11, 0, 0});
    EXPECT_EQ(c.left, left()) << "shown in the window as it is";
  }
}

}  // namespace
}  // namespace loadertest
