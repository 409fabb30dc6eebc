// Kernel objects and waits.
//
// Every waitable object of the unit lives here, named or not: events,
// mutexes, semaphores, threads, processes, and the objects other areas add
// (message queues). A thread that waits sends one Wait request; the reply
// comes when the wait is satisfied, times out, or the thread's message queue
// gets input it asked to be woken for.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "protocol/kernel.h"
#include "server/event_slots.h"
#include "server/server.h"

namespace hu::server {

struct Waiter;

class Object : public std::enable_shared_from_this<Object> {
 public:
  explicit Object(op::ObjectType type) : type_(type) {}
  virtual ~Object() = default;

  op::ObjectType type() const { return type_; }
  const std::u16string& name() const { return name_; }
  void set_name(std::u16string n) { name_ = std::move(n); }

  // Whether a wait by `thread` would be satisfied now.
  virtual bool IsSignalled(const Conn& thread) const = 0;
  // Takes the object for a satisfied wait (an auto-reset event resets, a
  // semaphore counts down, a mutex becomes owned). Returns true when the wait
  // is satisfied by an abandoned mutex.
  virtual bool Acquire(Conn& thread) { return false; }
  // Both at once, for a wait on any: false when the object is not
  // signalled (or was taken meanwhile); `abandoned` as Acquire's answer.
  virtual bool TryAcquire(Conn& thread, bool* abandoned) {
    if (!IsSignalled(thread)) return false;
    *abandoned = Acquire(thread);
    return true;
  }

  std::vector<Waiter*> waiters;

 private:
  op::ObjectType type_;
  std::u16string name_;
};

// An event's state is in its slot of the shared block (or in the object
// when the block is full), where processes set, reset and take it without
// the server: the server reads it at each look and publishes how many waits
// it holds on the event.
class EventObject : public Object {
 public:
  // `slots` null: the event lives in the server alone. `slot_charge`:
  // what its slot counts against its maker's share.
  EventObject(bool manual, bool state, std::shared_ptr<EventSlots> slots, Charge slot_charge = Charge());
  ~EventObject() override;
  bool IsSignalled(const Conn&) const override { return IsSet(); }
  bool TryAcquire(Conn&, bool* abandoned) override {
    *abandoned = false;
    return Take();
  }
  bool IsSet() const;
  // A wait takes the event: an auto-reset one resets, if a process did not
  // take it first. True when the wait has it.
  bool Take();
  // Gives back what Take took, for a wait on all that cannot finish.
  void Put();
  void Set(bool on);
  // A pulse resets the event and is set for the waits of this moment alone:
  // the server's (until EndPulse) and, for a manual-reset event, those
  // asleep in their processes. A process never sees it set, so a thread
  // that waits again, or looks, while the pulse is handed out gets nothing.
  void BeginPulse();
  // Ends it; an auto-reset pulse that no wait here took goes to one of the
  // waits asleep in their processes.
  void EndPulse();
  // Publishes waiters.size() to the processes.
  void CountWaiters();
  bool manual() const { return manual_; }
  uint32_t slot() const { return slot_; }
  uint32_t key() const { return key_; }

 private:
  bool manual_;
  std::shared_ptr<EventSlots> slots_;
  uint32_t slot_ = op::kNoEventSlot;
  uint32_t key_ = 0;
  op::EventSlot own_ = {};
  op::EventSlot* s_ = &own_;
  bool pulsing_ = false;
  bool took_pulse_ = false;  // the last Take took the pulse, not the state
  Charge slot_charge_;
};

class MutexObject : public Object {
 public:
  MutexObject() : Object(op::ObjectType::kMutex) {}
  bool IsSignalled(const Conn& t) const override { return owner_ == nullptr || owner_ == &t; }
  bool Acquire(Conn& t) override;

  Conn* owner_ = nullptr;
  uint32_t count_ = 0;
  bool abandoned_ = false;
};

class SemaphoreObject : public Object {
 public:
  SemaphoreObject(int32_t count, int32_t max) : Object(op::ObjectType::kSemaphore), count_(count), max_(max) {}
  bool IsSignalled(const Conn&) const override { return count_ > 0; }
  bool Acquire(Conn&) override {
    count_--;
    return false;
  }
  int32_t count_;
  int32_t max_;
};

// A thread or a process: signalled once it has ended, with its exit code.
class EndObject : public Object {
 public:
  EndObject(op::ObjectType type, uint32_t id) : Object(type), id_(id) {}
  bool IsSignalled(const Conn&) const override { return ended_; }
  uint32_t id() const { return id_; }
  bool ended() const { return ended_; }
  uint32_t exit_code() const { return exit_code_; }
  void End(uint32_t code) {
    ended_ = true;
    exit_code_ = code;
  }

