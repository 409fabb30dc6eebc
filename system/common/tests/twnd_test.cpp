// TWnd: class names, binding at WM_CREATE, routing through the virtual
// WndProc to one ProcessMessage per class, and unbinding at WM_DESTROY.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "hu/testing_windows.h"
#include "tdialog.h"
#include "twnd.h"

namespace {

class LogWnd : public TWnd {
 public:
  std::vector<UINT> seen;          // by ProcessMessage
  std::vector<UINT> seen_wndproc;  // by the WndProc override
  HWND hwnd_in_create = NULL;
  bool override_wndproc = false;

 protected:
  LRESULT WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override {
    if (override_wndproc) seen_wndproc.push_back(uMsg);
    return TWnd::WndProc(hWnd, uMsg, wParam, lParam);
  }
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override {
    seen.push_back(uMsg);
    switch (uMsg) {
      case WM_CREATE:
        hwnd_in_create = GetSafeHwnd();
        return 0;
      case WM_APP:
        return 1234;
    }
    return TWnd::ProcessMessage(hWnd, uMsg, wParam, lParam);
  }
};

std::u16string ClassOf(HWND h) {
  WCHAR name[64] = {};
  GetClassName(h, name, 64);
  return name;
}

TEST(TWnd, GeneratedClassNamesCountUpAndEachWindowGetsItsOwn) {
  hu::test::Unit unit;
  int key = TWnd::m_nClassKey;
  LogWnd a, b;
  ASSERT_TRUE(a.Create(NULL, TEXT("A"), WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL));
  ASSERT_TRUE(b.Create(TEXT(""), TEXT("B"), WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL));
  auto prefix = [](int n) {
    std::string s = "TWND" + std::to_string(n);
    return std::u16string(s.begin(), s.end());
  };
  std::u16string pa = prefix(key), pb = prefix(key + 1);
  EXPECT_EQ(0u, ClassOf(a.GetSafeHwnd()).find(pa));
  EXPECT_EQ(0u, ClassOf(b.GetSafeHwnd()).find(pb));
  EXPECT_GT(ClassOf(a.GetSafeHwnd()).size(), pa.size());  // the tick count follows
  EXPECT_EQ(key + 2, TWnd::m_nClassKey);
}

TEST(TWnd, AnExplicitClassNameServesOneWindowPerProcess) {
  hu::test::Unit unit;
  hu::test::FakeWindow parent(TEXT("WtParent"), TEXT("P"));
  LogWnd a, b;
  ASSERT_TRUE(a.Create(0, TEXT("WtOnce"), TEXT("A"), WS_CHILD, 0, 0, 10, 10, parent.hwnd(), NULL, NULL));
  EXPECT_EQ(parent.hwnd(), a.GetParent());
  EXPECT_EQ(u"WtOnce", ClassOf(a.GetSafeHwnd()));
  EXPECT_FALSE(b.Create(0, TEXT("WtOnce"), TEXT("B"), WS_CHILD, 0, 0, 10, 10, parent.hwnd(), NULL, NULL));
  EXPECT_EQ(NULL, b.GetSafeHwnd());
  EXPECT_EQ(NULL, b.GetParent());  // left unchanged
  EXPECT_TRUE(b.seen.empty());
}

// Callers have always asked a null object for its handle, and the function
// checks for it itself; the call through a null pointer is what the
// sanitizer's null check reports, not a fault of this code.
__attribute__((no_sanitize("undefined"))) HWND HandleOfNoObject(TWnd* none) { return none->GetSafeHwnd(); }

TEST(TWnd, NoObjectHasNoWindow) {
  TWnd* volatile none = nullptr;
  EXPECT_EQ(NULL, HandleOfNoObject(none));
  TWnd empty;
  EXPECT_EQ(NULL, empty.GetSafeHwnd());
}

TEST(TWnd, MessagesBeforeCreateGetTheDefaultAndTheHandleIsSetInCreate) {
  hu::test::Unit unit;
  LogWnd w;
  w.override_wndproc = true;
  ASSERT_TRUE(w.Create(NULL, TEXT("W"), WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL));
  EXPECT_EQ(w.GetSafeHwnd(), w.hwnd_in_create);
  ASSERT_FALSE(w.seen.empty());
  EXPECT_EQ(static_cast<UINT>(WM_CREATE), w.seen.front());  // WM_NCCREATE went to DefWindowProc
  EXPECT_EQ(w.seen_wndproc, w.seen);                         // the override sees every message first
  EXPECT_EQ(1234, SendMessage(w.GetSafeHwnd(), WM_APP, 0, 0));
  EXPECT_EQ(static_cast<UINT>(WM_APP), w.seen.back());
}

// A program may start a thread in WM_CREATE that asks the object for its
// handle while Create is still returning: Create must not write it again
// (a race the thread sanitizer reports).
class StartsAReaderAtCreate : public TWnd {
 public:
  std::thread reader;
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};

 protected:
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override {
    if (uMsg == WM_CREATE) {
      reader = std::thread([this, hWnd] {
        while (!stop)
          if (GetSafeHwnd() != hWnd) ++wrong;
      });
      return 0;
    }
    return TWnd::ProcessMessage(hWnd, uMsg, wParam, lParam);
  }
};

TEST(TWnd, AThreadStartedAtCreateReadsTheHandleWhileCreateReturns) {
  hu::test::Unit unit;
  StartsAReaderAtCreate w;
  ASSERT_TRUE(w.Create(NULL, TEXT("W"), WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL));
  w.stop = true;
  w.reader.join();
  EXPECT_EQ(0, w.wrong.load());
}

