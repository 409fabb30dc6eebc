#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "hu/testing_windows.h"
#include "core/modules.h"
#include "core/utf.h"
#include "gdi/display_control.h"
#include "win/control.h"

namespace {

using hu::test::FakeWindow;
using hu::win::InjectTouch;
using hu::win::Touch;

// An in-memory DLGTEMPLATE, as a resource holds it.
class Tmpl {
 public:
  Tmpl(DWORD style, short x, short y, short cx, short cy, std::u16string title) {
    DLGTEMPLATE h{style, 0, 0, x, y, cx, cy};
    Raw(h);
    Word(0);
    Word(0);
    Str(title);
  }
  Tmpl& Add(WORD atom, DWORD style, short x, short y, short cx, short cy, WORD id, std::u16string text) {
    while (b_.size() % 4) b_.push_back(0);
    DLGITEMTEMPLATE it{style | WS_CHILD | WS_VISIBLE, 0, x, y, cx, cy, id};
    Raw(it);
    Word(0xFFFF);
    Word(atom);
    Str(text);
    Word(0);
    reinterpret_cast<DLGTEMPLATE*>(b_.data())->cdit++;
    return *this;
  }
  LPCDLGTEMPLATE get() const { return reinterpret_cast<LPCDLGTEMPLATE>(b_.data()); }

 private:
  template <class T>
  void Raw(const T& v) {
    auto* p = reinterpret_cast<const uint8_t*>(&v);
    b_.insert(b_.end(), p, p + sizeof(v));
  }
  void Word(WORD w) { Raw(w); }
  void Str(const std::u16string& s) {
    for (char16_t c : s) Word(c);
    Word(0);
  }
  std::vector<uint8_t> b_;
};

Tmpl OkCancel() {
  Tmpl t(WS_POPUP | WS_VISIBLE, 100, 100, 400, 200, u"KVO DMB TEST");
  t.Add(0x80, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 10, 150, 80, 40, IDOK, u"OK");
  t.Add(0x80, BS_PUSHBUTTON | WS_TABSTOP, 100, 150, 80, 40, IDCANCEL, u"Cancel");
  t.Add(0x80, BS_PUSHBUTTON | WS_TABSTOP, 190, 150, 80, 40, 3, u"Three");
  t.Add(0x82, SS_LEFT, 10, 10, 300, 20, 4, u"Label");
  return t;
}

// A dialog procedure that runs a script once it is up.
struct Script {
  std::function<void(HWND)> on_up;
  std::vector<UINT> commands;
  HWND owner = NULL;
  bool owner_enabled_inside = true;
  LPARAM init_param = 0;
  HWND first_focus = NULL;
};

INT_PTR CALLBACK ScriptProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto* s = reinterpret_cast<Script*>(GetWindowLong(h, DWL_USER));
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLong(h, DWL_USER, lp);
      reinterpret_cast<Script*>(lp)->init_param = lp;
      reinterpret_cast<Script*>(lp)->first_focus = reinterpret_cast<HWND>(wp);
      PostMessage(h, WM_APP, 0, 0);
      return TRUE;
    case WM_APP:
      s->owner_enabled_inside = s->owner && IsWindowEnabled(s->owner);
      if (s->on_up) s->on_up(h);
      return TRUE;
    case WM_COMMAND:
      s->commands.push_back(LOWORD(wp));
      if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL || LOWORD(wp) == 3) EndDialog(h, LOWORD(wp));
      return TRUE;
  }
  return FALSE;
}

void Tap(HWND control) {
  RECT r;
  GetWindowRect(control, &r);
  int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  InjectTouch(Touch::kDown, x, y);
  InjectTouch(Touch::kUp, x, y);
}

TEST(Dialogs, ModalDialogReturnsItsEndDialogValueWithTheOwnerDisabled) {
  hu::test::Unit unit;
  FakeWindow owner(TEXT("HuFake"), TEXT("Owner"), WS_POPUP | WS_VISIBLE);
  Script s;
  s.owner = owner.hwnd();
  s.on_up = [](HWND h) { EndDialog(h, 42); };
  Tmpl t = OkCancel();
  EXPECT_EQ(42, DialogBoxIndirectParam(NULL, t.get(), owner.hwnd(), ScriptProc, reinterpret_cast<LPARAM>(&s)));
  EXPECT_EQ(reinterpret_cast<LPARAM>(&s), s.init_param);
  EXPECT_FALSE(s.owner_enabled_inside);
  EXPECT_TRUE(IsWindowEnabled(owner.hwnd()));
  EXPECT_EQ(NULL, FindWindow(NULL, TEXT("KVO DMB TEST")));  // destroyed
  EXPECT_EQ(owner.hwnd(), GetForegroundWindow());  // the owner is active again
  EXPECT_EQ(-1, DialogBoxIndirectParam(NULL, NULL, owner.hwnd(), ScriptProc, 0));  // no template
}

