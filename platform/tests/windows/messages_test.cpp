#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/clock.h"
#include "hu/testing_windows.h"
#include "protocol/window.h"
#include "win/control.h"

namespace {

using hu::test::FakeWindow;
using hu::test::RecordedMessage;

std::vector<UINT> Ids(const std::vector<RecordedMessage>& v, UINT from, UINT to) {
  std::vector<UINT> out;
  for (const auto& m : v)
    if (m.msg >= from && m.msg <= to) out.push_back(m.msg);
  return out;
}

// A window on a thread of its own, pumping until WM_QUIT.
class WindowThread {
 public:
  explicit WindowThread(std::function<void(FakeWindow&)> setup = nullptr) {
    t_ = std::thread([this, setup] {
      FakeWindow w(TEXT("HuThreadPeer"), TEXT("ThreadPeer"));
      if (setup) setup(w);
      fake_ = &w;
      hwnd_ = w.hwnd();
      tid_ = GetCurrentThreadId();
      ready_ = true;
      MSG msg;
      while (GetMessage(&msg, NULL, 0, 0) > 0) DispatchMessage(&msg);
      done_messages_ = w.Messages();
    });
    while (!ready_) std::this_thread::yield();
  }
  ~WindowThread() { Stop(); }
  void Stop() {
    if (!t_.joinable()) return;
    PostThreadMessage(tid_, WM_QUIT, 0, 0);
    t_.join();
  }
  HWND hwnd() const { return hwnd_; }
  DWORD tid() const { return tid_; }
  std::vector<RecordedMessage> messages() {
    Stop();
    return done_messages_;
  }

 private:
  std::thread t_;
  std::atomic<bool> ready_{false};
  FakeWindow* fake_ = nullptr;
  HWND hwnd_ = nullptr;
  DWORD tid_ = 0;
  std::vector<RecordedMessage> done_messages_;
};

TEST(Messages, PostedOrderKeptAndSentBeforePosted) {
  hu::test::Unit unit;
  FakeWindow w(TEXT("HuFake"), TEXT("Fake"));
  for (UINT i = 0; i < 5; i++) PostMessage(w.hwnd(), WM_APP + i, i, 0);
  // A send from another thread, while posts wait: handled first.
  std::thread sender([&] { SendMessage(w.hwnd(), WM_APP + 100, 0, 0); });
  while (!(GetQueueStatus(QS_SENDMESSAGE) & QS_SENDMESSAGE)) std::this_thread::yield();
  hu::test::PumpMessages();
  sender.join();
  EXPECT_EQ((std::vector<UINT>{WM_APP + 100, WM_APP, WM_APP + 1, WM_APP + 2, WM_APP + 3, WM_APP + 4}),
            Ids(w.Messages(), WM_APP, WM_APP + 100));
}

TEST(Messages, APostedQueueHoldsTenThousandMessages) {
  hu::test::Unit unit;
  FakeWindow w(TEXT("HuFake"), TEXT("Fake"));
  WindowThread other;
  for (int i = 0; i < 10000; i++) ASSERT_TRUE(PostMessage(w.hwnd(), WM_APP, i, 0)) << i;
  // Every way of posting to the full queue fails, and says why.
  SetLastError(0);
  EXPECT_FALSE(PostMessage(w.hwnd(), WM_APP, 0, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_ENOUGH_QUOTA), GetLastError());
  SetLastError(0);
  EXPECT_FALSE(PostMessage(NULL, WM_APP, 0, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_ENOUGH_QUOTA), GetLastError());
  SetLastError(0);
  EXPECT_FALSE(PostThreadMessage(GetCurrentThreadId(), WM_APP, 0, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_ENOUGH_QUOTA), GetLastError());
  // Another thread's queue has its own room.
  EXPECT_TRUE(PostMessage(other.hwnd(), WM_APP, 0, 0));
  // A message taken out makes room for one.
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, NULL, WM_APP, WM_APP, PM_REMOVE));
  EXPECT_EQ(0u, m.wParam);
  EXPECT_TRUE(PostMessage(w.hwnd(), WM_APP, 1, 0));
  EXPECT_FALSE(PostMessage(w.hwnd(), WM_APP, 2, 0));

  // The server says so once for the queue, not once a post.
  std::ifstream in(unit.root() + "/unit.log");
  std::stringstream text;
  text << in.rdbuf();
  size_t lines = 0;
  for (std::string line; std::getline(text, line);)
    if (line.find("is full") != std::string::npos) lines++;
  EXPECT_EQ(1u, lines) << text.str();
}

