// The window system between real processes: a peer program (window_child)
// joins the test's unit.
#include <gtest/gtest.h>
#include <signal.h>
#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "core/client.h"
#include "protocol/window.h"
#include "protocol/wire.h"
#include "win/control.h"
#include "../common/parked_loop.h"
#include "hu/testing_windows.h"

namespace {

using hu::test::FakeWindow;

std::string Child() { return hu::test::BuildPath("platform/tests/windows/window_child"); }

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Starts the peer and waits until its window exists.
class Peer {
 public:
  explicit Peer(const std::string& name, const char* mode = "peer") : name_(name) {
    ready_ = CreateEvent(NULL, TRUE, FALSE, (Wide(name) + u"_ready").c_str());
    pid_ = hu::test::SpawnChild(Child(), {mode, name});
  }
  bool WaitReady() {
    if (pid_ <= 0 || WaitForSingleObject(ready_, 10000) != WAIT_OBJECT_0) return false;
    hwnd_ = FindWindow(TEXT("HuPeer"), Wide(name_).c_str());
    return hwnd_ != NULL;
  }
  ~Peer() {
    if (hwnd_ && IsWindow(hwnd_)) PostMessage(hwnd_, WM_CLOSE, 0, 0);
    if (pid_ > 0) hu::test::WaitChild(pid_, 5000);
    CloseHandle(ready_);
  }
  HWND hwnd() const { return hwnd_; }
  int pid() const { return pid_; }
  int Wait() {
    int r = hu::test::WaitChild(pid_, 5000);
    pid_ = -1;
    return r;
  }

 private:
  std::string name_;
  HANDLE ready_;
  int pid_ = -1;
  HWND hwnd_ = NULL;
};

TEST(CrossProcess, FindWindowDuringItsCreation) {
  hu::test::Unit unit;
  HANDLE creating = CreateEvent(NULL, TRUE, FALSE, TEXT("KVO_Slow_creating"));
  HANDLE go = CreateEvent(NULL, TRUE, FALSE, TEXT("KVO_Slow_go"));
  Peer peer("KVO_Slow", "slow-create");
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(creating, 10000));
  // The peer is inside WM_CREATE: its window is already found, by title, class or both.
  HWND h = FindWindow(NULL, TEXT("KVO_Slow"));
  EXPECT_TRUE(h);
  EXPECT_EQ(h, FindWindow(TEXT("hupeer"), NULL));
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  EXPECT_EQ(static_cast<DWORD>(peer.pid()), pid);
  SetEvent(go);
  ASSERT_TRUE(peer.WaitReady());
  EXPECT_EQ(h, peer.hwnd());
  CloseHandle(creating);
  CloseHandle(go);
}

