// Message queues: posting, sending between threads and processes, and the
// one receive request behind GetMessage, PeekMessage and a sender's wait.
//
// Order of delivery, as the platform has it: messages sent by other threads
// first, then posted messages (input included) in order, then WM_QUIT, then
// WM_PAINT, then WM_TIMER. WM_PAINT and WM_TIMER are made when asked for,
// never queued, so they cannot pile up.
#include <winerror.h>
#include <winuser.h>

#include <algorithm>

#include "core/clock.h"
#include "server/windows.h"

namespace hu::server {
namespace {

bool InRange(const GetRequest& req, uint32_t msg) {
  if (req.min == 0 && req.max == 0) return true;
  return msg >= req.min && msg <= req.max;
}

}  // namespace

Queue& WindowService::Q(Conn& c) {
  auto& q = queues_[&c];
  if (!q) {
    q = std::make_unique<Queue>();
    q->thread = &c;
    q->last_asked = NowMs();
    // A thread is not hung while it starts up: its age counts from its
    // first window.
    if (auto it = first_window_.find(&c); it != first_window_.end()) {
      q->last_asked = it->second;
      first_window_.erase(it);
    }
  }
  return *q;
}

uint64_t WindowService::LastAsked(Conn* thread) {
  Queue* q = FindQ(thread);
  uint64_t asked = 0;
  if (q) {
    // Waiting for the answer to a send through a mailbox, it handles what
    // is sent to it, as a sender waiting in the server does.
    if (q->mark.block && __atomic_load_n(&q->mark.block->sending, __ATOMIC_ACQUIRE)) return kForever;
    if (q->parked) {
      // A wait left with the server asks on while the thread sleeps in it;
      // woken to handle a timer it took itself, the thread is at work.
      uint64_t since = AwakeInWaitSince(thread);
      return since == 0 || since == kForever ? kForever : std::max(q->last_asked, since);
    }
    asked = q->last_asked;
  } else if (auto it = first_window_.find(thread); it != first_window_.end()) {
    asked = it->second;
  } else {
    return kForever;
  }
  if (objects_ && objects_->WaitsForInput(*thread)) return kForever;
  return asked;
}

// As the platform judges it: not waiting for input, and no message asked
// for within kHungAfterMs.
bool WindowService::LooksHung(Conn* thread) {
  const uint64_t asked = LastAsked(thread);
  return asked != kForever && NowMs() - asked >= kHungAfterMs;
}

Queue* WindowService::FindQ(Conn* c) {
  if (!c) return nullptr;
  auto it = queues_.find(c);
  return it == queues_.end() ? nullptr : it->second.get();
}

op::WireMsg WindowService::MakeMsg(uint32_t hwnd, uint32_t msg, uint64_t wparam, int64_t lparam) const {
  op::WireMsg m{};
  m.hwnd = hwnd;
  m.message = msg;
  m.wparam = wparam;
  m.lparam = lparam;
  m.time = static_cast<uint32_t>(NowMs());
  m.x = cursor_.x;
  m.y = cursor_.y;
  return m;
}

void WindowService::Wake(Conn* thread) {
  Queue* q = FindQ(thread);
  if (q && q->parked) TryGet(*q);
  if (objects_ && thread) objects_->QueueChanged(*thread);
}

bool WindowService::Post(Conn* thread, const op::WireMsg& m, Conn* from) {
  if (!thread) return true;
  Queue& q = Q(*thread);
  if (q.posted.size() >= kMaxPostedMessages) {
    if (!q.full_logged) {
      q.full_logged = true;
      server_.Log("windows: the message queue of thread %u (%s) is full (%zu posted messages); posts to it fail",
                  thread->tid, thread->process ? thread->process->name.c_str() : "?", kMaxPostedMessages);
    }
    return false;
  }
  // Against the poster's bounds: a queue holds 10000, and a process of
  // many threads posting to its own queues grew the server without end.
  Posted p{m, Charge()};
  if (from && !server_.Take(*from, &p.charge, Kept::kPosted, 1, "a posted message")) return false;
  q.posted.push_back(std::move(p));
  Wake(thread);
  return true;
}

uint32_t WindowService::QueueStatus(Conn& c) {
  Queue* q = FindQ(&c);
  uint32_t kinds = 0;
  if (q) {
    if (!q->sent.empty()) kinds |= QS_SENDMESSAGE;
    for (const Posted& p : q->posted) kinds |= op::QueueKindOf(p.msg.message);
    if (q->quit) kinds |= QS_POSTMESSAGE;
  }
  if (PaintCandidate(c, 0)) kinds |= QS_PAINT;
  if (PendingTimer(c, 0)) kinds |= QS_TIMER;
  return kinds;
}

WireWriter WindowService::BeginGet(const Queue& q, uint8_t kind) const {
  WireWriter w;
  if (q.req.send_reply) w.Put(q.req.wait_send);
  w.Put(kind);
  return w;
}

void WindowService::ReplyGet(Queue& q, const WireWriter& w) {
  q.parked = false;
  if (q.get_timer) {
    server_.CancelTimer(q.get_timer);
    q.get_timer = 0;
  }
  server_.Reply(*q.thread, 0, w);
}

bool WindowService::TryGet(Queue& q) {
  Conn& c = *q.thread;
  const GetRequest& req = q.req;
  bool block = false;
  if (req.wait_send) {
    auto it = sends_.find(req.wait_send);
    if (it == sends_.end() || it->second->from != &c || it->second->state == Sent::kDone || it->second->gave_up) {
      WireWriter b = BeginGet(q, op::kMsgSendDone);
      b.Put(req.wait_send);
      if (it != sends_.end() && it->second->from == &c && it->second->gave_up) {
        b.Put(static_cast<int64_t>(0));
        b.Put(static_cast<uint32_t>(ERROR_TIMEOUT));
        // The message stays with its receiver; nobody waits for its answer.
        it->second->from = nullptr;
        if (it->second->state == Sent::kDone) sends_.erase(it);
      } else if (it != sends_.end() && it->second->from == &c) {
        b.Put(it->second->result);
        b.Put(it->second->error);
        sends_.erase(it);
      } else {
        b.Put(static_cast<int64_t>(0));
        b.Put(static_cast<uint32_t>(ERROR_INVALID_WINDOW_HANDLE));
      }
      ReplyGet(q, b);
      return true;
    }
    block = (it->second->flags & op::kSendBlock) != 0;
  }
  while (!block && !q.sent.empty()) {
    uint64_t id = q.sent.front();
    q.sent.pop_front();
    auto it = sends_.find(id);
    if (it == sends_.end()) continue;
    Sent& s = *it->second;
    if (!Find(s.msg.hwnd)) {
      Complete(s, 0, ERROR_INVALID_WINDOW_HANDLE);
      continue;
    }
    WireWriter b = BeginGet(q, op::kMsgSent);
    b.Put(s.id);
    b.Put(s.flags);
    b.Put(s.msg);
    if (s.flags & op::kSendCopyData) {
      b.Put(s.copy_word);
      b.PutBytes(s.copy_data.data(), static_cast<uint32_t>(s.copy_data.size()));
    }
    b.Put(s.from ? s.from->tid : 0u);
    if (s.flags & op::kSendNotify) {
      sends_.erase(it);
    } else {
      s.state = Sent::kReceiving;
      q.receiving.push_back(id);
    }
    ReplyGet(q, b);
    return true;
  }
  if (req.flags & op::kGetSentOnly) return false;

  const bool remove = (req.flags & op::kGetRemove) != 0;
  auto matches = [&](uint32_t hwnd) {
    if (req.hwnd == 0) return true;
    if (req.hwnd == 0xFFFFFFFFu) return hwnd == 0;
    return hwnd == req.hwnd || IsDescendant(req.hwnd, hwnd);
  };
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (!matches(it->msg.hwnd) || !InRange(req, it->msg.message)) continue;
    WireWriter b = BeginGet(q, it->msg.message == WM_QUIT ? op::kMsgQuit : op::kMsgPosted);
    b.Put(it->msg);
    if (remove) q.posted.erase(it);
    ReplyGet(q, b);
    return true;
  }
  if (q.quit && InRange(req, WM_QUIT)) {
    WireWriter b = BeginGet(q, op::kMsgQuit);
    b.Put(MakeMsg(0, WM_QUIT, static_cast<uint64_t>(static_cast<int64_t>(q.quit_code)), 0));
    if (remove) q.quit = false;
    ReplyGet(q, b);
    return true;
  }
  if (InRange(req, WM_PAINT)) {
    if (uint32_t h = PaintCandidate(c, req.hwnd)) {
      WireWriter b = BeginGet(q, op::kMsgPosted);
      b.Put(MakeMsg(h, WM_PAINT, 0, 0));
      ReplyGet(q, b);
      return true;
    }
  }
  if (InRange(req, WM_TIMER)) {
    if (WindowTimer* t = PendingTimer(c, req.hwnd)) {
      WireWriter b = BeginGet(q, op::kMsgPosted);
      b.Put(MakeMsg(t->hwnd, WM_TIMER, t->id, static_cast<int64_t>(t->proc)));
      if (remove) TimerTaken(*t);
      ReplyGet(q, b);
      return true;
    }
  }
  return false;
}