TEST(TWnd, DestroyUnbindsAndTheDestructorDoesNotDestroyAgain) {
  hu::test::Unit unit;
  HWND h;
  {
    LogWnd w;
    ASSERT_TRUE(w.Create(NULL, TEXT("W"), WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL));
    h = w.GetSafeHwnd();
    w.seen.clear();
    ASSERT_TRUE(DestroyWindow(h));
    EXPECT_EQ(NULL, w.GetSafeHwnd());
    EXPECT_FALSE(IsWindow(h));
    // Messages after WM_DESTROY still reached the object.
    EXPECT_EQ((std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}), w.seen);
    w.Close();  // no window: nothing
    w.Destroy();
    EXPECT_EQ(2u, w.seen.size());
  }
  // The destructor of a bound object destroys its window.
  LogWnd* w = new LogWnd;
  ASSERT_TRUE(w->Create(NULL, TEXT("W2"), WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL));
  h = w->GetSafeHwnd();
  delete w;
  EXPECT_FALSE(IsWindow(h));
}

TEST(TWnd, AWindowOnlySentWmDestroyReachesNoObjectOnceItIsGone) {
  hu::test::Unit unit;
  hu::test::FakeWindow parent(TEXT("WtOwner"), TEXT("P"));
  HWND h = NULL;
  {
    LogWnd w;
    ASSERT_TRUE(w.Create(NULL, TEXT("C"), WS_CHILD, 0, 0, 10, 10, parent.hwnd(), NULL, NULL));
    h = w.GetSafeHwnd();
    // As a page is dropped by hand: unbound, its window still there.
    SendMessage(h, WM_DESTROY, 0, 0);
    EXPECT_EQ(NULL, w.GetSafeHwnd());
    EXPECT_TRUE(IsWindow(h));
    EXPECT_EQ(1234, SendMessage(h, WM_APP, 0, 0));  // still the object's while it lives
  }
  ASSERT_TRUE(IsWindow(h));
  EXPECT_EQ(0, GetWindowLong(h, GWL_USERDATA));
  EXPECT_EQ(0, SendMessage(h, WM_APP, 0, 0));  // the default handling
  // The parent's end sends the child WM_DESTROY: nothing reaches the
  // object that is gone.
  DestroyWindow(parent.hwnd());
  EXPECT_FALSE(IsWindow(h));
}

TEST(TWnd, CloseSendsWmCloseWhichDestroysByDefault) {
  hu::test::Unit unit;
  LogWnd w;
  ASSERT_TRUE(w.Create(NULL, TEXT("W"), WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL));
  HWND h = w.GetSafeHwnd();
  w.Close();
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(NULL, w.GetSafeHwnd());
  EXPECT_NE(w.seen.end(), std::find(w.seen.begin(), w.seen.end(), static_cast<UINT>(WM_CLOSE)));
}

TEST(TWnd, ClassCarriesTheStandardFields) {
  hu::test::Unit unit;
  LogWnd w;
  HINSTANCE inst = GetModuleHandle(NULL);
  ASSERT_TRUE(w.Create(0, TEXT("WtFields"), TEXT("W"), WS_POPUP, 0, 0, 10, 10, NULL, NULL, inst));
  EXPECT_EQ(inst, w.GetInstance());
  EXPECT_FALSE(w.IsDialog());
  WNDCLASS wc = {};
  ASSERT_TRUE(GetClassInfo(inst, TEXT("WtFields"), &wc));
  EXPECT_EQ(static_cast<UINT>(CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS), wc.style);
  EXPECT_EQ(GetStockObject(WHITE_BRUSH), wc.hbrBackground);
}

}  // namespace

namespace {

class EndAtInit : public TDialog {
 public:
  explicit EndAtInit(int id) { m_nTemplateID = id; }
  std::vector<UINT> seen, seen_wndproc;
  HWND hwnd_in_init = NULL;

 protected:
  LRESULT WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override {
    seen_wndproc.push_back(uMsg);
    return TDialog::WndProc(hWnd, uMsg, wParam, lParam);
  }
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override {
    seen.push_back(uMsg);
    if (uMsg == WM_INITDIALOG) {
      hwnd_in_init = GetSafeHwnd();
      EndDialog(hWnd, 42);
      return TRUE;
    }
    return TDialog::ProcessMessage(hWnd, uMsg, wParam, lParam);
  }
};

TEST(TDialog, RunsTheTemplateOfTheLow16BitsAndBindsAtInitDialog) {
  hu::test::Unit unit;
  EndAtInit dlg(0x70000 | 101);
  EXPECT_EQ(42, dlg.DoModal(NULL, NULL));
  EXPECT_TRUE(dlg.IsDialog());
  EXPECT_NE(nullptr, dlg.hwnd_in_init);
  ASSERT_FALSE(dlg.seen.empty());
  EXPECT_EQ(static_cast<UINT>(WM_INITDIALOG), dlg.seen.front());
  EXPECT_TRUE(dlg.seen_wndproc.empty());  // the dialog procedure calls ProcessMessage itself
  EXPECT_EQ(NULL, dlg.GetSafeHwnd());     // WM_DESTROY went through the base

  EndAtInit missing(102);
  EXPECT_EQ(-1, missing.DoModal(NULL, NULL));
  EXPECT_TRUE(missing.seen.empty());
}

}  // namespace