// FindWindow reuses an answer only while nothing that could change it has
// happened, in whichever process: the same question asked twice costs one
// server call, and every change of the table is seen at the next call.
TEST(CrossProcess, FindWindowReusesAnAnswerUntilTheTableChanges) {
  hu::test::Unit unit;
  auto calls = [](auto&& ask) {
    uint64_t before = hu::ServerCallCount();
    ask();
    return hu::ServerCallCount() - before;
  };
  EXPECT_EQ(NULL, FindWindow(NULL, TEXT("KVO_Later")));
  EXPECT_EQ(0u, calls([] { EXPECT_EQ(NULL, FindWindow(NULL, TEXT("KVO_Later"))); })) << "asked again";

  // Another process makes the window: found at once.
  Peer peer("KVO_Later");
  ASSERT_TRUE(peer.WaitReady());
  EXPECT_EQ(peer.hwnd(), FindWindow(NULL, TEXT("KVO_Later")));
  EXPECT_EQ(0u, calls([&] { EXPECT_EQ(peer.hwnd(), FindWindow(NULL, TEXT("KVO_Later"))); }));

  // Renamed: the new title finds it, the old one no longer does.
  EXPECT_EQ(NULL, FindWindow(NULL, TEXT("KVO_Renamed")));
  ASSERT_TRUE(SetWindowText(peer.hwnd(), TEXT("KVO_Renamed")));
  EXPECT_EQ(peer.hwnd(), FindWindow(NULL, TEXT("KVO_Renamed")));
  EXPECT_EQ(NULL, FindWindow(NULL, TEXT("KVO_Later")));

  // Z-order decides between two windows of one class.
  FakeWindow a(TEXT("HuOrder"), TEXT("a"));
  FakeWindow b(TEXT("HuOrder"), TEXT("b"));
  ASSERT_TRUE(SetWindowPos(a.hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
  EXPECT_EQ(a.hwnd(), FindWindow(TEXT("HuOrder"), NULL));
  ASSERT_TRUE(SetWindowPos(b.hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
  EXPECT_EQ(b.hwnd(), FindWindow(TEXT("HuOrder"), NULL));

  // Gone with its process: not found any more.
  HWND h = peer.hwnd();
  PostMessage(h, WM_CLOSE, 0, 0);
  peer.Wait();
  for (int i = 0; i < 200 && IsWindow(h); i++) Sleep(10);
  EXPECT_EQ(NULL, FindWindow(NULL, TEXT("KVO_Renamed")));
}

// A window's place is asked once while no window moves, in whichever
// process: a renderer mapping its window at every frame pays no round trip,
// and every move, of the window or of its parent, is seen at the next call.
TEST(CrossProcess, AWindowsPlaceIsAskedOnceUntilAWindowMoves) {
  hu::test::Unit unit;
  auto calls = [](auto&& ask) {
    uint64_t before = hu::ServerCallCount();
    ask();
    return hu::ServerCallCount() - before;
  };
  Peer peer("KVO_Place");
  ASSERT_TRUE(peer.WaitReady());
  const HWND h = peer.hwnd();
  ASSERT_TRUE(SetWindowPos(h, NULL, 10, 20, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE));
  POINT p = {1, 2};
  ASSERT_TRUE(ClientToScreen(h, &p));
  EXPECT_EQ(11, p.x);
  EXPECT_EQ(22, p.y);
  EXPECT_EQ(0u, calls([&] {
    p = {1, 2};
    EXPECT_TRUE(ClientToScreen(h, &p));
  })) << "asked again";
  EXPECT_EQ(11, p.x);

  // Moved by another thread: the next call sees it.
  std::thread([&] { SetWindowPos(h, NULL, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); }).join();
  p = {1, 2};
  ASSERT_TRUE(ClientToScreen(h, &p));
  EXPECT_EQ(31, p.x);
  EXPECT_EQ(42, p.y);

  // A child moves with its parent, and is gone once destroyed.
  FakeWindow top(TEXT("HuPlace"), TEXT("top"));
  ASSERT_TRUE(SetWindowPos(top.hwnd(), NULL, 100, 100, 200, 200, SWP_NOZORDER | SWP_NOACTIVATE));
  HWND child = CreateWindowEx(0, TEXT("STATIC"), TEXT(""), WS_CHILD, 5, 6, 10, 10, top.hwnd(), NULL, NULL, NULL);
  ASSERT_TRUE(child);
  RECT r = {};
  ASSERT_TRUE(GetWindowRect(child, &r));
  EXPECT_EQ(105, r.left);
  ASSERT_TRUE(SetWindowPos(top.hwnd(), NULL, 200, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
  ASSERT_TRUE(GetWindowRect(child, &r));
  EXPECT_EQ(205, r.left);
  EXPECT_EQ(106, r.top);
  ASSERT_TRUE(DestroyWindow(child));
  EXPECT_FALSE(GetWindowRect(child, &r));
}

TEST(CrossProcess, SendsAndSendsBackInsideTheCall) {
  hu::test::Unit unit;
  Peer peer("KVO_Peer");
  ASSERT_TRUE(peer.WaitReady());
  EXPECT_EQ(2 * 20 + 3, SendMessage(peer.hwnd(), WM_APP + 1, 20, 3));
  FakeWindow me(TEXT("HuMe"), TEXT("Me"));
  me.OnMessage(WM_APP + 3, [](HWND, UINT, WPARAM wp, LPARAM) -> LRESULT { return static_cast<LRESULT>(wp * 100); });
  // A -> B -> A: the peer sends back to us while we wait for its answer.
  EXPECT_EQ(500 + 1, SendMessage(peer.hwnd(), WM_APP + 2, 5, reinterpret_cast<LPARAM>(me.hwnd())));
  ASSERT_EQ(1u, me.Messages(WM_APP + 3).size());
  EXPECT_TRUE(me.Messages(WM_APP + 3)[0].from_other_thread);
}

// A SendMessage to another process is the broker's path and no more:
// its request, the receiver's next ask carrying the answer, and the
// answer; each read once, header and body together.
TEST(CrossProcess, ASendMessageReadsEachOfItsThreeMessagesOnce) {
  hu::test::Unit unit;
  Peer peer("KVO_Reads");
  ASSERT_TRUE(peer.WaitReady());
  // Whatever the peer's start left to do is done once it has answered.
  ASSERT_EQ(2 * 1 + 1, SendMessage(peer.hwnd(), WM_APP + 1, 1, 1));
  for (int i = 0; i < 3; i++) {
    uint64_t calls = hu::ServerCallCount();
    uint64_t reads = hu::WireReads();  // this process's: the test's thread and the server's
    EXPECT_EQ(2 * 20 + i, SendMessage(peer.hwnd(), WM_APP + 1, 20, i));
    EXPECT_EQ(1u, hu::ServerCallCount() - calls);
    EXPECT_EQ(3u, hu::WireReads() - reads);
  }
}

TEST(CrossProcess, CopyDataBytesArriveIntact) {
  hu::test::Unit unit;
  Peer peer("KVO_Copy");
  ASSERT_TRUE(peer.WaitReady());
  for (size_t size : {size_t(0), size_t(1), size_t(16886), size_t(65536)}) {
    std::vector<uint8_t> bytes(size);
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; i++) {
      bytes[i] = static_cast<uint8_t>((i * 31) ^ (i >> 8));
      h = (h ^ bytes[i]) * 16777619u;
    }
    COPYDATASTRUCT cds = {0x55, static_cast<DWORD>(size), size ? bytes.data() : NULL};
    EXPECT_EQ(static_cast<LRESULT>(h ^ 0x55), SendMessage(peer.hwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)))
        << size;
  }
}

TEST(CrossProcess, RegisteredMessageHasOneNumberAndPostsKeepOrder) {
  hu::test::Unit unit;
  Peer peer("KVO_Reg");
  ASSERT_TRUE(peer.WaitReady());
  UINT mine = RegisterWindowMessage(TEXT("HU_TEST_MSG"));
  EXPECT_EQ(static_cast<LRESULT>(mine), SendMessage(peer.hwnd(), WM_APP + 5, 0, 0));
  FakeWindow me(TEXT("HuMe"), TEXT("Me"));
  PostMessage(peer.hwnd(), WM_APP + 6, 0, reinterpret_cast<LPARAM>(me.hwnd()));
  for (int i = 0; i < 200 && me.Messages(WM_APP + 14).empty(); i++) {
    MsgWaitForMultipleObjects(0, NULL, FALSE, 50, QS_ALLINPUT);
    hu::test::PumpMessages();
  }
  std::vector<UINT> got;
  for (auto& m : me.Messages())
    if (m.msg >= WM_APP + 10) got.push_back(m.msg);
  EXPECT_EQ((std::vector<UINT>{WM_APP + 10, WM_APP + 11, WM_APP + 12, WM_APP + 13, WM_APP + 14}), got);
}

TEST(CrossProcess, BroadcastReachesOtherProcesses) {
  hu::test::Unit unit;
  Peer peer("KVO_Bcast");
  ASSERT_TRUE(peer.WaitReady());
  FakeWindow me(TEXT("HuMe"), TEXT("Me"));
  SendMessage(HWND_BROADCAST, WM_APP + 1, 1, 1);
  EXPECT_EQ(1u, me.Messages(WM_APP + 1).size());
  EXPECT_EQ(1, SendMessage(peer.hwnd(), WM_APP + 7, 0, 0));
  PostMessage(HWND_BROADCAST, WM_APP + 1, 1, 1);
  hu::test::PumpMessages();
  EXPECT_EQ(2u, me.Messages(WM_APP + 1).size());
  // A message sent comes before one posted: the peer is asked once it has
  // handled a post made after the broadcast (its answer, posts to us).
  PostMessage(peer.hwnd(), WM_APP + 6, 0, reinterpret_cast<LPARAM>(me.hwnd()));
  for (int i = 0; i < 200 && me.Messages(WM_APP + 14).empty(); i++) {
    MsgWaitForMultipleObjects(0, NULL, FALSE, 50, QS_ALLINPUT);
    hu::test::PumpMessages();
  }
  ASSERT_EQ(1u, me.Messages(WM_APP + 14).size());
  EXPECT_EQ(2, SendMessage(peer.hwnd(), WM_APP + 7, 0, 0));
}

// It ends inside the call, or through the mailbox as it answers (its block
// takes the next message already, the answer not yet in the sender's): the
// send returns 0 instead of waiting forever, through the server or through
// the peer's mailbox (from a thread whose wait is left with the server, to
// the peer asleep in its own).
TEST(CrossProcess, DeadReceiverReleasesItsSenders) {
  const struct Case {
    const char* name;
    bool mailbox;
    UINT ends;
  } cases[] = {
      {"through the server, inside the call", false, WM_APP + 4},
      {"through the mailbox, inside the call", true, WM_APP + 4},
      {"through the mailbox, as it answers", true, WM_APP + 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hu::test::Unit unit;
    Peer peer("KVO_Dies");
    ASSERT_TRUE(peer.WaitReady());
    HWND h = peer.hwnd();
    if (!c.mailbox) {
      EXPECT_EQ(0, SendMessage(h, c.ends, 0, 0));
    } else {
      hu::test::ParkedLoop sender(true);
      LRESULT got = -1;
      DWORD error = 0;
      uint64_t calls = 1;
      // The first sends learn the peer's thread and mailbox.
      for (int i = 0; i < 3; i++) ASSERT_TRUE(sender.Run([&] { SendMessage(h, WM_APP + 1, 1, 1); }));
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while ((hu::win::IdleState() & hu::op::kBusyThread) && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
      ASSERT_TRUE(sender.Run([&] {
        const uint64_t before = hu::ServerCallCount();
        EXPECT_EQ(5, SendMessage(h, WM_APP + 1, 2, 1));
        calls = hu::ServerCallCount() - before;
      }));
      EXPECT_EQ(0u, calls);
      while ((hu::win::IdleState() & hu::op::kBusyThread) && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
      ASSERT_TRUE(sender.Run([&] {
        const uint64_t before = hu::ServerCallCount();
        SetLastError(0);
        got = SendMessage(h, c.ends, 0, 0);
        error = GetLastError();
        calls = hu::ServerCallCount() - before;
      }));
      EXPECT_EQ(0u, calls);
      EXPECT_EQ(0, got);
      EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE), error);
    }
    EXPECT_EQ(3, peer.Wait());
    for (int i = 0; i < 200 && IsWindow(h); i++) Sleep(10);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(NULL, FindWindow(NULL, TEXT("KVO_Dies")));
    EXPECT_EQ(0, SendMessage(h, WM_APP + 1, 1, 1));
  }
}

// The peer's process asked for this thread's mailbox while it had none,
// and keeps that for a while; the thread then leaves its wait with the
// server and sends to the peer through the peer's mailbox at once: the
// answer comes back through this thread's mailbox all the same.
TEST(CrossProcess, AnAnswerReachesASenderThePeerFoundWithoutAMailboxJustBefore) {
  hu::test::Unit unit;
  Peer peer("KVO_Answers");
  ASSERT_TRUE(peer.WaitReady());
  const HWND p = peer.hwnd();
  hu::test::ParkedLoop t(true);
  std::atomic<bool> park{false}, done{false};
  std::atomic<HWND> s_hwnd{NULL};
  std::atomic<DWORD> s_tid{0};
  std::atomic<LRESULT> got{-1};
  // Waits in the server until told, then leaves its wait there and sends
  // from a timer's handler.
  std::thread s([&] {
    FakeWindow w(TEXT("HuMe"), TEXT("Switching"));
    w.OnMessage(WM_APP + 3, [](HWND, UINT, WPARAM wp, LPARAM) -> LRESULT { return static_cast<LRESULT>(wp * 100); });
    w.OnMessage(WM_TIMER, [&](HWND h, UINT, WPARAM id, LPARAM) -> LRESULT {
      if (!hu::ServerParked()) return 0;
      KillTimer(h, id);
      got = SendMessage(p, WM_APP + 1, 2, 1);
      done = true;
      return 0;
    });
    s_tid = GetCurrentThreadId();
    s_hwnd = w.hwnd();
    while (!park) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
      hu::test::PumpMessages();
    }
    SetTimer(w.hwnd(), 1, 1, NULL);
    MSG m;
    while (GetMessage(&m, NULL, 0, 0) > 0) DispatchMessage(&m);
  });
  while (!s_hwnd) std::this_thread::yield();
  // The first sends learn the peer's thread and mailbox.
  for (int i = 0; i < 3; i++) ASSERT_TRUE(t.Run([&] { SendMessage(p, WM_APP + 1, 1, 1); }));
  // Handling these in its mailbox, the peer learns S's thread, then finds
  // it without a mailbox and sends through the server.
  for (int i = 0; i < 2; i++) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((hu::win::IdleState() & hu::op::kBusyThread) && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
    LRESULT back = 0;
    ASSERT_TRUE(t.Run([&] { back = SendMessage(p, WM_APP + 2, 5, reinterpret_cast<LPARAM>(s_hwnd.load())); }));
    EXPECT_EQ(501, back);
  }
  park = true;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  EXPECT_TRUE(done);
  if (!done) return s.detach();  // its send never returns
  EXPECT_EQ(5, got.load());
  PostThreadMessage(s_tid, WM_QUIT, 0, 0);
  s.join();
}

TEST(CrossProcess, KilledPeerLeavesNoWindow) {
  hu::test::Unit unit;
  Peer peer("KVO_Killed");
  ASSERT_TRUE(peer.WaitReady());
  kill(peer.pid(), SIGKILL);
  peer.Wait();
  for (int i = 0; i < 200 && FindWindow(NULL, TEXT("KVO_Killed")); i++) Sleep(10);
  EXPECT_EQ(NULL, FindWindow(NULL, TEXT("KVO_Killed")));
}

TEST(CrossProcess, ActivationCrossesProcesses) {
  hu::test::Unit unit;
  Peer peer("KVO_Front");
  ASSERT_TRUE(peer.WaitReady());
  FakeWindow me(TEXT("HuMe"), TEXT("Me"), WS_POPUP | WS_VISIBLE);
  hu::test::PumpMessages();
  EXPECT_EQ(me.hwnd(), GetForegroundWindow());
  me.Clear();
  // The low bit of the handle is a tag: masked.
  EXPECT_TRUE(SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<ULONG_PTR>(peer.hwnd()) | 1)));
  EXPECT_EQ(peer.hwnd(), GetForegroundWindow());
  hu::test::PumpMessages();
  auto act = me.Messages(WM_ACTIVATE);
  ASSERT_EQ(1u, act.size());
  EXPECT_EQ(WA_INACTIVE, LOWORD(act[0].wParam));
  EXPECT_EQ(reinterpret_cast<LPARAM>(peer.hwnd()), act[0].lParam);
  EXPECT_EQ(1u, me.Messages(WM_KILLFOCUS).size());
  EXPECT_EQ(NULL, GetActiveWindow());
}

// The foreground is read from the block the server shares, without a
// call: it follows every change, whichever process made it, and a window
// that ends with its process no longer has it.
TEST(CrossProcess, TheForegroundIsReadWithoutAServerCallAndFollowsEveryChange) {
  hu::test::Unit unit;
  // What the block says, against what the server answers when asked.
  auto calls = [](HWND expected, const char* step) {
    uint64_t before = hu::ServerCallCount();
    HWND fg = GetForegroundWindow();
    uint64_t made = hu::ServerCallCount() - before;
    hu::WireMessage r = hu::ServerCall(hu::op::kInputState, hu::WireWriter());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(fg), r.reader().Take<uint32_t>()) << step;
    EXPECT_EQ(expected, fg) << step;
    return made;
  };
  calls(NULL, "mapping the block");
  EXPECT_EQ(0u, calls(NULL, "nothing shown"));
  Peer peer("KVO_Fg");
  ASSERT_TRUE(peer.WaitReady());
  FakeWindow me(TEXT("HuMe"), TEXT("Me"), WS_POPUP | WS_VISIBLE);
  hu::test::PumpMessages();
  ASSERT_TRUE(SetForegroundWindow(me.hwnd()));
  EXPECT_EQ(0u, calls(me.hwnd(), "mine"));
  ASSERT_TRUE(SetForegroundWindow(peer.hwnd()));
  EXPECT_EQ(0u, calls(peer.hwnd(), "the peer's"));
  kill(peer.pid(), SIGKILL);
  peer.Wait();
  for (int i = 0; i < 200 && IsWindow(peer.hwnd()); i++) Sleep(10);
  ASSERT_FALSE(IsWindow(peer.hwnd()));
  // The next window in line takes it, as the server says.
  EXPECT_EQ(0u, calls(me.hwnd(), "the peer ended"));
  ShowWindow(me.hwnd(), SW_HIDE);
  EXPECT_EQ(0u, calls(NULL, "mine hidden"));
}

// What a program started in the background shows stays behind the
// window in front until that window's program brings it forward; a program
// started to be shown comes to the front.
TEST(CrossProcess, AProgramStartedInTheBackgroundDoesNotTakeTheForeground) {
  hu::test::Unit unit;
  std::filesystem::create_directories(unit.fs() + "/NAND Flash/APP");
  std::filesystem::copy_file(Child(), unit.fs() + "/NAND Flash/APP/Peer.exe",
                             std::filesystem::copy_options::overwrite_existing);
  FakeWindow shell(TEXT("HuShell"), TEXT("Shell"), WS_POPUP | WS_VISIBLE);
  // The shell takes the focus back only when it means to: a late
  // activation notice must not make it (SetFocus activates).
  shell.Answer(WM_ACTIVATE, 0);
  SetWindowPos(shell.hwnd(), HWND_TOP, 0, 0, 800, 480, 0);
  SetForegroundWindow(shell.hwnd());
  hu::test::PumpMessages();
  struct Case {
    const char* name;
    int show;  // -1: CreateProcess; else ShellExecuteEx with this show command
    bool takes_foreground;
  } cases[] = {
      {"CreateProcess", -1, false},
      {"ShellExecuteEx SW_SHOWNORMAL", SW_SHOWNORMAL, true},
      {"ShellExecuteEx SW_SHOWNOACTIVATE", SW_SHOWNOACTIVATE, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::u16string name = u"Bg" + Wide(std::to_string(n++));
    HANDLE ready = CreateEvent(NULL, TRUE, FALSE, (name + u"_ready").c_str());
    std::u16string line = u"shown " + name;
    HANDLE process = NULL;
    if (c.show < 0) {
      PROCESS_INFORMATION pi = {};
      ASSERT_TRUE(CreateProcess(TEXT("\\NAND Flash\\APP\\Peer.exe"), line.data(), NULL, NULL, FALSE, 0, NULL,
                                NULL, NULL, &pi))
          << c.name;
      CloseHandle(pi.hThread);
      process = pi.hProcess;
    } else {
      SHELLEXECUTEINFO sei = {};
      sei.cbSize = sizeof(sei);
      sei.fMask = SEE_MASK_NOCLOSEPROCESS;
      sei.lpFile = TEXT("\\NAND Flash\\APP\\Peer.exe");
      sei.lpParameters = line.c_str();
      sei.nShow = c.show;
      ASSERT_TRUE(ShellExecuteEx(&sei)) << c.name;
      process = sei.hProcess;
    }
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ready, 10000)) << c.name;
    hu::test::PumpMessages();
    HWND child = FindWindow(TEXT("HuPeer"), name.c_str());
    ASSERT_TRUE(child) << c.name;
    EXPECT_TRUE(IsWindowVisible(child)) << c.name;
    HWND front = c.takes_foreground ? child : shell.hwnd();
    EXPECT_EQ(front, GetForegroundWindow()) << c.name;
    EXPECT_EQ(front, WindowFromPoint(POINT{400, 240})) << c.name;
    // The shell brings it forward, then takes the front back.
    SetForegroundWindow(child);
    // A send returns once the other process has handled what was sent to
    // it before: its activation.
    SendMessage(child, WM_NULL, 0, 0);
    EXPECT_EQ(child, GetForegroundWindow()) << c.name;
    EXPECT_EQ(child, WindowFromPoint(POINT{400, 240})) << c.name;
    SetForegroundWindow(shell.hwnd());
    hu::test::PumpMessages();
    SendMessage(child, WM_NULL, 0, 0);
    EXPECT_EQ(shell.hwnd(), WindowFromPoint(POINT{400, 240})) << c.name;
    PostMessage(child, WM_CLOSE, 0, 0);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, 10000)) << c.name;
    CloseHandle(process);
    CloseHandle(ready);
  }
}