void WindowService::Complete(Sent& s, int64_t result, uint32_t error) {
  if (s.state == Sent::kDone) return;
  s.state = Sent::kDone;
  s.result = result;
  s.error = error;
  if (s.timer) {
    server_.CancelTimer(s.timer);
    s.timer = 0;
  }
  if (Queue* rq = FindQ(s.to)) {
    auto& rv = rq->receiving;
    rv.erase(std::remove(rv.begin(), rv.end(), s.id), rv.end());
    auto& sv = rq->sent;
    sv.erase(std::remove(sv.begin(), sv.end(), s.id), sv.end());
  }
  uint64_t id = s.id;
  if (!s.from) {
    sends_.erase(id);
    return;
  }
  Queue* fq = FindQ(s.from);
  if (fq && fq->parked && fq->req.wait_send == id) TryGet(*fq);
}

void WindowService::SendTimedOut(uint64_t id) {
  auto it = sends_.find(id);
  if (it == sends_.end()) return;
  Sent& s = *it->second;
  s.timer = 0;
  if (s.state == Sent::kDone || !s.from) return;
  if ((s.flags & op::kSendNoTimeoutIfNotHung) && !LooksHung(s.to)) {
    // Looked at again when the receiver would count as hung at the soonest.
    const uint64_t asked = LastAsked(s.to), now = NowMs();
    const uint64_t hung_at = asked == kForever ? now + kHungAfterMs : asked + kHungAfterMs;
    s.timer = server_.AddTimer(hung_at > now ? hung_at : now + kHungAfterMs, [this, id] { SendTimedOut(id); });
    return;
  }
  s.gave_up = true;
  Queue* fq = FindQ(s.from);
  if (fq && fq->parked && fq->req.wait_send == id) TryGet(*fq);
}

