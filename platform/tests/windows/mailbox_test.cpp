// Messages sent between threads that sleep in their processes go through
// the receiver's mailbox: answered as through the server, with no call.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/client.h"
#include "../common/parked_loop.h"
#include "hu/testing_windows.h"
#include "protocol/window.h"
#include "win/control.h"
#include "win/mailbox.h"

namespace {

using hu::test::FakeWindow;
using Clock = std::chrono::steady_clock;
using Loop = hu::test::ParkedLoop;
using hu::test::UntilIdle;

TEST(Mailbox, ASendBetweenSleepingThreadsIsAnsweredWithoutACall) {
  hu::test::Unit unit;
  std::atomic<bool> in_send{false};
  Loop receiver(false, [&](FakeWindow& w) {
    w.OnMessage(WM_APP, [&](HWND, UINT, WPARAM wp, LPARAM) -> LRESULT {
      in_send = InSendMessage() != FALSE;
      return static_cast<LRESULT>(wp * 2);
    });
    w.OnMessage(WM_COPYDATA, [&](HWND, UINT, WPARAM, LPARAM lp) -> LRESULT {
      auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
      LRESULT sum = static_cast<LRESULT>(cds->dwData);
      for (DWORD i = 0; i < cds->cbData; i++) sum += static_cast<const uint8_t*>(cds->lpData)[i];
      return sum;
    });
  });
  Loop sender(true);
  std::vector<uint8_t> record(600);
  for (size_t i = 0; i < record.size(); i++) record[i] = static_cast<uint8_t>(i);
  LRESULT expect_copy = 9;
  for (uint8_t b : record) expect_copy += b;
  struct Case {
    const char* name;
    UINT msg;
    LPARAM lp;
    LRESULT expect;
  };
  COPYDATASTRUCT cds{9, static_cast<DWORD>(record.size()), record.data()};
  const Case cases[] = {
      {"a plain message", WM_APP, 0, 42},
      {"WM_COPYDATA", WM_COPYDATA, reinterpret_cast<LPARAM>(&cds), expect_copy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first send asks for what it keeps of the receiver.
    ASSERT_TRUE(sender.Run([&] { SendMessage(receiver.hwnd(), c.msg, 21, c.lp); }));
    UntilIdle();
    LRESULT got = 0;
    uint64_t calls = 0;
    ASSERT_TRUE(sender.Run([&] {
      const uint64_t before = hu::ServerCallCount();
      got = SendMessage(receiver.hwnd(), c.msg, 21, c.lp);
      calls = hu::ServerCallCount() - before;
    }));
    EXPECT_EQ(c.expect, got);
    EXPECT_EQ(0u, calls);
  }
  EXPECT_TRUE(in_send);
}

// A thread that never leaves its wait with the server has no mailbox: a
// send to it goes through the server, and asks for its mailbox only now and
// then, not at every send.
TEST(Mailbox, ASendToAThreadWithoutAMailboxTakesOneCall) {
  hu::test::Unit unit;
  std::atomic<bool> ready{false}, stop{false};
  HWND hwnd = nullptr;
  std::thread receiver([&] {
    FakeWindow w(TEXT("HuMailboxPeer"), TEXT("NoMailbox"));
    w.Answer(WM_APP, 8);
    hwnd = w.hwnd();
    ready = true;
    while (!stop) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
      hu::test::PumpMessages();
    }
  });
  while (!ready) std::this_thread::yield();
  Loop sender(true);
  constexpr int kSends = 20;
  uint64_t calls = 0;
  for (int i = 0; i < 3; i++) ASSERT_TRUE(sender.Run([&] { SendMessage(hwnd, WM_APP, 0, 0); }));
  // One send a tick, each from a wait left with the server.
  for (int i = 0; i < kSends; i++) {
    ASSERT_TRUE(sender.Run([&] {
      const uint64_t before = hu::ServerThreadCallCount();
      EXPECT_EQ(8, SendMessage(hwnd, WM_APP, 0, 0));
      calls += hu::ServerThreadCallCount() - before;
    }));
  }
  // The send, with the take-back of the wait in its write, and the question
  // again at most once a second.
  EXPECT_LE(calls, 2 * static_cast<uint64_t>(kSends) + 2);
  stop = true;
  receiver.join();
}

// The receiver's answer may need the sender: a message it sends back, in
// the mailbox or through the server, is handled while the sender waits.
// ReplyMessage lets the sender go on before the handler ends.
TEST(Mailbox, TheSenderHandlesWhatItsReceiverSendsBackAndTakesAnEarlyReply) {
  hu::test::Unit unit;
  std::mutex m;
  std::condition_variable cv;
  bool sender_has_it = false;
  HWND back_to = nullptr;
  Loop receiver(false, [&](FakeWindow& w) {
    w.OnMessage(WM_APP, [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
      return SendMessage(back_to, WM_APP + 1, 0, 0) + 1;
    });
    w.OnMessage(WM_APP + 2, [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
      DWORD_PTR r = 0;
      SendMessageTimeout(back_to, WM_APP + 1, 0, 0, SMTO_NORMAL, 10000, &r);
      return static_cast<LRESULT>(r) + 2;
    });
    w.OnMessage(WM_APP + 3, [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
      ReplyMessage(33);
      std::unique_lock<std::mutex> lk(m);
      cv.wait_for(lk, std::chrono::seconds(10), [&] { return sender_has_it; });
      return 99;
    });
  });
  Loop sender(true, [](FakeWindow& w) { w.Answer(WM_APP + 1, 5); });
  back_to = sender.hwnd();
  ASSERT_TRUE(sender.Run([&] { SendMessage(receiver.hwnd(), WM_NULL, 0, 0); }));
  struct Case {
    const char* name;
    UINT msg;
    LRESULT expect;
  } cases[] = {
      {"sent back through the mailbox", WM_APP, 6},
      {"sent back through the server", WM_APP + 2, 7},
      {"answered early with ReplyMessage", WM_APP + 3, 33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UntilIdle();
    LRESULT got = 0;
    ASSERT_TRUE(sender.Run([&] {
      got = SendMessage(receiver.hwnd(), c.msg, 0, 0);
      std::lock_guard<std::mutex> g(m);
      sender_has_it = true;
      cv.notify_all();
    }));
    EXPECT_EQ(c.expect, got);
  }
}

// A message left in the mailbox of a thread that ends unanswered, or sent
// to a window its thread destroyed since, fails as through the server.
TEST(Mailbox, ASendFailsWhenItsReceiverEndsOrItsWindowIsGone) {
  hu::test::Unit unit;
  std::mutex m;
  std::condition_variable cv;
  bool go_on = false, busy = false;
  HWND gone = nullptr;
  DWORD receiver_tid = 0;
  std::thread receiver([&] {
    FakeWindow w(TEXT("HuMailboxPeer"), TEXT("Ending"));
    FakeWindow doomed(TEXT("HuMailboxPeer"), TEXT("Doomed"));
    w.OnMessage(WM_APP, [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
      std::unique_lock<std::mutex> lk(m);
      busy = true;
      cv.notify_all();
      cv.wait_for(lk, std::chrono::seconds(10), [&] { return go_on; });
      return 0;
    });
    w.OnMessage(WM_APP + 1, [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
      DestroyWindow(gone);
      return 0;
    });
    {
      std::lock_guard<std::mutex> g(m);
      gone = doomed.hwnd();
      receiver_tid = GetCurrentThreadId();
      cv.notify_all();
    }
    MSG msg;
    // Until the posted WM_APP: its handler is the thread's last work.
    while (GetMessage(&msg, NULL, 0, 0) > 0) {
      DispatchMessage(&msg);
      if (msg.message == WM_APP) break;
    }
  });
  {
    std::unique_lock<std::mutex> lk(m);
    ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(10), [&] { return receiver_tid != 0; }));
  }
  Loop sender(true);
  HWND ending = FindWindow(NULL, TEXT("Ending"));
  ASSERT_TRUE(ending);
  ASSERT_TRUE(sender.Run([&] { SendMessage(gone, WM_NULL, 0, 0); }));
  ASSERT_TRUE(sender.Run([&] { SendMessage(ending, WM_APP + 1, 0, 0); }));  // destroys `gone`
  UntilIdle();
  LRESULT got = -1;
  DWORD error = 0;
  ASSERT_TRUE(sender.Run([&] {
    SetLastError(0);
    got = SendMessage(gone, WM_USER, 0, 0);
    error = GetLastError();
  }));
  EXPECT_EQ(0, got);
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE), error);

  // The receiver takes the posted WM_APP and stays in its handler; a send
  // waits in its mailbox until the thread ends.
  PostMessage(ending, WM_APP, 0, 0);
  {
    std::unique_lock<std::mutex> lk(m);
    ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(10), [&] { return busy; }));
  }
  std::shared_ptr<hu::win::Box> box = hu::win::BoxOf(receiver_tid);
  ASSERT_TRUE(box);
  std::atomic<bool> sent{false};
  std::thread waiter([&] {
    sender.Run([&] {
      SetLastError(0);
      got = SendMessage(ending, WM_USER, 0, 0);
      error = GetLastError();
    });
    sent = true;
  });
  auto until = Clock::now() + std::chrono::seconds(10);
  while (__atomic_load_n(&box->block->state, __ATOMIC_ACQUIRE) != hu::op::kBoxFull && Clock::now() < until)
    std::this_thread::yield();
  EXPECT_EQ(hu::op::kBoxFull, __atomic_load_n(&box->block->state, __ATOMIC_ACQUIRE));
  {
    std::lock_guard<std::mutex> g(m);
    go_on = true;
    cv.notify_all();
  }
  receiver.join();
  waiter.join();
  EXPECT_TRUE(sent);
  EXPECT_EQ(0, got);
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE), error);
}

