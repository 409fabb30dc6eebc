/*
 * Tests message queues inside one process, between two processes and with raw requests to the
 * server. The tests open ends of named queues through Queue; an end either reads or writes, and
 * the first open fixes the queue's depth and message size. Outcomes are read from the return value
 * together with GetLastError, which tells an empty or full queue from a broken one. Blocking calls
 * run in a second thread or against a spawned child, and the time-out test moves the unit's clock
 * by hand.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <msgqueue.h>

#include <atomic>
#include <thread>

#include "hu/testing.h"
#include "protocol/msgqueue.h"
#include "../common/raw_client.h"

namespace {

std::string Child() { return hu::test::BuildPath("platform/tests/msgqueue/msgqueue_child"); }

// A failed open comes back as NULL, with the last error still set for the caller to read. The name
// decides whether a new queue is made or an existing one joined.
HANDLE Queue(LPCWSTR name, DWORD max, DWORD size, BOOL read, DWORD flags = MSGQUEUE_NOPRECOMMIT) {
  MSGQUEUEOPTIONS o = {sizeof(o), flags, max, size, read};
  return CreateMsgQueue(name, &o);
}

// Six bytes, the message size most of the queues here are opened with.
struct Msg {
  BYTE b[6];
};

TEST(MsgQueues, DepthLimitAndImmediateFailureOfAFullQueue) {
  hu::test::Unit unit;
  HANDLE wr = Queue(TEXT("CMDFILTER_SETAUDIOSRC1"), 20, 6, FALSE);
  ASSERT_TRUE(wr);
  // Both opens succeed, so the last error is what tells them apart: 0 for a new queue,
  // ERROR_ALREADY_EXISTS for one that was joined. It must be read before another call changes it.
  EXPECT_EQ(0u, GetLastError());
  HANDLE rd = Queue(TEXT("CMDFILTER_SETAUDIOSRC1"), 20, 6, TRUE);
  ASSERT_TRUE(rd);
  EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
  // Fills the queue to its depth, with the index in byte 0 so that the order can be checked on the
  // way out.
  for (BYTE i = 0; i < 20; i++) {
    Msg m = {{i, 1, 2, 3, 4, 5}};
    ASSERT_TRUE(WriteMsgQueue(wr, &m, sizeof(m), 0, 0)) << int(i);
  }
  Msg m = {{99}};
  EXPECT_FALSE(WriteMsgQueue(wr, &m, sizeof(m), 0, 0));  // the 21st is lost at once
  EXPECT_EQ(static_cast<DWORD>(ERROR_TIMEOUT), GetLastError());

  MSGQUEUEINFO info = {};
  info.dwSize = sizeof(info);
  ASSERT_TRUE(GetMsgQueueInfo(rd, &info));
  EXPECT_EQ(20u, info.dwCurrentMessages);
  EXPECT_EQ(20u, info.dwMaxMessages);
  EXPECT_EQ(6u, info.cbMaxMessage);
  EXPECT_EQ(1, info.wNumReaders);
  EXPECT_EQ(1, info.wNumWriters);

  // flags starts at 7 so that the 0 expected below must have been written by the read.
  DWORD got = 0, flags = 7;
  Msg out;
  ASSERT_TRUE(ReadMsgQueue(rd, &out, sizeof(out), &got, 0, &flags));
  EXPECT_EQ(6u, got);
  EXPECT_EQ(0, out.b[0]);
  EXPECT_EQ(5, out.b[5]);
  EXPECT_EQ(0u, flags);
  // One read freed one place. The 99 goes in behind messages 1 to 19, so it is the last to come
  // out.
  EXPECT_TRUE(WriteMsgQueue(wr, &m, sizeof(m), 0, 0));  // room again
  for (BYTE i = 1; i < 20; i++) {
    ASSERT_TRUE(ReadMsgQueue(rd, &out, sizeof(out), &got, 0, &flags));
    EXPECT_EQ(i, out.b[0]);  // in order
  }
  ASSERT_TRUE(ReadMsgQueue(rd, &out, sizeof(out), &got, 0, &flags));
  EXPECT_EQ(99, out.b[0]);
  // An empty queue and a wait of 0 give the same ERROR_TIMEOUT as the full queue did for the
  // writer.
  EXPECT_FALSE(ReadMsgQueue(rd, &out, sizeof(out), &got, 0, &flags));
  EXPECT_EQ(static_cast<DWORD>(ERROR_TIMEOUT), GetLastError());
  EXPECT_TRUE(CloseMsgQueue(wr));
  EXPECT_TRUE(CloseMsgQueue(rd));
}

TEST(MsgQueues, SizeAndAccessRules) {
  hu::test::Unit unit;
  HANDLE wr = Queue(TEXT("MTASK_DMB_MSGQ"), 10, 12, FALSE, MSGQUEUE_ALLOW_BROKEN);
  HANDLE rd = Queue(TEXT("MTASK_DMB_MSGQ"), 1, 100, TRUE);  // the first options stand
  // One byte more than the 12 that the first open allowed. Were the second open's 100 in force,
  // the write below would succeed.
  BYTE big[13] = {};
  EXPECT_FALSE(WriteMsgQueue(wr, big, 13, 0, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
  EXPECT_FALSE(WriteMsgQueue(rd, big, 12, 0, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  DWORD got = 0, flags = 0;
  EXPECT_FALSE(ReadMsgQueue(wr, big, 12, &got, 0, &flags));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());

  // A buffer too small: the size is told, and that message is gone.
  BYTE msg[12] = {1}, second[12] = {2};
  ASSERT_TRUE(WriteMsgQueue(wr, msg, 12, 0, 0));
  ASSERT_TRUE(WriteMsgQueue(wr, second, 12, 0, 0));
  BYTE small[8];
  // The read fails, yet got holds the full 12 and the message is used up, so the next read returns
  // the second one.
  EXPECT_FALSE(ReadMsgQueue(rd, small, sizeof(small), &got, 0, &flags));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
  EXPECT_EQ(12u, got);
  ASSERT_TRUE(ReadMsgQueue(rd, big, 12, &got, 0, &flags));
  EXPECT_EQ(2, big[0]);

  // Bad options.
  MSGQUEUEOPTIONS o = {sizeof(o) + 1, 0, 5, 12, TRUE};
  // A dwSize that does not match the structure is refused, and so is a message size of 0 below.
  EXPECT_EQ(NULL, CreateMsgQueue(TEXT("X"), &o));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  EXPECT_EQ(NULL, Queue(TEXT("Y"), 5, 0, TRUE));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  CloseMsgQueue(wr);
  CloseMsgQueue(rd);
}

TEST(MsgQueues, ReadTimeOutRunsOnTheUnitClock) {
  hu::test::Unit unit({.manual_clock = true});
  HANDLE wr = Queue(TEXT("CMDFILTER_SETAUDIOSRC1"), 20, 6, FALSE);
  HANDLE rd = Queue(TEXT("CMDFILTER_SETAUDIOSRC1"), 20, 6, TRUE);
  // -1 is neither TRUE nor FALSE, so it means that the read has not returned yet.
  std::atomic<int> result{-1};
  std::atomic<DWORD> error{0};
  std::thread t([&] {
    Msg m;
    DWORD got = 0, flags = 0;
    result = ReadMsgQueue(rd, &m, sizeof(m), &got, 1000, &flags);
    // The last error belongs to the thread, so it must be taken here and not after the join.
    error = GetLastError();
  });
  // Waits until the reader has set its deadline; moving the clock earlier would not count towards
  // its 1000.
  ASSERT_TRUE(unit.WaitForDeadline());
  unit.Advance(999);
  // A real pause, so that a reader woken too early, at 999, has time to store its result and be
  // noticed.
  usleep(20000);
  EXPECT_EQ(-1, result.load());
  unit.Advance(1);
  t.join();
  EXPECT_EQ(FALSE, result.load());
  EXPECT_EQ(static_cast<DWORD>(ERROR_TIMEOUT), error.load());  // told apart from a failure
  CloseMsgQueue(wr);
  CloseMsgQueue(rd);
}

// With a depth of 1 the second write has to wait. The read that empties the place lets it finish,
// and then the roles change: a reader waits on the empty queue until a write arrives.
TEST(MsgQueues, BlockedWriterAndReaderWakeEachOther) {
  hu::test::Unit unit;
  HANDLE wr = Queue(TEXT("Q1"), 1, 6, FALSE);
  HANDLE rd = Queue(TEXT("Q1"), 1, 6, TRUE);
  Msg a = {{1}}, b = {{2}}, out;
  ASSERT_TRUE(WriteMsgQueue(wr, &a, 6, 0, 0));
  std::atomic<int> wrote{-1};
  std::thread writer([&] { wrote = WriteMsgQueue(wr, &b, 6, 10000, 0); });
  usleep(20000);
  EXPECT_EQ(-1, wrote.load());  // waiting for room
  DWORD got = 0, flags = 0;
  EXPECT_TRUE(ReadMsgQueue(rd, &out, 6, &got, 0, &flags));
  writer.join();
  EXPECT_EQ(TRUE, wrote.load());
  ASSERT_TRUE(ReadMsgQueue(rd, &out, 6, &got, 0, &flags));
  EXPECT_EQ(2, out.b[0]);

  // The thread writes out, got and flags by reference, so this thread leaves them alone until the
  // join.
  std::thread reader([&] { wrote = ReadMsgQueue(rd, &out, 6, &got, 10000, &flags); });
  usleep(20000);
  EXPECT_TRUE(WriteMsgQueue(wr, &a, 6, 0, 0));
  reader.join();
  EXPECT_EQ(TRUE, wrote.load());
  CloseMsgQueue(wr);
  CloseMsgQueue(rd);
}

TEST(MsgQueues, EndsAreWaitable) {
  hu::test::Unit unit;
  HANDLE wr = Queue(TEXT("Q2"), 2, 6, FALSE);
  HANDLE rd = Queue(TEXT("Q2"), 2, 6, TRUE);
  // Never set, so it fills index 0 and the queue must be reported as index 1.
  HANDLE ev = CreateEvent(NULL, FALSE, FALSE, NULL);
  // A read end is signalled while a message is there, a write end while there is room; this queue
  // is empty, so only the writer is ready.
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(rd, 0));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(wr, 0));
  Msg m = {{5}};
  WriteMsgQueue(wr, &m, 6, 0, 0);
  HANDLE both[2] = {ev, rd};
  EXPECT_EQ(WAIT_OBJECT_0 + 1, WaitForMultipleObjects(2, both, FALSE, 0));
  EXPECT_EQ(WAIT_OBJECT_0 + 1, WaitForMultipleObjects(2, both, FALSE, 0));  // waiting takes nothing
  WriteMsgQueue(wr, &m, 6, 0, 0);
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(wr, 0));  // full
  CloseHandle(ev);
  CloseMsgQueue(wr);
  CloseMsgQueue(rd);
}

TEST(MsgQueues, ReadersSeeTheQueueBrokenWhenTheWritersGo) {
  hu::test::Unit unit;
  HANDLE wr = Queue(TEXT("Q3"), 5, 6, FALSE);
  HANDLE rd = Queue(TEXT("Q3"), 5, 6, TRUE);
  Msg m = {{7}}, out;
  WriteMsgQueue(wr, &m, 6, 0, 0);
  CloseMsgQueue(wr);
  DWORD got = 0, flags = 0;
  EXPECT_TRUE(ReadMsgQueue(rd, &out, 6, &got, 0, &flags));  // what was written still arrives
  // With the last writer gone the wait ends at once even with INFINITE, as no message can be
  // expected.
  EXPECT_FALSE(ReadMsgQueue(rd, &out, 6, &got, INFINITE, &flags));
  EXPECT_EQ(static_cast<DWORD>(ERROR_PIPE_NOT_CONNECTED), GetLastError());
  CloseMsgQueue(rd);

  // A reader already waiting wakes when the last writer closes.
  wr = Queue(TEXT("Q4"), 5, 6, FALSE);
  rd = Queue(TEXT("Q4"), 5, 6, TRUE);
  std::atomic<DWORD> error{0};
  std::thread t([&] {
    Msg o;
    DWORD n = 0, f = 0;
    if (!ReadMsgQueue(rd, &o, 6, &n, 10000, &f)) error = GetLastError();
  });
  usleep(20000);
  CloseMsgQueue(wr);
  t.join();
  EXPECT_EQ(static_cast<DWORD>(ERROR_PIPE_NOT_CONNECTED), error.load());
  // Writers see it the other way round.
  EXPECT_FALSE(WriteMsgQueue(OpenMsgQueue(GetCurrentProcess(), rd, nullptr), &m, 6, 0, 0));
  CloseMsgQueue(rd);

  // With MSGQUEUE_ALLOW_BROKEN a lone end just waits.
  wr = Queue(TEXT("RXTASK_DMB_MSGQ"), 5, 12, FALSE, MSGQUEUE_ALLOW_BROKEN);
  rd = Queue(TEXT("RXTASK_DMB_MSGQ"), 5, 12, TRUE, MSGQUEUE_ALLOW_BROKEN);
  CloseMsgQueue(wr);
  BYTE msg12[12];
  EXPECT_FALSE(ReadMsgQueue(rd, msg12, 12, &got, 0, &flags));
  EXPECT_EQ(static_cast<DWORD>(ERROR_TIMEOUT), GetLastError());
  // Asks for a write end of the queue that rd belongs to. Depth and size are left at 0 because the
  // queue already has its own: a 12-byte message is accepted.
  MSGQUEUEOPTIONS o = {sizeof(o), 0, 0, 0, FALSE};
  HANDLE wr2 = OpenMsgQueue(GetCurrentProcess(), rd, &o);
  ASSERT_TRUE(wr2);
  EXPECT_TRUE(WriteMsgQueue(wr2, msg12, 12, 0, 0));
  EXPECT_TRUE(ReadMsgQueue(rd, msg12, 12, &got, 0, &flags));
  CloseMsgQueue(wr2);
  CloseMsgQueue(rd);
}

TEST(MsgQueuesAcrossProcesses, DepthLimitAndOrderBetweenTwoProcesses) {
  hu::test::Unit unit;
  HANDLE rd = Queue(TEXT("RXTASK_DMB_MSGQ"), 5, 12, TRUE, MSGQUEUE_ALLOW_BROKEN);
  ASSERT_TRUE(rd);
  int pid = hu::test::SpawnChild(Child(), {"write", "RXTASK_DMB_MSGQ", "5", "12", "8", "2"});
  ASSERT_GT(pid, 0);
  // The child's exit code is the number it wrote. The queue outlives the child because rd is still
  // open.
  EXPECT_EQ(5, hu::test::WaitChild(pid));  // three of eight were lost on the full queue
  BYTE m[12];
  DWORD got = 0, flags = 0;
  for (int i = 0; i < 5; i++) {
    ASSERT_TRUE(ReadMsgQueue(rd, m, 12, &got, 0, &flags));
    EXPECT_EQ(12u, got);
    // Indexes 0 to 4 arrive, so the lost messages were the last three, refused on the full queue.
    EXPECT_EQ(i, m[0]);
  }
  EXPECT_FALSE(ReadMsgQueue(rd, m, 12, &got, 0, &flags));
  CloseMsgQueue(rd);
}

TEST(MsgQueuesAcrossProcesses, AWaitingReaderGetsTheMessageThenSeesTheWriterDie) {
  hu::test::Unit unit;
  HANDLE rd = Queue(TEXT("CMDFILTER_SETAUDIOSRC2"), 20, 6, TRUE);
  int pid = hu::test::SpawnChild(Child(), {"write", "CMDFILTER_SETAUDIOSRC2", "20", "6", "1", "1"});
  ASSERT_GT(pid, 0);
  Msg m;
  DWORD got = 0, flags = 0;
  // The child may not have opened its end yet. The read must wait for it and not take a queue
  // without a writer so far for a broken one.
  ASSERT_TRUE(ReadMsgQueue(rd, &m, 6, &got, 10000, &flags));
  EXPECT_EQ(0, m.b[0]);
  // The writer's process ends: its end goes with it.
  EXPECT_FALSE(ReadMsgQueue(rd, &m, 6, &got, 10000, &flags));
  // Not ERROR_TIMEOUT: the reader was woken by the writer's end going away, not by its 10000
  // running out.
  EXPECT_EQ(static_cast<DWORD>(ERROR_PIPE_NOT_CONNECTED), GetLastError());
  EXPECT_EQ(1, hu::test::WaitChild(pid));
  CloseMsgQueue(rd);
}


// Sends a request with no fields, one announcing a message a byte over the limit and one with a
// byte left over. Each must cost the sender its connection, and the ordinary open at the end shows
// that the server still answers.
TEST(MsgQueues, MalformedRequestsDropTheClientNotTheServer) {
  hu::test::Unit unit;
  hu::WireWriter empty, oversized, trailing;
  oversized.Put(4u).Put(0u).Put(0u).Put(hu::op::kQueueMaxMessage + 1);
  trailing.Put(4u).Put(6u).Put(0u).Put(static_cast<uint8_t>(0));
  EXPECT_TRUE(hu::test::DroppedFor(unit.root(), hu::op::kQueueCreate, empty));
  EXPECT_TRUE(hu::test::DroppedFor(unit.root(), hu::op::kQueueWrite, oversized));
  EXPECT_TRUE(hu::test::DroppedFor(unit.root(), hu::op::kQueueRead, trailing));
  HANDLE q = Queue(TEXT("AFTER"), 1, 6, TRUE);
  EXPECT_TRUE(q);
  CloseMsgQueue(q);
}

}  // namespace