// A program the unit started is busy starting until it first waits for a
// message, as Win32's WaitForInputIdle has it: after it joins the unit,
// before its window is up, `hu idle` and `hu start` must not take the unit
// for settled.
TEST(CrossProcess, AStartedProgramIsStartingUntilItWaitsForItsFirstMessage) {
  hu::test::Unit unit;
  std::filesystem::create_directories(unit.fs() + "/NAND Flash/APP");
  std::filesystem::copy_file(Child(), unit.fs() + "/NAND Flash/APP/Peer.exe",
                             std::filesystem::copy_options::overwrite_existing);
  HANDLE joined = CreateEvent(NULL, TRUE, FALSE, TEXT("Late_joined"));
  HANDLE go = CreateEvent(NULL, TRUE, FALSE, TEXT("Late_go"));
  HANDLE ready = CreateEvent(NULL, TRUE, FALSE, TEXT("Late_ready"));
  std::u16string line = u"late Late";
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcess(TEXT("\\NAND Flash\\APP\\Peer.exe"), line.data(), NULL, NULL, FALSE, 0, NULL, NULL, NULL,
                            &pi));
  CloseHandle(pi.hThread);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(joined, 10000));
  EXPECT_TRUE(hu::win::IdleState() & hu::op::kBusyStarting) << "joined, no window yet";
  SetEvent(go);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ready, 10000));
  // Its window is up; once its thread waits for a message it has started.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((hu::win::IdleState() & hu::op::kBusyStarting) && std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
  EXPECT_FALSE(hu::win::IdleState() & hu::op::kBusyStarting);
  PostMessage(FindWindow(TEXT("HuPeer"), TEXT("Late")), WM_CLOSE, 0, 0);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pi.hProcess, 10000));
  CloseHandle(pi.hProcess);
  for (HANDLE h : {joined, go, ready}) CloseHandle(h);
}

