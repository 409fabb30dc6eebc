// A thread at work in a handler while its message wait is left with the
// server still sees what another thread sends or posts to it: that wait
// takes the message, and every wait and status call the handler makes
// counts it as the server counts what it still holds; the thread's own
// send through the server handles it first. The handler runs for a timer
// the thread took itself, for a message that came through its mailbox, or
// for one that came while it waits for its own send through another
// thread's mailbox.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/client.h"
#include "../common/parked_loop.h"
#include "../common/server_loop.h"
#include "hu/testing_windows.h"

namespace {

using hu::test::FakeWindow;
using hu::test::SendOnItsOwn;
using hu::test::ServerLoop;
using hu::test::Until;
using hu::test::UntilIdle;
using Loop = hu::test::ParkedLoop;

constexpr UINT kWork = WM_APP + 50;    // its handler runs the case
constexpr UINT kSent = WM_APP + 51;    // sent to the thread at work
constexpr UINT kPosted = WM_APP + 52;  // posted to it
constexpr UINT kAround = WM_APP + 53;  // its handler has another thread send kWork
constexpr LRESULT kSentAnswer = 61;
// What a wait is given to see the message: it sees it at once, or only
// when this runs out.
constexpr DWORD kPatienceMs = 3000;

enum class What { kSent, kPosted };

// Posts WM_NULL to the thread at work when a wait for input is still
// asleep after kPatienceMs: it missed what was there.
class Rescue {
 public:
  explicit Rescue(HWND hwnd) {
    t_ = std::thread([this, hwnd] {
      std::unique_lock<std::mutex> lk(m_);
      if (!cv_.wait_for(lk, std::chrono::milliseconds(kPatienceMs), [&] { return done_; })) {
        rescued_ = true;
        PostMessage(hwnd, WM_NULL, 0, 0);
      }
    });
  }
  ~Rescue() {
    {
      std::lock_guard<std::mutex> g(m_);
      done_ = true;
    }
    cv_.notify_all();
    if (t_.joinable()) t_.join();
  }
  // Ends the rescuer: true when it had to post.
  bool Rescued() {
    {
      std::lock_guard<std::mutex> g(m_);
      done_ = true;
    }
    cv_.notify_all();
    if (t_.joinable()) t_.join();
    return rescued_;
  }

