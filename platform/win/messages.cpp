// Sending, posting and receiving window messages.
//
// A message sent to a window of the calling thread is a direct call of its
// procedure. Sent to any other thread, it goes through the unit server and
// the sender waits; while it waits it handles the messages other threads
// send to it, so that A -> B -> A works.
//
// Only WM_COPYDATA's pointer is marshalled between processes: its bytes
// travel and the receiver gets a COPYDATASTRUCT pointing at its own copy,
// valid during the call. Every other message carries wParam and lParam as
// numbers; a pointer in them means nothing in another process.
#include <sys/eventfd.h>
#include <windows.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <set>
#include <vector>

#include "core/client.h"
#include "core/clock.h"
#include "core/wait.h"
#include "core/utf.h"
#include "hu/thread_lasting.h"
#include "win/mailbox.h"
#include "win/messages.h"
#include "win/state.h"
#include "win/thread_timers.h"

namespace hu::win {
namespace {

struct Inbound {
  uint64_t id;
  bool notify;
  bool replied;
  HandedOff* handed;  // came through the thread's mailbox, not the server
};

ThreadLasting<std::vector<Inbound>> t_inbound;
thread_local DWORD t_msg_time = 0;
thread_local POINT t_msg_pt = {0, 0};

std::mutex g_procs_lock;
std::set<TIMERPROC>& TimerProcs() {
  static auto* s = new std::set<TIMERPROC>();
  return *s;
}

// Once the process has begun to end (its static destructors, its atexit
// handlers), a message another process sends is refused as by a window
// that is gone: the objects behind its windows are being destroyed, and a
// static page's DestroyWindow handed a HOME sent by the shell to a frame
// half destroyed. Its own threads are still served, as a module link's
// close waits for them while they send.
bool EndingRefuses(uint32_t from) { return ProcessEnding() && !IsOwnThread(from); }

void HandleSent(WireReader& rd) {
  uint64_t id = 0;
  uint32_t flags = 0;
  op::WireMsg m{};
  rd.Get(id);
  rd.Get(flags);
  rd.Get(m);
  COPYDATASTRUCT cds{};
  std::vector<uint8_t> data;
  if (flags & op::kSendCopyData) {
    uint64_t word = 0;
    rd.Get(word);
    rd.GetBytes(data, op::kMaxCopyData);
    cds.dwData = static_cast<ULONG_PTR>(word);
    cds.cbData = static_cast<DWORD>(data.size());
    cds.lpData = data.empty() ? nullptr : data.data();
  }
  uint32_t from = 0;
  rd.Get(from);
  if (!rd.ok()) return;
  const bool notify = (flags & op::kSendNotify) != 0;
  LRESULT result = 0;
  // Destroyed since the server gave it out, or its process is ending: the
  // send fails as one to a window destroyed before it.
  uint32_t error = ERROR_INVALID_WINDOW_HANDLE;
  std::shared_ptr<LocalWindow> w = FindLocal(ToHwnd(m.hwnd));
  if (w && w->tid == ServerThreadId() && !EndingRefuses(from)) {
    LPARAM lp = (flags & op::kSendCopyData) ? reinterpret_cast<LPARAM>(&cds) : static_cast<LPARAM>(m.lparam);
    // Answers given before go out before the handler runs, whatever it does.
    ServerFlushNotices();
    t_inbound->push_back(Inbound{id, notify, false, nullptr});
    result = CallProc(w, m.message, static_cast<WPARAM>(m.wparam), lp);
    error = 0;
    bool replied = t_inbound->back().replied;
    t_inbound->pop_back();
    if (replied || notify) return;
  } else if (notify) {
    return;
  }
  // The answer is this send's alone, and goes now: with the receive that
  // follows, or on its own before the thread sleeps or runs anything else.
  WireWriter answer;
  answer.Put(id);
  answer.Put(static_cast<int64_t>(result));
  answer.Put(error);
  ServerNoticeSoon(op::kSendAnswer, answer);
}

// Whoever may have handled a message sent through the server gives its
// answer before the thread goes back to its caller.
struct AnswersOut {
  AnswersOut() = default;
  AnswersOut(const AnswersOut&) = delete;
  AnswersOut& operator=(const AnswersOut&) = delete;
  ~AnswersOut() { ServerFlushNotices(); }
};

// A message another thread left in this thread's mailbox, handled as one
// sent through the server is; false when none waits.
bool HandleHandedOff() {
  HandedOff h;
  if (!TakeHandedOff(&h)) return false;
  std::shared_ptr<LocalWindow> w = FindLocal(ToHwnd(h.msg.hwnd));
  if (h.flags == ~0u || !w || w->tid != ServerThreadId()) {
    AnswerHandedOff(h, op::kAnswerNotHere, 0, 0);
    return true;
  }
  if (EndingRefuses(h.from)) {
    AnswerHandedOff(h, op::kAnswerDone, 0, ERROR_INVALID_WINDOW_HANDLE);
    return true;
  }
  COPYDATASTRUCT cds{};
  LPARAM lp = static_cast<LPARAM>(h.msg.lparam);
  if (h.flags & op::kSendCopyData) {
    cds.dwData = static_cast<ULONG_PTR>(h.copy_word);
    cds.cbData = static_cast<DWORD>(h.data.size());
    cds.lpData = h.data.empty() ? nullptr : h.data.data();
    lp = reinterpret_cast<LPARAM>(&cds);
  }
  ServerFlushNotices();
  t_inbound->push_back(Inbound{0, false, false, &h});
  LRESULT result = CallProc(w, h.msg.message, static_cast<WPARAM>(h.msg.wparam), lp);
  t_inbound->pop_back();
  AnswerHandedOff(h, op::kAnswerDone, result, 0);  // nothing when ReplyMessage answered
  return true;
}

void DrainBell(int bell) {
  eventfd_t v;
  if (bell >= 0) (void)eventfd_read(bell, &v);
}

void FillMsg(const op::WireMsg& m, MSG* out) {
  out->hwnd = ToHwnd(m.hwnd);
  out->message = m.message;
  out->wParam = static_cast<WPARAM>(m.wparam);
  out->lParam = static_cast<LPARAM>(m.lparam);
  out->time = m.time;
  out->pt = POINT{m.x, m.y};
}

// Reads one MsgReply. Sent messages are handled here and give false: the
// caller asks again.
bool ReadReply(WireReader& rd, Received* got) {
  uint8_t kind = 0;
  rd.Get(kind);
  got->kind = kind;
  switch (kind) {
    case op::kMsgSent:
      HandleSent(rd);
      return false;
    case op::kMsgPosted:
    case op::kMsgQuit:
      rd.Get(got->msg);
      break;
    case op::kMsgSendDone:
      rd.Get(got->send_id);
      rd.Get(got->result);
      rd.Get(got->error);
      break;
    default:
      got->kind = op::kMsgNone;
      break;
  }
  return true;
}

}  // namespace

namespace {

// Messages a parked GetMessage brought back for a request that did not take
// them (a send's wait, a filtered peek): the oldest of the queue, so they
// come before anything the server still holds.
ThreadLasting<std::deque<op::WireMsg>> t_taken;

bool InRange(UINT min, UINT max, UINT msg) { return (min == 0 && max == 0) || (msg >= min && msg <= max); }

bool TakesWindow(uint32_t filter, uint32_t hwnd) {
  if (filter == 0) return true;
  if (filter == 0xFFFFFFFFu) return hwnd == 0;
  return hwnd == filter || (hwnd && IsChild(ToHwnd(filter), ToHwnd(hwnd)));
}

// Keeps a posted message (or WM_QUIT) a wait left with the server brought
// back for a request that did not take it; a WM_PAINT taken back is not
// kept: the server makes it again while the window still needs it.
void Keep(const Received& got, bool taken_back) {
  if (got.kind != op::kMsgPosted && got.kind != op::kMsgQuit) return;
  if (taken_back && got.msg.message == WM_PAINT) return;
  t_taken->push_back(got.msg);
}

// The input the thread holds itself, as the QS_ kinds of its queue: what
// its wait left with the server brought back when another call took the
// wait back. To the server it is gone, so every wait and status call
// counts it as the server counts what it still holds. Posted messages join
// t_taken; a sent one stays set aside for the next receive, which handles
// it before anything else.
uint32_t HeldInput() {
  if (const WireMessage* r = ServerPeekSetAside()) {
    uint8_t kind = op::kMsgNone;
    r->reader().Get(kind);
    if (r->hdr.status != 0 || kind != op::kMsgSent) {
      WireMessage back;
      ServerTakeSetAside(&back);
      WireReader rd = back.reader();
      Received got;
      if (back.hdr.status == 0 && ReadReply(rd, &got)) Keep(got, true);
    }
  }
  uint32_t kinds = ServerPeekSetAside() ? QS_SENDMESSAGE : 0;
  for (const op::WireMsg& m : *t_taken) kinds |= op::QueueKindOf(m.message);
  return kinds;
}

// Handles the sent message HeldInput left set aside.
void HandleSetAside() {
  WireMessage sent;
  if (!ServerTakeSetAside(&sent) || sent.hdr.status != 0) return;
  WireReader rd = sent.reader();
  Received got;
  ReadReply(rd, &got);
}

Received Got(uint8_t kind, const op::WireMsg& m) {
  Received got;
  got.kind = kind;
  got.msg = m;
  t_msg_time = m.time;
  t_msg_pt = POINT{m.x, m.y};
  return got;
}

WireWriter GetRequest(uint32_t hwnd_filter, UINT min, UINT max, uint32_t flags, uint64_t wait_send, uint64_t until) {
  WireWriter w;
  w.Put(hwnd_filter);
  w.Put(static_cast<uint32_t>(min));
  w.Put(static_cast<uint32_t>(max));
  w.Put(flags);
  w.Put(wait_send);
  w.Put(until);
  return w;
}

}  // namespace

Received Receive(uint32_t hwnd_filter, UINT min, UINT max, uint32_t flags, uint64_t wait_send) {
  const bool remove = (flags & op::kGetRemove) != 0;
  const bool sent_only = (flags & op::kGetSentOnly) || wait_send;
  const bool timers = !sent_only && InRange(min, max, WM_TIMER) && ThreadHasTimers();
  // A message loop's plain GetMessage on the real clock is left with the
  // server while the thread sleeps until its next timer, if it has one: a
  // timer that falls due then, and is handled without a call, costs the
  // server nothing, and a message sent to it may come through its mailbox.
  const bool may_park = !sent_only && flags == (op::kGetRemove | op::kGetWait) && hwnd_filter == 0 && min == 0 &&
                        max == 0 && !ServerClockIsManual() && !ClockIsManual();
  auto matches = [&](const op::WireMsg& m) {
    return !sent_only && TakesWindow(hwnd_filter, m.hwnd) && InRange(min, max, m.message);
  };
  AnswersOut answers;
  bool sent_asked = false;
  for (;;) {
    // Sent messages come first; one in the mailbox is as good as any.
    if (HandleHandedOff()) continue;
    WireMessage r;
    bool have = ServerTakeSetAside(&r);
    // Taken back by another call: not yet this request's answer.
    bool set_aside = have;
    if (!have && ServerParked()) {
      if (may_park) {
        // Its answer may be on the way: a timer comes only after it.
        have = ServerAwaitParked(0, &r);
        // Posted messages a send's wait brought back come before a timer,
        // and while one is kept the thread does not sleep.
        const bool kept = !t_taken->empty();
        op::WireMsg m;
        if (!have && !kept && TakeTimerMessage(0, true, &m)) return Got(op::kMsgPosted, m);
        if (!have && !kept) {
          // Asleep until its next timer, or one another thread sets sooner.
          // Its mailbox takes a sent message meanwhile, which rings it too.
          TimerWaitScope asleep(TimerWait::kInProcess);
          OpenMailbox();
          uint32_t ms = MsUntilTimer(0);
          have = ServerAwaitParked(ms == 0xFFFFFFFFu ? -1 : static_cast<int>(ms), &r, asleep.bell());
          DrainBell(asleep.bell());
          if (!have) continue;
        }
      } else if (!(flags & op::kGetWait) && !wait_send) {
        have = ServerAwaitParked(0, &r);
      } else {
        ServerUnpark();
        have = set_aside = ServerTakeSetAside(&r);
      }
    }
    if (have) {
      // The answer to a GetMessage parked earlier, for this request or not.
      if (r.hdr.status != 0) continue;
      WireReader rd = r.reader();
      Received got;
      if (!ReadReply(rd, &got)) continue;  // a sent message, handled
      Keep(got, set_aside);
    }
    if (auto it = std::find_if(t_taken->begin(), t_taken->end(), matches); it != t_taken->end()) {
      // A kept message comes after those sent to the thread. A wait left
      // with the server takes them at once; without one, the server is
      // asked for them first.
      if (!ServerParked() && !sent_asked) {
        WireMessage s = ServerCall(op::kGetMessage, GetRequest(0, 0, 0, op::kGetSentOnly, 0, kForever));
        WireReader rd = s.reader();
        Received got;
        // One handled, there may be more; none, the kept one is next.
        sent_asked = s.hdr.status != 0 || ReadReply(rd, &got);
        continue;
      }
      op::WireMsg m = *it;
      if (remove) t_taken->erase(it);
      return Got(m.message == WM_QUIT ? op::kMsgQuit : op::kMsgPosted, m);
    }
    if (ServerParked() && !(flags & op::kGetWait) && !wait_send) {
      // The wait left with the server takes anything that comes, at once:
      // while it has no answer the server holds nothing for this thread.
      op::WireMsg m;
      if (timers && TakeTimerMessage(hwnd_filter, remove, &m)) return Got(op::kMsgPosted, m);
      return Received{};
    }
    uint32_t ask = flags;
    uint64_t until = kForever;
    // A wait in the server ends only on the timers it knows of: from the
    // look at the thread's timers on, one another thread sets goes there.
    const bool waits = (flags & op::kGetWait) && !sent_only;
    TimerWaitScope in_server(waits ? TimerWait::kInServer : TimerWait::kAwake);
    const bool timers_now = waits ? !sent_only && InRange(min, max, WM_TIMER) && ThreadHasTimers() : timers;
    bool park_behind = false;
    if ((timers_now || may_park) && (flags & op::kGetWait)) {
      // The server ends the wait at the timer's own time, not at a time
      // counted from here: the clock may move before the server holds it.
      until = timers_now ? TimerDueAt(hwnd_filter) : kForever;
      const bool parks = may_park && ServerCanPark();
      if (parks && !HasOwnBox()) OwnBox();  // once: it takes messages while it sleeps
      if (until <= NowMs()) {
        ask &= ~op::kGetWait;  // a timer is due: it comes unless something else waits
        until = kForever;
        // Its wait is left with the server behind the question, for the
        // timer's handler to run with.
        park_behind = parks;
      } else if (parks) {
        in_server.End();
        ServerPark(op::kGetMessage, GetRequest(hwnd_filter, min, max, flags | op::kGetMarked, wait_send, kForever),
                   op::kGetCancel);
        OpenMailbox();
        continue;
      }
    }
    // A wait in the server does not end on the bell: senders go there.
    if (((ask & op::kGetWait) || wait_send) && !park_behind && CloseMailbox()) continue;
    WireWriter w = GetRequest(hwnd_filter, min, max, ask, wait_send, until);
    // A wait for a message is a wait like any other: a thread that takes
    // part in stepping when quiet lends its clock token meanwhile.
    if (park_behind) {
      in_server.End();
      r = ServerCallThenPark(op::kGetMessage, w,
                             GetRequest(hwnd_filter, min, max, flags | op::kGetMarked, wait_send, kForever),
                             op::kGetCancel);
      OpenMailbox();
    } else {
      r = (ask & op::kGetWait) ? ServerBlockingCall(op::kGetMessage, w) : ServerCall(op::kGetMessage, w);
    }
    in_server.End();
    Received got;
    if (r.hdr.status != 0) return got;
    WireReader rd = r.reader();
    if (!ReadReply(rd, &got)) continue;
    if (got.kind == op::kMsgPosted || got.kind == op::kMsgQuit) return Got(got.kind, got.msg);
    if (got.kind != op::kMsgNone) return got;
    op::WireMsg m;
    if (timers_now && TakeTimerMessage(hwnd_filter, remove, &m)) return Got(op::kMsgPosted, m);
    // A wait that ended on a timer's time finds it gone: killed meanwhile.
    if (flags & op::kGetWait) continue;
    return got;
  }
}

void HandleSentNow() { Receive(0, 0, 0, op::kGetSentOnly, 0); }

namespace {

// Whether the thread waits for the answer to a send through a mailbox. Its
// block holds one answer: a send made meanwhile, by a handler it runs
// while it waits, goes through the server, whose answers are each their
// send's own.
thread_local bool t_handing_off = false;

// This thread's messages on their way through the server that its
// receiver may not have taken yet, by window: notifications, sends that
// timed out (their message stays with the receiver) and sends still
// waiting for their answer (a handler run meanwhile may send again). A
// send through the receiver's mailbox would overtake them: to a window of
// the same thread this one sends through the server, whose queue keeps
// the order, until a send there is answered (every message before it in
// that queue was taken by then).
struct OnItsWay {
  uint32_t hwnd;
  bool waits;  // a send waiting for its answer; else one left with the receiver
};
ThreadLasting<std::vector<OnItsWay>> t_on_its_way;

// Whether this thread has a message on its way to thread `tid` through the
// server.
bool OnItsWayTo(uint32_t tid) {
  for (auto it = t_on_its_way->begin(); it != t_on_its_way->end();) {
    const uint32_t t = ThreadOfWindow(ToHwnd(it->hwnd));
    if (t == tid) return true;
    // The window is gone, and what was left for it with it.
    if (!t && !it->waits) {
      it = t_on_its_way->erase(it);
      continue;
    }
    ++it;
  }
  return false;
}

// Keeps the entry of a send through the server while it is on its way, and
// afterwards what it tells of the messages before it.
class ThroughServer {
 public:
  ThroughServer(HWND hwnd, bool waits) : hwnd_(FromHwnd(hwnd)), waits_(waits) {
    if (waits_) t_on_its_way->push_back(OnItsWay{hwnd_, true});
  }
  ThroughServer(const ThroughServer&) = delete;
  ThroughServer& operator=(const ThroughServer&) = delete;
  ~ThroughServer() {
    if (waits_) {
      for (auto it = t_on_its_way->end(); it != t_on_its_way->begin();) {
        --it;
        if (it->hwnd == hwnd_ && it->waits) {
          t_on_its_way->erase(it);
          break;
        }
      }
    }
    if (error_ == ERROR_TIMEOUT || (!waits_ && error_ == 0)) {
      Leave();
    } else if (waits_ && error_ == 0) {
      Answered();
    }
  }
  void Ended(DWORD error) { error_ = error; }