namespace {

// PostMessage and PostThreadMessage: u32 target, u32 message, u64 wparam, i64 lparam.
bool ReadPost(WireReader& r, uint32_t* target, uint32_t* msg, uint64_t* wp, int64_t* lp) {
  r.Get(*target);
  r.Get(*msg);
  r.Get(*wp);
  r.Get(*lp);
  return r.AtEnd();
}

}  // namespace

void WindowService::OnPostMessage(Conn& c, WireReader& r) {
  uint32_t hwnd = 0, msg = 0;
  uint64_t wp = 0;
  int64_t lp = 0;
  if (!ReadPost(r, &hwnd, &msg, &wp, &lp)) return server_.Refuse(c, "PostMessage: malformed");
  if (hwnd == 0xFFFF) {
    for (uint32_t h : top_) Post(Find(h)->thread, MakeMsg(h, msg, wp, lp), &c);
    return server_.Reply(c, 0);
  }
  if (hwnd == 0) return server_.Reply(c, Post(&c, MakeMsg(0, msg, wp, lp), &c) ? 0 : ERROR_NOT_ENOUGH_QUOTA);
  Window* w = FindOrReply(c, hwnd);
  if (!w) return;
  server_.Reply(c, Post(w->thread, MakeMsg(hwnd, msg, wp, lp), &c) ? 0 : ERROR_NOT_ENOUGH_QUOTA);
}