// A button held down in one window asks a question whose owner is already
// disabled: the box coming up ends the button's capture, so the tap on the
// box's button reaches it.
TEST(Dialogs, ABoxComingUpEndsTheCaptureOfTheFocusWindow) {
  hu::test::Unit unit;
  FakeWindow owner(TEXT("HuFake"), TEXT("Owner"), WS_POPUP | WS_VISIBLE | WS_DISABLED);
  FakeWindow asking(TEXT("HuFake"), TEXT("Asking"), WS_POPUP | WS_VISIBLE);
  FakeWindow held(TEXT("HuFake"), TEXT("Held"), WS_CHILD | WS_VISIBLE, 0, asking.hwnd());
  MoveWindow(asking.hwnd(), 0, 0, 800, 480, TRUE);
  MoveWindow(held.hwnd(), 0, 0, 800, 480, TRUE);
  Tmpl t = OkCancel();
  Script s;
  struct Case {
    const char* name;
    const WCHAR* title;
    int button;
    std::function<INT_PTR()> run;
  } cases[] = {
      {"dialog box", TEXT("KVO DMB TEST"), IDCANCEL,
       [&] { return DialogBoxIndirectParam(NULL, t.get(), owner.hwnd(), ScriptProc, reinterpret_cast<LPARAM>(&s)); }},
      {"message box", TEXT("Question"), IDNO,
       [&] { return static_cast<INT_PTR>(MessageBox(owner.hwnd(), TEXT("Erase ?"), TEXT("Question"), MB_YESNO)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetActiveWindow(asking.hwnd());
    SetFocus(held.hwnd());
    SetCapture(held.hwnd());
    held.Clear();
    // Handled inside the box's own loop, once it is up: a tap on its button.
    HWND reached = NULL, capture_inside = held.hwnd();
    held.OnMessage(WM_APP, [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
      capture_inside = GetCapture();
      HWND box = FindWindow(NULL, c.title);
      HWND target = GetDlgItem(box, c.button);
      RECT r;
      GetWindowRect(target, &r);
      reached = InjectTouch(Touch::kDown, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
      InjectTouch(Touch::kUp, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
      if (reached != target) PostMessage(box, WM_COMMAND, c.button, 0);  // let the box go all the same
      return 0;
    });
    PostMessage(held.hwnd(), WM_APP, 0, 0);
    EXPECT_EQ(c.button, c.run());
    EXPECT_EQ(NULL, capture_inside);
    EXPECT_NE(held.hwnd(), reached);
    EXPECT_EQ(1u, held.Messages(WM_CANCELMODE).size());
    EXPECT_EQ(NULL, GetCapture());
  }
}

TEST(Dialogs, KeysCloseAndTapsBecomeCommands) {
  hu::test::Unit unit;
  struct Case {
    const char* name;
    std::function<void(HWND)> action;
    INT_PTR want;
  } cases[] = {
      {"Enter", [](HWND) { keybd_event(VK_RETURN, 0, 0, 0); keybd_event(VK_RETURN, 0, KEYEVENTF_KEYUP, 0); }, IDOK},
      {"Escape", [](HWND) { keybd_event(VK_ESCAPE, 0, 0, 0); }, IDCANCEL},
      {"WM_CLOSE", [](HWND h) { PostMessage(h, WM_CLOSE, 0, 0); }, IDCANCEL},
      {"tap", [](HWND h) { Tap(GetDlgItem(h, 3)); }, 3},
      // A posted WM_DESTROY destroys nothing and ends nothing.
      {"WM_DESTROY", [](HWND h) { PostMessage(h, WM_DESTROY, 0, 0); PostMessage(h, WM_COMMAND, IDOK, 0); }, IDOK},
  };
  for (const Case& c : cases) {
    Script s;
    s.on_up = c.action;
    Tmpl t = OkCancel();
    EXPECT_EQ(c.want, DialogBoxIndirectParam(NULL, t.get(), NULL, ScriptProc, reinterpret_cast<LPARAM>(&s))) << c.name;
  }
}

TEST(Dialogs, NestedModalDialogsEndInnermostFirst) {
  hu::test::Unit unit;
  Script inner, outer;
  INT_PTR inner_result = 0;
  inner.on_up = [](HWND h) { EndDialog(h, 7); };
  outer.on_up = [&](HWND h) {
    Tmpl t = OkCancel();
    inner.owner = h;
    inner_result = DialogBoxIndirectParam(NULL, t.get(), h, ScriptProc, reinterpret_cast<LPARAM>(&inner));
    EXPECT_TRUE(IsWindowEnabled(h));
    EndDialog(h, 8);
  };
  Tmpl t = OkCancel();
  EXPECT_EQ(8, DialogBoxIndirectParam(NULL, t.get(), NULL, ScriptProc, reinterpret_cast<LPARAM>(&outer)));
  EXPECT_EQ(7, inner_result);
  EXPECT_FALSE(inner.owner_enabled_inside);
}

TEST(Dialogs, ModelessDialogFromATemplate) {
  hu::test::Unit unit;
  Tmpl t(WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, u"DMB ListBox Window");
  t.Add(0x80, BS_OWNERDRAW | WS_TABSTOP, 10, 10, 100, 40, 1001, u"Btn");
  t.Add(0x81, ES_MULTILINE | ES_READONLY, 10, 60, 300, 100, 1002, u"");
  t.Add(0x83, LBS_NOTIFY, 10, 170, 300, 100, 1003, u"");
  t.Add(0x85, CBS_DROPDOWNLIST, 320, 10, 200, 30, 1004, u"");
  t.Add(0x82, SS_CENTER, 320, 60, 200, 30, 1005, u"Static");
  Script s;
  HWND h = CreateDialogIndirectParam(NULL, t.get(), NULL, ScriptProc, reinterpret_cast<LPARAM>(&s));
  ASSERT_TRUE(h);
  EXPECT_EQ(h, FindWindow(NULL, TEXT("DMB ListBox Window")));
  struct Want {
    int id;
    const char16_t* cls;
  } wants[] = {{1001, u"BUTTON"}, {1002, u"EDIT"}, {1003, u"LISTBOX"}, {1004, u"COMBOBOX"}, {1005, u"STATIC"}};
  for (const Want& w : wants) {
    WCHAR cls[32];
    HWND item = GetDlgItem(h, w.id);
    ASSERT_TRUE(item) << w.id;
    GetClassName(item, cls, 32);
    EXPECT_EQ(std::u16string(w.cls), std::u16string(cls));
  }
  EXPECT_EQ(GetDlgItem(h, 1001), s.first_focus);
  WCHAR text[32];
  GetDlgItemText(h, 1005, text, 32);
  EXPECT_EQ(std::u16string(u"Static"), std::u16string(text));
  DestroyWindow(h);
  EXPECT_FALSE(IsWindow(h));
}

// A dialog's WM_SETFOCUS that arrives after the focus has moved on to
// another dialog leaves it there: taken back, the two would hand the focus
// to each other for ever (a pop-up list over a dialog that gives it the
// focus on activation).
TEST(Dialogs, AStaleFocusNoticeDoesNotTakeTheFocusBack) {
  hu::test::Unit unit;
  Tmpl ta(WS_POPUP | WS_VISIBLE, 0, 0, 400, 200, u"A");
  ta.Add(0x80, BS_PUSHBUTTON | WS_TABSTOP, 10, 10, 100, 40, 11, u"a");
  Tmpl tb(WS_POPUP | WS_VISIBLE, 0, 240, 400, 200, u"B");
  tb.Add(0x80, BS_PUSHBUTTON | WS_TABSTOP, 10, 10, 100, 40, 21, u"b");
  static HWND other;
  static int moves;
  other = NULL;
  moves = 0;
  auto moving = [](HWND h, UINT msg, WPARAM, LPARAM) -> INT_PTR {
    // The first focus notice of A: B takes the focus before A's default
    // handling runs.
    if (msg == WM_SETFOCUS && other && moves++ == 0) SetFocus(other);
    (void)h;
    return FALSE;
  };
  auto plain = [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; };
  HWND a = CreateDialogIndirectParam(NULL, ta.get(), NULL, moving, 0);
  HWND b = CreateDialogIndirectParam(NULL, tb.get(), NULL, plain, 0);
  ASSERT_TRUE(a && b);
  hu::test::PumpMessages();
  other = b;
  SetFocus(a);
  EXPECT_LT(hu::test::PumpMessages(), 100);
  EXPECT_EQ(1, moves);
  EXPECT_EQ(GetDlgItem(b, 21), GetFocus());
  DestroyWindow(a);
  DestroyWindow(b);
}

// The parent of the controls of the next tests: records what they tell it.
struct ControlHost {
  FakeWindow parent{TEXT("HuFake"), TEXT("Host"), WS_POPUP | WS_VISIBLE};
  ControlHost() {
    MoveWindow(parent.hwnd(), 0, 0, 800, 480, TRUE);
    hu::test::PumpMessages();
  }
  HWND Make(LPCWSTR cls, DWORD style, int x, int y, int cx, int cy, int id, LPCWSTR text = TEXT("")) {
    return CreateWindowEx(0, cls, text, style | WS_CHILD | WS_VISIBLE, x, y, cx, cy, parent.hwnd(),
                          reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), NULL, NULL);
  }
  std::vector<std::pair<int, int>> Commands() {
    std::vector<std::pair<int, int>> out;
    for (auto& m : parent.Messages(WM_COMMAND)) out.push_back({LOWORD(m.wParam), HIWORD(m.wParam)});
    return out;
  }
};

TEST(Controls, PushButtonClicksOnlyWhenReleasedWhilePushed) {
  hu::test::Unit unit;
  ControlHost host;
  HWND b = host.Make(TEXT("BUTTON"), BS_PUSHBUTTON, 100, 100, 100, 50, 77, TEXT("Go"));
  InjectTouch(Touch::kDown, 150, 120);
  hu::test::PumpMessages();
  EXPECT_TRUE(SendMessage(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
  EXPECT_EQ(b, GetCapture());
  EXPECT_EQ(b, GetFocus());
  InjectTouch(Touch::kUp, 150, 120);
  hu::test::PumpMessages();
  EXPECT_EQ((std::vector<std::pair<int, int>>{{77, BN_CLICKED}}), host.Commands());
  EXPECT_EQ(NULL, GetCapture());
  // Unpushed by the program before the release: no click.
  host.parent.Clear();
  InjectTouch(Touch::kDown, 150, 120);
  hu::test::PumpMessages();
  SendMessage(b, BM_SETSTATE, FALSE, 0);
  InjectTouch(Touch::kUp, 150, 120);
  hu::test::PumpMessages();
  // Dragged off before the release: no click either.
  InjectTouch(Touch::kDown, 150, 120);
  InjectTouch(Touch::kMove, 400, 400);
  InjectTouch(Touch::kUp, 400, 400);
  hu::test::PumpMessages();
  // The capture lost in between: no click.
  InjectTouch(Touch::kDown, 150, 120);
  hu::test::PumpMessages();
  SetCapture(host.parent.hwnd());
  InjectTouch(Touch::kUp, 150, 120);
  hu::test::PumpMessages();
  ReleaseCapture();
  EXPECT_TRUE(host.Commands().empty());
  EXPECT_EQ(0, SendMessage(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
}

TEST(Controls, OwnerDrawnButtonDrawsThroughItsParent) {
  hu::test::Unit unit;
  ControlHost host;
  std::vector<std::pair<UINT, UINT>> draws;  // action, state
  host.parent.OnMessage(WM_DRAWITEM, [&](HWND, UINT, WPARAM, LPARAM lp) -> LRESULT {
    auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
    EXPECT_EQ(static_cast<UINT>(ODT_BUTTON), dis->CtlType);
    draws.push_back({dis->itemAction, dis->itemState});
    return TRUE;
  });
  HWND b = host.Make(TEXT("BUTTON"), BS_OWNERDRAW, 100, 100, 100, 50, 5);
  hu::test::PumpMessages();
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(static_cast<UINT>(ODA_DRAWENTIRE), draws.back().first);
  draws.clear();
  SendMessage(b, BM_SETSTATE, TRUE, 0);
  ASSERT_EQ(1u, draws.size());
  EXPECT_EQ(static_cast<UINT>(ODA_SELECT), draws[0].first);
  EXPECT_TRUE(draws[0].second & ODS_SELECTED);
  SendMessage(b, BM_SETSTATE, FALSE, 0);
  EXPECT_FALSE(draws.back().second & ODS_SELECTED);
}

TEST(Controls, CheckBoxesAndRadioGroups) {
  hu::test::Unit unit;
  ControlHost host;
  HWND check = host.Make(TEXT("BUTTON"), BS_AUTOCHECKBOX, 10, 10, 100, 30, 1);
  HWND r1 = host.Make(TEXT("BUTTON"), BS_AUTORADIOBUTTON | WS_GROUP, 10, 50, 100, 30, 2);
  HWND r2 = host.Make(TEXT("BUTTON"), BS_AUTORADIOBUTTON, 10, 90, 100, 30, 3);
  HWND r3 = host.Make(TEXT("BUTTON"), BS_AUTORADIOBUTTON, 10, 130, 100, 30, 4);
  Tap(check);
  hu::test::PumpMessages();
  EXPECT_EQ(static_cast<UINT>(BST_CHECKED), IsDlgButtonChecked(host.parent.hwnd(), 1));
  CheckRadioButton(host.parent.hwnd(), 2, 4, 3);
  EXPECT_EQ(BST_CHECKED, SendMessage(r2, BM_GETCHECK, 0, 0));
  Tap(r3);
  hu::test::PumpMessages();
  EXPECT_EQ(BST_UNCHECKED, SendMessage(r2, BM_GETCHECK, 0, 0));
  EXPECT_EQ(BST_CHECKED, SendMessage(r3, BM_GETCHECK, 0, 0));
  EXPECT_EQ(BST_UNCHECKED, SendMessage(r1, BM_GETCHECK, 0, 0));
}

TEST(Controls, EditSelectionReplaceAndFocusNotices) {
  hu::test::Unit unit;
  ControlHost host;
  HWND log = host.Make(TEXT("EDIT"), ES_MULTILINE | ES_READONLY, 10, 10, 300, 100, 1);
  HWND entry = host.Make(TEXT("EDIT"), ES_LEFT, 10, 120, 300, 30, 2, TEXT("ab"));
  for (const char16_t* line : {u"first\r\n", u"second\r\n"}) {
    int end = GetWindowTextLength(log);
    SendMessage(log, EM_SETSEL, end, end);
    SendMessage(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line));
  }
  WCHAR buf[64];
  GetWindowText(log, buf, 64);
  EXPECT_EQ(std::u16string(u"first\r\nsecond\r\n"), std::u16string(buf));
  SendMessage(log, WM_CHAR, 'x', 0);  // read-only: typing changes nothing
  EXPECT_EQ(15, GetWindowTextLength(log));
  host.parent.Clear();
  SetFocus(entry);
  SendMessage(entry, EM_SETSEL, 2, -1);
  SendMessage(entry, WM_CHAR, 'c', 0);
  SetFocus(log);
  GetWindowText(entry, buf, 64);
  EXPECT_EQ(std::u16string(u"abc"), std::u16string(buf));
  auto cmds = host.Commands();
  EXPECT_EQ(std::make_pair(2, static_cast<int>(EN_SETFOCUS)), cmds.front());
  EXPECT_NE(cmds.end(), std::find(cmds.begin(), cmds.end(), std::make_pair(2, static_cast<int>(EN_KILLFOCUS))));
  EXPECT_NE(cmds.end(), std::find(cmds.begin(), cmds.end(), std::make_pair(1, static_cast<int>(EN_SETFOCUS))));
}

// The limit holds for what the user types: a text the program sets longer
// than it stays whole and can be cut down by the user, not lengthened.
TEST(Controls, EditLimitHoldsForTypingAndNotForTheProgramsText) {
  hu::test::Unit unit;
  ControlHost host;
  HWND entry = host.Make(TEXT("EDIT"), ES_LEFT, 10, 10, 300, 30, 1);
  SendMessage(entry, EM_LIMITTEXT, 4, 0);
  struct Case {
    const char* what;
    std::function<void()> set;
  } ways[] = {
      {"WM_SETTEXT", [&] { SendMessage(entry, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(TEXT("abcdefgh"))); }},
      {"SetWindowText", [&] { SetWindowText(entry, TEXT("abcdefgh")); }},
  };
  WCHAR buf[64];
  for (const Case& c : ways) {
    SCOPED_TRACE(c.what);
    c.set();
    EXPECT_EQ(8, GetWindowText(entry, buf, 64));
    EXPECT_EQ(std::u16string(u"abcdefgh"), std::u16string(buf));
    host.parent.Clear();
    SendMessage(entry, EM_SETSEL, 8, 8);
    SendMessage(entry, WM_CHAR, 'i', 0);  // longer: refused
    SendMessage(entry, WM_CHAR, 8, 0);    // a backspace: taken
    SendMessage(entry, EM_SETSEL, 1, 4);
    SendMessage(entry, WM_CHAR, 'x', 0);  // over the limit still once "bcd" is gone: refused
    GetWindowText(entry, buf, 64);
    EXPECT_EQ(std::u16string(u"abcdefg"), std::u16string(buf));
    SendMessage(entry, WM_KEYDOWN, VK_DELETE, 0);  // the selection deleted: taken
    GetWindowText(entry, buf, 64);
    EXPECT_EQ(std::u16string(u"aefg"), std::u16string(buf));
    auto cmds = host.Commands();
    EXPECT_NE(cmds.end(), std::find(cmds.begin(), cmds.end(), std::make_pair(1, static_cast<int>(EN_MAXTEXT))));
  }
}

// Typed past any request's size: the window has all of it.
TEST(Controls, EditGrownByTypingKeepsItsWholeText) {
  hu::test::Unit unit;
  ControlHost host;
  HWND entry = host.Make(TEXT("EDIT"), ES_LEFT, 10, 10, 300, 30, 1);
  SendMessage(entry, EM_LIMITTEXT, 0, 0);
  for (int i = 0; i < 5000; i++) SendMessage(entry, WM_CHAR, 'a' + i % 26, 0);
  EXPECT_EQ(5000, GetWindowTextLength(entry));
}

TEST(Controls, ListAndComboSelectionTellsOnlyUserChoices) {
  hu::test::Unit unit;
  ControlHost host;
  HWND list = host.Make(TEXT("LISTBOX"), LBS_NOTIFY, 10, 10, 200, 100, 1);
  HWND combo = host.Make(TEXT("COMBOBOX"), CBS_DROPDOWNLIST, 300, 10, 200, 30, 2);
  for (const char16_t* s : {u"KBS", u"MBC", u"SBS"}) {
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  }
  EXPECT_EQ(3, SendMessage(list, LB_GETCOUNT, 0, 0));
  SendMessage(list, LB_SETCURSEL, 1, 0);
  SendMessage(combo, CB_SETCURSEL, 1, 0);
  EXPECT_EQ(1, SendMessage(list, LB_GETCURSEL, 0, 0));
  EXPECT_TRUE(host.Commands().empty());
  InjectTouch(Touch::kDown, 50, 10 + 2 * 20 + 5);  // the third row
  InjectTouch(Touch::kUp, 50, 10 + 2 * 20 + 5);
  hu::test::PumpMessages();
  EXPECT_EQ(2, SendMessage(list, LB_GETCURSEL, 0, 0));
  Tap(combo);  // opens the list below it
  hu::test::PumpMessages();
  EXPECT_TRUE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
  InjectTouch(Touch::kDown, 350, 40 + 24 * 0 + 5);  // its first row
  InjectTouch(Touch::kUp, 350, 40 + 24 * 0 + 5);
  hu::test::PumpMessages();
  EXPECT_FALSE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(0, SendMessage(combo, CB_GETCURSEL, 0, 0));
  auto cmds = host.Commands();
  EXPECT_NE(cmds.end(), std::find(cmds.begin(), cmds.end(), std::make_pair(1, static_cast<int>(LBN_SELCHANGE))));
  EXPECT_NE(cmds.end(), std::find(cmds.begin(), cmds.end(), std::make_pair(2, static_cast<int>(CBN_SELCHANGE))));
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(0, SendMessage(list, LB_GETCOUNT, 0, 0));
  EXPECT_EQ(LB_ERR, SendMessage(list, LB_GETCURSEL, 0, 0));
}

// LB_FINDSTRINGEXACT and CB_FINDSTRINGEXACT search from the item after the
// start to the end, then from the top back to the start itself, without
// regard to case; -1 (or a start past the end) searches the whole list.
TEST(Controls, FindStringExactWrapsRoundToTheTop) {
  hu::test::Unit unit;
  ControlHost host;
  const struct Kind {
    const char* name;
    LPCWSTR cls;
    DWORD style;
    UINT add, find;
  } kinds[] = {{"list box", TEXT("LISTBOX"), 0, LB_ADDSTRING, LB_FINDSTRINGEXACT},
               {"combo box", TEXT("COMBOBOX"), CBS_DROPDOWNLIST, CB_ADDSTRING, CB_FINDSTRINGEXACT}};
  const struct Case {
    int start;
    const char16_t* find;
    LRESULT want;
  } cases[] = {
      {-1, u"mbc", 1}, {1, u"MBC", 3}, {3, u"mbc", 1}, {2, u"kbs", 0},
      {0, u"KBS", 0},  {3, u"Mbc", 1}, {9, u"sbs", 2}, {1, u"EBS", -1},
  };
  int id = 1;
  for (const Kind& k : kinds) {
    HWND h = host.Make(k.cls, k.style, 10, 10, 200, 100, id++);
    for (const char16_t* s : {u"KBS", u"MBC", u"SBS", u"mbc"}) SendMessage(h, k.add, 0, reinterpret_cast<LPARAM>(s));
    for (const Case& c : cases)
      EXPECT_EQ(c.want, SendMessage(h, k.find, static_cast<WPARAM>(c.start), reinterpret_cast<LPARAM>(c.find)))
          << k.name << " from " << c.start;
  }
}

// A selection set past the end is an error (LB_ERR, CB_ERR), as is -1,
// which selects nothing: a list box keeps its selection, and a combo box's
// is cleared, each as its documentation says.
TEST(Controls, SetCurSelPastTheEndKeepsAListsSelectionAndClearsACombos) {
  hu::test::Unit unit;
  ControlHost host;
  HWND list = host.Make(TEXT("LISTBOX"), 0, 10, 10, 200, 100, 1);
  HWND combo = host.Make(TEXT("COMBOBOX"), CBS_DROPDOWNLIST, 300, 10, 200, 30, 2);
  for (const char16_t* s : {u"KBS", u"MBC", u"SBS"}) {
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  }
  const struct Case {
    WPARAM index;
    LRESULT answer, list_after, combo_after;
  } cases[] = {
      {1, 1, 1, 1},
      {3, LB_ERR, 1, CB_ERR},
      {2, 2, 2, 2},
      {static_cast<WPARAM>(-2), LB_ERR, 2, CB_ERR},
      {0, 0, 0, 0},
      {static_cast<WPARAM>(-1), LB_ERR, LB_ERR, CB_ERR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.index));
    EXPECT_EQ(c.answer, SendMessage(list, LB_SETCURSEL, c.index, 0));
    EXPECT_EQ(c.list_after, SendMessage(list, LB_GETCURSEL, 0, 0));
    EXPECT_EQ(c.answer, SendMessage(combo, CB_SETCURSEL, c.index, 0));
    EXPECT_EQ(c.combo_after, SendMessage(combo, CB_GETCURSEL, 0, 0));
  }
}

// A drop-down list combo box's text is its selected item's, whoever chose
// it: WM_GETTEXT, WM_GETTEXTLENGTH, GetWindowText and GetWindowTextLength
// give it, and "" with no selection.
TEST(Controls, ADropDownListCombosTextIsItsSelection) {
  hu::test::Unit unit;
  ControlHost host;
  HWND combo = host.Make(TEXT("COMBOBOX"), CBS_DROPDOWNLIST, 300, 10, 200, 30, 2);
  for (const char16_t* s : {u"KBS", u"MBC 2TV", u"SBS"}) SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  auto text = [&] {
    WCHAR buf[64] = {u'?'};
    const LRESULT n = SendMessage(combo, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(buf));
    EXPECT_EQ(n, static_cast<LRESULT>(hu::Str16Len(buf)));
    EXPECT_EQ(n, SendMessage(combo, WM_GETTEXTLENGTH, 0, 0));
    EXPECT_EQ(n, GetWindowTextLength(combo));
    WCHAR api[64] = {u'?'};
    EXPECT_EQ(n, GetWindowText(combo, api, 64));
    EXPECT_EQ(std::u16string(buf), std::u16string(api));
    return std::u16string(buf);
  };
  EXPECT_EQ(u"", text());
  SendMessage(combo, CB_SETCURSEL, 1, 0);
  EXPECT_EQ(u"MBC 2TV", text());
  // Cut to the buffer, its end kept for the terminating zero.
  WCHAR four[4] = {};
  EXPECT_EQ(3, SendMessage(combo, WM_GETTEXT, 4, reinterpret_cast<LPARAM>(four)));
  EXPECT_EQ(u"MBC", std::u16string(four));
  Tap(combo);  // opens the list below it
  hu::test::PumpMessages();
  InjectTouch(Touch::kDown, 350, 40 + 24 * 2 + 5);  // its third row
  InjectTouch(Touch::kUp, 350, 40 + 24 * 2 + 5);
  hu::test::PumpMessages();
  EXPECT_EQ(u"SBS", text());
  SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  EXPECT_EQ(u"", text());
}

// A selection out of view scrolls it in, by as few rows as it takes; the
// list shows five rows of 20 pixels.
TEST(Controls, ListSelectionScrollsIntoView) {
  hu::test::Unit unit;
  ControlHost host;
  HWND list = host.Make(TEXT("LISTBOX"), 0, 10, 10, 200, 100, 1);
  for (int i = 0; i < 12; i++) {
    std::u16string text = u"row " + std::u16string(1, static_cast<char16_t>(u'a' + i));
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  const struct {
    int select, top;
  } cases[] = {{2, 0}, {4, 0}, {5, 1}, {11, 7}, {8, 7}, {3, 3}, {0, 0}};
  for (const auto& c : cases) {
    SendMessage(list, LB_SETCURSEL, c.select, 0);
    EXPECT_EQ(c.top, SendMessage(list, LB_GETTOPINDEX, 0, 0)) << c.select;
  }
  SendMessage(list, LB_SETCURSEL, 11, 0);
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(0, SendMessage(list, LB_GETTOPINDEX, 0, 0));
}

// A log box of five lines in view (WS_VSCROLL, a 13-pixel bar), holding
// twenty lines: the first and the last carry text, the rest are empty.
struct ScrollingLog {
  ControlHost host;
  HWND edit = NULL;
  int lh = 0;
  RECT box{};  // screen
  explicit ScrollingLog(DWORD style = WS_VSCROLL) {
    HDC dc = GetDC(host.parent.hwnd());
    RECT one = {0, 0, 1000, 0};
    lh = DrawText(dc, TEXT("X"), 1, &one, DT_CALCRECT | DT_NOPREFIX);
    ReleaseDC(host.parent.hwnd(), dc);
    edit = host.Make(TEXT("EDIT"), ES_MULTILINE | ES_READONLY | style, 10, 10, 200, 5 * lh + 2, 1);
    std::u16string text = u"MMMMMM";
    for (int i = 1; i < 20; i++) text += i == 19 ? u"\r\nWWWWWW" : u"\r\n";
    SetWindowText(edit, text.c_str());
    hu::test::PumpMessages();
    GetWindowRect(edit, &box);
  }
  int First() { return static_cast<int>(SendMessage(edit, EM_GETFIRSTVISIBLELINE, 0, 0)); }
  static uint32_t ScreenColor(int sys) {
    COLORREF c = GetSysColor(sys);
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
  }
  // Whether the text colour shows on the text's row `row` (0..4) in view.
  bool InkOnRow(int row) {
    hu::test::PumpMessages();
    hu::ScreenImage screen;
    EXPECT_TRUE(hu::ReadScreen(hu::Screen::kFront, &screen));
    for (int y = box.top + 1 + row * lh; y < box.top + 1 + (row + 1) * lh; y++)
      for (int x = box.left + 2; x < box.left + 120; x++)
        if (screen.At(x, y) == ScreenColor(COLOR_WINDOWTEXT)) return true;
    return false;
  }
  uint32_t BarPixel(int y) {
    hu::test::PumpMessages();
    hu::ScreenImage screen;
    EXPECT_TRUE(hu::ReadScreen(hu::Screen::kFront, &screen));
    return screen.At(box.right - 2, y);
  }
  void Press(Touch kind, int dx, int dy) {
    InjectTouch(kind, box.left + dx, box.top + dy);
    hu::test::PumpMessages();
  }
};

// Every way to scroll, one after another, with the first line in view after
// each: requests stop at the last page, EM_LINESCROLL at the last line.
TEST(Controls, EditScrollsByRequestLineScrollCaretAndTouch) {
  hu::test::Unit unit;
  ScrollingLog log;
  const int h = 5 * log.lh + 2, bar = 200 - 6;  // a touch x on the bar
  enum Kind { kRequest, kLines, kCaret, kTap };
  const struct {
    Kind kind;
    int arg;  // the SB_ code, the lines, the caret, the touch's y
    int thumb;
    int first;
  } cases[] = {
      {kRequest, SB_LINEDOWN, 0, 1},   {kRequest, SB_PAGEDOWN, 0, 6},        {kRequest, SB_BOTTOM, 0, 15},
      {kRequest, SB_LINEDOWN, 0, 15},  {kRequest, SB_PAGEUP, 0, 10},         {kRequest, SB_THUMBTRACK, 7, 7},
      {kRequest, SB_THUMBPOSITION, 99, 15}, {kRequest, SB_TOP, 0, 0},        {kRequest, SB_LINEUP, 0, 0},
      {kLines, 18, 0, 18},             {kLines, 5, 0, 19},                   {kLines, -100, 0, 0},
      {kTap, h - 3, 0, 1},             {kTap, h - 13 - 2, 0, 6},             {kTap, 3, 0, 5},
      {kTap, 13 + 1, 0, 0},            {kCaret, 9999, 0, 15},                 {kCaret, 3, 0, 0},
  };
  for (const auto& c : cases) {
    switch (c.kind) {
      case kRequest: SendMessage(log.edit, WM_VSCROLL, MAKEWPARAM(c.arg, c.thumb), 0); break;
      case kLines: EXPECT_TRUE(SendMessage(log.edit, EM_LINESCROLL, 0, c.arg)); break;
      case kCaret:
        SendMessage(log.edit, EM_SETSEL, c.arg, c.arg);
        SendMessage(log.edit, EM_SCROLLCARET, 0, 0);
        break;
      case kTap:
        log.Press(Touch::kDown, bar, c.arg);
        log.Press(Touch::kUp, bar, c.arg);
        break;
    }
    EXPECT_EQ(c.first, log.First()) << "case " << (&c - cases);
  }
}

// What is painted follows: the first line's text leaves the view and the
// last one comes to the bottom row; the thumb moves from the top of the
// track to its bottom. A drag of the thumb follows the finger.
TEST(Controls, EditScrolledPaintsItsLinesAndThumb) {
  hu::test::Unit unit;
  ScrollingLog log;
  const int bar = 200 - 6, track_top = log.box.top + 13 + 1, track_bottom = log.box.bottom - 13 - 2;
  const uint32_t thumb = ScrollingLog::ScreenColor(COLOR_3DFACE), track = ScrollingLog::ScreenColor(COLOR_3DLIGHT);
  ASSERT_NE(thumb, track);
  EXPECT_TRUE(log.InkOnRow(0));
  EXPECT_FALSE(log.InkOnRow(4));
  EXPECT_EQ(thumb, log.BarPixel(track_top + 2));
  EXPECT_EQ(track, log.BarPixel(track_bottom));
  SendMessage(log.edit, WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_FALSE(log.InkOnRow(0));
  EXPECT_TRUE(log.InkOnRow(4));
  EXPECT_EQ(track, log.BarPixel(track_top + 2));
  EXPECT_EQ(thumb, log.BarPixel(track_bottom));
  // Taken at its middle and dragged to the top, then halfway back down.
  SendMessage(log.edit, WM_VSCROLL, SB_TOP, 0);
  log.Press(Touch::kDown, bar, 13 + 3);
  log.Press(Touch::kMove, bar, log.box.bottom - log.box.top);
  EXPECT_EQ(15, log.First());
  log.Press(Touch::kMove, bar, 2);
  EXPECT_EQ(0, log.First());
  log.Press(Touch::kUp, bar, 2);
  EXPECT_EQ(NULL, GetCapture());
  log.Press(Touch::kMove, bar, log.box.bottom - log.box.top);  // released: no longer follows
  EXPECT_EQ(0, log.First());
  // A new text shows its top.
  SendMessage(log.edit, WM_VSCROLL, SB_BOTTOM, 0);
  SetWindowText(log.edit, TEXT("one\r\ntwo"));
  EXPECT_EQ(0, log.First());
  // All of it in view: the bar stays, disabled, no thumb, and touches do nothing.
  EXPECT_EQ(track, log.BarPixel(track_top + 2));
  EXPECT_EQ(track, log.BarPixel(track_bottom));
  log.Press(Touch::kDown, bar, log.box.bottom - log.box.top - 3);
  log.Press(Touch::kUp, bar, log.box.bottom - log.box.top - 3);
  EXPECT_EQ(0, log.First());
}

// A log appended with EM_REPLACESEL follows its newest line only with
// ES_AUTOVSCROLL.
TEST(Controls, EditReplaceSelScrollsOnlyWithAutoVScroll) {
  hu::test::Unit unit;
  for (bool autoscroll : {false, true}) {
    ScrollingLog log(WS_VSCROLL | (autoscroll ? ES_AUTOVSCROLL : 0));
    int end = GetWindowTextLength(log.edit);
    SendMessage(log.edit, EM_SETSEL, end, end);
    SendMessage(log.edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(TEXT("\r\nnewest")));
    EXPECT_EQ(autoscroll ? 16 : 0, log.First()) << autoscroll;
    DestroyWindow(log.edit);
  }
}

// The text wraps left of the bar: a line that just fits the whole width
// takes two lines with the bar and one without it; without WS_VSCROLL no bar
// is painted and the text still scrolls by message, as a multi-line edit does.
TEST(Controls, EditWrapsLeftOfItsBarAndDrawsNoneWithoutIt) {
  hu::test::Unit unit;
  ControlHost host;
  const std::u16string words = u"ab cd ef gh ij kl mn";
  HDC dc = GetDC(host.parent.hwnd());
  RECT fit = {0, 0, 1000, 0};
  DrawText(dc, words.c_str(), static_cast<int>(words.size()), &fit, DT_CALCRECT | DT_NOPREFIX);
  ReleaseDC(host.parent.hwnd(), dc);
  const int width = fit.right + 4;  // the text's inset: two pixels each side
  for (DWORD bar : {0u, static_cast<DWORD>(WS_VSCROLL)}) {
    HWND edit = host.Make(TEXT("EDIT"), ES_MULTILINE | bar, 10, 10, width, 60, 1, words.c_str());
    hu::test::PumpMessages();
    SendMessage(edit, EM_LINESCROLL, 0, 5);
    EXPECT_EQ(bar ? 1 : 0, SendMessage(edit, EM_GETFIRSTVISIBLELINE, 0, 0)) << bar;
    hu::ScreenImage screen;
    ASSERT_TRUE(hu::ReadScreen(hu::Screen::kFront, &screen));
    EXPECT_EQ(bar != 0, screen.At(10 + width - 7, 10 + 3) == ScrollingLog::ScreenColor(COLOR_BTNSHADOW) ||
                            screen.At(10 + width - 1, 10 + 3) == ScrollingLog::ScreenColor(COLOR_BTNSHADOW))
        << bar;
    DestroyWindow(edit);
  }
  HWND single = host.Make(TEXT("EDIT"), ES_LEFT | WS_VSCROLL, 10, 100, 100, 30, 2, TEXT("x"));
  EXPECT_FALSE(SendMessage(single, EM_LINESCROLL, 0, 1));
  EXPECT_EQ(0, SendMessage(single, EM_GETFIRSTVISIBLELINE, 0, 0));
}

TEST(Controls, ProgressBarRangeAndPosition) {
  hu::test::Unit unit;
  ControlHost host;
  HWND bar = CreateWindowEx(0, PROGRESS_CLASS, TEXT(""), WS_CHILD | WS_VISIBLE | PBS_VERTICAL, 10, 10, 20, 200,
                            host.parent.hwnd(), NULL, NULL, NULL);
  ASSERT_TRUE(bar);
  SendMessage(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 4095));
  EXPECT_EQ(0, SendMessage(bar, PBM_SETPOS, 5000, 0));
  EXPECT_EQ(4095, SendMessage(bar, PBM_GETPOS, 0, 0));  // clamped
  PBRANGE r;
  SendMessage(bar, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(4095, r.iHigh);
}

// A static paints its whole face with the brush its parent answers to
// WM_CTLCOLORSTATIC, in the parent's text colour: nothing of a longer text
// stays when a shorter one replaces it.
TEST(Controls, StaticFacePaintedWithTheParentsColours) {
  auto screen_color = [](COLORREF c) -> uint32_t {
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
  };
  struct Case {
    const char* name;
    bool parent_answers;
    COLORREF face, text;
  } cases[] = {
      {"defaults", false, GetSysColor(COLOR_STATIC), GetSysColor(COLOR_STATICTEXT)},
      {"parent's brush", true, RGB(200, 0, 0), RGB(255, 255, 255)},
  };
  for (const Case& c : cases) {
    hu::test::Unit unit;
    ControlHost host;
    HBRUSH red = CreateSolidBrush(RGB(200, 0, 0));
    if (c.parent_answers) {
      host.parent.OnMessage(WM_CTLCOLORSTATIC, [&](HWND, UINT, WPARAM wp, LPARAM) -> LRESULT {
        SetTextColor(reinterpret_cast<HDC>(wp), RGB(255, 255, 255));
        SetBkMode(reinterpret_cast<HDC>(wp), TRANSPARENT);
        return reinterpret_cast<LRESULT>(red);
      });
    }
    HWND label = host.Make(TEXT("STATIC"), SS_LEFT, 100, 100, 200, 30, 6, TEXT("WWWWWWWWWWWWWWWWWWWW"));
    auto colours = [&] {
      hu::test::PumpMessages();
      std::map<uint32_t, int> seen;
      hu::ScreenImage screen;
      EXPECT_TRUE(hu::ReadScreen(hu::Screen::kFront, &screen));
      for (int y = 100; y < 130; y++)
        for (int x = 100; x < 300; x++) seen[screen.At(x, y)]++;
      return seen;
    };
    std::map<uint32_t, int> full = colours();
    EXPECT_GT(full[screen_color(c.face)], 0) << c.name;
    EXPECT_GT(full[screen_color(c.text)], 0) << c.name;
    SetWindowText(label, TEXT("i"));
    SetWindowText(label, TEXT(""));
    std::map<uint32_t, int> empty = colours();
    EXPECT_EQ((std::map<uint32_t, int>{{screen_color(c.face), 200 * 30}}), empty) << c.name;
    DestroyWindow(label);
    DeleteObject(red);
  }
}

TEST(Dialogs, MessageBoxAnsweredByAKeyOrATap) {
  hu::test::Unit unit;
  struct Case {
    UINT type;
    bool tap;
    int button;
    int want;
  } cases[] = {
      {MB_OK | MB_ICONINFORMATION, false, 0, IDOK},
      {MB_OKCANCEL, false, 0, IDOK},
      {MB_RETRYCANCEL, true, IDCANCEL, IDCANCEL},
      {MB_YESNO, true, IDNO, IDNO},
  };
  for (const Case& c : cases) {
    std::thread user([&] {
      HWND box = NULL;
      for (int i = 0; i < 500 && !(box = FindWindow(NULL, TEXT("Question"))); i++) Sleep(5);
      ASSERT_TRUE(box);
      // A person answers the box once it shows: a tap on a window not yet
      // visible reaches whatever lies beneath it.
      HWND target = c.tap ? GetDlgItem(box, c.button) : box;
      for (int i = 0; i < 500 && !(GetForegroundWindow() == box && IsWindowVisible(box) && IsWindowVisible(target)); i++)
        Sleep(5);
      if (c.tap) {
        Tap(GetDlgItem(box, c.button));
      } else {
        keybd_event(VK_RETURN, 0, 0, 0);
        keybd_event(VK_RETURN, 0, KEYEVENTF_KEYUP, 0);
      }
    });
    EXPECT_EQ(c.want, MessageBox(NULL, TEXT("Retry the update?"), TEXT("Question"), c.type));
    user.join();
  }
}

// The box's text control, made with the class of this process: while it
// is created, a send of its own to another thread lets that thread's
// WM_CLOSE reach the box (A -> B -> A), before its WM_INITDIALOG.
WNDPROC g_static_proc;
HWND g_closer;

LRESULT CALLBACK StaticSendingOut(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CREATE && g_closer) SendMessage(g_closer, WM_APP, 0, reinterpret_cast<LPARAM>(GetParent(h)));
  return CallWindowProc(g_static_proc, h, msg, wp, lp);
}

// Another program closes a box it found by its title while the box makes
// its controls: the close is the box's answer once it is up, as Cancel
// (a lone OK: OK), and the box is gone.
TEST(Dialogs, MessageBoxClosedBeforeItIsUpTakesTheCloseOnceItIs) {
  hu::test::Unit unit;
  WNDCLASS wc;
  ASSERT_TRUE(GetClassInfo(NULL, TEXT("STATIC"), &wc));
  g_static_proc = wc.lpfnWndProc;
  wc.lpfnWndProc = StaticSendingOut;
  wc.lpszClassName = TEXT("STATIC");
  ASSERT_TRUE(RegisterClass(&wc));
  std::atomic<bool> ready{false}, stop{false};
  std::atomic<int> closes{0};
  std::thread closer([&] {
    FakeWindow w(TEXT("HuFake"), TEXT("Closer"));
    w.OnMessage(WM_APP, [&](HWND, UINT, WPARAM, LPARAM lp) -> LRESULT {
      HWND box = reinterpret_cast<HWND>(lp);
      EXPECT_EQ(box, FindWindow(NULL, TEXT("Question")));
      SendMessage(box, WM_CLOSE, 0, 0);
      closes++;
      return 0;
    });
    g_closer = w.hwnd();
    ready = true;
    while (!stop) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
      hu::test::PumpMessages();
    }
    g_closer = NULL;
  });
  while (!ready) std::this_thread::yield();
  const struct Case {
    UINT type;
    int want;
  } cases[] = {{MB_OKCANCEL, IDCANCEL}, {MB_OK, IDOK}, {MB_YESNOCANCEL | MB_DEFBUTTON2, IDCANCEL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const int before = closes;
    EXPECT_EQ(c.want, MessageBox(NULL, TEXT("Save the list?"), TEXT("Question"), c.type));
    EXPECT_EQ(before + 1, closes.load());
    EXPECT_EQ(NULL, FindWindow(NULL, TEXT("Question")));
  }
  stop = true;
  closer.join();
}

}  // namespace

namespace {

TEST(Dialogs, TemplateFromTheModulesResources) {
  hu::test::Unit unit;
  Script s;
  std::u16string label;
  UINT number = 0;
  s.on_up = [&](HWND h) {
    WCHAR buf[32];
    GetDlgItemText(h, 1003, buf, 32);
    label = buf;
    BOOL ok = FALSE;
    number = GetDlgItemInt(h, 1002, &ok, FALSE);
    EXPECT_TRUE(ok);
    EXPECT_EQ(h, FindWindow(NULL, TEXT("ZPW_UPDATE")));
    // The template's font reaches its controls.
    HFONT font = reinterpret_cast<HFONT>(SendMessage(h, WM_GETFONT, 0, 0));
    EXPECT_TRUE(font);
    EXPECT_EQ(font, reinterpret_cast<HFONT>(SendDlgItemMessage(h, 1003, WM_GETFONT, 0, 0)));
    EndDialog(h, 5);
  };
  HINSTANCE self = hu::MainModule();
  EXPECT_EQ(5, DialogBoxParam(self, MAKEINTRESOURCE(101), NULL, ScriptProc, reinterpret_cast<LPARAM>(&s)));
  EXPECT_EQ(std::u16string(u"Hello"), label);
  EXPECT_EQ(12u, number);
  EXPECT_EQ(NULL, CreateDialogParam(self, MAKEINTRESOURCE(999), NULL, ScriptProc, 0));
  EXPECT_EQ(-1, DialogBoxParam(self, MAKEINTRESOURCE(999), NULL, ScriptProc, 0));
}

}  // namespace