 private:
  // Its message stays with the receiver.
  void Leave() {
    for (const OnItsWay& o : *t_on_its_way)
      if (o.hwnd == hwnd_ && !o.waits) return;
    t_on_its_way->push_back(OnItsWay{hwnd_, false});
  }
  // Answered: those left before it for the same thread were taken.
  void Answered() {
    if (std::none_of(t_on_its_way->begin(), t_on_its_way->end(), [](const OnItsWay& o) { return !o.waits; })) return;
    const uint32_t tid = ThreadOfWindow(ToHwnd(hwnd_));
    std::erase_if(*t_on_its_way,
                  [&](const OnItsWay& o) { return !o.waits && (o.hwnd == hwnd_ || ThreadOfWindow(ToHwnd(o.hwnd)) == tid); });
  }

  uint32_t hwnd_;
  bool waits_;
  DWORD error_ = ERROR_INVALID_WINDOW_HANDLE;
};

// A send from a thread whose message wait is left with the server, on the
// real clock, to one asleep in its own: through the receiver's mailbox,
// without the server. False when it cannot go that way (the server takes
// it then); a send to a thread asks for what this keeps of it first.
bool SendHandedOff(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, uint32_t flags, LRESULT* result, DWORD* error) {
  if (flags & ~op::kSendCopyData) return false;
  if (t_handing_off) return false;
  if (!ServerParked() || ServerClockIsManual() || ClockIsManual() || ClockCounted()) return false;
  if (!HasOwnBox()) {
    OwnBox();
    return false;
  }
  // What the process keeps of the receiver may need a call, which takes
  // the wait back: it is left again below.
  const uint32_t tid = ThreadOfWindow(hwnd);
  if (!tid || tid == ServerThreadId() || !BoxOf(tid)) return false;
  if (!t_on_its_way->empty() && OnItsWayTo(tid)) return false;
  op::WireMsg m{};
  m.hwnd = FromHwnd(hwnd);
  m.message = msg;
  m.wparam = static_cast<uint64_t>(wp);
  m.lparam = static_cast<int64_t>(lp);
  m.time = static_cast<uint32_t>(NowMs());
  POINT pt{};
  GetCursorPos(&pt);
  m.x = pt.x;
  m.y = pt.y;
  const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
  const bool copy = (flags & op::kSendCopyData) != 0;
  if (copy) m.lparam = 0;
  uint32_t ticket = 0;
  // Waiting for its answer from the moment the message can be taken, it
  // takes what is sent to it: not hung, as a sender waiting in the server
  // is not. Marked after the put, a receiver that took the message at once
  // could find it unmarked and long since it last asked.
  ServerMarkSending(true);
  if (!PutHandedOff(tid, m, flags, copy ? static_cast<uint64_t>(cds->dwData) : 0, copy ? cds->lpData : nullptr,
                    copy ? cds->cbData : 0, &ticket)) {
    ServerMarkSending(false);
    return false;
  }
  // Awake while it waits, as a send through the server is: the unit is
  // not idle while a message is on its way. What the server brings for the
  // wait left with it is handled (a message sent to this thread) or kept
  // (posted ones), and the wait left again.
  const int bell = ThreadBell();
  uint32_t how = 0, err = 0;
  int64_t res = 0;
  struct Waiting {
    Waiting() { t_handing_off = true; }
    ~Waiting() {
      t_handing_off = false;
      ServerMarkSending(false);
    }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;
  } waiting;
  while (!HandOffAnswered(ticket, &how, &res, &err)) {
    // A message sent to this thread meanwhile, through its own mailbox (its
    // receiver's answer may need it) or through the server, is handled; a
    // handler's call takes the wait back, and it is left again.
    if (HandleHandedOff()) continue;
    WireMessage r;
    bool have = ServerTakeSetAside(&r);
    const bool set_aside = have;
    if (!have && !ServerParked()) {
      ServerPark(op::kGetMessage, GetRequest(0, 0, 0, op::kGetRemove | op::kGetWait | op::kGetMarked, 0, kForever),
                 op::kGetCancel);
      continue;
    }
    if (!have) {
      // Asleep for its answer, but at work all the same: the unit is not
      // idle while its message is on the way.
      have = ServerAwaitParked(-1, &r, bell, false);
      DrainBell(bell);
    }
    if (!have || r.hdr.status != 0) continue;
    WireReader rd = r.reader();
    Received got;
    if (ReadReply(rd, &got)) Keep(got, set_aside);
  }
  if (how == op::kAnswerNotHere) {
    ForgetWindow(hwnd);
    return false;
  }
  *result = static_cast<LRESULT>(res);
  *error = err;
  return true;
}

}  // namespace

LRESULT SendRemote(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, uint32_t flags, uint32_t timeout, DWORD* error) {
  AnswersOut answers;
  {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
    const bool copy = msg == WM_COPYDATA && cds;
    LRESULT result = 0;
    if (timeout == INFINITE && (!copy || (cds->cbData <= op::kMailboxData && (cds->cbData == 0 || cds->lpData))) &&
        SendHandedOff(hwnd, msg, wp, lp, flags | (copy ? op::kSendCopyData : 0), &result, error))
      return result;
  }
  WireWriter w;
  w.Put(FromHwnd(hwnd));
  w.Put(static_cast<uint32_t>(msg));
  w.Put(static_cast<uint64_t>(wp));
  w.Put(static_cast<int64_t>(lp));
  const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
  if (msg == WM_COPYDATA && cds) {
    if (cds->cbData > op::kMaxCopyData || (cds->cbData && !cds->lpData)) {
      *error = ERROR_INVALID_PARAMETER;
      return 0;
    }
    flags |= op::kSendCopyData;
  }
  w.Put(flags);
  w.Put(timeout);
  if (flags & op::kSendCopyData) {
    w.Put(static_cast<uint64_t>(cds->dwData));
    w.PutBytes(cds->lpData, cds->cbData);
  }
  // The sender waits while its receiver handles the message: with its
  // clock token lent, a receiver that waits on the unit clock itself (a
  // test's thread between two steps) gets to it. Messages sent to it come
  // through the server meanwhile. Those sent before are handled first,
  // unless it handles none (SMTO_BLOCK) or does not wait: one its wait left
  // with the server took (the wait is taken back for it), one in its
  // mailbox. A handler may leave a wait with the server again.
  if (flags & (op::kSendNotify | op::kSendBlock)) {
    if (CloseMailbox()) HandleHandedOff();
  } else {
    for (;;) {
      if (ServerParked()) ServerUnpark();
      if (HeldInput() & QS_SENDMESSAGE) {
        HandleSetAside();
        continue;
      }
      if (CloseMailbox() && HandleHandedOff()) continue;
      break;
    }
  }
  ThroughServer on_its_way(hwnd, !(flags & op::kSendNotify));
  WireMessage r = ServerBlockingCall(op::kSendMessage, w);
  Received got;
  if (r.hdr.status != 0) {
    *error = static_cast<DWORD>(r.hdr.status);
    return 0;
  }
  WireReader rd = r.reader();
  uint64_t id = 0;
  rd.Get(id);
  if (!ReadReply(rd, &got)) got = Receive(0, 0, 0, op::kGetSentOnly | op::kGetWait, id);
  *error = got.kind == op::kMsgSendDone ? got.error : ERROR_INVALID_WINDOW_HANDLE;
  on_its_way.Ended(*error);
  return static_cast<LRESULT>(got.result);
}

std::vector<HWND> ListChildren(HWND parent) {
  WireWriter w;
  w.Put(FromHwnd(parent));
  WireMessage r = Call(op::kEnumWindows, w);
  std::vector<HWND> out;
  if (Failed(r)) return out;
  WireReader rd = r.reader();
  uint32_t n = 0;
  rd.Get(n);
  for (uint32_t i = 0; i < n && rd.ok(); i++) out.push_back(ToHwnd(rd.Take<uint32_t>()));
  return out;
}

bool IsOwnThreadWindow(HWND hwnd, std::shared_ptr<LocalWindow>* out) {
  std::shared_ptr<LocalWindow> w = FindLocal(hwnd);
  if (!w || w->tid != ServerThreadId()) return false;
  if (out) *out = std::move(w);
  return true;
}

void RememberTimerProc(TIMERPROC proc) {
  std::lock_guard<std::mutex> g(g_procs_lock);
  TimerProcs().insert(proc);
}

bool IsTimerProc(TIMERPROC proc) {
  std::lock_guard<std::mutex> g(g_procs_lock);
  return TimerProcs().count(proc) != 0;
}

}  // namespace hu::win

