// The kernel's synchronisation API on the unit server: handles, events,
// mutexes, semaphores, waits, Sleep, the tick count, critical sections and
// interlocked operations.
#include <sched.h>
#include <time.h>
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>

#include "core/client.h"
#include "core/clock.h"
#include "core/event_slot.h"
#include "core/handles.h"
#include "core/server_reply.h"
#include "core/slot_sleep.h"
#include "core/wait.h"
#include "core/utf.h"
#include "protocol/kernel.h"
#include "protocol/session.h"

namespace {

thread_local DWORD t_last_error = 0;

// A create's reply sets the last error as the platform does
// (ERROR_ALREADY_EXISTS for an existing named object, 0 for a new one).
HANDLE CreateFromReply(const hu::WireMessage& r) { return hu::HandleReply(r, true); }

// An event's create or open: the handle, then where its state is.
HANDLE EventReply(const hu::WireMessage& r, bool with_last_error) {
  if (r.hdr.status != 0) {
    SetLastError(static_cast<DWORD>(r.hdr.status));
    return NULL;
  }
  hu::WireReader rd = r.reader();
  uint32_t h = rd.Take<uint32_t>();
  uint32_t last_error = with_last_error ? rd.Take<uint32_t>() : 0;
  uint32_t slot = rd.Take<uint32_t>();
  uint32_t key = rd.Take<uint32_t>();
  uint8_t manual = rd.Take<uint8_t>();
  if (!rd.ok() || !h) {
    SetLastError(ERROR_INVALID_HANDLE);
    return NULL;
  }
  HANDLE local = hu::AddEventHandle(h, slot, key, manual != 0);
  SetLastError(last_error);
  return local;
}

bool NameOk(LPCWSTR name) {
  if (name && hu::Str16Len(name) > hu::op::kMaxObjectName) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  return true;
}

HANDLE OpenNamed(uint16_t opcode, LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return NULL;
  }
  if (!NameOk(name)) return NULL;
  hu::WireWriter w;
  w.PutStr(hu::Str16(name));
  hu::WireMessage r = hu::ServerCall(opcode, w);
  return opcode == hu::op::kOpenEvent ? EventReply(r, false) : hu::HandleReply(r, false);
}

BOOL SimpleCall(uint16_t opcode, const hu::WireWriter& w) { return hu::CallOk(opcode, w) ? TRUE : FALSE; }

BOOL EventAction(HANDLE h, uint8_t action) {
  uint32_t sh = hu::ServerHandleOf(h);
  if (!sh) return FALSE;
  hu::WireWriter w;
  w.Put(sh);
  w.Put(action);
  return SimpleCall(hu::op::kEventSet, w);
}

BOOL StaleHandle() {
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

// Rings the server: it holds waits on an event just set in its slot. On a
// manual clock the caller waits for the server to have handed the event
// on, as its time may not step before the woken thread runs.
BOOL WakeWaiters(const hu::EventHandle& ev, HANDLE h) {
  if (hu::ClockIsManual()) return EventAction(h, hu::op::kEventActionSet);
  hu::WireWriter w;
  w.Put(ev.ServerHandle());
  hu::ServerSend(hu::op::kEventWake, w);
  return TRUE;
}

}  // namespace

DWORD GetLastError(void) { return t_last_error; }
void SetLastError(DWORD dwErrCode) { t_last_error = dwErrCode; }

BOOL CloseHandle(HANDLE hObject) {
  if (hObject == GetCurrentProcess() || hObject == GetCurrentThread()) return TRUE;
  std::shared_ptr<hu::HandleObject> obj = hu::TakeHandle(hObject);
  if (!obj) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return obj->Close();
}

