// Point-to-point message queues, held by the unit server so that a queue's
// ends can be in different processes and waited on with any other object.
//
// Each CreateMsgQueue/OpenMsgQueue makes one end object (a read or a write
// end) in the caller's handle table. A queue is "broken" for its readers
// once it has had writers and all of them are gone (and the other way round
// for writers), unless it was made with MSGQUEUE_ALLOW_BROKEN.
#include <winerror.h>

#include <algorithm>
#include <deque>
#include <map>

#include "core/clock.h"
#include "protocol/msgqueue.h"
#include "server/objects.h"
#include "server/services.h"

namespace hu::server {
namespace {

class MsgQueueService;
class QueueEnd;

struct Queue {
  struct Message {
    std::vector<uint8_t> data;
    uint32_t flags = 0;
    Charge charge;  // its bytes, against its writer's bounds
  };
  std::u16string name;
  uint32_t flags = 0;
  uint32_t max_messages = 0;  // 0: no limit but the byte budget
  uint32_t max_size = 0;
  std::deque<Message> messages;
  size_t queued_bytes = 0;
  uint32_t most = 0;
  uint32_t readers = 0, writers = 0;
  bool had_reader = false, had_writer = false;
  std::vector<std::weak_ptr<QueueEnd>> ends;

  bool Full() const {
    return (max_messages && messages.size() >= max_messages) || queued_bytes >= op::kQueueMaxQueued;
  }
  bool AllowBroken() const { return (flags & op::kQueueFlagAllowBroken) != 0; }
  bool ReadBroken() const { return !AllowBroken() && had_writer && writers == 0; }
  bool WriteBroken() const { return !AllowBroken() && had_reader && readers == 0; }
};

// Cleared when the service goes, so that ends released later (with the
// server's last handle tables) do not call into it.
using ServiceToken = std::shared_ptr<MsgQueueService*>;

class QueueEnd : public Object {
 public:
  QueueEnd(std::shared_ptr<Queue> q, bool read, ServiceToken token);
  ~QueueEnd() override;
  bool IsSignalled(const Conn&) const override {
    return read_ ? (!q_->messages.empty() || q_->ReadBroken()) : (!q_->Full() || q_->WriteBroken());
  }
  const std::shared_ptr<Queue>& queue() const { return q_; }
  bool read() const { return read_; }

 private:
  std::shared_ptr<Queue> q_;
  bool read_;
  ServiceToken token_;
};

class MsgQueueService : public Service {
 public:
  explicit MsgQueueService(Server& server);
  ~MsgQueueService() override { *token_ = nullptr; }

  // Re-checks the waits on one side's ends of `q`.
  void Wake(const std::shared_ptr<Queue>& q, bool read_side);
  void EndGone(const std::shared_ptr<Queue>& q, bool was_read);

 private:
  std::shared_ptr<QueueEnd> NewEnd(Conn& c, const std::shared_ptr<Queue>& q, bool read, uint32_t* handle);
  std::shared_ptr<QueueEnd> ResolveEnd(Conn& c, uint32_t h);

  void OnCreate(Conn& c, WireReader& r);
  void OnOpen(Conn& c, WireReader& r);
  void OnWrite(Conn& c, WireReader& r);
  void OnRead(Conn& c, WireReader& r);
  void OnInfo(Conn& c, WireReader& r);
  void Write(Conn& c, QueueEnd& end, std::vector<uint8_t>& data, uint32_t flags, Charge charge);
  void Read(Conn& c, QueueEnd& end, uint32_t buffer_size);
  void ReplyRead(Conn& c, int32_t status, uint32_t size, uint32_t flags, const std::vector<uint8_t>* data);

