/*
 * Runs the wait and handle requests of client threads against events, mutexes, semaphores and
 * ended threads or processes. A wait becomes a Waiter owned by waits_ and linked into the waiters
 * list of its objects; TryComplete tries to take those objects, and Finish answers and frees the
 * Waiter. Code that changes an object's state calls Signalled afterwards, which retries the linked
 * waits in the order they joined. Events differ from the rest: their state can sit in a shared
 * slot that processes change by themselves, so the server takes them by atomic exchange and
 * catches up on unseen sets through DeliverSet. Mutex ownership belongs to a connection and is
 * mirrored in owned_, so that a thread's end can pass its mutexes on as abandoned.
 */
#include "server/objects.h"

#include <algorithm>

#include "core/clock.h"
#include "core/handles.h"
#include "core/slot_sleep.h"

namespace hu::server {
namespace {

// TryComplete adds an object's index to the first two results: the object at index 2 gives 2, or
// 0x82 if it was an abandoned mutex.
constexpr uint32_t kWaitObject0 = 0;
constexpr uint32_t kWaitAbandoned0 = 0x80;
constexpr uint32_t kWaitTimeout = 258;
constexpr int32_t kErrorInvalidHandle = 6;
constexpr int32_t kErrorInvalidParameter = 87;
constexpr int32_t kErrorAlreadyExists = 183;
constexpr int32_t kErrorFileNotFound = 2;
constexpr int32_t kErrorNotOwner = 288;
constexpr int32_t kErrorTooManyPosts = 298;
constexpr int32_t kErrorNotEnoughQuota = 1816;
constexpr uint32_t kStillActive = 0x103;

}  // namespace

// The slot is chosen before the first Set, because Set writes through s_ and puts key_ in the
// word. Without a slot s_ stays on own_, and the charge is released so that the maker's share
// doesn't pay for a slot it didn't get.
EventObject::EventObject(bool manual, bool state, std::shared_ptr<EventSlots> slots, Charge slot_charge)
    : Object(op::ObjectType::kEvent), manual_(manual), slots_(std::move(slots)), slot_charge_(std::move(slot_charge)) {
  if (slots_) slot_ = slots_->Take(this, &key_);
  if (slot_ != op::kNoEventSlot) s_ = slots_->Slot(slot_);
  else slot_charge_.Release();
  Set(state);
}

// The event's own reference to slots_ keeps the block in being until the slot is given back, even
// if KernelObjects has dropped its reference.
EventObject::~EventObject() {
  if (slot_ != op::kNoEventSlot) slots_->Give(slot_);
}

// The whole word is compared, key included, so a word written under another key reads as not set.
// A pulse counts as set here although the word is clear.
bool EventObject::IsSet() const {
  return pulsing_ || __atomic_load_n(&s_->state, __ATOMIC_SEQ_CST) == (key_ | op::kEventSignalled);
}

// Taking a manual-reset event changes nothing. For an auto-reset one a pulse is used up before the
// state is looked at, and took_pulse_ records which of the two was taken so that Put can restore
// the same one.
bool EventObject::Take() {
  took_pulse_ = false;
  if (manual_) return IsSet();
  if (pulsing_) {
    pulsing_ = false;
    took_pulse_ = true;
    return true;
  }
  // The exchange succeeds if the word is still set under this key; if a process reset or took the
  // event first, it fails and the wait goes on. It is the strong form, since a spurious failure
  // would be mistaken for a lost race.
  uint32_t set = key_ | op::kEventSignalled;
  return __atomic_compare_exchange_n(&s_->state, &set, key_, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

// A pulse goes back as a pulse: storing it as state would leave the event set after EndPulse. It
// must follow the Take it undoes, as took_pulse_ remembers just the last one.
void EventObject::Put() {
  if (manual_) return;
  if (took_pulse_) pulsing_ = true;
  else Set(true);
  took_pulse_ = false;
}

// The state is stored before the wake, so that a sleeper that looks again finds the new word.
void EventObject::Set(bool on) {
  __atomic_store_n(&s_->state, key_ | (on ? op::kEventSignalled : 0u), __ATOMIC_SEQ_CST);
  if (on) WakeSlotSleepers(s_, manual_);
}

// For an auto-reset event nobody asleep in a process is woken here: the server's waits get the
// first chance, and EndPulse offers what is left.
void EventObject::BeginPulse() {
  __atomic_store_n(&s_->state, key_, __ATOMIC_SEQ_CST);
  pulsing_ = true;
  took_pulse_ = false;
  // Released by the move of the word they sleep on, with the state clear.
  if (manual_) WakeSlotSleepers(s_, true);
}

// On an auto-reset event pulsing_ is still true here if no wait took the pulse. Take leaves it
// true for a manual-reset event, hence the test of manual_, whose sleepers BeginPulse has already
// woken. The wake follows a successful grant, since the state itself stays clear.
void EventObject::EndPulse() {
  bool left = pulsing_;
  pulsing_ = false;
  took_pulse_ = false;
  if (!manual_ && left && GrantToSleeper(s_)) WakeSlotSleepers(s_, false);
}

// Sequential consistency matters: this store must come before the later load of the state in
// IsSet. With a weaker order the server could miss a fresh set while the process that made it
// still read the old count and didn't ring.
void EventObject::CountWaiters() {
  __atomic_store_n(&s_->waiters, static_cast<uint32_t>(waiters.size()), __ATOMIC_SEQ_CST);
}

// Doesn't check for another owner, so callers must first know that the mutex is free or already
// held by `t`. A repeat by the owner raises the count, and as many releases are then needed. The
// abandoned mark is reported once and cleared, so the next owner gets a plain result. Callers
// enter a new ownership in owned_ themselves.
bool MutexObject::Acquire(Conn& t) {
  if (owner_ == &t) {
    count_++;
    return false;
  }
  owner_ = &t;
  count_ = 1;
  bool was = abandoned_;
  abandoned_ = false;
  return was;
}

// The handlers capture `this`, so this object must live for as long as the server can call them.
// Events, mutexes and semaphores share OnOpen, with the expected type bound in the lambda.
KernelObjects::KernelObjects(Server& server) : server_(server), event_slots_(std::make_shared<EventSlots>()) {
  if (event_slots_->fd() < 0) server_.Log("event slots: cannot make the block; events live in the server alone");
  server.Handle(op::kCloseHandle, [this](Conn& c, WireReader& r, WireMessage&) { OnCloseHandle(c, r); });
  server.Handle(op::kDuplicateHandle, [this](Conn& c, WireReader& r, WireMessage&) { OnDuplicateHandle(c, r); });
  server.Handle(op::kCreateEvent, [this](Conn& c, WireReader& r, WireMessage&) { OnCreateEvent(c, r); });
  server.Handle(op::kOpenEvent,
                [this](Conn& c, WireReader& r, WireMessage&) { OnOpen(c, r, op::ObjectType::kEvent); });
  server.Handle(op::kEventSet, [this](Conn& c, WireReader& r, WireMessage&) { OnEventSet(c, r); });
  server.Handle(op::kEventBlock, [this](Conn& c, WireReader& r, WireMessage&) { OnEventBlock(c, r); });
  // Registered as a notice: OnEventWake sends no reply when the message is well formed.
  server.HandleNotice(op::kEventWake, [this](Conn& c, WireReader& r, WireMessage&) { OnEventWake(c, r); });
  server.Handle(op::kCreateMutex, [this](Conn& c, WireReader& r, WireMessage&) { OnCreateMutex(c, r); });
  server.Handle(op::kOpenMutex,
                [this](Conn& c, WireReader& r, WireMessage&) { OnOpen(c, r, op::ObjectType::kMutex); });
  server.Handle(op::kReleaseMutex, [this](Conn& c, WireReader& r, WireMessage&) { OnReleaseMutex(c, r); });
  server.Handle(op::kCreateSemaphore, [this](Conn& c, WireReader& r, WireMessage&) { OnCreateSemaphore(c, r); });
  server.Handle(op::kOpenSemaphore,
                [this](Conn& c, WireReader& r, WireMessage&) { OnOpen(c, r, op::ObjectType::kSemaphore); });
  server.Handle(op::kReleaseSemaphore,
                [this](Conn& c, WireReader& r, WireMessage&) { OnReleaseSemaphore(c, r); });
  server.Handle(op::kWait, [this](Conn& c, WireReader& r, WireMessage&) { OnWait(c, r); });
  server.Handle(op::kThreadCreate, [this](Conn& c, WireReader& r, WireMessage&) { OnThreadCreate(c, r); });
  server.Handle(op::kGetExitCode, [this](Conn& c, WireReader& r, WireMessage&) { OnGetExitCode(c, r); });
  server.Handle(op::kHandleInfo, [this](Conn& c, WireReader& r, WireMessage&) { OnHandleInfo(c, r); });
}

KernelObjects::~KernelObjects() = default;

// Names hold weak references, so a name doesn't keep its object alive. An entry whose object has
// died is dropped when it is next looked up, and the name can then be used for an object of
// another type.
std::shared_ptr<Object> KernelObjects::FindNamed(const std::u16string& name) {
  auto it = names_.find(name);
  if (it == names_.end()) return nullptr;
  std::shared_ptr<Object> obj = it->second.lock();
  if (!obj) names_.erase(it);
  return obj;
}

// An entry under the same name would be replaced, so the create handlers call FindNamed first.
// Unnamed objects stay out, or they would all share the empty key.
void KernelObjects::AddNamed(const std::shared_ptr<Object>& obj) {
  if (!obj->name().empty()) names_[obj->name()] = obj;
}

// The pseudo handles depend on the caller: the same number means another object on another
// connection. Null covers an unknown handle, and since dynamic_cast of null is null, handlers that
// cast the result reject a bad handle and a wrong type with one test.
std::shared_ptr<Object> KernelObjects::Resolve(Conn& c, uint32_t handle) {
  if (handle == kServerCurrentThread) return c.thread_object;
  if (handle == kServerCurrentProcess) return c.process ? c.process->process_object : nullptr;
  return c.process ? c.process->GetHandle(handle) : nullptr;
}

namespace {
// Where a process finds an event's state (after its handle in a reply).
void PutEventSlot(WireWriter& w, const Object& obj) {
  // Adds nothing for other types, so the length of the reply depends on the object. An event
  // without a slot sends kNoEventSlot as its slot number.
  auto* ev = dynamic_cast<const EventObject*>(&obj);
  if (!ev) return;
  w.Put(ev->slot());
  w.Put(ev->key());
  w.Put(static_cast<uint8_t>(ev->manual() ? 1 : 0));
}
}  // namespace

// An existing object is still a success: the status is 0 and 183 travels in the body beside the
// handle. If no handle can be added, a new object dies with the caller's reference, and its entry
// in names_ expires with it.
void KernelObjects::ReplyCreated(Conn& c, const std::shared_ptr<Object>& obj, bool existed) {
  const uint32_t h = server_.AddHandle(c, obj);
  if (!h) return server_.Reply(c, kErrorNotEnoughQuota);
  WireWriter w;
  w.Put(h);
  w.Put(static_cast<uint32_t>(existed ? kErrorAlreadyExists : 0));
  PutEventSlot(w, *obj);
  server_.Reply(c, 0, w);
}

// If the name exists, the manual and initial flags are ignored and the event keeps its state. A
// name held by another type of object is answered with 6, as all types share names_.
void KernelObjects::OnCreateEvent(Conn& c, WireReader& r) {
  uint8_t manual = 0, initial = 0;
  std::u16string name;
  r.Get(manual);
  r.Get(initial);
  r.GetStr(name, op::kMaxObjectName);
  if (!r.AtEnd()) return server_.Refuse(c, "CreateEvent: malformed");
  if (!name.empty()) {
    if (std::shared_ptr<Object> existing = FindNamed(name)) {
      if (existing->type() != op::ObjectType::kEvent) return server_.Reply(c, kErrorInvalidHandle);
      return ReplyCreated(c, existing, true);
    }
  }
  // Each process has a share of the slots, and strangers leave a reserve
  // to the unit's own programs: one that made events without end took the
  // whole block, and every other process's events fell to the server, ten
  // times slower to set and wait on. An event beyond lives in the server.
  Charge slot;
  const bool slotted = server_.quotas().Take(&slot, *c.process, Kept::kEventSlots, 1);
  // The charge moves into the event and lasts as long as it does, not as long as the maker's
  // handle. A null slots argument makes the event use its own word.
  auto ev = std::make_shared<EventObject>(manual != 0, initial != 0, slotted ? event_slots_ : nullptr, std::move(slot));
  ev->set_name(name);
  AddNamed(ev);
  ReplyCreated(c, ev, false);
}

// An empty name counts as not found, because AddNamed doesn't enter unnamed objects. An unknown
// name gives 2, a name of another type 6.
void KernelObjects::OnOpen(Conn& c, WireReader& r, op::ObjectType type) {
  std::u16string name;
  r.GetStr(name, op::kMaxObjectName);
  if (!r.AtEnd()) return server_.Refuse(c, "Open: malformed");
  std::shared_ptr<Object> obj = name.empty() ? nullptr : FindNamed(name);
  if (!obj) return server_.Reply(c, kErrorFileNotFound);
  if (obj->type() != type) return server_.Reply(c, kErrorInvalidHandle);
  const uint32_t h = server_.AddHandle(c, obj);
  if (!h) return server_.Reply(c, kErrorNotEnoughQuota);
  WireWriter w;
  w.Put(h);
  PutEventSlot(w, *obj);
  server_.Reply(c, 0, w);
}

// The server's way to change an event, for callers that don't do it in the slot. Each action hands
// the event to the waits held here before the reply goes out.
void KernelObjects::OnEventSet(Conn& c, WireReader& r) {
  uint32_t h = 0;
  uint8_t action = 0;
  r.Get(h);
  r.Get(action);
  if (!r.AtEnd() || action > op::kEventActionPulse) return server_.Refuse(c, "EventSet: malformed");
  std::shared_ptr<Object> obj = Resolve(c, h);
  auto* ev = dynamic_cast<EventObject*>(obj.get());
  if (!ev) return server_.Reply(c, kErrorInvalidHandle);
  switch (action) {
    case op::kEventActionSet:
      ev->Set(true);
      Signalled(*ev);
      break;
    case op::kEventActionReset:
      // A process may have set the slot without the server having handed it on yet; clearing the
      // word first would lose that set for waits already held.
      DeliverSet(*ev);
      ev->Set(false);
      break;
    case op::kEventActionPulse:
      // A set made in the slot before the pulse goes to the waits first;
      // then the waits of this moment are released and the event is left
      // reset, in one step.
      DeliverSet(*ev);
      ev->BeginPulse();
      // With two waits on an auto-reset event, the first Take clears pulsing_ and the second wait
      // stays. With a manual-reset event both see the pulse.
      Signalled(*ev);
      ev->EndPulse();
      break;
  }
  server_.Reply(c, 0);
}

// The state is looked at again instead of trusting the notice, since a process may have taken or
// reset the event in the meantime.
void KernelObjects::OnEventWake(Conn& c, WireReader& r) {
  uint32_t h = 0;
  r.Get(h);
  if (!r.AtEnd()) return server_.Refuse(c, "EventWake: malformed");
  // A handle closed since by another thread of the caller: nothing to hand.
  std::shared_ptr<Object> obj = Resolve(c, h);
  if (auto* ev = dynamic_cast<EventObject*>(obj.get())) DeliverSet(*ev);
}

// The block's descriptor travels with the reply. With it, the slot number and key from a create,
// open or duplicate reply lead to the event's word.
void KernelObjects::OnEventBlock(Conn& c, WireReader& r) {
  if (!r.AtEnd()) return server_.Refuse(c, "EventBlock: malformed");
  int fd = event_slots_->fd();
  if (fd < 0) return server_.Reply(c, 50 /* ERROR_NOT_SUPPORTED */);
  server_.Reply(c, 0, WireWriter(), &fd, 1);
}

void KernelObjects::DeliverSet(EventObject& ev) {
  if (!ev.waiters.empty() && ev.IsSet()) Signalled(ev);
}

// Must follow each change of a waiters list. Other types have no count to publish, so callers
// needn't know what they hold.
void KernelObjects::CountWaiters(Object& obj) {
  if (obj.type() == op::ObjectType::kEvent) static_cast<EventObject&>(obj).CountWaiters();
}

void KernelObjects::OnCreateMutex(Conn& c, WireReader& r) {
  uint8_t initial_owner = 0;
  std::u16string name;
  r.Get(initial_owner);
  r.GetStr(name, op::kMaxObjectName);
  if (!r.AtEnd()) return server_.Refuse(c, "CreateMutex: malformed");
  if (!name.empty()) {
    if (std::shared_ptr<Object> existing = FindNamed(name)) {
      // An existing mutex is opened as it is: the initial-owner flag is ignored.
      if (existing->type() != op::ObjectType::kMutex) return server_.Reply(c, kErrorInvalidHandle);
      return ReplyCreated(c, existing, true);
    }
  }
  // Refused before the caller owns it: its handle is the way to release it.
  if (!server_.quotas().Fits(*c.process, Kept::kHandles, 1)) {
    server_.TellRefused(c, Kept::kHandles, "a mutex");
    return server_.Reply(c, kErrorNotEnoughQuota);
  }
  auto m = std::make_shared<MutexObject>();
  m->set_name(name);
  if (initial_owner) {
    m->Acquire(c);
    // One entry per owned mutex, however often its owner takes it again. The reference is weak, so
    // owning a mutex doesn't keep it alive.
    owned_.emplace(&c, m);
  }
  AddNamed(m);
  ReplyCreated(c, m, false);
}

// Ownership is by connection, so another thread of the same process gets 288. A mutex taken twice
// goes from 2 to 1 on the first release and wakes nobody; the second brings it to 0 and frees it.
// The entry in owned_ goes before Signalled, which may at once enter a new owner.
void KernelObjects::OnReleaseMutex(Conn& c, WireReader& r) {
  uint32_t h = 0;
  r.Get(h);
  if (!r.AtEnd()) return server_.Refuse(c, "ReleaseMutex: malformed");
  std::shared_ptr<Object> obj = Resolve(c, h);
  auto* m = dynamic_cast<MutexObject*>(obj.get());
  if (!m) return server_.Reply(c, kErrorInvalidHandle);
  if (m->owner_ != &c) return server_.Reply(c, kErrorNotOwner);
  if (--m->count_ == 0) {
    m->owner_ = nullptr;
    for (auto it = owned_.lower_bound(&c); it != owned_.end() && it->first == &c; ++it) {
      if (it->second.lock().get() == m) {
        owned_.erase(it);
        break;
      }
    }
    Signalled(*m);
  }
  server_.Reply(c, 0);
}

// The counts are checked before the name is looked up, so bad ones are refused even when the
// semaphore exists. Good ones are then ignored for an existing semaphore, which keeps its own
// count and maximum.
void KernelObjects::OnCreateSemaphore(Conn& c, WireReader& r) {
  int32_t initial = 0, max = 0;
  std::u16string name;
  r.Get(initial);
  r.Get(max);
  r.GetStr(name, op::kMaxObjectName);
  if (!r.AtEnd()) return server_.Refuse(c, "CreateSemaphore: malformed");
  if (max <= 0 || initial < 0 || initial > max) return server_.Reply(c, kErrorInvalidParameter);
  if (!name.empty()) {
    if (std::shared_ptr<Object> existing = FindNamed(name)) {
      if (existing->type() != op::ObjectType::kSemaphore) return server_.Reply(c, kErrorInvalidHandle);
      return ReplyCreated(c, existing, true);
    }
  }
  auto s = std::make_shared<SemaphoreObject>(initial, max);
  s->set_name(name);
  AddNamed(s);
  ReplyCreated(c, s, false);
}

void KernelObjects::OnReleaseSemaphore(Conn& c, WireReader& r) {
  uint32_t h = 0;
  int32_t count = 0;
  r.Get(h);
  r.Get(count);
  if (!r.AtEnd()) return server_.Refuse(c, "ReleaseSemaphore: malformed");
  std::shared_ptr<Object> obj = Resolve(c, h);
  auto* s = dynamic_cast<SemaphoreObject*>(obj.get());
  if (!s) return server_.Reply(c, kErrorInvalidHandle);
  if (count <= 0) return server_.Reply(c, kErrorInvalidParameter);
  // All or nothing: with a maximum of 5 and a count of 3, a release of 3 exceeds the room of 2 and
  // changes nothing. Subtracting avoids the overflow that adding a large count to count_ could
  // cause.
  if (count > s->max_ - s->count_) return server_.Reply(c, kErrorTooManyPosts);
  // Saved before Signalled, which lets waits count the semaphore down again.
  int32_t previous = s->count_;
  s->count_ += count;
  Signalled(*s);
  WireWriter w;
  w.Put(previous);
  server_.Reply(c, 0, w);
}

// Checks and resolves the request, then leaves the answer to Finish, which may come at once or
// much later. The object count is checked before the vector is sized by it.
void KernelObjects::OnWait(Conn& c, WireReader& r) {
  uint32_t count = 0;
  r.Get(count);
  if (!r.ok() || count > op::kMaxWaitObjects) return server_.Refuse(c, "Wait: malformed");
  auto w = std::make_unique<Waiter>();
  w->thread = &c;
  std::vector<uint32_t> handles(count);
  for (uint32_t i = 0; i < count; i++) r.Get(handles[i]);
  uint8_t all = 0;
  uint32_t timeout = 0;
  uint64_t until = kForever;
  r.Get(all);
  r.Get(timeout);
  r.Get(w->wake_mask);
  r.Get(until);
  if (!r.AtEnd()) return server_.Refuse(c, "Wait: malformed");
  // The earlier limit wins: if DeadlineAfter gives 1500 and `until` is 1200, the wait ends at
  // 1200.
  const uint64_t deadline = std::min(DeadlineAfter(timeout), until);
  // Without objects, a wake mask or a deadline nothing could end the wait. No objects with a
  // deadline is allowed and acts as a sleep.
  if (count == 0 && w->wake_mask == 0 && deadline == kForever) return server_.Reply(c, kErrorInvalidParameter);
  for (uint32_t h : handles) {
    std::shared_ptr<Object> obj = Resolve(c, h);
    if (!obj) return server_.Reply(c, kErrorInvalidHandle);
    // A semaphore with count 1 listed twice would pass both looks of a wait for all and then be
    // counted down to -1. A wait for any takes one object, so it may list duplicates; the lowest
    // index wins.
    if (all && std::find(w->objects.begin(), w->objects.end(), obj) != w->objects.end())
      return server_.Reply(c, kErrorInvalidParameter);
    w->objects.push_back(std::move(obj));
  }
  w->wait_all = all != 0;
  StartWait(std::move(w), deadline);
}

void KernelObjects::StartWait(std::unique_ptr<Waiter> w, uint64_t deadline) {
  // Waits held already come first for events set in their slots and not
  // handed to them yet.
  for (auto& obj : w->objects)
    if (obj->type() == op::ObjectType::kEvent) DeliverSet(static_cast<EventObject&>(*obj));
  // Counted before the look at the objects' states: a process that sets an
  // event after that look sees the count and rings (EventWake).
  Waiter* raw = w.get();
  // waits_ owns the waiter from here on; the lists of the objects, waiting_ and the timer hold
  // bare pointers that Unlink must clear before it is freed.
  waits_.push_back(std::move(w));
  for (auto& obj : raw->objects) {
    obj->waiters.push_back(raw);
    CountWaiters(*obj);
  }
  // Waits with a `done` callback stay out, so a server-side wait can't displace the client wait of
  // the same thread.
  if (!raw->done) waiting_[raw->thread] = raw;
  // The objects are tried before the deadline, so a timeout of zero can still succeed. After true
  // the waiter is freed and `raw` must not be touched.
  if (TryComplete(*raw)) return;
  // A time already past (a look, or a wait given a unit time the clock has
  // reached meanwhile) ends it now: a manual clock may not move again.
  if (deadline <= NowMs()) return Finish(raw, kWaitTimeout);
  if (deadline != kForever) {
    raw->timer = server_.AddTimer(deadline, [this, raw] {
      // The timer has fired, so its id is cleared to keep Unlink from cancelling it.
      raw->timer = 0;
      Finish(raw, kWaitTimeout);
    });
  }
}

// True means that Finish has run and `w` is gone. A wait for all first looks at every object and
// then takes them, so that a failed try leaves nothing taken. A wait for any takes the first
// object it can get, in index order.
bool KernelObjects::TryComplete(Waiter& w) {
  Conn& t = *w.thread;
  const uint32_t n = static_cast<uint32_t>(w.objects.size());
  if (w.wait_all && n > 0) {
    for (auto& obj : w.objects)
      if (!obj->IsSignalled(t)) goto queue;
    {
      // Events first: a process may take an auto-reset one from its slot
      // between the look and the take; then the wait gives back what it
      // took and goes on waiting.
      std::vector<EventObject*> taken;
      for (auto& obj : w.objects) {
        if (obj->type() != op::ObjectType::kEvent) continue;
        auto* ev = static_cast<EventObject*>(obj.get());
        if (!ev->Take()) {
          for (EventObject* back : taken) back->Put();
          goto queue;
        }
        taken.push_back(ev);
      }
      uint32_t result = kWaitObject0;
      // Mutexes and semaphores keep their state in the server, so the look above still holds for
      // them once the events are taken. With abandoned mutexes at 1 and 3 the later index is
      // reported: 0x83.
      for (uint32_t i = 0; i < n; i++) {
        if (w.objects[i]->type() == op::ObjectType::kEvent) continue;
        // Read before Acquire, which sets the owner. A mutex this thread already holds must not
        // get a second entry in owned_.
        bool was_mutex_free = w.objects[i]->type() == op::ObjectType::kMutex &&
                              static_cast<MutexObject*>(w.objects[i].get())->owner_ != &t;
        if (w.objects[i]->Acquire(t)) result = kWaitAbandoned0 + i;
        if (was_mutex_free) owned_.emplace(&t, std::static_pointer_cast<MutexObject>(w.objects[i]));
      }
      Finish(&w, result);
      return true;
    }
  } else {
    for (uint32_t i = 0; i < n; i++) {
      Object& obj = *w.objects[i];
      bool was_mutex_free =
          obj.type() == op::ObjectType::kMutex && static_cast<MutexObject&>(obj).owner_ != &t;
      bool abandoned = false;
      // An event that a process takes at this moment just counts as not signalled, and the next
      // object is tried.
      if (!obj.TryAcquire(t, &abandoned)) continue;
      if (was_mutex_free) owned_.emplace(&t, std::static_pointer_cast<MutexObject>(w.objects[i]));
      Finish(&w, (abandoned ? kWaitAbandoned0 : kWaitObject0) + i);
      return true;
    }
  }
queue:
  // Reached when the objects didn't satisfy the wait, so they go ahead of input, and input can end
  // even a wait for all. The result is one past the last index: 3 for three objects.
  if (w.wake_mask && queue_has_input && queue_has_input(t, w.wake_mask)) {
    Finish(&w, kWaitObject0 + n);
    return true;
  }
  return false;
}

// Clears all pointers to the waiter but leaves it in waits_, for the caller to erase. Erasing by
// std::remove also covers an object listed twice.
void KernelObjects::Unlink(Waiter* w) {
  for (auto& obj : w->objects) {
    auto& v = obj->waiters;
    v.erase(std::remove(v.begin(), v.end(), w), v.end());
    CountWaiters(*obj);
  }
  if (w->timer) {
    server_.CancelTimer(w->timer);
    w->timer = 0;
  }
  auto it = waiting_.find(w->thread);
  // The entry may belong to another wait: a server-side wait names a thread whose own client wait
  // must stay registered.
  if (it != waiting_.end() && it->second == w) waiting_.erase(it);
}

// Unlinking comes first, so nothing set off by the answer can complete this wait again. The waiter
// is freed last because `done` runs from inside it, and it is searched for only then, as `done`
// may start waits and move the elements of waits_.
void KernelObjects::Finish(Waiter* w, uint32_t result) {
  Unlink(w);
  if (w->done) {
    w->done(result);
  } else {
    WireWriter out;
    out.Put(result);
    server_.Reply(*w->thread, 0, out);
  }
  for (auto it = waits_.begin(); it != waits_.end(); ++it) {
    if (it->get() == w) {
      waits_.erase(it);
      break;
    }
  }
}

// Completing one wait may free others in the copy, so each pointer is looked up in the live list
// before it is dereferenced. With a semaphore at 1 and two waits, the first takes it to 0 and the
// second stays linked. `obj` is read again after waits have dropped their references, so something
// else must hold it meanwhile.
void KernelObjects::Signalled(Object& obj) {
  // Copy: completing a wait changes the list.
  std::vector<Waiter*> ws = obj.waiters;
  for (Waiter* w : ws) {
    if (std::find(obj.waiters.begin(), obj.waiters.end(), w) == obj.waiters.end()) continue;
    TryComplete(*w);
  }
}

// TryComplete tries the wait's objects again before it asks about input, so a signalled object
// still wins.
void KernelObjects::QueueChanged(Conn& thread) {
  auto it = waiting_.find(&thread);
  if (it != waiting_.end() && it->second->wake_mask) TryComplete(*it->second);
}

bool KernelObjects::WaitsForInput(Conn& thread) const {
  auto it = waiting_.find(&thread);
  return it != waiting_.end() && it->second->wake_mask != 0;
}

// Closing a pseudo handle succeeds and does nothing. Closing a real one drops the table's
// reference; a wait in progress has its own and goes on.
void KernelObjects::OnCloseHandle(Conn& c, WireReader& r) {
  uint32_t h = 0;
  r.Get(h);
  if (!r.AtEnd()) return server_.Refuse(c, "CloseHandle: malformed");
  if (h == kServerCurrentProcess || h == kServerCurrentThread) return server_.Reply(c, 0);
  auto it = c.process->handles.find(h);
  if (it == c.process->handles.end()) return server_.Reply(c, kErrorInvalidHandle);
  c.process->handles.erase(it);
  server_.Reply(c, 0);
}

// The handle is resolved for the caller, so a pseudo handle becomes a real one that names the
// caller's thread or process even in the target. A target of 0 means the caller's own process.
void KernelObjects::OnDuplicateHandle(Conn& c, WireReader& r) {
  uint32_t h = 0, target_pid = 0;
  r.Get(h);
  r.Get(target_pid);
  if (!r.AtEnd()) return server_.Refuse(c, "DuplicateHandle: malformed");
  std::shared_ptr<Object> obj = Resolve(c, h);
  if (!obj) return server_.Reply(c, kErrorInvalidHandle);
  Process* target = target_pid ? server_.FindProcess(target_pid) : c.process;
  if (!target || target->gone) return server_.Reply(c, kErrorInvalidParameter);
  const uint32_t added = server_.AddHandle(c, obj, target);
  if (!added) return server_.Reply(c, kErrorNotEnoughQuota);
  WireWriter w;
  w.Put(added);
  PutEventSlot(w, *obj);
  server_.Reply(c, 0, w);
}

std::shared_ptr<EndObject> KernelObjects::NewThreadObject(uint32_t tid) {
  return std::make_shared<EndObject>(op::ObjectType::kThread, tid);
}

std::shared_ptr<EndObject> KernelObjects::ReserveThread(Process& owner, uint32_t& tid) {
  tid = server_.NewThreadId();
  return ReserveThreadFor(owner.pid, tid);
}

// The reservation holds a strong reference, so the object lives until it is claimed or its process
// goes, even if the handles to it are closed.
std::shared_ptr<EndObject> KernelObjects::ReserveThreadFor(uint32_t pid, uint32_t tid) {
  auto obj = NewThreadObject(tid);
  reserved_[tid] = {pid, obj};
  return obj;
}

// A token works once, and just for the process it was reserved for. A claim from another process
// gets null and leaves the reservation in place.
std::shared_ptr<EndObject> KernelObjects::ClaimThread(Process& p, uint32_t token) {
  auto it = reserved_.find(token);
  if (it == reserved_.end() || it->second.first != p.pid) return nullptr;
  std::shared_ptr<EndObject> obj = it->second.second;
  reserved_.erase(it);
  return obj;
}

// The handle exists before the thread is claimed, and ClaimThread returns the same object, so a
// wait may start early. If no handle can be added, the reservation is taken back and the id can't
// be claimed.
void KernelObjects::OnThreadCreate(Conn& c, WireReader& r) {
  if (!r.AtEnd()) return server_.Refuse(c, "ThreadCreate: malformed");
  uint32_t tid = 0;
  std::shared_ptr<EndObject> obj = ReserveThread(*c.process, tid);
  const uint32_t h = server_.AddHandle(c, obj);
  if (!h) {
    reserved_.erase(tid);
    return server_.Reply(c, kErrorNotEnoughQuota);
  }
  WireWriter w;
  w.Put(h);
  w.Put(tid);
  server_.Reply(c, 0, w);
}

void KernelObjects::OnGetExitCode(Conn& c, WireReader& r) {
  uint32_t h = 0;
  r.Get(h);
  if (!r.AtEnd()) return server_.Refuse(c, "GetExitCode: malformed");
  std::shared_ptr<Object> obj = Resolve(c, h);
  auto* e = dynamic_cast<EndObject*>(obj.get());
  if (!e) return server_.Reply(c, kErrorInvalidHandle);
  WireWriter w;
  // 0x103 is 259, so a thread that ended with exit code 259 looks the same as one still running; a
  // wait on the handle tells them apart.
  w.Put(e->ended() ? e->exit_code() : kStillActive);
  server_.Reply(c, 0, w);
}

void KernelObjects::OnHandleInfo(Conn& c, WireReader& r) {
  uint32_t h = 0;
  r.Get(h);
  if (!r.AtEnd()) return server_.Refuse(c, "HandleInfo: malformed");
  std::shared_ptr<Object> obj = Resolve(c, h);
  if (!obj) return server_.Reply(c, kErrorInvalidHandle);
  auto* e = dynamic_cast<EndObject*>(obj.get());
  WireWriter w;
  w.Put(static_cast<uint8_t>(obj->type()));
  w.Put(e ? e->id() : 0u);
  server_.Reply(c, 0, w);
}

// The mutexes are held by strong references and their entries erased before any wait is retried,
// since Signalled may add to owned_. The count drops to 0 however often the thread had taken the
// mutex, and the abandoned mark is set before Signalled so that the next Acquire reports it.
void KernelObjects::ReleaseOwned(Conn& c) {
  auto range = owned_.equal_range(&c);
  std::vector<std::shared_ptr<MutexObject>> mutexes;
  for (auto it = range.first; it != range.second; ++it)
    if (auto m = it->second.lock()) mutexes.push_back(std::move(m));
  owned_.erase(range.first, range.second);
  for (auto& m : mutexes) {
    if (m->owner_ != &c) continue;
    // The next waiter gets the mutex with WAIT_ABANDONED.
    m->owner_ = nullptr;
    m->count_ = 0;
    m->abandoned_ = true;
    Signalled(*m);
  }
}

// The thread's waits go first, without an answer or a call of `done`; otherwise releasing its
// mutexes could hand one to a wait of the same thread. Its end is signalled last, so whoever waits
// for it finds the mutexes already passed on.
void KernelObjects::OnThreadGone(Conn& c) {
  auto it = waiting_.find(&c);
  if (it != waiting_.end()) {
    Waiter* w = it->second;
    Unlink(w);
    for (auto wi = waits_.begin(); wi != waits_.end(); ++wi) {
      if (wi->get() == w) {
        waits_.erase(wi);
        break;
      }
    }
  }
  // Server-side waits made on this thread's behalf go too.
  for (size_t i = 0; i < waits_.size();) {
    if (waits_[i]->thread == &c) {
      Unlink(waits_[i].get());
      waits_.erase(waits_.begin() + static_cast<long>(i));
    } else {
      i++;
    }
  }
  ReleaseOwned(c);
  if (auto* e = dynamic_cast<EndObject*>(c.thread_object.get())) {
    if (!e->ended()) {
      e->End(c.exit_code);
      Signalled(*e);
    }
  }
}

// The events that DropSleepersOf lists are set again and offered to the waits held here. Threads
// reserved but not claimed end with code 0, or a wait on their handles would not be satisfied by
// their end.
void KernelObjects::OnProcessGone(Process& p) {
  std::vector<EventObject*> unclaimed;
  event_slots_->DropSleepersOf(p.pid, &unclaimed);
  for (EventObject* ev : unclaimed) {
    ev->Set(true);
    Signalled(*ev);
  }
  for (auto it = reserved_.begin(); it != reserved_.end();) {
    if (it->second.first == p.pid) {
      it->second.second->End(0);
      Signalled(*it->second.second);
      it = reserved_.erase(it);
    } else {
      ++it;
    }
  }
  if (auto* e = dynamic_cast<EndObject*>(p.process_object.get())) {
    if (!e->ended()) {
      e->End(p.exit_code);
      Signalled(*e);
    }
  }
  // Cleared last, because `unclaimed` holds bare pointers to events for which these handles may be
  // the last references.
  p.handles.clear();
}

}  // namespace hu::server