// A thread's messages to another are handled in the order sent, whichever
// way each goes: a send through the receiver's mailbox does not overtake
// the sender's notifications, or its sends that timed out, still waiting
// at the server while the receiver is busy.
TEST(Mailbox, ASendComesAfterTheSendersMessagesStillWithTheServer) {
  constexpr UINT kHold = WM_APP + 20, kNote = WM_APP + 21;
  const struct Case {
    const char* name;
    std::function<void(HWND)> before;
  } cases[] = {
      {"two notifications",
       [](HWND to) {
         SendNotifyMessage(to, kNote, 1, 0);
         SendNotifyMessage(to, kNote, 2, 0);
       }},
      {"two sends that timed out",
       [](HWND to) {
         DWORD_PTR r = 0;
         EXPECT_FALSE(SendMessageTimeout(to, kNote, 1, 0, SMTO_NORMAL, 1, &r));
         EXPECT_FALSE(SendMessageTimeout(to, kNote, 2, 0, SMTO_NORMAL, 1, &r));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hu::test::Unit unit;
    std::mutex m;
    std::vector<WPARAM> order;
    std::atomic<bool> held{false}, sending{false};
    Loop receiver(false, [&](FakeWindow& w) {
      w.OnMessage(kHold, [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        held = true;
        // Busy until the last send is under way, and in its mailbox if it
        // went that way: no call of its own meanwhile.
        hu::test::Until([&] { return sending.load(); });
        hu::test::Until([] { return hu::win::HandedOffWaits(); }, 1);
        return 0;
      });
      w.OnMessage(kNote, [&](HWND, UINT, WPARAM wp, LPARAM) -> LRESULT {
        std::lock_guard<std::mutex> g(m);
        order.push_back(wp);
        return 0;
      });
    });
    Loop sender(true);
    const HWND to = receiver.hwnd();
    for (int i = 0; i < 2; i++) ASSERT_TRUE(sender.Run([to] { SendMessage(to, WM_NULL, 0, 0); }));
    UntilIdle();
    PostMessage(to, kHold, 0, 0);
    ASSERT_TRUE(hu::test::Until([&] { return held.load(); }));
    ASSERT_TRUE(sender.Run([&] { c.before(to); }));
    std::thread last([&] {
      EXPECT_TRUE(sender.Run([&] {
        sending = true;
        SendMessage(to, kNote, 3, 0);
      }));
    });
    last.join();
    ASSERT_TRUE(hu::test::Until([&] {
      std::lock_guard<std::mutex> g(m);
      return order.size() == 3;
    }));
    EXPECT_EQ((std::vector<WPARAM>{1, 2, 3}), order);
  }
}

// Senders that take turns at one receiver, as fast as they can, each get
// the answer to their own message.
TEST(Mailbox, SendersTakingTurnsEachGetTheirOwnAnswer) {
  hu::test::Unit unit;
  Loop receiver(false, [](FakeWindow& w) {
    w.OnMessage(WM_APP, [](HWND, UINT, WPARAM wp, LPARAM) -> LRESULT { return static_cast<LRESULT>(wp ^ 0x5A5A); });
  });
  constexpr int kSenders = 3, kSends = 200;
  std::vector<std::unique_ptr<Loop>> senders;
  for (int i = 0; i < kSenders; i++) senders.push_back(std::make_unique<Loop>(true));
  std::atomic<int> wrong{0};
  std::vector<std::thread> drivers;
  for (int i = 0; i < kSenders; i++) {
    drivers.emplace_back([&, i] {
      EXPECT_TRUE(senders[i]->Run([&] {
        for (int k = 0; k < kSends; k++) {
          const WPARAM wp = static_cast<WPARAM>(i * 100000 + k);
          if (SendMessage(receiver.hwnd(), WM_APP, wp, 0) != static_cast<LRESULT>(wp ^ 0x5A5A)) wrong++;
        }
      }));
    });
  }
  for (std::thread& t : drivers) t.join();
  EXPECT_EQ(0, wrong.load());
}

}  // namespace