TEST(Messages, PeekFiltersAndNoRemove) {
  hu::test::Unit unit;
  FakeWindow a(TEXT("HuFake"), TEXT("A"));
  FakeWindow b(TEXT("HuFake"), TEXT("B"));
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, NULL, 0, 0, PM_REMOVE));  // empty: at once
  PostMessage(a.hwnd(), WM_APP + 1, 0, 0);
  PostMessage(b.hwnd(), WM_APP + 2, 0, 0);
  PostThreadMessage(GetCurrentThreadId(), WM_APP + 3, 0, 0);
  ASSERT_TRUE(PeekMessage(&msg, b.hwnd(), 0, 0, PM_NOREMOVE));
  EXPECT_EQ(static_cast<UINT>(WM_APP + 2), msg.message);
  ASSERT_TRUE(PeekMessage(&msg, NULL, WM_APP + 3, WM_APP + 3, PM_REMOVE));
  EXPECT_EQ(NULL, msg.hwnd);
  ASSERT_TRUE(PeekMessage(&msg, NULL, 0, 0, PM_REMOVE));
  EXPECT_EQ(static_cast<UINT>(WM_APP + 1), msg.message);
  ASSERT_TRUE(PeekMessage(&msg, NULL, 0, 0, PM_REMOVE));
  EXPECT_EQ(static_cast<UINT>(WM_APP + 2), msg.message);  // left in place by PM_NOREMOVE
  EXPECT_FALSE(PeekMessage(&msg, NULL, 0, 0, PM_REMOVE));
  // Message 0 posts harmlessly.
  EXPECT_TRUE(PostMessage(a.hwnd(), 0, 0, 0));
  EXPECT_EQ(1, hu::test::PumpMessages());
}

TEST(Messages, QuitEndsOnlyTheInnermostLoop) {
  hu::test::Unit unit;
  FakeWindow w(TEXT("HuFake"), TEXT("W"));
  int inner_runs = 0;
  w.OnMessage(WM_APP, [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
    inner_runs++;
    PostQuitMessage(5);
    MSG m;
    while (GetMessage(&m, NULL, 0, 0)) DispatchMessage(&m);
    EXPECT_EQ(5u, m.wParam);
    PostQuitMessage(1);  // now for the outer loop
    return 0;
  });
  PostMessage(w.hwnd(), WM_APP, 0, 0);
  PostMessage(w.hwnd(), WM_APP + 1, 0, 0);
  MSG m;
  int outer = 0;
  while (GetMessage(&m, NULL, 0, 0)) {
    DispatchMessage(&m);
    outer++;
  }
  EXPECT_EQ(1u, m.wParam);
  EXPECT_EQ(1, inner_runs);
  EXPECT_EQ(1u, w.Messages(WM_APP + 1).size());
}