 private:
  uint32_t id_;
  bool ended_ = false;
  uint32_t exit_code_ = 0;
};

struct Waiter {
  Conn* thread = nullptr;
  std::vector<std::shared_ptr<Object>> objects;
  bool wait_all = false;
  uint32_t wake_mask = 0;
  uint64_t timer = 0;
  // Called with the result instead of replying, for waits made on the
  // server's side by other areas (for example ReadMsgQueue's).
  std::function<void(uint32_t result)> done;
};

class KernelObjects : public Service {
 public:
  explicit KernelObjects(Server& server);
  ~KernelObjects() override;

  // Re-checks the waits on `obj`: call after anything that may have made it
  // signalled.
  void Signalled(Object& obj);

  // The windows area says whether a thread's queue has input of the QS_
  // kinds in `mask`, and calls QueueChanged when input arrives for it.
  std::function<bool(Conn&, uint32_t mask)> queue_has_input;
  void QueueChanged(Conn& thread);
  // The thread waits in MsgWaitForMultipleObjects for input of its queue.
  bool WaitsForInput(Conn& thread) const;

  // Named objects: one namespace for every kind, as on the platform. A name
  // lives while any handle to its object is open.
  std::shared_ptr<Object> FindNamed(const std::u16string& name);
  void AddNamed(const std::shared_ptr<Object>& obj);

  // Resolves a client's handle number (pseudo handles included).
  std::shared_ptr<Object> Resolve(Conn& c, uint32_t handle);

  // Threads and processes.
  std::shared_ptr<EndObject> ReserveThread(Process& owner, uint32_t& tid);
  // Reserves `tid` (from Server::NewThreadId) for a thread of process `pid`,
  // which may not have started yet (the first thread of a spawned process).
  std::shared_ptr<EndObject> ReserveThreadFor(uint32_t pid, uint32_t tid);
  std::shared_ptr<EndObject> ClaimThread(Process& p, uint32_t token);
  std::shared_ptr<EndObject> NewThreadObject(uint32_t tid);

  void OnThreadGone(Conn& c) override;
  void OnProcessGone(Process& p) override;

  // Starts a wait for a server-side caller, ending by unit time `deadline`
  // (kForever: never); `w.done` gets the result.
  void StartWait(std::unique_ptr<Waiter> w, uint64_t deadline);

 private:
  void OnCreateEvent(Conn& c, WireReader& r);
  void OnOpen(Conn& c, WireReader& r, op::ObjectType type);
  void OnEventSet(Conn& c, WireReader& r);
  void OnEventWake(Conn& c, WireReader& r);
  void OnEventBlock(Conn& c, WireReader& r);
  // An event set in its slot while waits were held on it: they get it
  // first, before any later wait or a reset.
  void DeliverSet(EventObject& ev);
  void CountWaiters(Object& obj);
  void OnCreateMutex(Conn& c, WireReader& r);
  void OnReleaseMutex(Conn& c, WireReader& r);
  void OnCreateSemaphore(Conn& c, WireReader& r);
  void OnReleaseSemaphore(Conn& c, WireReader& r);
  void OnWait(Conn& c, WireReader& r);
  void OnCloseHandle(Conn& c, WireReader& r);
  void OnDuplicateHandle(Conn& c, WireReader& r);
  void OnThreadCreate(Conn& c, WireReader& r);
  void OnGetExitCode(Conn& c, WireReader& r);
  void OnHandleInfo(Conn& c, WireReader& r);

  void ReplyCreated(Conn& c, const std::shared_ptr<Object>& obj, bool existed);
  bool TryComplete(Waiter& w);
  void Finish(Waiter* w, uint32_t result);
  void Unlink(Waiter* w);
  void ReleaseOwned(Conn& c);

  Server& server_;
  std::shared_ptr<EventSlots> event_slots_;
  std::map<std::u16string, std::weak_ptr<Object>> names_;
  std::map<Conn*, Waiter*> waiting_;  // client waits, by thread
  std::vector<std::unique_ptr<Waiter>> waits_;
  std::map<uint32_t, std::pair<uint32_t, std::shared_ptr<EndObject>>> reserved_;  // tid -> (pid, object)
  std::multimap<Conn*, std::weak_ptr<MutexObject>> owned_;
};

}  // namespace hu::server
