// The board-line wrappers against the simulated board: what they set and
// read is what the board records and shows, and without a board every read
// is low.
#include <gtest/gtest.h>

#include "board_unit.h"
#include "gpio.h"

namespace {

using Texts = std::vector<std::string>;

TEST(GpioBoard, WrappersDriveAndReadTheBoard) {
  hu::test::BoardUnit board;
  EXPECT_TRUE(SetGpioDirection(50, 1));
  EXPECT_TRUE(SetGpioOutput(50, 1));
  EXPECT_EQ(1, GetGpioInput(50));
  EXPECT_TRUE(SetGpioOutput(50, 0));
  EXPECT_EQ(0, GetGpioInput(50));
  EXPECT_TRUE(SetGpioIntEnable(49, 0));
  EXPECT_TRUE(SetGpioIntEdge(49, 2));
  EXPECT_TRUE(ClearGpioInt(49));
  EXPECT_EQ((Texts{"gpio direction line=50 value=1", "gpio write line=50 value=1", "gpio read line=50 -> 1",
                   "gpio write line=50 value=0", "gpio read line=50 -> 0", "gpio int-enable line=49 value=0",
                   "gpio int-edge line=49 value=2", "gpio int-clear line=49"}),
            board.TakeRecord());

  hu::board::LineState line49;
  ASSERT_TRUE(hu::board::GetLine(49, &line49));
  EXPECT_FALSE(line49.int_enabled);
  EXPECT_EQ(2u, line49.edge);

  // Inputs driven from outside, as the camera detection line is.
  ASSERT_TRUE(hu::board::SetLine(49, true));
  EXPECT_EQ(1, GetGpioInput(49));
  ASSERT_TRUE(hu::board::SetPower(21, false));
  EXPECT_EQ(0, GetGpioPowerStatus(21));
  ASSERT_TRUE(hu::board::SetPower(21, true));
  EXPECT_EQ(1, GetGpioPowerStatus(21));

  // A line the board does not have: the call fails and reads low.
  EXPECT_FALSE(SetGpioOutput(300, 1));
  EXPECT_EQ(0, GetGpioInput(300));
}

TEST(GpioBoard, WithoutABoardEveryReadIsLow) {
  hu::test::Unit unit;  // no device host
  EXPECT_FALSE(SetGpioOutput(82, 1));
  EXPECT_EQ(0, GetGpioInput(82));
  EXPECT_EQ(0, GetGpioPowerStatus(21));  // the board would say good
}

}  // namespace