using namespace hu;
using namespace hu::win;

namespace {

// Sends to one window, or to every top-level window for HWND_BROADCAST (one
// at a time; each of them in turn).
LRESULT SendOne(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, uint32_t flags, uint32_t timeout, DWORD* error) {
  *error = 0;
  std::shared_ptr<LocalWindow> w;
  if (IsOwnThreadWindow(hWnd, &w)) return CallProc(w, Msg, wParam, lParam);
  return SendRemote(hWnd, Msg, wParam, lParam, flags, timeout, error);
}

}  // namespace

LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  DWORD error = 0;
  if (hWnd == HWND_BROADCAST) {
    for (HWND h : ListChildren(nullptr)) SendOne(h, Msg, wParam, lParam, 0, INFINITE, &error);
    return 0;
  }
  LRESULT r = SendOne(hWnd, Msg, wParam, lParam, 0, INFINITE, &error);
  if (error) SetLastError(error);
  return r;
}

// A send that times out leaves the message with its receiver, which still
// handles it; only the sender stops waiting.
LRESULT SendMessageTimeoutW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT fuFlags, UINT uTimeout,
                            PDWORD_PTR lpdwResult) {
  DWORD error = 0;
  uint32_t flags = 0;
  if (fuFlags & SMTO_BLOCK) flags |= op::kSendBlock;
  if (fuFlags & SMTO_ABORTIFHUNG) flags |= op::kSendAbortIfHung;
  if (fuFlags & SMTO_NOTIMEOUTIFNOTHUNG) flags |= op::kSendNoTimeoutIfNotHung;
  if (hWnd == HWND_BROADCAST) {
    for (HWND h : ListChildren(nullptr)) SendOne(h, Msg, wParam, lParam, flags, uTimeout, &error);
    if (lpdwResult) *lpdwResult = 0;
    return TRUE;
  }
  LRESULT r = SendOne(hWnd, Msg, wParam, lParam, flags, uTimeout, &error);
  if (lpdwResult) *lpdwResult = static_cast<DWORD_PTR>(r);
  if (error) {
    SetLastError(error);
    return 0;
  }
  return TRUE;
}