// A topmost program that the front topmost window's program starts comes
// over it (an updater's steps over the updater); one that is not topmost
// stays behind it.
TEST(CrossProcess, ATopmostProgramStartedByTheTopmostFrontComesOverIt) {
  hu::test::Unit unit;
  std::filesystem::create_directories(unit.fs() + "/NAND Flash/APP");
  std::filesystem::copy_file(Child(), unit.fs() + "/NAND Flash/APP/Peer.exe",
                             std::filesystem::copy_options::overwrite_existing);
  FakeWindow updater(TEXT("HuUpdater"), TEXT("Updater"), WS_POPUP | WS_VISIBLE);
  updater.Answer(WM_ACTIVATE, 0);
  SetWindowPos(updater.hwnd(), HWND_TOPMOST, 0, 0, 800, 480, 0);
  SetForegroundWindow(updater.hwnd());
  hu::test::PumpMessages();
  struct Case {
    const char* mode;
    bool comes_over;
  } cases[] = {{"topmost", true}, {"shown", false}};
  int n = 0;
  for (const Case& c : cases) {
    std::u16string name = u"Step" + Wide(std::to_string(n++));
    HANDLE ready = CreateEvent(NULL, TRUE, FALSE, (name + u"_ready").c_str());
    std::u16string line = Wide(c.mode) + u" " + name;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcess(TEXT("\\NAND Flash\\APP\\Peer.exe"), line.data(), NULL, NULL, FALSE, 0, NULL, NULL,
                              NULL, &pi))
        << c.mode;
    CloseHandle(pi.hThread);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ready, 10000)) << c.mode;
    hu::test::PumpMessages();
    HWND child = FindWindow(TEXT("HuPeer"), name.c_str());
    ASSERT_TRUE(child) << c.mode;
    SendMessage(child, WM_NULL, 0, 0);
    HWND front = c.comes_over ? child : updater.hwnd();
    EXPECT_EQ(front, GetForegroundWindow()) << c.mode;
    EXPECT_EQ(front, WindowFromPoint(POINT{400, 240})) << c.mode;
    PostMessage(child, WM_CLOSE, 0, 0);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pi.hProcess, 10000)) << c.mode;
    CloseHandle(pi.hProcess);
    CloseHandle(ready);
    SetForegroundWindow(updater.hwnd());
    hu::test::PumpMessages();
  }
}

}  // namespace