 private:
  std::thread t_;
  std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false;
  std::atomic<bool> rescued_{false};
};

// A wait or status call, made at work with the message taken by the wait
// left with the server: true when it saw the message. One that handles
// what is sent to it has its sender answered by its end.
struct Call {
  const char* name;
  std::vector<What> whats;
  std::function<bool(HWND self, HANDLE never, HWND elsewhere)> sees;
  bool handles = false;
};

const Call kCalls[] = {
    {"MsgWaitForMultipleObjects(QS_SENDMESSAGE)", {What::kSent},
     [](HWND, HANDLE never, HWND) {
       return MsgWaitForMultipleObjects(1, &never, FALSE, kPatienceMs, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1;
     }},
    {"MsgWaitForMultipleObjects(QS_POSTMESSAGE)", {What::kPosted},
     [](HWND, HANDLE never, HWND) {
       return MsgWaitForMultipleObjects(1, &never, FALSE, kPatienceMs, QS_POSTMESSAGE) == WAIT_OBJECT_0 + 1;
     }},
    {"MsgWaitForMultipleObjectsEx(QS_ALLINPUT)", {What::kSent, What::kPosted},
     [](HWND, HANDLE never, HWND) {
       return MsgWaitForMultipleObjectsEx(1, &never, kPatienceMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE) ==
              WAIT_OBJECT_0 + 1;
     }},
    {"MsgWaitForMultipleObjects with no object, QS_ALLINPUT", {What::kSent, What::kPosted},
     [](HWND, HANDLE, HWND) {
       return MsgWaitForMultipleObjects(0, nullptr, FALSE, kPatienceMs, QS_ALLINPUT) == WAIT_OBJECT_0;
     }},
    {"WaitMessage", {What::kSent, What::kPosted},
     [](HWND self, HANDLE, HWND) {
       Rescue rescue(self);
       return WaitMessage() && !rescue.Rescued();
     }},
    {"GetQueueStatus(QS_SENDMESSAGE)", {What::kSent},
     [](HWND, HANDLE, HWND) { return (HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) != 0; }},
    {"GetQueueStatus(QS_POSTMESSAGE)", {What::kPosted},
     [](HWND, HANDLE, HWND) { return (HIWORD(GetQueueStatus(QS_POSTMESSAGE)) & QS_POSTMESSAGE) != 0; }},
    // Its own send handles the message sent to it: the sender has its
    // answer before the handler goes on.
    {"SendMessage through the server", {What::kSent},
     [](HWND, HANDLE, HWND elsewhere) { return SendMessage(elsewhere, WM_APP + 9, 0, 0) == 12; }, true},
};

// Where the handler runs, its wait left with the server.
enum class Where { kTimer, kMailboxMessage, kMailboxSend };

// The thread at work (`a`) and what makes its handler run.
class AtWork {
 public:
  explicit AtWork(Where where) : where_(where) {
    auto setup = [this](FakeWindow& w) {
      w.Answer(kSent, kSentAnswer);
      w.OnMessage(kWork, [this](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        work_();
        return 1;
      });
    };
    a_ = std::make_unique<Loop>(where != Where::kMailboxMessage, setup);
    const HWND a = a_->hwnd();
    if (where == Where::kMailboxMessage) {
      sender_ = std::make_unique<Loop>(true);
      // The first sends learn its thread and mailbox.
      for (int i = 0; i < 2; i++) EXPECT_TRUE(sender_->Run([a] { SendMessage(a, WM_NULL, 0, 0); }));
    }
    if (where == Where::kMailboxSend) {
      sender_ = std::make_unique<Loop>(true);
      Loop* c = sender_.get();
      peer_ = std::make_unique<Loop>(false, [c, a](FakeWindow& w) {
        w.OnMessage(kAround, [c, a](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
          return c->Run([a] { SendMessage(a, kWork, 0, 0); }) ? 1 : 0;
        });
      });
      const HWND b = peer_->hwnd();
      for (int i = 0; i < 2; i++) {
        EXPECT_TRUE(sender_->Run([a] { SendMessage(a, WM_NULL, 0, 0); }));
        EXPECT_TRUE(a_->Run([b] { SendMessage(b, WM_NULL, 0, 0); }));
      }
    }
  }

  HWND hwnd() const { return a_->hwnd(); }

  // Runs `work` on the thread at work, in its handler; true once it ran.
  // Its timer is stopped meanwhile: a timer due is input for the waits too.
  bool Run(std::function<void()> work) {
    const bool timer = where_ != Where::kMailboxMessage;
    const HWND self = a_->hwnd();
    work_ = [timer, self, work] {
      if (timer) KillTimer(self, 77);  // the loop's own, kept in the process: no call
      work();
      if (timer) SetTimer(self, 77, 1, NULL);
    };
    UntilIdle();
    const HWND a = a_->hwnd();
    switch (where_) {
      case Where::kTimer:
        return a_->Run(work_);
      case Where::kMailboxMessage:
        return sender_->Run([a] { SendMessage(a, kWork, 0, 0); });
      case Where::kMailboxSend: {
        const HWND b = peer_->hwnd();
        return a_->Run([b] { SendMessage(b, kAround, 0, 0); });
      }
    }
    return false;
  }

 private:
  Where where_;
  std::function<void()> work_;
  std::unique_ptr<Loop> a_, sender_, peer_;
};

const struct Context {
  const char* name;
  Where where;
} kContexts[] = {
    {"in a timer's handler", Where::kTimer},
    {"in the handler of a message through its mailbox", Where::kMailboxMessage},
    {"in a handler while its own send waits in another thread's mailbox", Where::kMailboxSend},
};

TEST(AtWork, EveryWaitAndStatusCallSeesWhatItsWaitLeftWithTheServerTook) {
  for (const Context& ctx : kContexts) {
    hu::test::Unit unit;
    HANDLE never = CreateEvent(NULL, TRUE, FALSE, NULL);
    ServerLoop elsewhere([](FakeWindow& w) { w.Answer(WM_APP + 9, 12); });
    AtWork at_work(ctx.where);
    const HWND self = at_work.hwnd();
    for (const Call& call : kCalls) {
      for (What what : call.whats) {
        // The work runs on another thread, which a trace does not follow.
        const std::string on = std::string(ctx.name) + ": " + call.name +
                               (what == What::kSent ? ", a message sent" : ", a message posted");
        ASSERT_TRUE(at_work.Run([&] {
          ASSERT_TRUE(hu::ServerParked()) << on << ": the handler runs with its wait left with the server";
          std::unique_ptr<SendOnItsOwn> sender;
          if (what == What::kSent) sender = std::make_unique<SendOnItsOwn>(self, kSent);
          // From another thread: a call of its own would take its wait back.
          else std::thread([self] { PostMessage(self, kPosted, 0, 0); }).join();
          // The wait left with the server has taken it.
          ASSERT_TRUE(Until([] { return hu::ServerParkedAnswered(); })) << on;
          const auto start = std::chrono::steady_clock::now();
          EXPECT_TRUE(call.sees(self, never, elsewhere.hwnd())) << on;
          EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kPatienceMs / 2)) << on;
          MSG m;
          if (what == What::kSent) {
            // Handled as the system's waits handle it, before the handler
            // ends, unless the call handled it itself.
            if (!call.handles) PeekMessage(&m, NULL, 0, 0, PM_NOREMOVE);
            EXPECT_TRUE(Until([&] { return sender->Done(); }, 2)) << on;
            EXPECT_EQ(kSentAnswer, sender->Result()) << on;
          } else {
            EXPECT_TRUE(PeekMessage(&m, NULL, kPosted, kPosted, PM_REMOVE)) << on;
          }
        })) << on;
      }
    }
    CloseHandle(never);
  }
}

