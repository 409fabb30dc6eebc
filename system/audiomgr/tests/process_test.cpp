// Several processes using the library at once: one audio state, one queue
// each, and a process that dies holding the mutex does not lock the others
// out. Real clock: the helper processes run on it.
#include <gtest/gtest.h>
#include <msgqueue.h>

#include <chrono>

#include "audio_unit.h"

using namespace amtest;

namespace {

int Child(const std::vector<std::string>& args) {
  int pid = hu::test::SpawnChild(hu::test::BuildPath("system/audiomgr/tests/audiomgr_child"), args);
  return hu::test::WaitChild(pid, 20000);
}

class Processes : public ::testing::Test {
 protected:
  AudioUnit au_{AudioUnit::Options{.manual_clock = false, .conductor = false}};
};

TEST_F(Processes, TwoProcessesSeeOneState) {
  au_.OpenAndInit();
  ASSERT_EQ(1, Set(CTL_Volume, {7}));
  EXPECT_EQ(7, Child({"volume-get"}));
  EXPECT_EQ(1, Child({"volume-set", "21"}));
  BYTE step = 0;
  ASSERT_EQ(1, AudiomgrGet(CTL_Volume, &step, 1));
  EXPECT_EQ(21, step);
  // A process that has not opened the driver may not drive the chips,
  // although audio is initialised.
  EXPECT_EQ(0, Child({"volume-unopened", "3"}));
  ASSERT_EQ(1, AudiomgrGet(CTL_Volume, &step, 1));
  EXPECT_EQ(21, step);
}

TEST_F(Processes, EachProcessHasItsOwnQueue) {
  au_.OpenAndInit();
  const LONG mine = au_.shared()->workers.attachSerial;
  // The serial is taken before the queue is made: the child's word that its
  // opening is over is what says the queue is there.
  HANDLE open = CreateEvent(NULL, TRUE, FALSE, TEXT("AM_CHILD_OPEN"));
  int pid = hu::test::SpawnChild(hu::test::BuildPath("system/audiomgr/tests/audiomgr_child"), {"open-and-wait"});
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(open, 20000));
  CloseHandle(open);
  ASSERT_EQ(mine + 1, au_.shared()->workers.attachSerial);
  WCHAR name[64];
  wsprintf(name, TEXT("CMDFILTER_SETAUDIOSRC%x"), static_cast<unsigned>(mine + 1));
  MSGQUEUEOPTIONS opt = {sizeof(opt), 0, CMDFILTER_QUEUE_LENGTH, sizeof(AM_SRC_MSG), FALSE};
  HANDLE q = CreateMsgQueue(name, &opt);
  ASSERT_NE(nullptr, q);
  EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
  CloseMsgQueue(q);
  HANDLE go = CreateEvent(NULL, TRUE, FALSE, TEXT("AM_CHILD_GO"));
  SetEvent(go);
  EXPECT_EQ(0, hu::test::WaitChild(pid, 20000));
  CloseHandle(go);
}

TEST_F(Processes, ADeadOwnerOfTheMutexDoesNotLockTheOthersOut) {
  au_.OpenAndInit();
  ASSERT_EQ(0, Child({"hold-mutex-and-die"}));
  auto start = std::chrono::steady_clock::now();
  // The first taker learns that the owner died, and the code fails.
  EXPECT_EQ(0, Set(CTL_Volume, {12}));
  EXPECT_EQ(1, au_.CountLog("Error: Taking Mutex for AM Control was failed. rc=0x80\r\n"));
  // The mutex is free again at once.
  EXPECT_EQ(1, Set(CTL_Volume, {12}));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  BYTE step = 0;
  ASSERT_EQ(1, AudiomgrGet(CTL_Volume, &step, 1));
  EXPECT_EQ(12, step);
}

}  // namespace