  Server& server_;
  KernelObjects* objects_;
  ServiceToken token_;
  std::map<std::u16string, std::weak_ptr<Queue>> names_;
};

QueueEnd::QueueEnd(std::shared_ptr<Queue> q, bool read, ServiceToken token)
    : Object(op::ObjectType::kMsgQueue), q_(std::move(q)), read_(read), token_(std::move(token)) {
  if (read_) {
    q_->readers++;
    q_->had_reader = true;
  } else {
    q_->writers++;
    q_->had_writer = true;
  }
}

QueueEnd::~QueueEnd() {
  uint32_t& count = read_ ? q_->readers : q_->writers;
  count--;
  if (count == 0 && *token_) (*token_)->EndGone(q_, read_);
}

MsgQueueService::MsgQueueService(Server& server)
    : server_(server), objects_(server.Find<KernelObjects>()), token_(std::make_shared<MsgQueueService*>(this)) {
  server.Handle(op::kQueueCreate, [this](Conn& c, WireReader& r, WireMessage&) { OnCreate(c, r); });
  server.Handle(op::kQueueOpen, [this](Conn& c, WireReader& r, WireMessage&) { OnOpen(c, r); });
  server.Handle(op::kQueueWrite, [this](Conn& c, WireReader& r, WireMessage&) { OnWrite(c, r); },
                 op::kQueueMaxMessage + kMaxRequestBody);
  server.Handle(op::kQueueRead, [this](Conn& c, WireReader& r, WireMessage&) { OnRead(c, r); });
  server.Handle(op::kQueueInfo, [this](Conn& c, WireReader& r, WireMessage&) { OnInfo(c, r); });
}

void MsgQueueService::Wake(const std::shared_ptr<Queue>& q, bool read_side) {
  std::vector<std::shared_ptr<QueueEnd>> ends;
  for (auto& w : q->ends)
    if (auto e = w.lock(); e && e->read() == read_side) ends.push_back(std::move(e));
  for (auto& e : ends) objects_->Signalled(*e);
}

void MsgQueueService::EndGone(const std::shared_ptr<Queue>& q, bool was_read) {
  // The last end of one side went: the other side may be broken now. The
  // end may be released deep inside the wait bookkeeping, so the waits are
  // re-checked once the server is out of it.
  server_.Post([token = token_, q, was_read] {
    if (*token) (*token)->Wake(q, !was_read);
  });
}

std::shared_ptr<QueueEnd> MsgQueueService::NewEnd(Conn& c, const std::shared_ptr<Queue>& q, bool read,
                                                  uint32_t* handle) {
  // Refused before the end is made: a side that had an end is broken for
  // the other once it has none.
  *handle = 0;
  if (!server_.quotas().Fits(*c.process, Kept::kHandles, 1)) {
    server_.TellRefused(c, Kept::kHandles, "a message queue's end");
    return nullptr;
  }
  auto end = std::make_shared<QueueEnd>(q, read, token_);
  auto& ends = q->ends;
  ends.erase(std::remove_if(ends.begin(), ends.end(), [](const std::weak_ptr<QueueEnd>& w) { return w.expired(); }),
             ends.end());
  ends.push_back(end);
  *handle = server_.AddHandle(c, end);
  return *handle ? end : nullptr;
}

std::shared_ptr<QueueEnd> MsgQueueService::ResolveEnd(Conn& c, uint32_t h) {
  return std::dynamic_pointer_cast<QueueEnd>(c.process->GetHandle(h));
}

void MsgQueueService::OnCreate(Conn& c, WireReader& r) {
  std::u16string name;
  uint32_t flags = 0, max_messages = 0, max_size = 0;
  uint8_t read = 0;
  r.GetStr(name, op::kMaxObjectName);
  r.Get(flags);
  r.Get(max_messages);
  r.Get(max_size);
  r.Get(read);
  if (!r.AtEnd()) return server_.Refuse(c, "QueueCreate: malformed");
  std::shared_ptr<Queue> q;
  bool existed = false;
  if (!name.empty()) {
    auto it = names_.find(name);
    if (it != names_.end()) {
      q = it->second.lock();
      if (!q) names_.erase(it);
    }
    existed = q != nullptr;
  }
  if (!q) {
    if (max_size == 0 || max_size > op::kQueueMaxMessage) return server_.Reply(c, ERROR_INVALID_PARAMETER);
    q = std::make_shared<Queue>();
    q->name = name;
    q->flags = flags;
    q->max_messages = max_messages;
    q->max_size = max_size;
    if (!name.empty()) names_[name] = q;
  }
  uint32_t handle = 0;
  if (!NewEnd(c, q, read != 0, &handle)) return server_.Reply(c, ERROR_NOT_ENOUGH_QUOTA);
  WireWriter w;
  w.Put(handle);
  w.Put(static_cast<uint32_t>(existed ? ERROR_ALREADY_EXISTS : 0));
  server_.Reply(c, 0, w);
}

void MsgQueueService::OnOpen(Conn& c, WireReader& r) {
  uint32_t h = 0;
  uint8_t read = 0;
  r.Get(h);
  r.Get(read);
  if (!r.AtEnd()) return server_.Refuse(c, "QueueOpen: malformed");
  std::shared_ptr<QueueEnd> source = ResolveEnd(c, h);
  if (!source) return server_.Reply(c, ERROR_INVALID_HANDLE);
  uint32_t handle = 0;
  if (!NewEnd(c, source->queue(), read != 0, &handle)) return server_.Reply(c, ERROR_NOT_ENOUGH_QUOTA);
  WireWriter w;
  w.Put(handle);
  server_.Reply(c, 0, w);
}

void MsgQueueService::OnWrite(Conn& c, WireReader& r) {
  uint32_t h = 0, timeout = 0, flags = 0;
  std::vector<uint8_t> data;
  r.Get(h);
  r.Get(timeout);
  r.Get(flags);
  r.GetBytes(data, op::kQueueMaxMessage);
  if (!r.AtEnd()) return server_.Refuse(c, "QueueWrite: malformed");
  std::shared_ptr<QueueEnd> end = ResolveEnd(c, h);
  if (!end) return server_.Reply(c, ERROR_INVALID_HANDLE);
  if (end->read()) return server_.Reply(c, ERROR_ACCESS_DENIED);
  if (data.size() > end->queue()->max_size) return server_.Reply(c, ERROR_INSUFFICIENT_BUFFER);
  // Its bytes count from here, while the write waits for room as well:
  // writes waiting on full queues held any amount before.
  auto charge = std::make_shared<Charge>();
  if (!server_.Take(c, charge.get(), Kept::kMessageBytes, data.size(), "a message queue's message"))
    return server_.Reply(c, ERROR_NOT_ENOUGH_QUOTA);
  // One wait mechanism for every kind of object: the write end is
  // signalled while there is room (or the queue is broken).
  auto w = std::make_unique<Waiter>();
  w->thread = &c;
  w->objects.push_back(end);
  w->done = [this, conn = &c, end, data = std::move(data), flags, charge](uint32_t result) mutable {
    if (result != 0) return server_.Reply(*conn, ERROR_TIMEOUT);
    Write(*conn, *end, data, flags, std::move(*charge));
  };
  objects_->StartWait(std::move(w), DeadlineAfter(timeout));
}

void MsgQueueService::Write(Conn& c, QueueEnd& end, std::vector<uint8_t>& data, uint32_t flags, Charge charge) {
  const std::shared_ptr<Queue>& q = end.queue();
  if (q->WriteBroken()) return server_.Reply(c, ERROR_PIPE_NOT_CONNECTED);
  if (q->Full()) return server_.Reply(c, ERROR_TIMEOUT);
  q->queued_bytes += data.size();
  q->messages.push_back(Queue::Message{std::move(data), flags, std::move(charge)});
  q->most = std::max(q->most, static_cast<uint32_t>(q->messages.size()));
  server_.Reply(c, 0);
  Wake(q, true);
}

void MsgQueueService::OnRead(Conn& c, WireReader& r) {
  uint32_t h = 0, buffer_size = 0, timeout = 0;
  r.Get(h);
  r.Get(buffer_size);
  r.Get(timeout);
  if (!r.AtEnd()) return server_.Refuse(c, "QueueRead: malformed");
  std::shared_ptr<QueueEnd> end = ResolveEnd(c, h);
  if (!end) return ReplyRead(c, ERROR_INVALID_HANDLE, 0, 0, nullptr);
  if (!end->read()) return ReplyRead(c, ERROR_ACCESS_DENIED, 0, 0, nullptr);
  auto w = std::make_unique<Waiter>();
  w->thread = &c;
  w->objects.push_back(end);
  w->done = [this, conn = &c, end, buffer_size](uint32_t result) {
    if (result != 0) return ReplyRead(*conn, ERROR_TIMEOUT, 0, 0, nullptr);
    Read(*conn, *end, buffer_size);
  };
  objects_->StartWait(std::move(w), DeadlineAfter(timeout));
}

void MsgQueueService::Read(Conn& c, QueueEnd& end, uint32_t buffer_size) {
  std::shared_ptr<Queue> q = end.queue();
  if (q->messages.empty()) {
    return ReplyRead(c, q->ReadBroken() ? ERROR_PIPE_NOT_CONNECTED : ERROR_TIMEOUT, 0, 0, nullptr);
  }
  Queue::Message m = std::move(q->messages.front());
  q->messages.pop_front();
  q->queued_bytes -= m.data.size();
  // A message that does not fit is dropped, as on the device: keeping it
  // would make a reader that retries with the same buffer spin forever.
  uint32_t size = static_cast<uint32_t>(m.data.size());
  if (size > buffer_size) {
    ReplyRead(c, ERROR_INSUFFICIENT_BUFFER, size, m.flags, nullptr);
  } else {
    ReplyRead(c, 0, size, m.flags, &m.data);
  }
  Wake(q, false);
}

void MsgQueueService::ReplyRead(Conn& c, int32_t status, uint32_t size, uint32_t flags,
                                const std::vector<uint8_t>* data) {
  WireWriter w;
  w.Put(size);
  w.Put(flags);
  w.PutBytes(data ? data->data() : nullptr, data ? static_cast<uint32_t>(data->size()) : 0);
  server_.Reply(c, status, w);
}

void MsgQueueService::OnInfo(Conn& c, WireReader& r) {
  uint32_t h = 0;
  r.Get(h);
  if (!r.AtEnd()) return server_.Refuse(c, "QueueInfo: malformed");
  std::shared_ptr<QueueEnd> end = ResolveEnd(c, h);
  if (!end) return server_.Reply(c, ERROR_INVALID_HANDLE);
  const Queue& q = *end->queue();
  WireWriter w;
  w.Put(q.flags);
  w.Put(q.max_messages);
  w.Put(q.max_size);
  w.Put(static_cast<uint32_t>(q.messages.size()));
  w.Put(q.most);
  w.Put(static_cast<uint16_t>(std::min<uint32_t>(q.readers, 0xFFFF)));
  w.Put(static_cast<uint16_t>(std::min<uint32_t>(q.writers, 0xFFFF)));
  server_.Reply(c, 0, w);
}

}  // namespace

std::unique_ptr<Service> MakeMsgQueueService(Server& s) { return std::make_unique<MsgQueueService>(s); }

}  // namespace hu::server
