/*
 * Drives the on-screen keyboard through its C functions for opening, closing and reading the text,
 * and through the CVKeyBoard object for single keys and hits. Open keeps one keyboard and its main
 * window for a scope. Typing goes through Apply_Key, which skips the mouse; the last test also
 * presses and releases with mouse messages and reads what the main window received.
 */
#include <gtest/gtest.h>

#include <string>

#include "hu/testing_windows.h"
#include "kvo_messages.h"
#include "vkeyboard.h"

namespace {

using hu::test::FakeWindow;

// FromHandlePermanent returns only an object already attached to the handle, not a temporary CWnd,
// for which the cast would be wrong.
CVKeyBoard* Keyboard() { return static_cast<CVKeyBoard*>(CWnd::FromHandlePermanent(VKeyBD_Get_HWND())); }

POINT Centre(int key) {
  const RECT& r = g_VKeyTable[key].rect;
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The destructor body closes the keyboard before the member main goes, so the main window outlives
// it.
struct Open {
  FakeWindow main{TEXT("HuFake"), TEXT("DmbMain"), WS_POPUP | WS_VISIBLE};
  explicit Open(DWORD maximum = 20, LPCWSTR placeholder = TEXT("Input New List Name ")) {
    EXPECT_EQ(1, VKeyBD_Init(main.hwnd(), placeholder, maximum));
  }
  ~Open() { VKeyBD_Deinit(); }
  CVKeyBoard* k() { return Keyboard(); }
  std::u16string Text() {
    WCHAR buf[64] = {};
    // Of the 64 characters 60 are asked for, which leaves room for the zero written after the last
    // one.
    VKeyBD_Get_InKeyData(buf, 60);
    return buf;
  }
};

TEST(SkinctlKeyboard, HitsFollowTheModesColumn) {
  hu::test::Unit unit({.manual_clock = true});
  Open o;
  ASSERT_NE(nullptr, o.k());
  CRect r;
  o.k()->GetWindowRect(&r);
  EXPECT_EQ(CRect(3, 120, 795, 445), r);
  EXPECT_EQ(CString(TEXT("Virtual Keyboard Window")), [&] {
    CString t;
    o.k()->GetWindowText(t);
    return t;
  }());
  // A hit depends on the mode as well as the place: the centre of key 26 gives -1, no key, in
  // Korean and 26 in the number mode.
  struct Case {
    DWORD mode;
    POINT p;
    int key;
  } cases[] = {
      {VKEY_MODE_KOREAN, Centre(0), 0},
      {VKEY_MODE_KOREAN, {19, 59}, 0},     // edges included
      {VKEY_MODE_KOREAN, {92, 59}, 0},     // the shared edge: the first key wins
      {VKEY_MODE_KOREAN, Centre(26), -1},  // no label in Korean
      {VKEY_MODE_NUMSYM, Centre(26), 26},
      {VKEY_MODE_NUMSYM, Centre(22), -1},
      {VKEY_MODE_NUMSYM, Centre(23), -1},
      {VKEY_MODE_ENGLISH, Centre(27), -1},
      {VKEY_MODE_ENGLISH, Centre(35), 35},
      {VKEY_MODE_KOREAN, {10, 100}, -1},   // outside the rows
      {VKEY_MODE_KOREAN, {535, 100}, -1},  // between the blocks
  };
  for (const Case& c : cases) {
    o.k()->Set_Default_KeyType(c.mode);
    EXPECT_EQ(c.key, o.k()->Hit_Test(c.p)) << c.mode << " " << c.p.x << "," << c.p.y;
  }
}

TEST(SkinctlKeyboard, KoreanKeysComposeSyllables) {
  hu::test::Unit unit({.manual_clock = true});
  // Keys 0, 4, 2 are ㄱ, ㅏ, ㄴ and make 간; a second ㅏ takes ㄴ over as the start of 나, leaving 가.
  // Back removes the whole 가, not just its vowel, so the next ㅏ stands alone. Keys 28, 29 and 30
  // choose Korean, English and numbers, and 29 pressed again switches capitals to small letters.
  struct Case {
    const char* name;
    std::vector<int> keys;
    std::u16string text;
  } cases[] = {
      {"gan", {0, 4, 2}, u"\uAC04"},
      {"gana", {0, 4, 2, 4}, u"\uAC00\uB098"},
      {"dalg", {3, 4, 7, 0}, u"\uB2ED"},
      {"dalga", {3, 4, 7, 0, 4}, u"\uB2EC\uAC00"},
      {"space ends the syllable", {0, 31, 4}, u"\u3131 \u314F"},
      {"back restarts", {0, 4, 32, 4}, u"\u314F"},
      {"english", {29, 0, 29, 1}, u"Ab"},
      {"numbers", {30, 26, 27, 21}, u",.0"},
      {"hangul again changes nothing", {28, 0, 28, 4}, u"\uAC00"},
  };
  for (const Case& c : cases) {
    Open o;
    for (int key : c.keys) o.k()->Apply_Key(key);
    EXPECT_EQ(c.text, o.Text()) << c.name;
  }
  {
    // The automaton belongs to the keyboard that opened last; once that one
    // closes, the other types the bare jamo.
    Open o;
    CVKeyBoard second;
    CString placeholder(TEXT("Second"));
    ASSERT_TRUE(second.Create_VKeyBoard(CWnd::FromHandle(o.main.hwnd()), &placeholder, 20));
    second.Destroy_VKeyBoard();
    for (int key : {0, 4}) o.k()->Apply_Key(key);
    EXPECT_EQ(u"\u3131\u314F", o.Text());
  }
}

TEST(SkinctlKeyboard, ModesCaseAndTheMaximum) {
  hu::test::Unit unit({.manual_clock = true});
  Open o(20);
  o.k()->Apply_Key(29);
  EXPECT_EQ(static_cast<DWORD>(VKEY_MODE_ENGLISH), o.k()->Get_Mode());
  EXPECT_EQ(1u, o.k()->Get_Case());
  o.k()->Apply_Key(29);
  EXPECT_EQ(2u, o.k()->Get_Case());
  // Case 1 is capitals and 2 small letters, so this third press makes the letters below capitals.
  o.k()->Apply_Key(29);
  EXPECT_EQ(1u, o.k()->Get_Case());
  for (int i = 0; i < 20; ++i) o.k()->Apply_Key(0);  // A x 20
  o.k()->Apply_Key(1);                                 // the 21st replaces the 20th
  EXPECT_EQ(std::u16string(19, u'A') + u"B", o.Text());
  // The copy stops at the maximum asked and ends the text.
  WCHAR buf[8];
  // The filler shows whether the end is written: with 5 asked for, buf[5] must turn from # to
  // zero, so the buffer needs one character more than the number given.
  for (auto& ch : buf) ch = u'#';
  VKeyBD_Get_InKeyData(buf, 5);
  EXPECT_EQ(u"AAAAA", std::u16string(buf));
}

TEST(SkinctlKeyboard, EnterCancelActivityAndShellMessages) {
  hu::test::Unit unit({.manual_clock = true});
  UINT skinctl = RegisterWindowMessageW(SKINCTL_MESSAGE_NAME);
  {
    Open o;
    HWND kb = VKeyBD_Get_HWND();
    // A press: activity first (sent); the release applies the key pressed,
    // wherever it happens.
    POINT p = Centre(0);
    ::SendMessageW(kb, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    auto got = o.main.Messages(skinctl);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(static_cast<WPARAM>(SKINCTL_ACTIVITY), got[0].wParam);
    ::SendMessageW(kb, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(u"\u3131", o.Text());
    // ENTER with text: 6 with the keyboard's window.
    o.main.Clear();
    o.k()->Apply_Key(34);
    hu::test::PumpMessages();
    got = o.main.Messages(skinctl);
    // One message only: a key applied directly reports no activity, unlike a mouse press.
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(static_cast<WPARAM>(SKINCTL_KEY_ENTER), got[0].wParam);
    EXPECT_EQ(reinterpret_cast<LPARAM>(kb), got[0].lParam);
    // The shell's messages go on to the main window; the split screen not.
    o.main.Clear();
    ::SendMessageW(kb, WM_GO_HOME, 1, 2);
    ::SendMessageW(kb, WM_PIP_CHANGE, 3, 0);
    EXPECT_EQ(0, ::SendMessageW(kb, WM_REAR_CAM_INFO, 1, 0));
    hu::test::PumpMessages();
    EXPECT_EQ(1u, o.main.Messages(WM_GO_HOME).size());
    EXPECT_EQ(1u, o.main.Messages(WM_REAR_CAM_INFO).size());
    EXPECT_EQ(0u, o.main.Messages(WM_PIP_CHANGE).size());
  }
  {
    // ENTER with only the placeholder: 7.
    Open o;
    o.k()->Apply_Key(34);
    hu::test::PumpMessages();
    auto got = o.main.Messages(skinctl);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(static_cast<WPARAM>(SKINCTL_KEY_CANCEL), got[0].wParam);
    // The placeholder is still returned as the text, so a program has to go by the message to tell
    // it from typed input.
    EXPECT_EQ(u"Input New List Name ", o.Text());
  }
  // Leaving the scope ran VKeyBD_Deinit, after which no handle is handed out.
  EXPECT_EQ(nullptr, VKeyBD_Get_HWND());
}

}  // namespace
