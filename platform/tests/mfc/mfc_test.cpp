/*
 * Drives the framework's windows, dialogs, resource search, strings and collections, and compares
 * what handlers recorded with what was expected. Small subclasses log the messages that reach them
 * through their message maps. While DoModal runs the test function is blocked, so the modal
 * dialogs post WM_APP to themselves in OnInitDialog, and the handler for it carries out the test's
 * script inside the modal loop. Controls are bound to member objects by the exchange in
 * CDialog::OnInitDialog, which therefore has to run before a script touches them. Tests that need
 * windows start with a hu::test::Unit on a manual clock.
 */
#include <afxcmn.h>
#include <afxext.h>
#include <afxtempl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "hu/testing_windows.h"

// Gives the handle that AfxInitExtensionModule stored when the library was loaded; the resource
// test makes it the current resource module for a while.
HMODULE MfcExtLibModule();

namespace {

// ---- Map chaining ----

class BaseWnd : public CWnd {
 public:
  // Shared by the handlers here and in DerivedWnd, so one list tells which class's entry was
  // chosen and whether a second one ran as well.
  std::vector<std::string> calls;
  afx_msg LRESULT OnOne(WPARAM, LPARAM) {
    calls.push_back("base one");
    return 1;
  }
  // The result depends on the parameter, so a test sees both pass through the map unharmed: 21 in
  // gives 42 back.
  afx_msg LRESULT OnTwo(WPARAM w, LPARAM) {
    calls.push_back("base two");
    return static_cast<LRESULT>(w) * 2;
  }
  DECLARE_MESSAGE_MAP()
};

// Naming CWnd as the base links this map to the next one: a message with no entry here is looked
// up there, and at the end goes to the default procedure.
BEGIN_MESSAGE_MAP(BaseWnd, CWnd)
ON_MESSAGE(WM_APP + 1, OnOne)
ON_MESSAGE(WM_APP + 2, OnTwo)
END_MESSAGE_MAP()

UINT g_registered = 0;

// Takes WM_APP + 1 over from BaseWnd and leaves WM_APP + 2 alone, so one window shows both an
// overriding entry and one found further down the chain.
class DerivedWnd : public BaseWnd {
 public:
  afx_msg LRESULT OnOne(WPARAM, LPARAM) {
    calls.push_back("derived one");
    return 10;
  }
  afx_msg LRESULT OnRegistered(WPARAM w, LPARAM) {
    calls.push_back("registered");
    return static_cast<LRESULT>(w);
  }
  afx_msg void OnTimer(UINT id) { calls.push_back("timer " + std::to_string(id)); }
  DECLARE_MESSAGE_MAP()
};

// The number of a registered message is known only at run time, so its entry names the variable
// g_registered, which the test fills before it creates the window.
BEGIN_MESSAGE_MAP(DerivedWnd, BaseWnd)
ON_MESSAGE(WM_APP + 1, OnOne)
ON_REGISTERED_MESSAGE(g_registered, OnRegistered)
ON_WM_TIMER()
END_MESSAGE_MAP()

TEST(MfcMaps, TheMostDerivedEntryWinsAndTheChainReachesTheBase) {
  hu::test::Unit unit({.manual_clock = true});
  g_registered = RegisterWindowMessageW(TEXT("MFC_TEST_MESSAGE"));
  DerivedWnd w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, TEXT("maps"), WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  // A window created through an object is entered in the permanent map, so its handle leads back
  // to this very object and not to a temporary one.
  EXPECT_EQ(&w, CWnd::FromHandlePermanent(w.m_hWnd));
  // The WM_APP + 3 row has no entry in either map and so gets the default procedure's 0. The other
  // rows want distinct results, so a wrong handler shows in the value as well as in the log.
  struct Case {
    UINT msg;
    WPARAM wp;
    LRESULT want;
    const char* call;  // nullptr: reaches the window's own procedure
  } cases[] = {
      {WM_APP + 1, 0, 10, "derived one"},
      {WM_APP + 2, 21, 42, "base two"},
      {g_registered, 5, 5, "registered"},
      {WM_APP + 3, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    w.calls.clear();
    EXPECT_EQ(c.want, w.SendMessage(c.msg, c.wp, 0)) << c.msg;
    if (c.call) {
      // Exactly one call: the search ends at the first match, so for WM_APP + 1 the base's OnOne
      // must not run after the derived one.
      ASSERT_EQ(1u, w.calls.size()) << c.msg;
      EXPECT_EQ(c.call, w.calls[0]);
    } else {
      EXPECT_TRUE(w.calls.empty());
    }
  }
  // A timer message arrives through the pump and its handler.
  w.calls.clear();
  // The timer is due at 100, so a run of 150 covers its first tick and ends before the second at
  // 200.
  w.SetTimer(7, 100);
  hu::test::RunFor(unit, 150);
  ASSERT_FALSE(w.calls.empty());
  EXPECT_EQ("timer 7", w.calls[0]);
  w.KillTimer(7);
  // Kept because DestroyWindow clears m_hWnd, and the old handle is needed to ask whether the
  // permanent map has let go of it.
  HWND h = w.m_hWnd;
  w.DestroyWindow();
  EXPECT_EQ(nullptr, w.m_hWnd);
  EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(h));
}

// ---- Dialogs ----

// Records what reaches it; its pre-translation moves key codes into the
// high word, as the skinned dialogs do.
class Buttons : public CButton {
 public:
  // Not owned. It stays null until the dialog's OnInitDialog points it at its own log, hence the
  // checks in the handlers, which can be called without one.
  std::vector<std::string>* log = nullptr;
  std::vector<std::pair<UINT, UINT>> draws;  // itemAction, itemState
  bool presubclassed = false;
  // Called while the object is being attached to an existing child, so the flag tells that
  // DDX_Control went through the subclassing hook.
  void PreSubclassWindow() override { presubclassed = true; }
  // Paints nothing; it keeps the action and state of each request so that a test can check them
  // later.
  void DrawItem(LPDRAWITEMSTRUCT dis) override { draws.push_back({dis->itemAction, dis->itemState}); }
  afx_msg void OnKeyDown(UINT ch, UINT, UINT) {
    if (log) log->push_back("key " + std::to_string(ch));
  }
  // The log entry comes first, then the base call. Without that call the button would take neither
  // the capture nor the pushed state, and the release would give no click.
  afx_msg void OnLButtonDown(UINT flags, CPoint p) {
    if (log) log->push_back("down");
    CButton::OnLButtonDown(flags, p);  // the platform's button: capture, pushed
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Buttons, CButton)
ON_WM_KEYDOWN()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

class TestDialog : public CDialog {
 public:
  // The template must contain children 1001 and 1002, since DoDataExchange binds both. The tests
  // use 101 and 102 for this, and 999 for a template that does not exist.
  explicit TestDialog(UINT id = 101, CWnd* parent = nullptr) : CDialog(id, parent) {}
  Buttons draw_btn, push_btn;
  std::vector<std::string> log;
  // The test's script. OnUp calls it from inside the dialog's message loop, so it may open further
  // modal dialogs or end this one.
  std::function<void(TestDialog*)> on_up;
  bool rewrite_keys = true;
  // Starts as TRUE, so a FALSE can come only from OnUp having looked at the owner and found it
  // disabled.
  BOOL owner_enabled_inside = TRUE;
  HWND owner = nullptr;
  int clicks = 0;