TEST(Messages, SendFromWorkerThreadRunsOnWindowThread) {
  hu::test::Unit unit;
  DWORD my_tid = GetCurrentThreadId();
  DWORD ran_on = 0;
  FakeWindow w(TEXT("HuFake"), TEXT("W"));
  w.OnMessage(WM_APP, [&](HWND, UINT, WPARAM wp, LPARAM) -> LRESULT {
    ran_on = GetCurrentThreadId();
    return static_cast<LRESULT>(wp + 1);
  });
  std::atomic<LRESULT> result{0};
  std::thread worker([&] { result = SendMessage(w.hwnd(), WM_APP, 41, 0); });
  // Sent messages are handled inside the receive calls, never returned.
  while (!result) {
    MsgWaitForMultipleObjects(0, NULL, FALSE, 100, QS_ALLINPUT);
    hu::test::PumpMessages();
  }
  worker.join();
  EXPECT_EQ(42, result);
  EXPECT_EQ(my_tid, ran_on);
  EXPECT_TRUE(w.Messages(WM_APP)[0].from_other_thread);
}

TEST(Messages, SendBackInsideASendDoesNotDeadlock) {
  hu::test::Unit unit;
  FakeWindow me(TEXT("HuFake"), TEXT("Me"));
  me.OnMessage(WM_APP + 3, [](HWND, UINT, WPARAM wp, LPARAM) -> LRESULT { return static_cast<LRESULT>(wp * 10); });
  WindowThread peer([](FakeWindow& w) {
    // Each record goes back to the caller inside the call, as a conductor does.
    w.OnMessage(WM_APP + 2, [](HWND, UINT, WPARAM wp, LPARAM lp) -> LRESULT {
      LRESULT sum = 0;
      for (int i = 0; i < 8; i++) sum += SendMessage(reinterpret_cast<HWND>(lp), WM_APP + 3, wp + i, 0);
      return sum;
    });
  });
  LRESULT r = SendMessage(peer.hwnd(), WM_APP + 2, 1, reinterpret_cast<LPARAM>(me.hwnd()));
  EXPECT_EQ(10 * (1 + 2 + 3 + 4 + 5 + 6 + 7 + 8), r);
  EXPECT_EQ(8u, me.Messages(WM_APP + 3).size());
}

TEST(Messages, CopyDataArrivesAsACopyValidDuringTheCall) {
  hu::test::Unit unit;
  WindowThread peer([](FakeWindow& w) { w.Answer(WM_COPYDATA, 1); });
  std::vector<uint8_t> bytes(16886);
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<uint8_t>(i * 7);
  COPYDATASTRUCT cds = {0x1234, static_cast<DWORD>(bytes.size()), bytes.data()};
  EXPECT_EQ(1, SendMessage(peer.hwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));
  COPYDATASTRUCT empty = {7, 0, NULL};
  EXPECT_EQ(1, SendMessage(peer.hwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&empty)));
  auto got = peer.messages();
  std::vector<RecordedMessage> copies;
  for (auto& m : got)
    if (m.msg == WM_COPYDATA) copies.push_back(m);
  ASSERT_EQ(2u, copies.size());
  EXPECT_EQ(0x1234u, copies[0].data_word);
  EXPECT_EQ(bytes, copies[0].data);
  EXPECT_EQ(7u, copies[1].data_word);
  EXPECT_TRUE(copies[1].data.empty());
}

TEST(Messages, BroadcastReachesEveryTopLevelWindow) {
  hu::test::Unit unit;
  UINT msg = RegisterWindowMessage(TEXT("UXD_MSG_BROADCAST"));
  ASSERT_GE(msg, 0xC000u);
  EXPECT_EQ(msg, RegisterWindowMessage(TEXT("uxd_msg_broadcast")));
  FakeWindow hidden(TEXT("HuFake"), TEXT("Hidden"), WS_POPUP | WS_DISABLED);
  FakeWindow shown(TEXT("HuFake"), TEXT("Shown"), WS_POPUP | WS_VISIBLE);
  HWND child = CreateWindowEx(0, TEXT("HuFake"), TEXT("Child"), WS_CHILD, 0, 0, 1, 1, shown.hwnd(), NULL, NULL, NULL);
  WindowThread other;
  SendMessage(HWND_BROADCAST, msg, 1, 2);
  PostMessage(HWND_BROADCAST, msg, 3, 4);
  hu::test::PumpMessages();
  EXPECT_EQ(2u, hidden.Messages(msg).size());
  EXPECT_EQ(2u, shown.Messages(msg).size());
  EXPECT_EQ(2u, Ids(other.messages(), msg, msg).size());
  DestroyWindow(child);
}

