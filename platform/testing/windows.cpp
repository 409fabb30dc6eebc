/*
 * Gives tests a real window that records the messages it gets and answers them with handlers set
 * by the test, and loops that pump messages while the unit's clock moves. The window's user data
 * holds the Impl pointer, through which FakeProc finds the record, the handlers and any procedure
 * it replaced. One lock guards these, and handlers run outside it. RunFor pumps after each move of
 * the clock, so what falls due is handled at its own time.
 */
#include <windows.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "core/clock.h"
#include "hu/testing_windows.h"
#include "win/mmtimer.h"
#include "win/thread_timers.h"

namespace hu::test {

struct FakeWindow::Impl {
  HWND hwnd = nullptr;
  WNDPROC previous = nullptr;  // when the class was not ours
  mutable std::mutex lock;
  std::vector<RecordedMessage> messages;
  std::map<UINT, Handler> handlers;
};

namespace {

LRESULT CALLBACK FakeProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    // The Impl pointer given to CreateWindowExW arrives here. A message that comes before it has
    // nowhere to be recorded and gets the default handling.
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongW(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* impl = reinterpret_cast<FakeWindow::Impl*>(GetWindowLongW(hwnd, GWL_USERDATA));
  if (!impl) return DefWindowProcW(hwnd, msg, wp, lp);
  RecordedMessage rec;
  rec.hwnd = hwnd;
  rec.msg = msg;
  rec.wParam = wp;
  rec.lParam = lp;
  rec.from_other_thread = InSendMessage() != FALSE;
  // The sender's data is only good while the message is being handled, so the bytes are copied
  // into the record.
  if (msg == WM_COPYDATA && lp) {
    auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
    rec.data_word = cds->dwData;
    if (cds->cbData && cds->lpData) {
      auto* p = static_cast<const uint8_t*>(cds->lpData);
      rec.data.assign(p, p + cds->cbData);
    }
  }
  FakeWindow::Handler handler;
  WNDPROC previous;
  {
    // The handler is copied out and called after the lock is released, since it may send this
    // window a message or call Messages or OnMessage, which take the same lock.
    std::lock_guard<std::mutex> g(impl->lock);
    impl->messages.push_back(std::move(rec));
    auto it = impl->handlers.find(msg);
    if (it != impl->handlers.end()) handler = it->second;
    previous = impl->previous;
  }
  if (handler) return handler(hwnd, msg, wp, lp);
  if (previous) return CallWindowProcW(previous, hwnd, msg, wp, lp);
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

FakeWindow::FakeWindow(LPCWSTR cls, LPCWSTR title, DWORD style, DWORD exstyle, HWND parent)
    : impl_(std::make_unique<Impl>()) {
  WNDCLASSW existing;
  bool known = GetClassInfoW(nullptr, cls, &existing) != FALSE;
  // A class registered by an earlier FakeWindow is used again. A class with another procedure is
  // taken over after creation, so its creation messages are not recorded.
  bool ours = !known || existing.lpfnWndProc == FakeProc;
  if (!known) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = FakeProc;
    wc.lpszClassName = cls;
    RegisterClassW(&wc);
  }
  impl_->hwnd = CreateWindowExW(exstyle, cls, title, style, 0, 0, 0, 0, parent, nullptr, nullptr, impl_.get());
  if (!ours && impl_->hwnd) {
    // User data goes in before the procedure is swapped, so FakeProc finds its Impl from the first
    // message on.
    SetWindowLongW(impl_->hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(impl_.get()));
    impl_->previous = reinterpret_cast<WNDPROC>(
        SetWindowLongW(impl_->hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(FakeProc)));
  }
}

FakeWindow::~FakeWindow() {
  if (impl_->hwnd && IsWindow(impl_->hwnd)) {
    {
      std::lock_guard<std::mutex> g(impl_->lock);
      // Messages sent by DestroyWindow are still recorded, but no longer reach handlers whose
      // captured variables may be gone.
      impl_->handlers.clear();
    }
    DestroyWindow(impl_->hwnd);
  }
}

HWND FakeWindow::hwnd() const { return impl_->hwnd; }

std::vector<RecordedMessage> FakeWindow::Messages() const {
  std::lock_guard<std::mutex> g(impl_->lock);
  return impl_->messages;
}

std::vector<RecordedMessage> FakeWindow::Messages(UINT msg) const {
  std::lock_guard<std::mutex> g(impl_->lock);
  std::vector<RecordedMessage> out;
  for (const auto& m : impl_->messages)
    if (m.msg == msg) out.push_back(m);
  return out;
}

void FakeWindow::Clear() {
  std::lock_guard<std::mutex> g(impl_->lock);
  impl_->messages.clear();
}

void FakeWindow::Answer(UINT msg, LRESULT result) {
  OnMessage(msg, [result](HWND, UINT, WPARAM, LPARAM) { return result; });
}

void FakeWindow::OnMessage(UINT msg, Handler handler) {
  std::lock_guard<std::mutex> g(impl_->lock);
  impl_->handlers[msg] = std::move(handler);
}

// Returns how many messages were dispatched; a WM_QUIT ends the loop uncounted and is posted
// again.
int PumpMessages(int limit) {
  int n = 0;
  MSG msg;
  while (n < limit && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Left for the code under test's own loop.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    n++;
  }
  return n;
}

void RunFor(Unit& unit, uint64_t ms) {
  uint64_t target = NowMs() + ms;
  PumpMessages();
  if (ClockStepsWhenQuiet()) {
    // This thread waits on the clock like the others, so time steps while
    // it waits, and it handles its messages whenever one comes. A message
    // whose handling blocks (a driver call that sleeps) lets time pass the
    // target: what falls due after it waits for the next run.
    for (uint64_t now; (now = NowMs()) < target;) {
      MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(target - now), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      // One message at a time, so the clock is checked between them; the cap returns to the outer
      // check when messages keep coming.
      for (int n = 0; n < 10000 && NowMs() <= target && PumpMessages(1) == 1; n++) {
      }
    }
    return;
  }
  // From 100 with ms 50 the target is 150. A deadline at 120 moves the clock by 20 and is handled,
  // then the last 30 pass. One at exactly 150 is still handled, since only a later one ends the
  // loop.
  for (;;) {
    uint64_t next = std::min({unit.NextDeadline(), win::MmTimersNextDeadline(), win::WindowTimersNextDeadline()});
    uint64_t now = NowMs();
    if (next > target) {
      if (target > now) unit.Advance(target - now);
      win::MmTimersSettle();
      PumpMessages();
      return;
    }
    unit.Advance(next > now ? next - now : 0);
    // Multimedia timers run on their own thread, so they settle first and messages they post are
    // pumped in this turn.
    win::MmTimersSettle();
    PumpMessages();
  }
}

}  // namespace hu::test
