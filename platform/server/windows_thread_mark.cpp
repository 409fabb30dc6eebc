// A thread's mark: whether a thread whose GetMessage the server holds is
// asleep in that wait, or woke from it to handle a timer of its own, which
// it took without a call.
#include <sys/mman.h>
#include <unistd.h>

#include "core/clock.h"
#include "core/shared_fd.h"
#include "server/windows.h"

namespace hu::server {

MappedMark::~MappedMark() {
  if (block) munmap(block, sizeof(*block));
}

void WindowService::OnThreadMark(Conn& c, WireReader& r) {
  if (!r.AtEnd()) return server_.Refuse(c, "ThreadMark: malformed");
  Queue& q = Q(c);
  // One block a thread: asking again (a thread that lost its mapping)
  // hands out a new one, and the old one is no longer read.
  int fd = NewSharedMemory("hu:thread-mark", sizeof(op::ThreadMark));
  void* p = fd < 0 ? MAP_FAILED : mmap(nullptr, sizeof(op::ThreadMark), PROT_READ, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    if (fd >= 0) close(fd);
    return server_.Reply(c, 8 /* ERROR_NOT_ENOUGH_MEMORY */);
  }
  if (q.mark.block) munmap(q.mark.block, sizeof(op::ThreadMark));
  q.mark.block = static_cast<op::ThreadMark*>(p);
  server_.Reply(c, 0, WireWriter(), &fd, 1);
  close(fd);
}

// Whether the thread's call is a wait left with the server, whose
// sleeps_until it then reads.
bool WindowService::MarkedSleep(Conn* thread, uint64_t* until) {
  Queue* q = FindQ(thread);
  if (!q || !q->mark.block || !thread->reply_owed || thread->pending_op != op::kGetMessage || !q->parked ||
      !(q->req.flags & op::kGetMarked))
    return false;
  *until = __atomic_load_n(&q->mark.block->sleeps_until, __ATOMIC_ACQUIRE);
  return true;
}

bool WindowService::Waits(Conn* thread) {
  if (!thread || !thread->reply_owed) return false;
  uint64_t until = 0;
  return !MarkedSleep(thread, &until) || until > NowMs();
}

uint64_t WindowService::AwakeInWaitSince(Conn* thread) {
  uint64_t until = 0;
  if (!MarkedSleep(thread, &until)) return 0;
  if (until > NowMs()) return kForever;
  // Woken by its timer, not yet marked awake: at work since the timer's time.
  if (until != 0) return until;
  return __atomic_load_n(&FindQ(thread)->mark.block->awake_since, __ATOMIC_RELAXED);
}

bool WindowService::TimerWokeIt(Conn* thread) {
  uint64_t until = 0;
  return MarkedSleep(thread, &until) && until != 0 && until <= NowMs();
}

}  // namespace hu::server