TEST(Messages, SendTimeoutAndDeadThreadFailInsteadOfHanging) {
  hu::test::Unit unit({.manual_clock = true});
  HWND busy_hwnd = NULL;
  std::atomic<bool> release{false};
  std::atomic<bool> ready{false};
  std::thread busy([&] {
    FakeWindow w(TEXT("HuFake"), TEXT("Busy"));
    busy_hwnd = w.hwnd();
    ready = true;
    while (!release) std::this_thread::yield();  // never pumps while the send waits
    hu::test::PumpMessages();
  });
  while (!ready) std::this_thread::yield();
  DWORD_PTR result = 99;
  std::atomic<LRESULT> r{-1};
  std::thread sender([&] { r = SendMessageTimeout(busy_hwnd, WM_APP, 0, 0, SMTO_NORMAL, 500, &result); });
  ASSERT_TRUE(unit.WaitForDeadline());
  unit.Advance(500);
  sender.join();
  EXPECT_EQ(0, r.load());
  release = true;
  busy.join();
  // Its thread has ended: its window went with it, and a send fails at once.
  EXPECT_FALSE(IsWindow(busy_hwnd));
  EXPECT_EQ(0, SendMessage(busy_hwnd, WM_APP, 0, 0));
}

// A send with a time-out between two threads that both own a window, on the
// manual clock. The receiver is busy (a plain wait: it asks for no message)
// for `busy` ms, then pumps; its handler takes `handling` ms and may send
// back to the sender's window. The clock moves from one server deadline to
// the next once both threads wait in the server.
struct TimedSend {
  const char* name;
  UINT flags;
  UINT timeout;
  uint64_t busy;      // the receiver asks for no message until then
  uint64_t send_at;   // when the sender sends
  uint64_t handling;  // how long the handler takes
  UINT send_back;     // the handler sends to the sender with this time-out (0: not)
  // What the sender sees.
  BOOL ok;
  DWORD error;
  uint64_t returns_at;
  // What the receiver did, once the clock has run out of deadlines.
  int handled;
  // The handler's send back was handled inside the sender's wait.
  bool back_inside;
};

class TimedSendRun {
 public:
  explicit TimedSendRun(const TimedSend& c) : c_(c), unit_({.manual_clock = true}) {}