void WindowService::OnPostThreadMessage(Conn& c, WireReader& r) {
  uint32_t tid = 0, msg = 0;
  uint64_t wp = 0;
  int64_t lp = 0;
  if (!ReadPost(r, &tid, &msg, &wp, &lp)) return server_.Refuse(c, "PostThreadMessage: malformed");
  Conn* t = server_.FindThread(tid);
  if (!t) return server_.Reply(c, 1444 /* ERROR_INVALID_THREAD_ID */);
  server_.Reply(c, Post(t, MakeMsg(0, msg, wp, lp), &c) ? 0 : ERROR_NOT_ENOUGH_QUOTA);
}

void WindowService::OnPostQuit(Conn& c, WireReader& r) {
  int32_t code = 0;
  r.Get(code);
  if (!r.AtEnd()) return server_.Refuse(c, "PostQuit: malformed");
  Queue& q = Q(c);
  q.quit = true;
  q.quit_code = code;
  server_.Reply(c, 0);
}

void WindowService::OnSendMessage(Conn& c, WireReader& r) {
  uint32_t hwnd = 0, msg = 0, flags = 0, timeout = 0;
  uint64_t wp = 0, copy_word = 0;
  int64_t lp = 0;
  std::vector<uint8_t> data;
  r.Get(hwnd);
  r.Get(msg);
  r.Get(wp);
  r.Get(lp);
  r.Get(flags);
  r.Get(timeout);
  if (flags & op::kSendCopyData) {
    r.Get(copy_word);
    r.GetBytes(data, op::kMaxCopyData);
  }
  if (!r.AtEnd() || (flags & ~op::kSendFlags)) return server_.Refuse(c, "SendMessage: malformed");
  auto done = [&](int64_t result, uint32_t error) {
    WireWriter w;
    w.Put(static_cast<uint64_t>(0));
    w.Put(static_cast<uint8_t>(op::kMsgSendDone));
    w.Put(static_cast<uint64_t>(0));
    w.Put(result);
    w.Put(error);
    server_.Reply(c, 0, w);
  };
  Window* w = Find(hwnd);
  // A window of the caller's own thread is called directly by the caller;
  // through here it could only wait for itself.
  if (!w || !w->thread || w->thread == &c) return done(0, ERROR_INVALID_WINDOW_HANDLE);
  Q(c).last_asked = NowMs();
  // A receiver that looks hung is not sent to at all.
  if ((flags & op::kSendAbortIfHung) && LooksHung(w->thread)) return done(0, ERROR_TIMEOUT);
  auto s = std::make_unique<Sent>();
  // Against the sender's bounds until the message is gone, whether it
  // waits for its answer or not: 300 threads' 1 MiB copies, or
  // notifications to a thread that never reads, grew the server for good.
  if (!server_.Take(c, &s->charge, Kept::kSends, 1, "a sent message") ||
      !server_.Take(c, &s->data_charge, Kept::kMessageBytes, data.size(), "a sent message's data"))
    return done(0, ERROR_NOT_ENOUGH_QUOTA);
  uint64_t id = next_send_++;
  s->id = id;
  s->from = (flags & op::kSendNotify) ? nullptr : &c;
  s->to = w->thread;
  s->msg = MakeMsg(hwnd, msg, wp, lp);
  s->flags = flags;
  s->copy_word = copy_word;
  s->copy_data = std::move(data);
  Conn* to = w->thread;
  Q(*to).sent.push_back(id);
  sends_[id] = std::move(s);
  if (flags & op::kSendNotify) {
    Wake(to);
    return done(0, 0);
  }
  if (timeout != 0xFFFFFFFFu) sends_[id]->timer = server_.AddTimer(NowMs() + timeout, [this, id] { SendTimedOut(id); });
  Queue& q = Q(c);
  q.req = GetRequest{};
  q.req.flags = op::kGetSentOnly | op::kGetWait;
  q.req.wait_send = id;
  q.req.send_reply = true;
  q.parked = true;
  Wake(to);
  if (q.parked && TryGet(q)) return;
}