BOOL DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle, HANDLE hTargetProcessHandle,
                     LPHANDLE lpTargetHandle, DWORD, BOOL, DWORD dwOptions) {
  if (hSourceProcessHandle != GetCurrentProcess() || hTargetProcessHandle != GetCurrentProcess()) {
    // Handles are only duplicated within a process here.
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  uint32_t sh = hu::ServerHandleOf(hSourceHandle);
  if (!sh) return FALSE;
  hu::WireWriter w;
  w.Put(sh);
  w.Put(0u);
  hu::WireMessage r = hu::ServerCall(hu::op::kDuplicateHandle, w);
  if (r.hdr.status != 0) {
    SetLastError(static_cast<DWORD>(r.hdr.status));
    return FALSE;
  }
  hu::WireReader rd = r.reader();
  uint32_t dup_sh = rd.Take<uint32_t>();
  HANDLE dup;
  if (rd.remaining() == 0) {
    dup = hu::AddServerHandle(dup_sh);
  } else {
    uint32_t slot = rd.Take<uint32_t>();
    uint32_t key = rd.Take<uint32_t>();
    uint8_t manual = rd.Take<uint8_t>();
    dup = hu::AddEventHandle(dup_sh, slot, key, manual != 0);
  }
  if (lpTargetHandle) *lpTargetHandle = dup;
  if (dwOptions & DUPLICATE_CLOSE_SOURCE) CloseHandle(hSourceHandle);
  return TRUE;
}

HANDLE CreateEvent(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName) {
  if (!NameOk(lpName)) return NULL;
  hu::WireWriter w;
  w.Put(static_cast<uint8_t>(bManualReset ? 1 : 0));
  w.Put(static_cast<uint8_t>(bInitialState ? 1 : 0));
  w.PutStr(hu::Str16(lpName));
  return EventReply(hu::ServerCall(hu::op::kCreateEvent, w), true);
}

HANDLE OpenEvent(DWORD, BOOL, LPCWSTR lpName) { return OpenNamed(hu::op::kOpenEvent, lpName); }

BOOL SetEvent(HANDLE hEvent) {
  std::shared_ptr<hu::EventHandle> ev = hu::LookupHandleAs<hu::EventHandle>(hEvent);
  if (!ev) return EventAction(hEvent, hu::op::kEventActionSet);
  hu::ServerOrderRelease();
  switch (ev->Set()) {
    case hu::EventHandle::kDone:
      return TRUE;
    case hu::EventHandle::kAskServer:
      return WakeWaiters(*ev, hEvent);
    case hu::EventHandle::kStale:
      break;
  }
  return StaleHandle();
}

BOOL ResetEvent(HANDLE hEvent) {
  std::shared_ptr<hu::EventHandle> ev = hu::LookupHandleAs<hu::EventHandle>(hEvent);
  if (!ev) return EventAction(hEvent, hu::op::kEventActionReset);
  switch (ev->Reset()) {
    case hu::EventHandle::kDone:
      return TRUE;
    case hu::EventHandle::kAskServer:
      return EventAction(hEvent, hu::op::kEventActionReset);
    case hu::EventHandle::kStale:
      break;
  }
  return StaleHandle();
}

// Always the server's: the waits it holds are released and the event is
// reset in one step.
BOOL PulseEvent(HANDLE hEvent) { return EventAction(hEvent, hu::op::kEventActionPulse); }

HANDLE CreateMutex(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCWSTR lpName) {
  if (!NameOk(lpName)) return NULL;
  hu::WireWriter w;
  w.Put(static_cast<uint8_t>(bInitialOwner ? 1 : 0));
  w.PutStr(hu::Str16(lpName));
  return CreateFromReply(hu::ServerCall(hu::op::kCreateMutex, w));
}

HANDLE OpenMutex(DWORD, BOOL, LPCWSTR lpName) { return OpenNamed(hu::op::kOpenMutex, lpName); }

BOOL ReleaseMutex(HANDLE hMutex) {
  uint32_t sh = hu::ServerHandleOf(hMutex);
  if (!sh) return FALSE;
  hu::WireWriter w;
  w.Put(sh);
  return SimpleCall(hu::op::kReleaseMutex, w);
}

HANDLE CreateSemaphore(LPSECURITY_ATTRIBUTES, LONG lInitialCount, LONG lMaximumCount, LPCWSTR lpName) {
  if (!NameOk(lpName)) return NULL;
  hu::WireWriter w;
  w.Put(static_cast<int32_t>(lInitialCount));
  w.Put(static_cast<int32_t>(lMaximumCount));
  w.PutStr(hu::Str16(lpName));
  return CreateFromReply(hu::ServerCall(hu::op::kCreateSemaphore, w));
}

HANDLE OpenSemaphore(DWORD, BOOL, LPCWSTR lpName) { return OpenNamed(hu::op::kOpenSemaphore, lpName); }

BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount) {
  uint32_t sh = hu::ServerHandleOf(hSemaphore);
  if (!sh) return FALSE;
  hu::WireWriter w;
  w.Put(sh);
  w.Put(static_cast<int32_t>(lReleaseCount));
  hu::WireMessage r = hu::ServerCall(hu::op::kReleaseSemaphore, w);
  if (r.hdr.status != 0) {
    SetLastError(static_cast<DWORD>(r.hdr.status));
    return FALSE;
  }
  int32_t previous = r.reader().Take<int32_t>();
  if (lpPreviousCount) *lpPreviousCount = previous;
  return TRUE;
}