  void Run() {
    t0_ = GetTickCount();
    HANDLE never = CreateEvent(NULL, TRUE, FALSE, NULL);
    std::thread receiver([&] {
      FakeWindow w(TEXT("HuFake"), TEXT("Receiver"));
      w.OnMessage(WM_APP, [&](HWND, UINT, WPARAM wp, LPARAM) -> LRESULT {
        EXPECT_EQ(7u, wp);
        handled_++;
        if (c_.handling) WaitForSingleObject(never, static_cast<DWORD>(c_.handling));
        if (c_.send_back) {
          DWORD_PTR r = 0;
          SendMessageTimeout(sender_hwnd_, WM_APP + 1, 0, 0, SMTO_NORMAL, c_.send_back, &r);
        }
        return 42;
      });
      receiver_hwnd_ = w.hwnd();
      receiver_tid_ = GetCurrentThreadId();
      if (c_.busy) WaitForSingleObject(never, static_cast<DWORD>(c_.busy));
      MSG m;
      while (GetMessage(&m, NULL, 0, 0) > 0) DispatchMessage(&m);
    });
    while (!receiver_tid_) std::this_thread::yield();
    Settle();
    unit_.Advance(c_.send_at);
    Settle();
    std::thread sender([&] {
      FakeWindow w(TEXT("HuFake"), TEXT("Sender"));
      sender_hwnd_ = w.hwnd();
      sender_tid_ = GetCurrentThreadId();
      DWORD_PTR result = 99;
      SetLastError(0);
      sending_ = true;
      ok_ = SendMessageTimeout(receiver_hwnd_, WM_APP, 7, 0, c_.flags, c_.timeout, &result) ? TRUE : FALSE;
      error_ = GetLastError();
      returned_at_ = GetTickCount() - t0_;
      result_ = result;
      back_inside_ = !w.Messages(WM_APP + 1).empty();
      sender_done_ = true;
      MSG m;
      while (GetMessage(&m, NULL, 0, 0) > 0) DispatchMessage(&m);
    });
    while (!sending_) std::this_thread::yield();
    for (int i = 0; i < 20 && Settle() && !sender_done_; i++) AdvanceToNextDeadline();
    ASSERT_TRUE(sender_done_) << "the sender still waits";
    // Whatever the receiver has left to do runs out.
    for (int i = 0; i < 20 && unit_.NextDeadline() != ~uint64_t{0}; i++) {
      AdvanceToNextDeadline();
      Settle();
    }
    PostThreadMessage(sender_tid_, WM_QUIT, 0, 0);
    sender.join();
    PostThreadMessage(receiver_tid_, WM_QUIT, 0, 0);
    receiver.join();
    CloseHandle(never);
  }

  const TimedSend& c_;
  BOOL ok_ = FALSE;
  DWORD error_ = 0;
  uint64_t returned_at_ = 0;
  DWORD_PTR result_ = 0;
  std::atomic<int> handled_{0};
  bool back_inside_ = false;