  // Runs at creation through CDialog::OnInitDialog and again at each UpdateData. The first run
  // attaches the two objects to their child windows; later runs find them attached and leave them
  // so.
  void DoDataExchange(CDataExchange* dx) override {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, 1001, draw_btn);
    DDX_Control(dx, 1002, push_btn);
  }
  // The base call binds the buttons and so comes first. WM_APP is posted, not sent, so that OnUp
  // runs from the message loop after initialization is over.
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    draw_btn.log = &log;
    push_btn.log = &log;
    PostMessage(WM_APP);
    return TRUE;
  }
  // Changes the arrow keys, 0x25 to 0x28, in the caller's MSG: VK_UP, 0x26, becomes 0x260000. This
  // has to happen before the base call, where a plain arrow key would be taken as dialog
  // navigation and not reach the button. It works only if the loop dispatches the same MSG that it
  // passed in here.
  BOOL PreTranslateMessage(MSG* msg) override {
    if (rewrite_keys && msg->message == WM_KEYDOWN && msg->wParam >= 0x25 && msg->wParam <= 0x28)
      msg->wParam = msg->wParam << 16;
    return CDialog::PreTranslateMessage(msg);
  }
  // The owner is looked at before the script runs, because the script may call EndDialog, which
  // enables the owner again.
  afx_msg LRESULT OnUp(WPARAM, LPARAM) {
    if (owner) owner_enabled_inside = ::IsWindowEnabled(owner);
    if (on_up) on_up(this);
    return 0;
  }
  afx_msg void OnPush() { ++clicks; }
  DECLARE_MESSAGE_MAP()
};

// Only control 1002 has a click entry, so clicks counts presses of push_btn and not those of
// draw_btn.
BEGIN_MESSAGE_MAP(TestDialog, CDialog)
ON_MESSAGE(WM_APP, OnUp)
ON_BN_CLICKED(1002, OnPush)
END_MESSAGE_MAP()

TEST(MfcDialogs, ARewrittenKeyReachesTheHandlersInTheModalLoopAndInThePump) {
  hu::test::Unit unit({.manual_clock = true});
  // Modal: the dialog's own loop.
  TestDialog modal;
  // Posted messages keep their order, so both keys are handled before IDOK ends the loop. They are
  // posted to the button, and the dialog sees them first because pre-translation goes from the
  // target window up through its parents.
  modal.on_up = [](TestDialog* d) {
    d->draw_btn.PostMessage(WM_KEYDOWN, VK_UP, 0);
    d->draw_btn.PostMessage(WM_KEYDOWN, 0x41, 0);
    d->PostMessage(WM_COMMAND, IDOK, 0);
  };
  EXPECT_EQ(IDOK, modal.DoModal());
  // VK_UP is 38, and 38 << 16 is 2490368; 0x41 is outside the arrow range and arrives as 65.
  EXPECT_EQ((std::vector<std::string>{"key " + std::to_string(VK_UP << 16), "key 65"}), modal.log);

  // Modeless: the application's pump.
  TestDialog modeless;
  ASSERT_TRUE(modeless.Create(101));
  modeless.draw_btn.PostMessage(WM_KEYDOWN, VK_DOWN, 0);
  // WM_QUIT is handed out after the other posted messages, so the key is handled first and the
  // loop then ends when AfxPumpMessage returns FALSE.
  PostQuitMessage(0);
  while (AfxPumpMessage()) {
  }
  ASSERT_EQ(1u, modeless.log.size());
  EXPECT_EQ("key " + std::to_string(VK_DOWN << 16), modeless.log[0]);
  modeless.DestroyWindow();
}