void WindowService::OnGetMessage(Conn& c, WireReader& r) {
  uint64_t wait_send = 0;
  GetRequest req;
  r.Get(req.hwnd);
  r.Get(req.min);
  r.Get(req.max);
  r.Get(req.flags);
  r.Get(wait_send);
  r.Get(req.until);
  if (!r.AtEnd()) return server_.Refuse(c, "GetMessage: malformed");
  req.wait_send = wait_send;
  Queue& q = Q(c);
  q.last_asked = NowMs();
  q.req = req;
  q.parked = false;
  if (TryGet(q)) return;
  // A time already past ends the wait now: a manual clock may not move again.
  const bool timed_out = !req.wait_send && req.until <= NowMs();
  if (((req.flags & op::kGetWait) || req.wait_send) && !timed_out) {
    q.parked = true;
    if (!req.wait_send && c.process) c.process->input_idle = true;
    if (req.until != kForever && !req.wait_send) {
      Conn* thread = &c;
      q.get_timer = server_.AddTimer(req.until, [this, thread] { GetTimedOut(thread); });
    }
    return;
  }
  ReplyGet(q, BeginGet(q, op::kMsgNone));
}

void WindowService::GetTimedOut(Conn* thread) {
  Queue* q = FindQ(thread);
  if (!q) return;
  q->get_timer = 0;
  if (q->parked && !q->req.wait_send) ReplyGet(*q, BeginGet(*q, op::kMsgNone));
}

void WindowService::OnGetCancel(Conn& c, WireReader& r) {
  uint8_t quiet = 0;
  if (!r.AtEnd()) r.Get(quiet);
  if (!r.AtEnd() || quiet > op::kCancelQuiet) return server_.Refuse(c, "GetCancel: malformed");
  Queue* q = FindQ(&c);
  // Answered already: the reply the thread reads is that one.
  if (!q || !q->parked || q->req.wait_send || !c.reply_owed || c.pending_op != op::kGetMessage) return;
  if (!quiet) return ReplyGet(*q, BeginGet(*q, op::kMsgNone));
  // Its request follows in the same write: the thread reads that answer.
  q->parked = false;
  if (q->get_timer) {
    server_.CancelTimer(q->get_timer);
    q->get_timer = 0;
  }
  server_.Withdraw(c);
}

void WindowService::OnSendAnswer(Conn& c, WireReader& r) {
  uint64_t id = 0;
  int64_t result = 0;
  uint32_t error = 0;
  r.Get(id);
  r.Get(result);
  r.Get(error);
  if (!r.AtEnd() || (error != 0 && error != ERROR_INVALID_WINDOW_HANDLE))
    return server_.Refuse(c, "SendAnswer: malformed");
  auto it = sends_.find(id);
  if (it == sends_.end()) return;  // a notification, or answered already with ReplyMessage
  Sent& s = *it->second;
  if (s.to != &c || s.state != Sent::kReceiving) return;
  Complete(s, result, error);
}

void WindowService::OnReplyMessage(Conn& c, WireReader& r) {
  uint64_t id = 0;
  int64_t result = 0;
  r.Get(id);
  r.Get(result);
  if (!r.AtEnd()) return server_.Refuse(c, "ReplyMessage: malformed");
  auto it = sends_.find(id);
  bool can = it != sends_.end() && it->second->to == &c && it->second->state == Sent::kReceiving;
  if (can) Complete(*it->second, result, 0);
  WireWriter w;
  w.Put(static_cast<uint8_t>(can ? 1 : 0));
  server_.Reply(c, 0, w);
}

void WindowService::OnQueueStatus(Conn& c, WireReader& r) {
  uint32_t flags = 0;
  r.Get(flags);
  if (!r.AtEnd()) return server_.Refuse(c, "QueueStatus: malformed");
  WireWriter w;
  w.Put(QueueStatus(c) & flags);
  server_.Reply(c, 0, w);
}

void WindowService::ThreadQueueGone(Conn& c) {
  std::vector<uint64_t> ids;
  for (auto& [id, s] : sends_) ids.push_back(id);
  for (uint64_t id : ids) {
    auto it = sends_.find(id);
    if (it == sends_.end()) continue;
    Sent& s = *it->second;
    if (s.to == &c) {
      // Its senders must not wait for a thread that will never answer.
      s.to = nullptr;
      Complete(s, 0, ERROR_INVALID_WINDOW_HANDLE);
    } else if (s.from == &c) {
      s.from = nullptr;
      if (s.state == Sent::kDone) sends_.erase(it);
    }
  }
  if (Queue* q = FindQ(&c); q && q->get_timer) server_.CancelTimer(q->get_timer);
  if (Queue* q = FindQ(&c)) MailboxGone(*q);
  queues_.erase(&c);
  first_window_.erase(&c);
}

}  // namespace hu::server
