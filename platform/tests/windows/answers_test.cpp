// Every send gets its own answer, at once and exactly once: an answer
// belongs to its send, not to its thread, whichever way the message went
// (through the server or the receiver's mailbox), however the sends nest,
// and whatever the receiver waits for when its handler returns.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "core/client.h"
#include "core/clock.h"
#include "../common/parked_loop.h"
#include "../common/server_loop.h"
#include "hu/testing_windows.h"
#include "protocol/window.h"
#include "win/control.h"

namespace {

using hu::test::FakeWindow;
using Clock = std::chrono::steady_clock;
using Loop = hu::test::ParkedLoop;
using hu::test::SendOnItsOwn;
using hu::test::ServerLoop;
using hu::test::Until;
using hu::test::UntilIdle;

// R waits for the answer of its own send through D's mailbox when X's
// message comes to it through the server. Its handler returns before D
// answers; R's own send returns then, and R goes on: it waits for X
// (which has its answer), or first handles Z's message, sent to it
// through the server before R sends through the server itself.
TEST(Answers, AServerSendHandledDuringAMailboxWaitIsAnsweredWhenItsHandlerReturns) {
  enum class Then { kWaitsForTheSender, kHandlesAnotherSendFirst };
  const struct Case {
    const char* name;
    Then then;
  } cases[] = {
      {"then waits for the sender", Then::kWaitsForTheSender},
      {"then handles another sent message first", Then::kHandlesAnotherSendFirst},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hu::test::Unit unit;
    std::atomic<bool> r_in{false}, d_got{false};
    std::unique_ptr<SendOnItsOwn> x, z;
    HWND r_hwnd = nullptr, d_hwnd = nullptr;
    ServerLoop y([](FakeWindow& w) { w.Answer(WM_APP + 2, 12); });
    Loop r(true, [&](FakeWindow& w) {
      w.OnMessage(WM_APP + 1, [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        r_in = true;
        if (c.then == Then::kHandlesAnotherSendFirst) {
          z = std::make_unique<SendOnItsOwn>(r_hwnd, WM_APP + 3);
          EXPECT_TRUE(Until([] { return (GetQueueStatus(QS_SENDMESSAGE) & QS_SENDMESSAGE) != 0; }));
        }
        // D answers R's own send, and handles this post after it.
        PostMessage(d_hwnd, WM_APP + 9, 0, 0);
        EXPECT_TRUE(Until([&] { return d_got.load(); }));
        return 11;
      });
      w.Answer(WM_APP + 3, 13);
    });
    Loop d(false, [&](FakeWindow& w) {
      w.OnMessage(WM_APP, [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        x = std::make_unique<SendOnItsOwn>(r_hwnd, WM_APP + 1);
        EXPECT_TRUE(Until([&] { return r_in.load(); }));
        return 5;
      });
      w.OnMessage(WM_APP + 9, [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        d_got = true;
        return 0;
      });
    });
    r_hwnd = r.hwnd();
    d_hwnd = d.hwnd();
    // The first sends learn D's thread and mailbox.
    for (int i = 0; i < 2; i++) ASSERT_TRUE(r.Run([&] { SendMessage(d_hwnd, WM_NULL, 0, 0); }));
    UntilIdle();
    LRESULT outer = 0, to_y = 0;
    bool x_answered = false;
    ASSERT_TRUE(r.Run([&] {
      outer = SendMessage(d_hwnd, WM_APP, 0, 0);
      if (c.then == Then::kHandlesAnotherSendFirst) to_y = SendMessage(y.hwnd(), WM_APP + 2, 0, 0);
      // X has its answer without R asking for another message.
      x_answered = Until([&] { return x && x->Done(); }, 5);
    }));
    EXPECT_EQ(5, outer);
    EXPECT_TRUE(x_answered);
    ASSERT_TRUE(Until([&] { return x->Done(); }));
    EXPECT_EQ(11, x->Result());
    if (c.then == Then::kHandlesAnotherSendFirst) {
      EXPECT_EQ(12, to_y);
      ASSERT_TRUE(z && Until([&] { return z->Done(); }));
      EXPECT_EQ(13, z->Result());
    }
  }
}

// A waits for B's answer through B's mailbox, and handles C's message,
// whose handler sends on to D through D's mailbox. B answers first, D
// second: each send of A gets its own answer.
TEST(Answers, NestedSendsOfOneThreadEachGetTheirOwnAnswer) {
  hu::test::Unit unit;
  std::atomic<bool> d_in{false}, b_got{false};
  std::atomic<LRESULT> from_c{-1};
  HWND a_hwnd = nullptr, b_hwnd = nullptr, d_hwnd = nullptr;
  Loop c(true);
  std::thread c_driver;
  Loop a(true, [&](FakeWindow& w) {
    w.OnMessage(WM_APP + 1, [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
      return SendMessage(d_hwnd, WM_APP + 2, 0, 0) + 100;
    });
  });
  Loop b(false, [&](FakeWindow& w) {
    w.OnMessage(WM_APP, [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
      c_driver = std::thread([&] { c.Run([&] { from_c = SendMessage(a_hwnd, WM_APP + 1, 0, 0); }); });
      EXPECT_TRUE(Until([&] { return d_in.load(); }));
      return 42;
    });
    w.OnMessage(WM_APP + 9, [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
      b_got = true;
      return 0;
    });
  });
  Loop d(false, [&](FakeWindow& w) {
    w.OnMessage(WM_APP + 2, [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
      d_in = true;
      // B answers A, and handles this post after it.
      PostMessage(b_hwnd, WM_APP + 9, 0, 0);
      EXPECT_TRUE(Until([&] { return b_got.load(); }));
      return 7;
    });
  });
  a_hwnd = a.hwnd();
  b_hwnd = b.hwnd();
  d_hwnd = d.hwnd();
  // The first sends learn each receiver's thread and mailbox.
  for (int i = 0; i < 2; i++) {
    ASSERT_TRUE(a.Run([&] {
      SendMessage(b_hwnd, WM_NULL, 0, 0);
      SendMessage(d_hwnd, WM_NULL, 0, 0);
    }));
    ASSERT_TRUE(c.Run([&] { SendMessage(a_hwnd, WM_NULL, 0, 0); }));
  }
  UntilIdle();
  LRESULT outer = 0;
  ASSERT_TRUE(a.Run([&] { outer = SendMessage(b_hwnd, WM_APP, 0, 0); }));
  EXPECT_EQ(42, outer);
  if (c_driver.joinable()) c_driver.join();
  EXPECT_EQ(107, from_c.load());
}

// A's message wait is left with the server while its send through D's
// mailbox waits; D posts to A, then sends to it through the server. The
// post that A's wait brought back is A's next message once its send
// returns, though its wait is still left with the server and nothing more
// comes there: whether A sleeps until something comes or wakes for its
// timer.
TEST(Answers, APostBroughtBackWhileASendWaitsIsTheNextMessage) {
  for (bool with_timer : {false, true}) {
    SCOPED_TRACE(with_timer ? "with a timer" : "asleep until something comes");
    hu::test::Unit unit;
    std::atomic<bool> posted_handled{false};
    HWND a_hwnd = nullptr;
    Loop a(true, [&](FakeWindow& w) {
      w.OnMessage(WM_APP + 3, [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        posted_handled = true;
        return 0;
      });
      w.OnMessage(WM_APP + 4, [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 1; });
    });
    Loop d(false, [&](FakeWindow& w) {
      w.OnMessage(WM_APP + 2, [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        PostMessage(a_hwnd, WM_APP + 3, 0, 0);
        return SendMessage(a_hwnd, WM_APP + 4, 0, 0) + 6;
      });
    });
    a_hwnd = a.hwnd();
    const HWND d_hwnd = d.hwnd();
    for (int i = 0; i < 2; i++) ASSERT_TRUE(a.Run([&] { SendMessage(d_hwnd, WM_NULL, 0, 0); }));
    UntilIdle();
    LRESULT got = 0;
    ASSERT_TRUE(a.Run([&] {
      if (!with_timer) KillTimer(a_hwnd, 77);
      got = SendMessage(d_hwnd, WM_APP + 2, 0, 0);
    }));
    EXPECT_EQ(7, got);
    EXPECT_TRUE(Until([&] { return posted_handled.load(); }));
  }
}

// A handler that answered early with ReplyMessage may run a message loop
// of its own: a message sent to the thread meanwhile is handled there,
// whichever way it came.
TEST(Answers, ANestedLoopAfterReplyMessageHandlesWhatIsSentToIt) {
  const struct Case {
    const char* name;
    bool mailbox;
  } cases[] = {
      {"from a thread asleep in its process (the mailbox)", true},
      {"from a thread waiting in the server", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hu::test::Unit unit;
    std::atomic<bool> inner_done{false};
    Loop receiver(false, [&](FakeWindow& w) {
      w.OnMessage(WM_APP, [&](HWND h, UINT, WPARAM, LPARAM) -> LRESULT {
        ReplyMessage(5);
        MSG msg;
        while (!inner_done && GetMessage(&msg, NULL, 0, 0) > 0) DispatchMessage(&msg);
        return 0;
      });
      w.OnMessage(WM_APP + 1, [&](HWND h, UINT, WPARAM, LPARAM) -> LRESULT {
        inner_done = true;
        PostMessage(h, WM_NULL, 0, 0);  // for the nested GetMessage to return
        return 6;
      });
    });
    const HWND to = receiver.hwnd();
    LRESULT early = 0, inner = 0;
    if (c.mailbox) {
      Loop sender(true);
      for (int i = 0; i < 2; i++) ASSERT_TRUE(sender.Run([&] { SendMessage(to, WM_NULL, 0, 0); }));
      UntilIdle();
      ASSERT_TRUE(sender.Run([&] {
        early = SendMessage(to, WM_APP, 0, 0);
        inner = SendMessage(to, WM_APP + 1, 0, 0);
      }));
    } else {
      early = SendMessage(to, WM_APP, 0, 0);
      inner = SendMessage(to, WM_APP + 1, 0, 0);
    }
    EXPECT_EQ(5, early);
    EXPECT_EQ(6, inner);
  }
}

// A window its thread destroyed before the send: the send fails at once,
// though the old thread, asleep in its process until then, now waits for
// the sender.
TEST(Answers, ASendToAWindowDestroyedBeforeFailsAtOnce) {
  hu::test::Unit unit;
  HANDLE sent = CreateEvent(NULL, TRUE, FALSE, NULL);
  HWND doomed = nullptr;
  std::atomic<bool> destroyed{false};
  std::atomic<DWORD> waited{0};
  Loop receiver(false, [&](FakeWindow& w) {
    doomed = CreateWindow(TEXT("HuMailboxPeer"), TEXT("Doomed"), WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    w.OnMessage(WM_APP, [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
      DestroyWindow(doomed);
      destroyed = true;
      waited = WaitForSingleObject(sent, 5000);
      return 0;
    });
  });
  ASSERT_TRUE(doomed);
  Loop sender(true);
  for (int i = 0; i < 2; i++) ASSERT_TRUE(sender.Run([&] { SendMessage(doomed, WM_NULL, 0, 0); }));
  UntilIdle();
  PostMessage(receiver.hwnd(), WM_APP, 0, 0);
  ASSERT_TRUE(Until([&] { return destroyed.load(); }));
  LRESULT got = -1;
  DWORD error = 0;
  ASSERT_TRUE(sender.Run([&] {
    SetLastError(0);
    got = SendMessage(doomed, WM_USER, 0, 0);
    error = GetLastError();
    SetEvent(sent);
  }));
  EXPECT_EQ(0, got);
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE), error);
  ASSERT_TRUE(Until([&] { return waited.load() != 0 || WaitForSingleObject(sent, 0) == WAIT_OBJECT_0; }));
  receiver.Stop();
  EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), waited.load());
  CloseHandle(sent);
}