// The outer script opens the inner dialog, so two modal loops are nested. The inner one ends with
// 7, the outer one with 7 + 1 = 8, which shows that neither result overwrites the other. Each
// dialog also notes whether its owner was disabled while it was up.
TEST(MfcDialogs, NestedModalDialogsReturnTheirOwnResultsAndDisableTheirOwners) {
  hu::test::Unit unit({.manual_clock = true});
  hu::test::FakeWindow top(TEXT("HuFake"), TEXT("Top"), WS_POPUP | WS_VISIBLE);
  CWnd* top_wnd = CWnd::FromHandle(top.hwnd());
  TestDialog outer(101, top_wnd);
  outer.owner = top.hwnd();
  INT_PTR inner_result = 0;
  BOOL outer_enabled_inside = TRUE;
  // Captures by reference, which holds because the script runs only during outer.DoModal, while
  // these locals are alive.
  outer.on_up = [&](TestDialog* d) {
    TestDialog inner(102, d);
    inner.owner = d->m_hWnd;
    inner.on_up = [](TestDialog* in) { in->EndDialog(7); };
    inner_result = inner.DoModal();
    // Copied out here because inner is local to the script and gone when the script returns.
    outer_enabled_inside = inner.owner_enabled_inside;
    EXPECT_TRUE(::IsWindowEnabled(d->m_hWnd));
    d->EndDialog(static_cast<int>(inner_result) + 1);
  };
  EXPECT_EQ(8, outer.DoModal());
  EXPECT_EQ(7, inner_result);
  EXPECT_FALSE(outer_enabled_inside);
  EXPECT_FALSE(outer.owner_enabled_inside);
  EXPECT_TRUE(::IsWindowEnabled(top.hwnd()));
  // DoModal destroys the window before it returns, so the object is left without a handle.
  EXPECT_EQ(nullptr, outer.m_hWnd);

  // WM_CLOSE is the Cancel button; a missing template gives -1.
  TestDialog closing;
  // Posted from the script, so the close request is handled by the modal loop and turns into the
  // dialog's cancel.
  closing.on_up = [](TestDialog* d) { d->PostMessage(WM_CLOSE); };
  EXPECT_EQ(IDCANCEL, closing.DoModal());
  TestDialog missing(999);
  EXPECT_EQ(-1, missing.DoModal());
}