BOOL SendNotifyMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  DWORD error = 0;
  if (hWnd == HWND_BROADCAST) {
    for (HWND h : ListChildren(nullptr)) SendOne(h, Msg, wParam, lParam, op::kSendNotify, INFINITE, &error);
    return TRUE;
  }
  SendOne(hWnd, Msg, wParam, lParam, op::kSendNotify, INFINITE, &error);
  if (error) {
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  WireWriter w;
  w.Put(FromHwnd(hWnd));
  w.Put(static_cast<uint32_t>(Msg));
  w.Put(static_cast<uint64_t>(wParam));
  w.Put(static_cast<int64_t>(lParam));
  return Failed(Call(op::kPostMessage, w)) ? FALSE : TRUE;
}

BOOL PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
  WireWriter w;
  w.Put(static_cast<uint32_t>(idThread));
  w.Put(static_cast<uint32_t>(Msg));
  w.Put(static_cast<uint64_t>(wParam));
  w.Put(static_cast<int64_t>(lParam));
  return Failed(Call(op::kPostThreadMessage, w)) ? FALSE : TRUE;
}

void PostQuitMessage(int nExitCode) {
  WireWriter w;
  w.Put(static_cast<int32_t>(nExitCode));
  Call(op::kPostQuit, w);
}

static uint32_t FilterOf(HWND hWnd) {
  return hWnd == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)) ? 0xFFFFFFFFu : FromHwnd(hWnd);
}