// A thread that waits for the answer to its own send handles what is sent
// to it meanwhile: however long the answer takes, it does not look hung to
// a send that asks, whichever way its own send went.
TEST(Answers, AThreadWaitingForItsSendsAnswerDoesNotLookHung) {
  const struct Case {
    const char* name;
    bool mailbox;
  } cases[] = {
      {"through the receiver's mailbox", true},
      {"through the server", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hu::test::Unit unit;
    std::atomic<bool> in{false}, release{false};
    auto slow = [&](FakeWindow& w) {
      w.OnMessage(WM_APP, [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        in = true;
        while (!release) std::this_thread::yield();
        return 1;
      });
    };
    std::unique_ptr<Loop> parked;
    std::unique_ptr<ServerLoop> in_server;
    HWND to = nullptr;
    if (c.mailbox) {
      parked = std::make_unique<Loop>(false, slow);
      to = parked->hwnd();
    } else {
      in_server = std::make_unique<ServerLoop>(slow);
      to = in_server->hwnd();
    }
    Loop sender(true, [](FakeWindow& w) { w.Answer(WM_APP + 5, 42); });
    for (int i = 0; i < 2; i++) ASSERT_TRUE(sender.Run([&] { SendMessage(to, WM_NULL, 0, 0); }));
    UntilIdle();
    std::thread driver([&] { EXPECT_TRUE(sender.Run([&] { EXPECT_EQ(1, SendMessage(to, WM_APP, 0, 0)); })); });
    ASSERT_TRUE(Until([&] { return in.load(); }));
    // Six seconds pass in the wait, with no sleep.
    hu::UseRealClock(hu::MonotonicNs() - (hu::NowMs() + 6000) * 1000000ull);
    DWORD_PTR result = 0;
    SetLastError(0);
    EXPECT_TRUE(SendMessageTimeout(sender.hwnd(), WM_APP + 5, 0, 0, SMTO_ABORTIFHUNG, 5000, &result));
    EXPECT_EQ(42u, result);
    release = true;
    driver.join();
  }
}

}  // namespace