// A button that asks its question while still held, the question's owner
// being the window that is already disabled under the asking dialog: the
// question coming up takes the capture from the button.
TEST(MfcDialogs, AQuestionComingUpEndsTheHeldButtonsCapture) {
  hu::test::Unit unit({.manual_clock = true});
  hu::test::FakeWindow top(TEXT("HuFake"), TEXT("Top"), WS_POPUP | WS_VISIBLE);
  CWnd* top_wnd = CWnd::FromHandle(top.hwnd());
  TestDialog editor(101, top_wnd);
  HWND held = nullptr, capture_under_question = nullptr;
  // The press is sent, not posted, so the button already holds the capture on the next line. No
  // release follows before the question opens. The question is owned by top and not by the editor,
  // so disabling its owner changes nothing, and the capture has to end because the question comes
  // up.
  editor.on_up = [&](TestDialog* d) {
    held = d->push_btn.m_hWnd;
    ::SendMessageW(held, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(held, ::GetCapture());
    TestDialog question(102, top_wnd);
    question.on_up = [&](TestDialog* q) {
      capture_under_question = ::GetCapture();
      q->EndDialog(IDNO);
    };
    EXPECT_EQ(IDNO, question.DoModal());
    d->EndDialog(IDOK);
  };
  EXPECT_EQ(IDOK, editor.DoModal());
  // The IDNO result above shows that the question's script ran, so this null was read from
  // GetCapture and is not just the starting value.
  EXPECT_EQ(nullptr, capture_under_question);
}

// A full-screen editor closed while a question its owner's timer opened is
// up (that question's loop nested in the editor's): the editor leaves the
// screen at its close, not when the question is answered, and its owner is
// given back once.
TEST(MfcDialogs, AModalDialogEndedUnderANestedQuestionLeavesTheScreenAtOnce) {
  hu::test::Unit unit({.manual_clock = true});
  hu::test::FakeWindow top(TEXT("HuFake"), TEXT("Top"), WS_POPUP | WS_VISIBLE);
  CWnd* top_wnd = CWnd::FromHandle(top.hwnd());
  TestDialog editor(101, top_wnd);
  // Each starts as the opposite of what is expected, so a script that never ran makes the test
  // fail.
  BOOL shown_after_close = TRUE, owner_back_after_close = FALSE, shown_under_question = FALSE;
  editor.on_up = [&](TestDialog* d) {
    TestDialog question(102, top_wnd);
    question.on_up = [&](TestDialog* q) {
      shown_under_question = ::IsWindowVisible(d->m_hWnd);
      // The question's loop is the one running now, so the editor's DoModal cannot return yet.
      // Hiding the editor and enabling its owner must therefore be done by EndDialog itself, which
      // the next two lines check before the question is answered.
      d->EndDialog(IDOK);
      shown_after_close = ::IsWindowVisible(d->m_hWnd);
      owner_back_after_close = ::IsWindowEnabled(top.hwnd());
      q->EndDialog(IDYES);
    };
    EXPECT_EQ(IDYES, question.DoModal());
  };
  EXPECT_EQ(IDOK, editor.DoModal());
  EXPECT_TRUE(shown_under_question);
  EXPECT_FALSE(shown_after_close);
  EXPECT_TRUE(owner_back_after_close);
  // Both dialogs have top as their owner. It must still be enabled after the question and then the
  // editor have unwound.
  EXPECT_TRUE(::IsWindowEnabled(top.hwnd()));
  EXPECT_EQ(nullptr, editor.m_hWnd);

  // A modeless dialog's EndDialog leaves it as it is: its owner goes on.
  TestDialog modeless;
  ASSERT_TRUE(modeless.Create(101));
  modeless.ShowWindow(SW_SHOW);
  modeless.EndDialog(IDOK);
  EXPECT_TRUE(modeless.IsWindowVisible());
  modeless.DestroyWindow();
}

// Follows one control from the exchange that attaches it, through messages seen by both the object
// and the platform's button, to the destruction that detaches it.
TEST(MfcDialogs, DdxControlBindsTheObjectToTheChild) {
  hu::test::Unit unit({.manual_clock = true});
  TestDialog d;
  ASSERT_TRUE(d.Create(101));
  HWND child = ::GetDlgItem(d.m_hWnd, 1002);
  EXPECT_EQ(child, d.push_btn.m_hWnd);
  EXPECT_EQ(&d.push_btn, CWnd::FromHandlePermanent(child));
  EXPECT_TRUE(d.push_btn.presubclassed);
  EXPECT_TRUE(d.push_btn.IsKindOf(RUNTIME_CLASS(CButton)));
  // The object's map sees the child's messages; Default() still reaches the
  // platform's button (capture and pushed state).
  ::SendMessageW(child, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5));
  // One entry: the press went through the object's map once, although the handler passes it on to
  // the button.
  EXPECT_EQ((std::vector<std::string>{"down"}), d.log);
  EXPECT_EQ(child, ::GetCapture());
  EXPECT_TRUE(d.push_btn.GetState() & BST_PUSHED);
  ::SendMessageW(child, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  // The release falls inside the button, so it notifies the dialog, whose map calls OnPush.
  EXPECT_EQ(1, d.clicks);
  // A second exchange keeps the binding.
  d.UpdateData(FALSE);
  EXPECT_EQ(&d.push_btn, CWnd::FromHandlePermanent(child));
  d.DestroyWindow();
  // Destroying the dialog destroys its children too, and the member object, which lives on, gives
  // up its handle.
  EXPECT_EQ(nullptr, d.push_btn.m_hWnd);
}

TEST(MfcDialogs, AClickCountsOnlyWhileTheButtonIsStillPushedAtRelease) {
  hu::test::Unit unit({.manual_clock = true});
  hu::test::FakeWindow other(TEXT("HuFake"), TEXT("Other"), WS_POPUP | WS_VISIBLE);
  // between runs after the press and before the release. Clearing the state or moving the capture
  // to another window both take away the pushed state, so the release that follows gives 0 clicks.
  struct Case {
    const char* name;
    std::function<void(TestDialog&)> between;
    int clicks;
  } cases[] = {
      {"press and release", [](TestDialog&) {}, 1},
      {"state cleared", [](TestDialog& d) { d.push_btn.SetState(FALSE); }, 0},
      {"capture lost", [&](TestDialog&) { ::SetCapture(other.hwnd()); }, 0},
  };
  // A new dialog per case makes clicks start at 0. The release is sent straight to the button, so
  // it arrives even when another window has the capture; ReleaseCapture then keeps that capture
  // from reaching the next case.
  for (const Case& c : cases) {
    TestDialog d;
    ASSERT_TRUE(d.Create(101));
    HWND child = d.push_btn.m_hWnd;
    ::SendMessageW(child, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5));
    c.between(d);
    ::SendMessageW(child, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    ::ReleaseCapture();
    EXPECT_EQ(c.clicks, d.clicks) << c.name;
    d.DestroyWindow();
  }
}

// The platform sends the drawing request for an owner-drawn button to its parent. The dialog
// passes it back to the object bound to that button, whose DrawItem records it.
TEST(MfcDialogs, OwnerDrawnButtonsDrawThroughReflection) {
  hu::test::Unit unit({.manual_clock = true});
  TestDialog d;
  ASSERT_TRUE(d.Create(101));
  d.ShowWindow(SW_SHOWNORMAL);
  hu::test::PumpMessages();  // the children paint
  // A reference to the button's own list, so clearing it below drops old entries before the step
  // under test.
  auto& draws = d.draw_btn.draws;
  EXPECT_TRUE(std::any_of(draws.begin(), draws.end(), [](auto& dr) { return dr.first == ODA_DRAWENTIRE; }));
  struct Step {
    const char* name;
    std::function<void()> act;
    UINT action;
    UINT state_on;   // bits that must be set
    UINT state_off;  // bits that must be clear
  } steps[] = {
      {"pressed", [&] { d.draw_btn.SetState(TRUE); }, ODA_SELECT, ODS_SELECTED, 0},
      {"released", [&] { d.draw_btn.SetState(FALSE); }, ODA_SELECT, 0, ODS_SELECTED},
      {"focused",
       [&] {
         // Puts the focus elsewhere first, so that draw_btn is sure to gain it; whatever that move
         // draws is cleared.
         d.push_btn.SetFocus();
         draws.clear();
         d.draw_btn.SetFocus();
       },
       ODA_FOCUS, ODS_FOCUS, ODS_SELECTED},
  };
  // The last request is the one compared, since a step may draw more than once. A mask of 0 checks
  // nothing: "released" asks only that ODS_SELECTED be clear, "pressed" only that it be set.
  for (const Step& s : steps) {
    draws.clear();
    s.act();
    ASSERT_FALSE(draws.empty()) << s.name;
    EXPECT_EQ(s.action, draws.back().first) << s.name;
    EXPECT_EQ(s.state_on, draws.back().second & s.state_on) << s.name;
    EXPECT_EQ(0u, draws.back().second & s.state_off) << s.name;
  }
  // A button without an object bound is not reflected to anything.
  d.DestroyWindow();
}

// ---- Temporary objects ----

class ListDialog : public CDialog {
 public:
  ListDialog() : CDialog(103) {}
  CEdit text;
  CComboBox files;
  std::vector<int> picks;
  void DoDataExchange(CDataExchange* dx) override {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, 1007, text);
    DDX_Control(dx, 1011, files);
  }
  // Records the index the combo box has at the time of the notification, so the list shows both
  // how often it was told and with what.
  afx_msg void OnPick() { picks.push_back(files.GetCurSel()); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ListDialog, CDialog)
ON_CBN_SELCHANGE(1011, OnPick)
END_MESSAGE_MAP()

TEST(MfcDialogs, EditAndComboBoxObjects) {
  hu::test::Unit unit({.manual_clock = true});
  ListDialog d;
  ASSERT_TRUE(d.Create(103));
  EXPECT_TRUE(d.text.IsKindOf(RUNTIME_CLASS(CEdit)));
  d.text.SetWindowText(TEXT("one"));
  // An empty selection behind the third character, so ReplaceSel inserts at the end of "one" and
  // replaces nothing.
  d.text.SetSel(3, 3);
  d.text.ReplaceSel(TEXT("\r\ntwo"));
  CString got;
  d.text.GetWindowText(got);
  EXPECT_TRUE(got == TEXT("one\r\ntwo"));
  EXPECT_EQ(2, d.text.GetLineCount());

  EXPECT_EQ(0, d.files.AddString(TEXT("a.bmp")));
  EXPECT_EQ(1, d.files.AddString(TEXT("b.BMP")));
  EXPECT_EQ(2, d.files.GetCount());
  CString name;
  d.files.GetLBText(1, name);
  EXPECT_TRUE(name == TEXT("b.BMP"));
  // A program's selection is not told; the user's is.
  d.files.SetCurSel(0);
  EXPECT_TRUE(d.picks.empty());
  // From index 0 the down key moves to 1, and being user input it sends the selection change that
  // SetCurSel did not.
  d.files.SendMessage(WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ((std::vector<int>{1}), d.picks);
  d.files.ResetContent();
  EXPECT_EQ(0, d.files.GetCount());
  d.DestroyWindow();
}

TEST(MfcObjects, FromHandleGivesATemporaryObjectFreedAtIdle) {
  hu::test::Unit unit({.manual_clock = true});
  // Temporary objects left by earlier tests would spoil the counts below, so they are freed first.
  AfxDeleteTempMaps();
  hu::test::FakeWindow foreign(TEXT("HuFake"), TEXT("Foreign"), WS_POPUP);
  CWnd* t = CWnd::FromHandle(foreign.hwnd());
  ASSERT_NE(nullptr, t);
  EXPECT_EQ(foreign.hwnd(), t->m_hWnd);
  EXPECT_EQ(t, CWnd::FromHandle(foreign.hwnd()));  // one per window
  EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(foreign.hwnd()));
  // Of every kind: a DC and GDI objects no object holds.
  HDC screen = ::GetDC(nullptr);
  EXPECT_EQ(screen, CDC::FromHandle(screen)->m_hDC);
  CGdiObject::FromHandle(::GetStockObject(BLACK_BRUSH));
  CGdiObject::FromHandle(::GetStockObject(WHITE_BRUSH));
  // Four: the window, the DC and the two stock brushes.
  EXPECT_EQ(4u, AfxTempObjectCount());
  // Not while messages wait; at the pump's idle it goes, the window stays.
  PostMessageW(foreign.hwnd(), WM_NULL, 0, 0);
  PostMessageW(foreign.hwnd(), WM_NULL, 0, 0);
  // Each call takes one message. After the first, another is still waiting, so there is no idle
  // step and the four objects stay; after the second the queue is empty and they are freed.
  EXPECT_TRUE(AfxPumpMessage());
  EXPECT_EQ(4u, AfxTempObjectCount());
  EXPECT_TRUE(AfxPumpMessage());
  EXPECT_EQ(0u, AfxTempObjectCount());
  // Freeing them closed nothing: the DC is still the caller's to release.
  EXPECT_EQ(1, ::ReleaseDC(nullptr, screen));
  EXPECT_TRUE(::IsWindow(foreign.hwnd()));
}

// The handles of no object at all (a null pointer, from where the compiler
// cannot see it): NULL, as MFC's programs rely on, whatever the compiler
// assumes of `this`.
template <class T>
T* NoObject() {
  T* volatile none = nullptr;
  return none;
}

// The undefined-behaviour sanitizer would report these member calls on a null pointer, so it is
// turned off for this one function.
__attribute__((no_sanitize("undefined"))) std::vector<const void*> HandlesOfNoObject() {
  return {NoObject<CWnd>()->GetSafeHwnd(),       NoObject<CWnd>()->operator HWND(),
          NoObject<CDC>()->GetSafeHdc(),         NoObject<CDC>()->operator HDC(),
          NoObject<CGdiObject>()->GetSafeHandle(), NoObject<CGdiObject>()->operator HGDIOBJ(),
          NoObject<CFont>()->operator HFONT(),   NoObject<CBitmap>()->operator HBITMAP(),
          NoObject<CBrush>()->operator HBRUSH(), NoObject<CPen>()->operator HPEN()};
}

TEST(MfcObjects, TheHandlesOfNoObjectAreNull) {
  for (const void* h : HandlesOfNoObject()) EXPECT_EQ(nullptr, h);
  CFont font;
  // The size is in tenths of a point, so 100 asks for 10 points.
  EXPECT_TRUE(font.CreatePointFont(100, TEXT("Gulim")));
  EXPECT_NE(nullptr, static_cast<HFONT>(font));
  EXPECT_EQ(font.m_hObject, font.GetSafeHandle());
}

// ---- Resources ----

CSize BitmapSize(UINT id) {
  CBitmap b;
  // No bitmap has a negative size, so (-1, -1) can stand for an id that was not found. The bitmap
  // itself is freed with b; only its size goes out.
  if (!b.LoadBitmap(id)) return CSize(-1, -1);
  BITMAP bm{};
  b.GetBitmap(&bm);
  return CSize(bm.bmWidth, bm.bmHeight);
}

// Id 105 is in both modules with different sizes, 40 by 20 in the program and 10 by 10 in the
// library, so the size tells which one was found. Id 300 is found only through the library.
TEST(MfcResources, TheProgramsIdsComeFirstThenTheLibrariesInLoadOrder) {
  hu::test::Unit unit({.manual_clock = true});
  HINSTANCE program = AfxGetResourceHandle();
  ASSERT_NE(nullptr, MfcExtLibModule());
  EXPECT_EQ(CSize(40, 20), BitmapSize(105));       // the program's own
  EXPECT_EQ(CSize(30, 12), BitmapSize(300));       // the library's, through the chain
  EXPECT_EQ(CSize(-1, -1), BitmapSize(999));       // nowhere
  // A failed search gives the current resource handle and not null, so the failure shows when the
  // load is tried.
  EXPECT_EQ(program, AfxFindResourceHandle(MAKEINTRESOURCEW(999), RT_BITMAP));

  // Switched to the library, its 105 comes first; restored, the program's.
  AfxSetResourceHandle(MfcExtLibModule());
  EXPECT_EQ(CSize(10, 10), BitmapSize(105));
  // The handle is a setting that outlasts this block; left on the library, it would change the
  // order of the later searches.
  AfxSetResourceHandle(program);
  EXPECT_EQ(CSize(40, 20), BitmapSize(105));
  EXPECT_EQ(program, AfxGetResourceHandle());

  // Dialog templates take the same search.
  CDialog d(301);
  ASSERT_TRUE(d.Create(301));
  CString title;
  d.GetWindowText(title);
  EXPECT_EQ(CString(TEXT("FromLibrary")), title);
  d.DestroyWindow();
}

// ---- Values ----

TEST(MfcValues, StringsFormatAsThePlatformAndListsKeepOrder) {
  CString s;
  // 10 is A in upper-case hexadecimal, padded to two digits: 0A.
  s.Format(TEXT("%s-%d-%02X"), TEXT("ab"), 12, 10);
  EXPECT_EQ(CString(TEXT("ab-12-0A")), s);
  CString longer;
  longer.Format(TEXT("%0600d"), 1);  // longer than the first buffer
  EXPECT_EQ(600, longer.GetLength());
  EXPECT_EQ(CString(TEXT("b-1")), s.Mid(1, 3));

  CList<CString, CString&> list;
  CString a(TEXT("a")), b(TEXT("b")), c(TEXT("c"));
  list.AddTail(b);
  list.AddHead(a);
  list.AddTail(c);
  std::u16string order;
  // GetNext returns the element at p and moves p on; after the last one p is null, which ends the
  // loop.
  for (POSITION p = list.GetHeadPosition(); p;) order += list.GetNext(p).str();
  EXPECT_EQ(u"abc", order);
  // Indexes start at 0, so this removes "b". With "a" and "c" left, index 2 is past the end and
  // gives null.
  list.RemoveAt(list.FindIndex(1));
  EXPECT_EQ(2, list.GetCount());
  EXPECT_EQ(CString(TEXT("c")), list.GetTail());
  EXPECT_EQ(nullptr, list.FindIndex(2));

  CStringList names;
  names.AddTail(TEXT("x"));
  names.AddTail(TEXT("y"));
  EXPECT_NE(nullptr, names.Find(TEXT("y")));
  EXPECT_EQ(nullptr, names.Find(TEXT("z")));

  CStringArray arr;
  EXPECT_EQ(0, arr.Add(TEXT("kvo_test_a")));
  EXPECT_EQ(1, arr.Add(TEXT("b")));
  // The array becomes kvo_test_a, mid, b. Setting index 4 grows it to five with an empty string at
  // 3. Removing two from index 1 then takes mid and b, which leaves three.
  arr.InsertAt(1, TEXT("mid"));
  arr.SetAtGrow(4, TEXT("far"));
  EXPECT_EQ(5, arr.GetSize());
  EXPECT_EQ(CString(TEXT("mid")), arr[1]);
  EXPECT_TRUE(arr[3].IsEmpty());
  EXPECT_TRUE(arr.GetAt(9).IsEmpty());  // out of range: nothing read outside
  arr.RemoveAt(1, 2);
  EXPECT_EQ(3, arr.GetSize());
  CString up = arr[0];
  EXPECT_EQ(CString(TEXT("KVO_TEST_A")), up.MakeUpper());
  EXPECT_EQ(CString(TEXT("kvo_test_a")), up.MakeLower());
}

// ---- A modeless child dialog: focus, selection and exchanged numbers ----

class ChildPanel : public CDialog {
 public:
  ChildPanel() : CDialog(104) {}
  CEdit name;
  CListBox list;
  CString text;
  int number = 7;
  std::vector<std::string> log;
  // The order matters: the number is exchanged before the text, so when the number fails its check
  // the text member keeps its old value.
  void DoDataExchange(CDataExchange* dx) override {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, 1020, name);
    DDX_Control(dx, 1021, list);
    DDX_Text(dx, 1022, number);
    DDX_Text(dx, 1020, text);
  }
  afx_msg void OnNameFocus() { log.push_back("name focus"); }
  afx_msg void OnNameBlur() { log.push_back("name blur"); }
  afx_msg void OnPick() { log.push_back("pick " + std::to_string(list.GetCurSel())); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ChildPanel, CDialog)
ON_EN_SETFOCUS(1020, OnNameFocus)
ON_EN_KILLFOCUS(1020, OnNameBlur)
ON_LBN_SELCHANGE(1021, OnPick)
END_MESSAGE_MAP()

TEST(MfcDialogs, AModelessChildTellsFocusAndSelectionAndExchangesNumbers) {
  hu::test::Unit unit({.manual_clock = true});
  CWnd host;
  ASSERT_TRUE(host.CreateEx(0, nullptr, TEXT("host"), WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
  ChildPanel p;
  ASSERT_TRUE(p.Create(104, &host));
  EXPECT_EQ(host.m_hWnd, ::GetParent(p.m_hWnd));
  EXPECT_TRUE(p.GetStyle() & WS_CHILD);
  p.ModifyStyle(0, WS_BORDER);
  EXPECT_TRUE(p.GetStyle() & WS_BORDER);
  p.ModifyStyleEx(0, WS_EX_TOPMOST);
  EXPECT_TRUE(p.GetExStyle() & WS_EX_TOPMOST);
  // Loaded at creation: the number as text.
  CString shown;
  // Control 1022 has no member object, so this is a temporary one; it is used at once and not
  // kept, as it may be freed at idle.
  p.GetDlgItem(1022)->GetWindowText(shown);
  EXPECT_EQ(CString(TEXT("7")), shown);

  p.name.SetFocus();
  p.GetDlgItem(1022)->SetFocus();
  EXPECT_EQ((std::vector<std::string>{"name focus", "name blur"}), p.log);

  EXPECT_TRUE(p.list.IsKindOf(RUNTIME_CLASS(CListBox)));
  p.list.AddString(TEXT("one"));
  p.list.AddString(TEXT("two"));
  // Rows 20 high put y = 25 in the second row, so the click below selects index 1.
  p.list.SetItemHeight(0, 20);
  p.log.clear();
  p.list.SetCurSel(0);  // a program's choice is not told
  p.list.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(5, 25));
  EXPECT_EQ((std::vector<std::string>{"pick 1"}), p.log);
  CString item;
  p.list.GetText(1, item);
  EXPECT_EQ(CString(TEXT("two")), item);

  // 9 is the value set before each exchange, so wanting 9 means that nothing was written. Blanks
  // around the number and a sign are accepted. 2147483647 still fits an int, while one more is
  // refused and not wrapped; trailing letters, a lone sign and empty text fail too.
  struct Case {
    const char16_t* typed;
    BOOL ok;
    int want;
  } cases[] = {
      {u"42", TRUE, 42},        {u" -15 ", TRUE, -15},       {u"+3", TRUE, 3},
      {u"2147483647", TRUE, 2147483647}, {u"-2147483648", TRUE, INT32_MIN},
      {u"2147483648", FALSE, 9}, {u"12x", FALSE, 9},          {u"", FALSE, 9},
      {u"-", FALSE, 9},          {u"abc", FALSE, 9},
  };
  for (const Case& c : cases) {
    p.number = 9;
    p.GetDlgItem(1022)->SetWindowText(c.typed);
    // The control and the member get different texts, so the member tells whether the exchange got
    // as far as the second field.
    p.name.SetWindowText(TEXT("kept"));
    p.text = TEXT("before");
    EXPECT_EQ(c.ok, p.UpdateData(TRUE)) << std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed));
    EXPECT_EQ(c.want, p.number);
    // A failed exchange stops there: what follows it is not taken either.
    EXPECT_EQ(CString(c.ok ? TEXT("kept") : TEXT("before")), p.text);
  }
  p.DestroyWindow();
}