 private:
  // Both threads wait in the server.
  bool Settle() {
    unit_.NextDeadline();  // the server has fired what fell due
    for (int i = 0; i < 5000; i++) {
      if (!(hu::win::IdleState() & hu::op::kBusyThread)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "the threads did not settle";
    return false;
  }
  void AdvanceToNextDeadline() {
    uint64_t next = unit_.NextDeadline(), now = hu::NowMs();
    if (next != ~uint64_t{0}) unit_.Advance(next > now ? next - now : 0);
  }

  hu::test::Unit unit_;
  DWORD t0_ = 0;
  std::atomic<DWORD> receiver_tid_{0}, sender_tid_{0};
  std::atomic<HWND> receiver_hwnd_{NULL}, sender_hwnd_{NULL};
  std::atomic<bool> sending_{false}, sender_done_{false};
};

TEST(Messages, SendTimeoutFlagsAsThePlatformHasThem) {
  const TimedSend cases[] = {
      // The sender gives up; the message stays with the receiver, which
      // handles it once when it gets to it, and its answer goes nowhere.
      {"normal, busy receiver", SMTO_NORMAL, 100, 500, 0, 0, 0, FALSE, ERROR_TIMEOUT, 100, 1, false},
      {"normal, answered in time", SMTO_NORMAL, 1000, 0, 0, 300, 0, TRUE, 0, 300, 1, false},
      // Not asked for a message in 5 s: not sent at all.
      {"abort if hung, hung", SMTO_ABORTIFHUNG, 10000, 8000, 6000, 0, 0, FALSE, ERROR_TIMEOUT, 6000, 0, false},
      {"abort if hung, only busy", SMTO_ABORTIFHUNG, 1000, 8000, 2000, 0, 0, FALSE, ERROR_TIMEOUT, 3000, 1, false},
      // The time-out holds only once the receiver looks hung.
      {"no time-out if not hung, slow", SMTO_NOTIMEOUTIFNOTHUNG, 1000, 0, 0, 1500, 0, TRUE, 0, 1500, 1, false},
      {"no time-out if not hung, stuck", SMTO_NOTIMEOUTIFNOTHUNG, 1000, 0, 0, 8000, 0, FALSE, ERROR_TIMEOUT, 5000, 1,
       false},
      {"no time-out if not hung, never pumps", SMTO_NOTIMEOUTIFNOTHUNG, 1000, 8000, 0, 0, 0, FALSE, ERROR_TIMEOUT, 5000,
       1, false},
      // A send back to a waiting sender: handled inside its wait, unless it
      // blocks; then the send back times out and reaches it afterwards.
      {"normal, sent back to", SMTO_NORMAL, 1000, 0, 0, 0, 300, TRUE, 0, 0, 1, true},
      {"block, sent back to", SMTO_BLOCK, 1000, 0, 0, 0, 300, TRUE, 0, 300, 1, false},
  };
  for (const TimedSend& c : cases) {
    SCOPED_TRACE(c.name);
    TimedSendRun run(c);
    run.Run();
    EXPECT_EQ(c.ok, run.ok_);
    if (!c.ok) {
      EXPECT_EQ(c.error, run.error_);
    }
    EXPECT_EQ(c.ok ? 42u : 0u, run.result_);
    EXPECT_EQ(c.returns_at, run.returned_at_);
    EXPECT_EQ(c.handled, run.handled_.load());
    EXPECT_EQ(c.back_inside, run.back_inside_);
  }
}

// On the real clock a message loop's wait stays with the server while the
// thread handles a timer it took itself: the thread is at work all the
// same, and stuck in the handler for 5 s it looks hung to a send that asks.
TEST(Messages, AThreadStuckInItsOwnTimerLooksHung) {
  hu::test::Unit unit;
  std::atomic<bool> in_handler{false}, release{false};
  std::atomic<int> handled{0};
  std::atomic<HWND> hwnd{NULL};
  std::atomic<DWORD> tid{0};
  std::thread receiver([&] {
    FakeWindow w(TEXT("HuFake"), TEXT("R"));
    w.OnMessage(WM_TIMER, [&](HWND h, UINT, WPARAM id, LPARAM) -> LRESULT {
      KillTimer(h, id);
      in_handler = true;
      while (!release) std::this_thread::yield();
      return 0;
    });
    w.OnMessage(WM_APP, [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
      handled++;
      return 42;
    });
    SetTimer(w.hwnd(), 1, 1, NULL);
    tid = GetCurrentThreadId();
    hwnd = w.hwnd();
    MSG m;
    while (GetMessage(&m, NULL, 0, 0)) DispatchMessage(&m);
  });
  while (!in_handler) std::this_thread::yield();
  // Six seconds pass in the handler, with no sleep: the unit's real clock
  // counts from an epoch that many seconds earlier (once this thread is
  // known to the server, which tells a new thread its epoch).
  MSG m;
  PeekMessage(&m, NULL, 0, 0, PM_NOREMOVE);
  hu::UseRealClock(hu::MonotonicNs() - (hu::NowMs() + 6000) * 1000000ull);
  DWORD_PTR result = 0;
  SetLastError(0);
  EXPECT_FALSE(SendMessageTimeout(hwnd, WM_APP, 0, 0, SMTO_ABORTIFHUNG, 200, &result));
  EXPECT_EQ(static_cast<DWORD>(ERROR_TIMEOUT), GetLastError());
  release = true;
  PostThreadMessage(tid, WM_QUIT, 0, 0);
  receiver.join();
  EXPECT_EQ(0, handled.load());  // not sent at all
}

TEST(Messages, ReplyMessageReleasesTheSenderEarly) {
  hu::test::Unit unit;
  std::atomic<bool> replied{false};
  std::atomic<bool> sender_back{false};
  FakeWindow w(TEXT("HuFake"), TEXT("W"));
  w.OnMessage(WM_APP, [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
    EXPECT_TRUE(InSendMessage());
    ReplyMessage(17);
    replied = true;
    while (!sender_back) std::this_thread::yield();  // the sender is already back
    return 99;
  });
  LRESULT r = 0;
  std::thread t([&] {
    r = SendMessage(w.hwnd(), WM_APP, 0, 0);
    sender_back = true;
  });
  while (!replied) hu::test::PumpMessages(1);
  t.join();
  EXPECT_EQ(17, r);
  EXPECT_FALSE(InSendMessage());
}

TEST(Messages, MsgWaitWakesOnPostedInput) {
  hu::test::Unit unit;
  HANDLE ev = CreateEvent(NULL, FALSE, FALSE, NULL);
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), MsgWaitForMultipleObjects(1, &ev, FALSE, 0, QS_ALLINPUT));
  PostThreadMessage(GetCurrentThreadId(), WM_APP, 0, 0);
  EXPECT_EQ(WAIT_OBJECT_0 + 1, MsgWaitForMultipleObjects(1, &ev, FALSE, 1000, QS_POSTMESSAGE));
  SetEvent(ev);
  EXPECT_EQ(WAIT_OBJECT_0, MsgWaitForMultipleObjects(1, &ev, FALSE, 1000, QS_ALLINPUT));
  CloseHandle(ev);
}

}  // namespace