BOOL GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
  if (!lpMsg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // Waiting for a window that does not exist would never end.
  if (hWnd && FilterOf(hWnd) != 0xFFFFFFFFu && !IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  Received got = Receive(FilterOf(hWnd), wMsgFilterMin, wMsgFilterMax, op::kGetRemove | op::kGetWait, 0);
  if (got.kind == op::kMsgNone) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  FillMsg(got.msg, lpMsg);
  return lpMsg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
  uint32_t flags = (wRemoveMsg & PM_REMOVE) ? op::kGetRemove : 0;
  Received got = Receive(FilterOf(hWnd), wMsgFilterMin, wMsgFilterMax, flags, 0);
  if (got.kind != op::kMsgPosted && got.kind != op::kMsgQuit) return FALSE;
  if (lpMsg) FillMsg(got.msg, lpMsg);
  return TRUE;
}

BOOL TranslateMessage(const MSG* lpMsg) {
  if (!lpMsg || lpMsg->message != WM_KEYDOWN) return FALSE;
  WPARAM vk = lpMsg->wParam;
  WCHAR ch = 0;
  if (vk >= '0' && vk <= '9') ch = static_cast<WCHAR>(vk);
  else if (vk >= 'A' && vk <= 'Z') ch = static_cast<WCHAR>(vk - 'A' + 'a');
  else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) ch = static_cast<WCHAR>('0' + (vk - VK_NUMPAD0));
  else if (vk == VK_SPACE) ch = ' ';
  else if (vk == VK_RETURN) ch = '\r';
  else if (vk == VK_BACK) ch = 8;
  else if (vk == VK_TAB) ch = 9;
  else if (vk == VK_ESCAPE) ch = 27;
  if (!ch) return FALSE;
  PostMessageW(lpMsg->hwnd, WM_CHAR, ch, lpMsg->lParam);
  return TRUE;
}

