// The board-line wrappers' requests, word by word, against a kernel call of
// the test's own (this program's KernelIoControl stands in for the
// platform's): operation, line and value in words 0-2, every other word 0,
// 68-byte buffers both ways, and how replies and failures are read.
#include <gtest/gtest.h>

#include <functional>

#include "gpio.h"
#include "kernel_io_fake.h"

using kernelfake::g_calls;
using kernelfake::g_reply_word1;
using kernelfake::g_result;

namespace {

class GpioRequestTest : public ::testing::Test {
 protected:
  void SetUp() override { kernelfake::Reset(); }
};

TEST_F(GpioRequestTest, EachWrapperSendsItsOperationLineAndValue) {
  struct Case {
    const char* name;
    std::function<int()> call;
    DWORD op, line, value;
  } cases[] = {
      {"GetGpioInput", [] { return GetGpioInput(134); }, GPIO_OP_READ, 134, 0},
      {"SetGpioOutput", [] { return SetGpioOutput(82, 1); }, GPIO_OP_WRITE, 82, 1},
      {"SetGpioIntEnable", [] { return SetGpioIntEnable(49, 1); }, GPIO_OP_INT_ENABLE, 49, 1},
      {"SetGpioIntEdge", [] { return SetGpioIntEdge(21, 2); }, GPIO_OP_INT_EDGE, 21, 2},
      {"ClearGpioInt", [] { return ClearGpioInt(49); }, GPIO_OP_INT_CLEAR, 49, 0},
      {"SetGpioDirection", [] { return SetGpioDirection(50, 1); }, GPIO_OP_DIRECTION, 50, 1},
      {"GetGpioPowerStatus", [] { return GetGpioPowerStatus(21); }, GPIO_OP_POWER_STATUS, 21, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_calls.clear();
    c.call();
    ASSERT_EQ(1u, g_calls.size());
    const kernelfake::KernelCall& k = g_calls[0];
    EXPECT_EQ(0x01013F9Fu, k.code);
    EXPECT_EQ(68u, k.in_size);
    EXPECT_EQ(68u, k.out_size);
    EXPECT_TRUE(k.has_out);
    EXPECT_FALSE(k.has_returned);
    EXPECT_EQ(c.op, k.in[0]);
    EXPECT_EQ(c.line, k.in[1]);
    EXPECT_EQ(c.value, k.in[2]);
    for (int w = 3; w < 17; w++) EXPECT_EQ(0u, k.in[w]) << "word " << w;
  }
}

TEST_F(GpioRequestTest, ReadsAreOneForAnyNonZeroReplyAndZeroWhenTheCallFails) {
  for (DWORD reply : {0x80u, 1u, 0xFFFFFFFFu}) {
    g_reply_word1 = reply;
    EXPECT_EQ(1, GetGpioInput(19)) << reply;
    EXPECT_EQ(1, GetGpioPowerStatus(21)) << reply;
  }
  g_reply_word1 = 0;
  EXPECT_EQ(0, GetGpioInput(19));
  EXPECT_EQ(0, GetGpioPowerStatus(21));

  // A failed call reads as a low line, whatever the buffer holds.
  g_reply_word1 = 1;
  g_result = FALSE;
  EXPECT_EQ(0, GetGpioInput(19));
  EXPECT_EQ(0, GetGpioPowerStatus(21));
}

TEST_F(GpioRequestTest, WritesReturnTheKernelCallsResult) {
  EXPECT_EQ(TRUE, SetGpioOutput(91, 0));
  EXPECT_EQ(TRUE, SetGpioDirection(84, 1));
  g_result = FALSE;
  EXPECT_EQ(FALSE, SetGpioOutput(91, 0));
  EXPECT_EQ(FALSE, SetGpioIntEnable(49, 0));
  EXPECT_EQ(FALSE, SetGpioIntEdge(49, 3));
  EXPECT_EQ(FALSE, ClearGpioInt(49));
  EXPECT_EQ(FALSE, SetGpioDirection(84, 1));
}

}  // namespace
