// The PWM and board-line requests of CmdIssueMM word by word, against a
// kernel call of the test's own (this program's KernelIoControl stands in
// for the platform's, for sysapi too): the words the driver reads, every
// other word 0, 68-byte buffers both ways.
#include <gtest/gtest.h>

#include "hu/testing.h"
#include "kernel_io_fake.h"
#include "sysapi.h"

namespace {

TEST(PwmRequest, LayoutOfEachRequest) {
  hu::test::Unit unit;  // no edition file: no x4 scaling
  struct Case {
    DWORD cmd;
    int arg;
    int ret;
    DWORD code;
    std::vector<DWORD> words;  // words 0 to n; the rest must be 0
  } cases[] = {
      {MM_CMD_SET_PWM_CH2, 12, 1, 0x01013FA3, {0, 2, 40, 12, 4, 1}},
      {MM_CMD_SET_PWM_CH1, 9, 1, 0x01013FA3, {0, 1, 40, 9, 4, 1}},
      {MM_CMD_SET_PWM_CH3, 50, 0, 0x01013FA3, {0, 3, 40, 40, 4, 1}},
      {MM_CMD_BEEP_ON, 64, 1, 0x01013FA3, {0, 0, 20, 10, 64, 1}},
      {MM_CMD_BEEP_OFF, 64, 1, 0x01013FA3, {0, 0, 20, 20, 64, 1}},
      {MM_CMD_SET_BOARD_LINE69, 1, 1, 0x01013F9F, {6, 69, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd);
    kernelfake::Reset();
    kernelfake::g_result = FALSE;  // the results are not looked at
    int v = 0;
    EXPECT_EQ(c.ret, CmdIssueMM(c.cmd, c.arg, &v));
    ASSERT_EQ(1u, kernelfake::g_calls.size());
    const kernelfake::KernelCall& k = kernelfake::g_calls[0];
    EXPECT_EQ(c.code, k.code);
    EXPECT_EQ(68u, k.in_size);
    EXPECT_EQ(68u, k.out_size);
    EXPECT_TRUE(k.has_out);
    std::vector<DWORD> want = c.words;
    want.resize(17, 0);
    EXPECT_EQ(want, std::vector<DWORD>(k.in, k.in + 17));
  }
}

}  // namespace