namespace {

HWND g_peer = NULL;
std::vector<UINT> g_seen_in_create;

LRESULT CALLBACK HandshakeProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CREATE) {
    // Asks a peer for its settings inside WM_CREATE; the peer answers by
    // sending back to this window, which is already found and reachable.
    LRESULT r = SendMessage(g_peer, WM_APP + 20, 0, reinterpret_cast<LPARAM>(h));
    g_seen_in_create.push_back(static_cast<UINT>(r));
    return 0;
  }
  if (msg == WM_APP + 21) {
    g_seen_in_create.push_back(msg);
    return 0;
  }
  return DefWindowProc(h, msg, wp, lp);
}

TEST(Messages, HandshakeInsideWmCreate) {
  hu::test::Unit unit;
  WindowThread peer([](FakeWindow& w) {
    w.OnMessage(WM_APP + 20, [](HWND, UINT, WPARAM, LPARAM lp) -> LRESULT {
      EXPECT_EQ(reinterpret_cast<HWND>(lp), FindWindow(TEXT("HuHandshake"), TEXT("Backview")));
      SendMessage(reinterpret_cast<HWND>(lp), WM_APP + 21, 0, 0);
      return 99;
    });
  });
  g_peer = peer.hwnd();
  g_seen_in_create.clear();
  WNDCLASS wc = {};
  wc.lpfnWndProc = HandshakeProc;
  wc.lpszClassName = TEXT("HuHandshake");
  RegisterClass(&wc);
  HWND h = CreateWindowEx(0, TEXT("HuHandshake"), TEXT("Backview"), WS_POPUP, 0, 0, 0, 0, NULL, NULL, NULL, NULL);
  ASSERT_TRUE(h);
  EXPECT_EQ((std::vector<UINT>{WM_APP + 21, 99}), g_seen_in_create);
  DestroyWindow(h);
}

TEST(Messages, NotifyDoesNotWaitAndBadFiltersFail) {
  hu::test::Unit unit;
  std::atomic<bool> release{false};
  WindowThread peer([&](FakeWindow& w) {
    w.OnMessage(WM_APP, [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
      while (!release) std::this_thread::yield();
      return 0;
    });
  });
  EXPECT_TRUE(SendNotifyMessage(peer.hwnd(), WM_APP, 0, 0));  // returns while the peer is busy with it
  release = true;
  auto got = peer.messages();
  EXPECT_EQ(1u, Ids(got, WM_APP, WM_APP).size());
  MSG msg;
  HWND gone = peer.hwnd();
  EXPECT_EQ(-1, GetMessage(&msg, gone, 0, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE), GetLastError());
}

}  // namespace