// The thread holds a posted message its wait left with the server took,
// and another thread sends to it meanwhile: the look that follows (a
// system wait's PeekMessage) handles the sent message before it gives the
// kept one, as it would were both still the server's.
TEST(AtWork, AReceiveHandlesWhatIsSentBeforeAMessageItKept) {
  for (const Context& ctx : kContexts) {
    hu::test::Unit unit;
    AtWork at_work(ctx.where);
    const HWND self = at_work.hwnd();
    const std::string on = ctx.name;
    ASSERT_TRUE(at_work.Run([&] {
      ASSERT_TRUE(hu::ServerParked()) << on;
      std::thread([self] { PostMessage(self, kPosted, 0, 0); }).join();
      ASSERT_TRUE(Until([] { return hu::ServerParkedAnswered(); })) << on;
      // Taken back, the post is the thread's own now.
      EXPECT_TRUE(HIWORD(GetQueueStatus(QS_POSTMESSAGE)) & QS_POSTMESSAGE) << on;
      SendOnItsOwn sender(self, kSent);
      EXPECT_TRUE(Until([] { return (HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) != 0; })) << on;
      MSG m{};
      EXPECT_TRUE(PeekMessage(&m, NULL, 0, 0, PM_NOREMOVE)) << on;
      EXPECT_EQ(kPosted, m.message) << on;
      EXPECT_TRUE(Until([&] { return sender.Done(); }, 2)) << on << ": the sent message was handled first";
      EXPECT_EQ(kSentAnswer, sender.Result()) << on;
      EXPECT_TRUE(PeekMessage(&m, NULL, kPosted, kPosted, PM_REMOVE)) << on;
    })) << on;
  }
}

}  // namespace