LRESULT DispatchMessageW(const MSG* lpMsg) {
  if (!lpMsg) return 0;
  if (lpMsg->message == WM_TIMER && lpMsg->lParam) {
    // Only procedures this process gave to SetTimer are called: a posted
    // WM_TIMER could carry any number.
    auto proc = reinterpret_cast<TIMERPROC>(lpMsg->lParam);
    if (IsTimerProc(proc)) proc(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, GetTickCount());
    return 0;
  }
  std::shared_ptr<LocalWindow> w;
  if (!lpMsg->hwnd || !IsOwnThreadWindow(lpMsg->hwnd, &w)) return 0;
  return CallProc(w, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

namespace {

// A wait that takes queue input: the thread's own timers end it too, as
// input, when the mask asks for QS_TIMER. Objects come first, as in the
// server's answer.
DWORD MsgWait(DWORD n, const HANDLE* handles, BOOL all, DWORD ms, DWORD mask) {
  for (;;) {
    // A wait left with the server would take what comes meanwhile, unseen
    // by this one: it is taken back first, and what it brought is input
    // already there.
    if (ServerParked()) ServerUnpark();
    if (HeldInput() & mask) {
      DWORD r = n ? ServerWait(n, handles, all, 0, mask) : WAIT_TIMEOUT;
      return r == WAIT_TIMEOUT ? WAIT_OBJECT_0 + n : r;
    }
    // Messages sent to it come through the server meanwhile.
    if (!CloseMailbox()) break;
    if (mask & QS_SENDMESSAGE) return WAIT_OBJECT_0 + n;
    HandleHandedOff();  // its handler may leave a wait with the server again
  }
  if (!(mask & QS_TIMER)) return ServerWait(n, handles, all, ms, mask);
  // From the look at its timers on, one another thread sets goes to the
  // server, which ends this wait for it.
  TimerWaitScope in_server(TimerWait::kInServer);
  if (!ThreadHasTimers()) return ServerWait(n, handles, all, ms, mask);
  // Both ends are unit times the server is given as they are: the clock
  // may move before it holds the wait.
  const uint64_t deadline = DeadlineAfter(ms);
  for (;;) {
    const uint64_t until = std::min(TimerDueAt(0), deadline);
    DWORD r = until <= NowMs() ? ServerWait(n, handles, all, 0, mask) : ServerWait(n, handles, all, INFINITE, mask, until);
    if (r != WAIT_TIMEOUT) return r;
    if (TimerDueAt(0) <= NowMs()) return WAIT_OBJECT_0 + n;
    if (deadline <= NowMs()) return WAIT_TIMEOUT;
  }
}

}  // namespace

BOOL WaitMessage(void) { return MsgWait(0, nullptr, FALSE, INFINITE, QS_ALLINPUT) != WAIT_FAILED; }

DWORD MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll, DWORD dwMilliseconds,
                                DWORD dwWakeMask) {
  return MsgWait(nCount, pHandles, fWaitAll, dwMilliseconds, dwWakeMask ? dwWakeMask : 0);
}

DWORD MsgWaitForMultipleObjectsEx(DWORD nCount, const HANDLE* pHandles, DWORD dwMilliseconds, DWORD dwWakeMask,
                                  DWORD dwFlags) {
  return MsgWait(nCount, pHandles, (dwFlags & MWMO_WAITALL) ? TRUE : FALSE, dwMilliseconds, dwWakeMask);
}

DWORD GetQueueStatus(UINT flags) {
  WireWriter w;
  w.Put(static_cast<uint32_t>(flags));
  // A wait left with the server is taken back in the same write: what it
  // brought comes first, set aside, and is held input then.
  WireMessage r = Call(op::kQueueStatus, w);
  if (Failed(r)) return 0;
  uint32_t kinds = r.reader().Take<uint32_t>();
  if ((flags & QS_TIMER) && ThreadHasTimers() && TimerDueAt(0) <= NowMs()) kinds |= QS_TIMER;
  kinds |= HeldInput() & flags;
  if (HandedOffWaits()) kinds |= flags & QS_SENDMESSAGE;
  return MAKELONG(kinds, kinds);
}

BOOL InSendMessage(void) { return t_inbound->empty() ? FALSE : TRUE; }

DWORD InSendMessageEx(LPVOID) {
  if (t_inbound->empty()) return ISMEX_NOSEND;
  const Inbound& in = t_inbound->back();
  return (in.notify ? ISMEX_NOTIFY : ISMEX_SEND) | (in.replied ? ISMEX_REPLIED : 0);
}

BOOL ReplyMessage(LRESULT lResult) {
  if (t_inbound->empty()) return FALSE;
  Inbound& in = t_inbound->back();
  if (in.notify || in.replied) return FALSE;
  if (in.handed) {
    in.replied = true;
    AnswerHandedOff(*in.handed, op::kAnswerDone, lResult, 0);
    return TRUE;
  }
  WireWriter w;
  w.Put(in.id);
  w.Put(static_cast<int64_t>(lResult));
  WireMessage r = Call(op::kReplyMessage, w);
  in.replied = true;
  return !Failed(r) && r.reader().Take<uint8_t>() ? TRUE : FALSE;
}

UINT RegisterWindowMessageW(LPCWSTR lpString) {
  if (!lpString || !*lpString || Str16Len(lpString) > op::kMaxMessageName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WireWriter w;
  w.PutStr(Str16(lpString));
  WireMessage r = Call(op::kRegisterMessage, w);
  if (Failed(r)) return 0;
  return r.reader().Take<uint32_t>();
}

DWORD GetMessagePos(void) { return static_cast<DWORD>(MAKELONG(t_msg_pt.x, t_msg_pt.y)); }
LONG GetMessageTime(void) { return static_cast<LONG>(t_msg_time); }

LRESULT CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (!lpPrevWndFunc) return 0;
  return lpPrevWndFunc(hWnd, Msg, wParam, lParam);
}