// ---- OK with a value that fails its check ----

class NumberDialog : public CDialog {
 public:
  NumberDialog() : CDialog(106) {}
  int number = 7;
  const char16_t* bad = u"";
  // Set only by OnGoodValue, which a dialog closed by the first OK would not reach.
  bool open_after_bad_ok = false;
  void DoDataExchange(CDataExchange* dx) override {
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, 1022, number);
  }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    PostMessage(WM_APP);
    return TRUE;
  }
  // The user types a value that is no number and presses OK; the next step
  // runs only while the dialog is still open.
  afx_msg LRESULT OnBadValue(WPARAM, LPARAM) {
    GetDlgItem(1022)->SetWindowText(bad);
    // Posted in this order, OK with the bad value is handled before OnGoodValue replaces it.
    PostMessage(WM_COMMAND, IDOK);
    PostMessage(WM_APP + 1);
    return 0;
  }
  afx_msg LRESULT OnGoodValue(WPARAM, LPARAM) {
    open_after_bad_ok = true;
    GetDlgItem(1022)->SetWindowText(TEXT("42"));
    PostMessage(WM_COMMAND, IDOK);
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(NumberDialog, CDialog)
ON_MESSAGE(WM_APP, OnBadValue)
ON_MESSAGE(WM_APP + 1, OnGoodValue)
END_MESSAGE_MAP()

TEST(MfcDialogs, OkWithAValueThatFailsItsCheckKeepsTheDialogOpen) {
  hu::test::Unit unit({.manual_clock = true});
  for (const char16_t* bad : {u"12x", u"", u"2147483648"}) {
    SCOPED_TRACE(std::string(bad, bad + std::char_traits<char16_t>::length(bad)));
    NumberDialog d;
    d.bad = bad;
    // IDOK alone would not tell the two presses apart. The flag and the 42 do: a dialog closed by
    // the first OK would leave number at 7.
    EXPECT_EQ(IDOK, d.DoModal());
    EXPECT_TRUE(d.open_after_bad_ok);
    EXPECT_EQ(42, d.number);
  }
}

// ---- Activation, copied data and focus ----

class Receiver : public CWnd {
 public:
  std::vector<std::string> log;
  // The handle is kept, not the CWnd pointer, because the pointer may be to a temporary object
  // that is freed at idle.
  HWND other = nullptr;
  std::string copied;
  afx_msg void OnActivate(UINT state, CWnd* o, BOOL) {
    log.push_back("activate " + std::to_string(state));
    other = o ? o->m_hWnd : nullptr;
  }
  afx_msg BOOL OnCopyData(CWnd*, COPYDATASTRUCT* cds) {
    // Copied by length, since the data need not end in a zero, and copied at once, since the
    // sender's buffer is lent only for the call.
    copied.assign(static_cast<const char*>(cds->lpData), cds->cbData);
    log.push_back("copy " + std::to_string(cds->dwData));
    return TRUE;
  }
  afx_msg void OnSetFocus(CWnd*) { log.push_back("focus"); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Receiver, CWnd)
ON_WM_ACTIVATE()
ON_WM_COPYDATA()
ON_WM_SETFOCUS()
END_MESSAGE_MAP()

TEST(MfcWindows, ActivationCopiedDataAndFocusReachTheirHandlers) {
  hu::test::Unit unit({.manual_clock = true});
  hu::test::FakeWindow other(TEXT("HuFake"), TEXT("Other"), WS_POPUP | WS_VISIBLE);
  Receiver r;
  ASSERT_TRUE(r.CreateEx(0, nullptr, TEXT("r"), WS_POPUP | WS_VISIBLE, CRect(0, 0, 100, 100), nullptr, 0));
  // Creating a visible window may already have logged activation or focus; the checks below count
  // from here.
  r.log.clear();
  // The other window is one no object holds: a temporary object for it.
  r.SendMessage(WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(other.hwnd()));
  EXPECT_EQ(other.hwnd(), r.other);
  char payload[] = "abc";
  // 0x786 is 1926 in the log. The length 3 leaves out the array's closing zero.
  COPYDATASTRUCT cds{0x786, 3, payload};
  EXPECT_EQ(TRUE, r.SendMessage(WM_COPYDATA, reinterpret_cast<WPARAM>(other.hwnd()), reinterpret_cast<LPARAM>(&cds)));
  EXPECT_EQ("abc", r.copied);
  r.SetFocus();
  // SetFocus may activate the window as well and add entries, so just the first two and the last
  // are compared.
  ASSERT_GE(r.log.size(), 3u);
  EXPECT_EQ("activate 0", r.log[0]);
  EXPECT_EQ("copy 1926", r.log[1]);
  EXPECT_EQ("focus", r.log.back());
  r.DestroyWindow();
}

// ---- Centring ----

TEST(MfcWindows, CenterWindowWithoutAParentUsesTheVisibleMainWindowElseTheScreen) {
  hu::test::Unit unit({.manual_clock = true});
  CWinApp app;
  CWnd main;
  ASSERT_TRUE(main.CreateEx(0, nullptr, TEXT("main"), WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 200), nullptr, 0));
  app.m_pMainWnd = &main;
  CWnd w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, TEXT("w"), WS_POPUP, CRect(0, 0, 100, 50), nullptr, 0));
  w.CenterWindow();
  CRect r;
  w.GetWindowRect(&r);
  // Centred in the 400 by 200 main window: (400 - 100) / 2 = 150 and (200 - 50) / 2 = 75.
  EXPECT_EQ(CRect(150, 75, 250, 125), r);
  main.ShowWindow(SW_HIDE);
  w.CenterWindow();
  w.GetWindowRect(&r);
  // A hidden main window no longer counts. The centre is now (400, 240), the middle of an 800 by
  // 480 area.
  EXPECT_EQ(CRect(350, 215, 450, 265), r);
  // main is destroyed before app, so the pointer is cleared while it is still good.
  app.m_pMainWnd = nullptr;
}

}  // namespace