namespace hu {

namespace {

// A wait on any of a set of events, decided in their slots when one is set
// (the first of them, as the server would) or, for a look that does not
// wait, when none is. False: the server decides (another kind of object, a
// wait the server holds on one of them, a time to wait).
bool WaitInSlots(DWORD nCount, const HANDLE* lpHandles, DWORD dwMilliseconds, DWORD wake_mask, DWORD* result) {
  std::shared_ptr<EventHandle> events[MAXIMUM_WAIT_OBJECTS];
  for (DWORD i = 0; i < nCount; i++) {
    events[i] = LookupHandleAs<EventHandle>(lpHandles[i]);
    if (!events[i]) return false;
  }
  for (DWORD i = 0; i < nCount; i++) {
    bool taken = false;
    if (events[i]->Take(&taken) != EventHandle::kDone) return false;
    if (taken) {
      // Its setter may have set it through the server's mapping.
      ServerOrderAcquire();
      *result = WAIT_OBJECT_0 + i;
      return true;
    }
  }
  if (dwMilliseconds != 0 || wake_mask != 0) return false;
  *result = WAIT_TIMEOUT;
  return true;
}

}  // namespace

// The one wait of the platform, shared by WaitFor*Object(s) and
// MsgWaitForMultipleObjects(Ex).
DWORD ServerWait(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds, DWORD wake_mask,
                 uint64_t until) {
  if (nCount > MAXIMUM_WAIT_OBJECTS || (nCount && !lpHandles)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  DWORD in_slots = 0;
  if (nCount && !bWaitAll && WaitInSlots(nCount, lpHandles, dwMilliseconds, wake_mask, &in_slots)) return in_slots;
  if (nCount && !bWaitAll && !wake_mask && until == kForever &&
      WaitOnSlots(nCount, lpHandles, dwMilliseconds, &in_slots, &dwMilliseconds) == SlotWait::kDone)
    return in_slots;
  WireWriter w;
  w.Put(static_cast<uint32_t>(nCount));
  for (DWORD i = 0; i < nCount; i++) {
    uint32_t sh = ServerHandleOf(lpHandles[i]);
    if (!sh) return WAIT_FAILED;
    w.Put(sh);
  }
  w.Put(static_cast<uint8_t>(bWaitAll ? 1 : 0));
  w.Put(static_cast<uint32_t>(dwMilliseconds));
  w.Put(static_cast<uint32_t>(wake_mask));
  w.Put(until);
  WireMessage r = ServerBlockingCall(op::kWait, w);
  if (r.hdr.status != 0) {
    SetLastError(static_cast<DWORD>(r.hdr.status));
    return WAIT_FAILED;
  }
  return r.reader().Take<uint32_t>();
}

// Advances the in-process manual clock and lets the server fire what fell due.
void AdvanceManualClock(uint64_t ms) {
  ManualClockAdvance(ms);
  ServerCall(op::kClockTick, WireWriter());
}

bool AdvanceManualClockIfQuiet(uint64_t ms, uint64_t quiet_since) {
  if (!ManualClockAdvanceIfQuiet(ms, quiet_since)) return false;
  ServerCall(op::kClockTick, WireWriter());
  return true;
}

}  // namespace hu

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  return hu::ServerWait(1, &hHandle, FALSE, dwMilliseconds, 0);
}

DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds) {
  if (nCount == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  return hu::ServerWait(nCount, lpHandles, bWaitAll, dwMilliseconds, 0);
}

void Sleep(DWORD dwMilliseconds) {
  if (dwMilliseconds == 0) {
    // In unit time: every other ready thread runs first.
    if (hu::ClockIsManual() && hu::ClockCounted()) {
      hu::ClockYield();
      return;
    }
    sched_yield();
    return;
  }
  if (hu::ClockIsManual()) {
    if (hu::SleepAdvancesClock()) {
      hu::AdvanceManualClock(dwMilliseconds);
      return;
    }
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock<std::mutex> lk(m);
    uint64_t deadline = hu::DeadlineAfter(dwMilliseconds);
    hu::ClockWait(lk, cv, deadline, [&] { return hu::NowMs() >= deadline; });
    return;
  }
  timespec ts = {static_cast<time_t>(dwMilliseconds / 1000), static_cast<long>(dwMilliseconds % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

DWORD GetTickCount(void) { return static_cast<DWORD>(hu::NowMs()); }

static_assert(sizeof(std::recursive_mutex) <= sizeof(CRITICAL_SECTION), "critical section fits");

void InitializeCriticalSection(LPCRITICAL_SECTION cs) { new (cs->opaque) std::recursive_mutex(); }
void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
  reinterpret_cast<std::recursive_mutex*>(cs->opaque)->~recursive_mutex();
}
namespace {
// A thread that takes part in stepping when quiet and finds a critical
// section taken waits on the clock (its token away) until a leave hands it
// one: a driver that sleeps inside its section then lets time step.
std::mutex g_cs_lock;
std::condition_variable g_cs_cv;
std::atomic<int> g_cs_counted_waiters{0};
}  // namespace

void EnterCriticalSection(LPCRITICAL_SECTION cs) {
  auto* m = reinterpret_cast<std::recursive_mutex*>(cs->opaque);
  if (!hu::ClockCounted() || m->try_lock()) {
    if (!hu::ClockCounted()) m->lock();
    return;
  }
  std::unique_lock<std::mutex> lk(g_cs_lock);
  g_cs_counted_waiters++;
  hu::ClockWait(lk, g_cs_cv, hu::kForever, [&] { return m->try_lock(); });
  g_cs_counted_waiters--;
}
void LeaveCriticalSection(LPCRITICAL_SECTION cs) {
  reinterpret_cast<std::recursive_mutex*>(cs->opaque)->unlock();
  if (g_cs_counted_waiters.load() > 0) {
    std::lock_guard<std::mutex> g(g_cs_lock);
    hu::ClockNotify(g_cs_cv);
  }
}
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
  return reinterpret_cast<std::recursive_mutex*>(cs->opaque)->try_lock() ? TRUE : FALSE;
}

LONG InterlockedIncrement(LONG volatile* a) { return __atomic_add_fetch(a, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedDecrement(LONG volatile* a) { return __atomic_sub_fetch(a, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedExchange(LONG volatile* t, LONG v) { return __atomic_exchange_n(t, v, __ATOMIC_SEQ_CST); }
LONG InterlockedExchangeAdd(LONG volatile* a, LONG v) { return __atomic_fetch_add(a, v, __ATOMIC_SEQ_CST); }
LONG InterlockedCompareExchange(LONG volatile* d, LONG e, LONG c) {
  __atomic_compare_exchange_n(d, &c, e, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return c;
}
