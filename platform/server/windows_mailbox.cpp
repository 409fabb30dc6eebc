// Threads' mailboxes: a message sent between two threads that sleep in
// their processes goes from one block to the other without the server,
// which hands the blocks out and answers for a thread that ended.
#include <limits.h>
#include <stdio.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>
#include <winerror.h>

#include "core/shared_fd.h"
#include "server/windows.h"

namespace hu::server {
namespace {

// Only an eventfd is handed out as a thread's bell: senders write to it.
bool IsEventFd(int fd) {
  char path[64], target[64];
  snprintf(path, sizeof(path), "/proc/self/fd/%d", fd);
  ssize_t n = readlink(path, target, sizeof(target) - 1);
  if (n <= 0) return false;
  target[n] = 0;
  return std::string(target) == "anon_inode:[eventfd]";
}

}  // namespace

MappedBox::~MappedBox() {
  if (block) munmap(block, sizeof(*block));
  if (fd >= 0) close(fd);
  if (bell >= 0) close(bell);
}

void WindowService::OnThreadMailbox(Conn& c, WireReader& r, WireMessage& m) {
  uint32_t tid = 0;
  r.Get(tid);
  if (!r.AtEnd()) return server_.Refuse(c, "ThreadMailbox: malformed");
  if (tid != 0) {
    Queue* q = FindQ(server_.FindThread(tid));
    if (!q || !q->box.block || q->box.bell < 0) return server_.Reply(c, 1444 /* ERROR_INVALID_THREAD_ID */);
    int fds[2] = {q->box.fd, q->box.bell};
    return server_.Reply(c, 0, WireWriter(), fds, 2);
  }
  if (m.fds.size() != 1 || !IsEventFd(m.fds[0])) return server_.Refuse(c, "ThreadMailbox: no bell");
  Queue& q = Q(c);
  // Its block and bell are two of the server's descriptors: past the
  // process's share the thread goes without, and its messages come
  // through the server.
  if (!q.box.block && !server_.Take(c, &q.box_charge, Kept::kDescriptors, 2, "a thread's mailbox"))
    return server_.Reply(c, ERROR_NOT_ENOUGH_QUOTA);
  if (!q.box.block) {
    int fd = NewSharedMemory("hu:mailbox", sizeof(op::Mailbox));
    void* p = fd < 0 ? MAP_FAILED : mmap(nullptr, sizeof(op::Mailbox), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
      if (fd >= 0) close(fd);
      return server_.Reply(c, 8 /* ERROR_NOT_ENOUGH_MEMORY */);
    }
    q.box.block = static_cast<op::Mailbox*>(p);
    q.box.fd = fd;
  }
  if (q.box.bell >= 0) close(q.box.bell);
  q.box.bell = m.fds[0];
  m.fds.clear();
  server_.Reply(c, 0, WireWriter(), &q.box.fd, 1);
}

// Answers the send `ticket` of thread `from` for a receiver that ended,
// unless the answer is in the sender's block already: the sender sends one
// message at a time, with tickets that grow, so one at or after `ticket`
// there means this one was answered.
void WindowService::AnswerForGone(Queue& gone, uint32_t from, uint32_t ticket) {
  Queue* sq = FindQ(server_.FindThread(from));
  if (!sq || !sq->box.block || sq == &gone) return;
  op::Mailbox* s = sq->box.block;
  const uint32_t answered = __atomic_load_n(&s->answered, __ATOMIC_ACQUIRE);
  if (static_cast<int32_t>(answered - ticket) >= 0) return;
  __atomic_store_n(&s->how, op::kAnswerGone, __ATOMIC_RELAXED);
  __atomic_store_n(&s->result, 0, __ATOMIC_RELAXED);
  __atomic_store_n(&s->error, static_cast<uint32_t>(ERROR_INVALID_WINDOW_HANDLE), __ATOMIC_RELAXED);
  __atomic_store_n(&s->answered, ticket, __ATOMIC_RELEASE);
  if (sq->box.bell >= 0) (void)eventfd_write(sq->box.bell, 1);
}

// The sends a thread that ended leaves unanswered are answered here, their
// senders would wait for ever: the message in its block, and the one whose
// answer it was writing when it ended. Only the thread writes answers to
// its block's messages while it lives, and only the server once it ended.
void WindowService::MailboxGone(Queue& q) {
  op::Mailbox* box = q.box.block;
  if (!box) return;
  const uint32_t was = __atomic_exchange_n(&box->state, op::kBoxGone, __ATOMIC_ACQ_REL);
  const uint32_t answering = __atomic_load_n(&box->answering_tid, __ATOMIC_ACQUIRE);
  if (answering) AnswerForGone(q, answering, __atomic_load_n(&box->answering_ticket, __ATOMIC_RELAXED));
  if (was != op::kBoxFull) return;
  const uint32_t from = __atomic_load_n(&box->from_tid, __ATOMIC_ACQUIRE);
  if (from) AnswerForGone(q, from, __atomic_load_n(&box->ticket, __ATOMIC_RELAXED));
}

}  // namespace hu::server
