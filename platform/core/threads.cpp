// Threads: each is a pthread whose thread object lives in the unit server,
// so that it can be waited on like any kernel object.
#include <pthread.h>
#include <unistd.h>
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "core/client.h"
#include "core/clock.h"
#include "core/handles.h"
#include "core/log.h"
#include "protocol/kernel.h"

namespace {

struct LocalThread {
  LPTHREAD_START_ROUTINE start = nullptr;
  LPVOID param = nullptr;
  uint32_t tid = 0;
  std::mutex m;
  std::condition_variable cv;
  DWORD suspend_count = 0;
  bool clock_counted = false;  // takes part in stepping when quiet, on a token its maker gave
  std::atomic<int> priority{THREAD_PRIORITY_NORMAL};  // set by any thread, read by the thread itself
};

// The handle of a thread made here: the server object, and the local
// block that ResumeThread works on.
class ThreadHandle : public hu::ServerObject {
 public:
  ThreadHandle(uint32_t sh, std::shared_ptr<LocalThread> t) : ServerObject(sh), thread(std::move(t)) {}
  std::shared_ptr<LocalThread> thread;
};

thread_local LocalThread* t_self = nullptr;
// The priority of a thread that CreateThread did not make (the process's
// first thread, a std::thread): only the thread itself can name it.
thread_local int t_priority = THREAD_PRIORITY_NORMAL;

void* Trampoline(void* arg) {
  auto* holder = static_cast<std::shared_ptr<LocalThread>*>(arg);
  std::shared_ptr<LocalThread> t = std::move(*holder);
  delete holder;
  t_self = t.get();
  if (t->clock_counted) hu::ClockCountThisThread(true);
  hu::SetThreadToken(t->tid);
  hu::ServerThreadId();  // joins the unit now, so the thread object is bound
  {
    std::unique_lock<std::mutex> lk(t->m);
    t->cv.wait(lk, [&] { return t->suspend_count == 0; });
  }
  DWORD code = t->start(t->param);
  t_self = nullptr;
  // The thread's end wakes its joiners first: time does not step between.
  hu::ServerThreadExit(code);
  hu::ClockLeave();
  return nullptr;
}

}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                    LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId) {
  if (!lpStartAddress) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return NULL;
  }
  hu::WireMessage r = hu::ServerCall(hu::op::kThreadCreate, hu::WireWriter());
  if (r.hdr.status != 0) {
    SetLastError(static_cast<DWORD>(r.hdr.status));
    return NULL;
  }
  hu::WireReader rd = r.reader();
  uint32_t sh = rd.Take<uint32_t>();
  uint32_t tid = rd.Take<uint32_t>();

  auto t = std::make_shared<LocalThread>();
  t->start = lpStartAddress;
  t->param = lpParameter;
  t->tid = tid;
  t->suspend_count = (dwCreationFlags & CREATE_SUSPENDED) ? 1 : 0;
  t->clock_counted = hu::ClockCounted();
  if (t->clock_counted) hu::ClockGiveToken();
  HANDLE h = hu::AddHandle(std::make_shared<ThreadHandle>(sh, t));

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (dwStackSize >= 65536) pthread_attr_setstacksize(&attr, dwStackSize);
  pthread_t pt;
  auto* holder = new std::shared_ptr<LocalThread>(t);
  int err = pthread_create(&pt, &attr, Trampoline, holder);
  pthread_attr_destroy(&attr);
  if (err != 0) {
    if (t->clock_counted) hu::ClockIdleToken();
    delete holder;
    CloseHandle(h);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return NULL;
  }
  if (lpThreadId) *lpThreadId = tid;
  return h;
}

DWORD ResumeThread(HANDLE hThread) {
  auto th = hu::LookupHandleAs<ThreadHandle>(hThread);
  if (!th) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
  }
  std::lock_guard<std::mutex> g(th->thread->m);
  DWORD previous = th->thread->suspend_count;
  if (previous > 0 && --th->thread->suspend_count == 0) th->thread->cv.notify_all();
  return previous;
}

void ExitThread(DWORD dwExitCode) {
  hu::ServerThreadExit(dwExitCode);
  pthread_exit(nullptr);
}

BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
  uint32_t sh = hu::ServerHandleOf(hThread);
  if (!sh) return FALSE;
  hu::WireWriter w;
  w.Put(sh);
  hu::WireMessage r = hu::ServerCall(hu::op::kGetExitCode, w);
  if (r.hdr.status != 0) {
    SetLastError(static_cast<DWORD>(r.hdr.status));
    return FALSE;
  }
  if (lpExitCode) *lpExitCode = r.reader().Take<uint32_t>();
  return TRUE;
}

BOOL TerminateThread(HANDLE, DWORD) {
  hu::LogText("platform: TerminateThread is not available; the thread must be stopped by its own code\n");
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

BOOL SetThreadPriority(HANDLE hThread, int nPriority) {
  if (auto th = hu::LookupHandleAs<ThreadHandle>(hThread)) {
    th->thread->priority = nPriority;
  } else if (hThread == GetCurrentThread()) {
    if (t_self) t_self->priority = nPriority;
    else t_priority = nPriority;
  }
  return TRUE;
}

int GetThreadPriority(HANDLE hThread) {
  if (auto th = hu::LookupHandleAs<ThreadHandle>(hThread)) return th->thread->priority;
  if (hThread == GetCurrentThread()) return t_self ? t_self->priority.load() : t_priority;
  return THREAD_PRIORITY_NORMAL;
}

// Real-time priorities of the device; threads here run at the host's normal
// priority, the number is kept for whoever reads it back.
BOOL CeSetThreadPriority(HANDLE hThread, int nPriority) { return SetThreadPriority(hThread, nPriority); }
int CeGetThreadPriority(HANDLE hThread) { return GetThreadPriority(hThread); }

HANDLE GetCurrentThread(void) { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2)); }
DWORD GetCurrentThreadId(void) { return hu::ServerThreadId(); }
HANDLE GetCurrentProcess(void) { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)); }
DWORD GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }
