// CmdIssueMM against the simulated board and display: the requests each
// command sends (read back from the board's record and the display's escape
// log), what it reports and returns, per edition; the values a process
// keeps for itself; the touch-calibration program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "board_unit.h"
#include "edition_file.h"
#include "gdi/display_control.h"
#include "sysapi.h"

namespace {

using Texts = std::vector<std::string>;
using Words = std::vector<int32_t>;

// 23130, far outside what any command here reports, so finding it afterwards proves that the
// command wrote nothing to *pOut.
constexpr int kUntouched = 0x5A5A;

// The request's 32-bit words, read as signed so that a brightness of -128 or a matrix term of -99
// can be written as such; DWORD fields go through the same type.
struct Escape {
  uint32_t code;
  Words words;
  bool operator==(const Escape&) const = default;
};
// Lets gtest print a mismatch: the code in hex, as the IOCTL constants are written, then the words
// in decimal.
std::ostream& operator<<(std::ostream& os, const Escape& e) {
  os << std::hex << e.code << std::dec << " {";
  for (int32_t w : e.words) os << " " << w;
  return os << " }";
}

class CmdIssueTest : public ::testing::Test {
 protected:
  // Start-up may already have reached the board and the display. The board's record is emptied by
  // taking it; for the escape log only the position is remembered.
  void SetUp() override {
    board_.TakeRecord();
    escapes_seen_ = static_cast<uint32_t>(hu::ReadEscapeLog().size());
  }

  // The escapes the display received since the last call.
  std::vector<Escape> TakeEscapes() {
    std::vector<Escape> got;
    // The start position is passed once, before the loop, so advancing escapes_seen_ in the body
    // doesn't skip records of this pass.
    for (const hu::EscapeRecord& r : hu::ReadEscapeLog(escapes_seen_)) {
      Words w(r.input.size() / 4);
      memcpy(w.data(), r.input.data(), w.size() * 4);
      got.push_back({r.code, w});
      escapes_seen_++;
    }
    return got;
  }

  // Runs `cmd` and checks its result, its report and what reached the
  // board and the display.
  void Expect(DWORD cmd, int arg, int ret, int out, const Texts& board, const std::vector<Escape>& escapes) {
    // Both records are taken after every command, so each call sees only its own requests, and
    // lists are compared in order. Pass kUntouched as `out` for a command that reports nothing.
    SCOPED_TRACE(testing::Message() << "CmdIssueMM(" << cmd << ", " << arg << ")");
    int v = kUntouched;
    EXPECT_EQ(ret, CmdIssueMM(cmd, arg, &v));
    EXPECT_EQ(out, v);
    EXPECT_EQ(board, board_.TakeRecord());
    EXPECT_EQ(escapes, TakeEscapes());
  }

  // Leaves the board and display records alone: a request sent by a getter would turn up in the
  // next Expect and fail it.
  int Get(DWORD cmd) {
    int v = kUntouched;
    EXPECT_EQ(1, CmdIssueMM(cmd, 0, &v));
    return v;
  }

  hu::test::BoardUnit board_;
  uint32_t escapes_seen_ = 0;
};

// Must match the board's record letter for letter. Only channel 0 carries a suffix, where duty 10
// of period 20 sounds and duty 20 is silent.
std::string Pwm(int channel, int period, int duty, int divider) {
  std::string s = "pwm channel=" + std::to_string(channel) + " period=" + std::to_string(period) +
                  " duty=" + std::to_string(duty) + " divider=" + std::to_string(divider) + " enable=1";
  if (channel == 0) s += duty == 10 ? " (buzzer on)" : " (buzzer off)";
  return s;
}

TEST_F(CmdIssueTest, DimmableOutputsOnAnEditionWithoutTheX4Bit) {
  sysapitest::WriteEdition(board_.unit(), 4);  // 0x100
  Expect(MM_CMD_SET_PWM_CH2, 20, 1, 20, {Pwm(2, 40, 20, 4)}, {});
  // Out of range gives result 0, yet the clamped level 40 is still sent and reported.
  Expect(MM_CMD_SET_PWM_CH2, 41, 0, 40, {Pwm(2, 40, 40, 4)}, {});
  Expect(MM_CMD_SET_PWM_CH2, -3, 0, 0, {Pwm(2, 40, 0, 4)}, {});
  Expect(MM_CMD_SET_PWM_CH3, 7, 1, 7, {Pwm(3, 40, 7, 4)}, {});
  Expect(MM_CMD_SET_PWM_CH1, 11, 1, 11, {Pwm(1, 40, 11, 4)}, {});
  // One dimmer level drives two outputs in opposite directions, channel 1 first. The expected
  // duties fit 9 - level and 5 + level: level 3 gives 6 and 8.
  Expect(MM_CMD_SET_DIMMER, 3, 1, 3, {Pwm(1, 40, 6, 4), Pwm(2, 40, 8, 4)}, {});
  // The dimmer overwrites the levels set for channels 1 and 2 above, while channel 3 keeps its 7.
  EXPECT_EQ(6, Get(MM_CMD_GET_PWM_CH1));
  EXPECT_EQ(8, Get(MM_CMD_GET_PWM_CH2));
  EXPECT_EQ(7, Get(MM_CMD_GET_PWM_CH3));
  EXPECT_EQ(3, Get(MM_CMD_GET_DIMMER));

  std::vector<hu::board::Pwm> pwm;
  ASSERT_TRUE(hu::board::GetPwm(&pwm));
  EXPECT_EQ(6u, pwm[1].duty);
  EXPECT_EQ(8u, pwm[2].duty);
  EXPECT_EQ(40u, pwm[2].period);
  EXPECT_EQ(4u, pwm[2].divider);
  EXPECT_EQ(1u, pwm[2].enable);
}

TEST_F(CmdIssueTest, DimmableOutputsOnAnX4Edition) {
  sysapitest::WriteEdition(board_.unit(), 6);  // 0x142
  // Bit 0x40 of 0x142 multiplies channel 1's level by four, so 10 already gives the full 40, and
  // 11 would give 44 and is clamped. The scaled level is what gets reported.
  Expect(MM_CMD_SET_PWM_CH1, 10, 1, 40, {Pwm(1, 40, 40, 4)}, {});
  Expect(MM_CMD_SET_PWM_CH1, 11, 0, 40, {Pwm(1, 40, 40, 4)}, {});
  // Times four, this wraps to 4 in 32 bits, which would pass as a valid level; the range has to be
  // judged without that wrap.
  Expect(MM_CMD_SET_PWM_CH1, 0x40000001, 0, 40, {Pwm(1, 40, 40, 4)}, {});  // no overflow into range
  // Channel 2 is not scaled.
  Expect(MM_CMD_SET_PWM_CH2, 11, 1, 11, {Pwm(2, 40, 11, 4)}, {});
  // The dimmer goes through channel 1's scaling; the outputs' own results
  // do not count.
  Expect(MM_CMD_SET_DIMMER, 3, 1, 3, {Pwm(1, 40, 24, 4), Pwm(2, 40, 8, 4)}, {});
  // Channel 1 gets level 9, sent as 36. Level 12 below is clamped to 9, which gives 0 and 14, and
  // the result 0 comes from the dimmer's own range.
  Expect(MM_CMD_SET_DIMMER, 0, 1, 0, {Pwm(1, 40, 36, 4), Pwm(2, 40, 5, 4)}, {});
  Expect(MM_CMD_SET_DIMMER, 12, 0, 9, {Pwm(1, 40, 0, 4), Pwm(2, 40, 14, 4)}, {});
  EXPECT_EQ(0, Get(MM_CMD_GET_PWM_CH1));
  EXPECT_EQ(14, Get(MM_CMD_GET_PWM_CH2));
}

TEST_F(CmdIssueTest, Buzzer) {
  // The tone goes into the divider, while period and duty stay fixed. Switching off sends a tone
  // too and clamps it the same way, but reports nothing.
  Expect(MM_CMD_BEEP_ON, 64, 1, 64, {Pwm(0, 20, 10, 64)}, {});
  Expect(MM_CMD_BEEP_OFF, 64, 1, kUntouched, {Pwm(0, 20, 20, 64)}, {});
  Expect(MM_CMD_BEEP_ON, 128, 0, 127, {Pwm(0, 20, 10, 127)}, {});
  Expect(MM_CMD_BEEP_OFF, 200, 0, kUntouched, {Pwm(0, 20, 20, 127)}, {});
  Expect(MM_CMD_BEEP_ON, -1, 0, 0, {Pwm(0, 20, 10, 0)}, {});
}

TEST_F(CmdIssueTest, BrightnessAndContrast) {
  // Brightness and contrast travel in one request, so setting one resends the other. They belong
  // to the process, not the fixture, so the starting brightness is read instead of assumed.
  Expect(MM_CMD_SET_CONTRAST, 3, 1, 3, {}, {{IOCTL_DISP_BRIGHT_CONTRAST, {Get(MM_CMD_GET_BRIGHTNESS), 3, 1}}});
  Expect(MM_CMD_SET_BRIGHTNESS, 128, 1, 127, {}, {{IOCTL_DISP_BRIGHT_CONTRAST, {127, 3, 1}}});
  Expect(MM_CMD_SET_BRIGHTNESS, 129, 0, 127, {}, {{IOCTL_DISP_BRIGHT_CONTRAST, {127, 3, 1}}});
  Expect(MM_CMD_SET_BRIGHTNESS, -129, 0, -128, {}, {{IOCTL_DISP_BRIGHT_CONTRAST, {-128, 3, 1}}});
  Expect(MM_CMD_SET_CONTRAST, 9, 0, 7, {}, {{IOCTL_DISP_BRIGHT_CONTRAST, {-128, 7, 1}}});
  Expect(MM_CMD_SET_CONTRAST, -1, 0, 0, {}, {{IOCTL_DISP_BRIGHT_CONTRAST, {-128, 0, 1}}});
  Expect(MM_CMD_SET_BRIGHTNESS, -20, 1, -20, {}, {{IOCTL_DISP_BRIGHT_CONTRAST, {-20, 0, 1}}});
  EXPECT_EQ(-20, Get(MM_CMD_GET_BRIGHTNESS));
  EXPECT_EQ(0, Get(MM_CMD_GET_CONTRAST));
  hu::op::DisplayState st;
  ASSERT_TRUE(hu::ReadDisplayState(&st));
  EXPECT_EQ(-20, st.brightness);
  EXPECT_EQ(0u, st.contrast);
}

TEST_F(CmdIssueTest, HueAndSaturationMatrixInSinglePrecision) {
  constexpr DWORD M = IOCTL_DISP_COLOR_MATRIX;
  // Puts the hue at a known 0, since an earlier test in the process may have changed it; the
  // matrix this sends depends on the old saturation and is thrown away.
  CmdIssueMM(MM_CMD_SET_HUE, 0, NULL);
  TakeEscapes();
  Expect(MM_CMD_SET_SATURATION, 100, 1, 100, {}, {{M, {100, 0, 0, 100, 1}}});
  // 99, not 100: the product ends just under 100 and is cut toward zero. Rounding to nearest, or a
  // more exact sine, could change these values by one.
  Expect(MM_CMD_SET_HUE, 90, 1, 90, {}, {{M, {0, -99, 99, 0, 1}}});
  Expect(MM_CMD_SET_SATURATION, 128, 1, 127, {}, {{M, {0, -126, 126, 0, 1}}});
  Expect(MM_CMD_SET_HUE, 181, 0, 180, {}, {{M, {-126, 0, 0, -126, 1}}});
  Expect(MM_CMD_SET_SATURATION, 64, 1, 64, {}, {{M, {-63, 0, 0, -63, 1}}});
  Expect(MM_CMD_SET_HUE, 45, 1, 45, {}, {{M, {45, -45, 45, 45, 1}}});
  // A negative hue turns the other way, so only the two off-diagonal terms change sign: 64 * 0.707
  // = 45.25, cut to 45.
  Expect(MM_CMD_SET_HUE, -45, 1, -45, {}, {{M, {45, 45, -45, 45, 1}}});
  Expect(MM_CMD_SET_HUE, 0, 1, 0, {}, {{M, {64, 0, 0, 64, 1}}});
  Expect(MM_CMD_SET_SATURATION, -1, 0, 0, {}, {{M, {0, 0, 0, 0, 1}}});
  EXPECT_EQ(0, Get(MM_CMD_GET_HUE));
  EXPECT_EQ(0, Get(MM_CMD_GET_SATURATION));
}

TEST_F(CmdIssueTest, Blending) {
  constexpr DWORD B = IOCTL_DISP_ALPHA_BLEND;
  Expect(MM_CMD_SET_ALPHA_BLEND, 10, 1, 10, {}, {{B, {1, 10, 1, 1}}});
  // Level 0 means off: the request carries level 15 with the on word 0, but the caller is told 0.
  // A negative level is clamped to 1 instead, so it leaves blending on.
  Expect(MM_CMD_SET_ALPHA_BLEND, 0, 1, 0, {}, {{B, {1, 15, 0, 1}}});
  Expect(MM_CMD_SET_ALPHA_BLEND, -5, 0, 1, {}, {{B, {1, 1, 1, 1}}});
  Expect(MM_CMD_SET_ALPHA_BLEND, 16, 0, 15, {}, {{B, {1, 15, 1, 1}}});
  EXPECT_EQ(15, Get(MM_CMD_GET_ALPHA_BLEND));
  hu::op::DisplayState st;
  ASSERT_TRUE(hu::ReadDisplayState(&st));
  EXPECT_EQ(1u, st.blend_on);
  EXPECT_EQ(15u, st.blend_level);
}

TEST_F(CmdIssueTest, RearVideoFormat) {
  // The format isn't clamped or checked before it is sent, so the result is the driver's answer: 9
  // still reaches the display and comes back as 0.
  Expect(MM_CMD_SET_CVBS_FORMAT, 5, 1, kUntouched, {}, {{IOCTL_DISP_CVBS_OUT_FORMAT, {5}}});
  hu::op::DisplayState st;
  ASSERT_TRUE(hu::ReadDisplayState(&st));
  EXPECT_EQ(5u, st.cvbs_format);
  // The driver refuses a format it does not know; the caller hears of it.
  Expect(MM_CMD_SET_CVBS_FORMAT, 9, 0, kUntouched, {}, {{IOCTL_DISP_CVBS_OUT_FORMAT, {9}}});
  auto log = board_.unit().LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ("## SysapiDll::Sysapi_SetCVBSOutFormat::SetRearSignalOnOff::FAIL!\r\n", log.back());
}

TEST_F(CmdIssueTest, BoardLine69SharedValueAndTheRest) {
  // Any non-zero argument drives the line to 1, so 7 is recorded as value=1.
  Expect(MM_CMD_SET_BOARD_LINE69, 7, 1, kUntouched, {"gpio write line=69 value=1"}, {});
  Expect(MM_CMD_SET_BOARD_LINE69, 0, 1, kUntouched, {"gpio write line=69 value=0"}, {});
  Expect(MM_CMD_SET_SHARED_VALUE, 0, 0, 1, {}, {});
  Expect(MM_CMD_SET_SHARED_VALUE, 5, 1, 5, {}, {});
  Expect(MM_CMD_SET_SHARED_VALUE, 11, 0, 10, {}, {});
  EXPECT_EQ(10, Get(MM_CMD_GET_SHARED_VALUE));
  // Reserved and unknown commands succeed without doing anything; 18 is the first number after the
  // dimmer getter.
  for (DWORD cmd : std::initializer_list<DWORD>{MM_CMD_RESERVED_256, MM_CMD_RESERVED_1023, MM_CMD_NONE, 0x1234, 18})
    Expect(cmd, 3, 1, kUntouched, {}, {});
  // Commands that report nothing accept no place for the report.
  EXPECT_EQ(1, CmdIssueMM(MM_CMD_SET_PWM_CH3, 1, NULL));
  EXPECT_EQ(1, CmdIssueMM(MM_CMD_GET_DIMMER, 0, NULL));
}

// Each program keeps its own values: a process starts from zero, whatever
// another one set.
TEST_F(CmdIssueTest, AProcessStartsFromItsOwnZeroValues) {
  // The child takes "command,argument" pairs in decimal, so "768,3" sets the shared value to 3,
  // and its exit status is expected to be the last value reported.
  std::string child = hu::test::BuildPath("system/sysapi/tests/sysapi_child");
  // Non-zero values here make sharing visible: a child that saw this process's state would return
  // 7 or send contrast 5 and saturation 100.
  Expect(MM_CMD_SET_SHARED_VALUE, 7, 1, 7, {}, {});
  CmdIssueMM(MM_CMD_SET_CONTRAST, 5, NULL);
  CmdIssueMM(MM_CMD_SET_SATURATION, 100, NULL);
  TakeEscapes();

  EXPECT_EQ(0, hu::test::WaitChild(hu::test::SpawnChild(child, {"769,0"})));
  EXPECT_EQ(3, hu::test::WaitChild(hu::test::SpawnChild(child, {"768,3", "769,0"})));
  EXPECT_EQ(7, Get(MM_CMD_GET_SHARED_VALUE));

  // The first picture commands of a process send the other value as 0.
  EXPECT_EQ(5, hu::test::WaitChild(hu::test::SpawnChild(child, {"6,5"})));
  EXPECT_EQ(90, hu::test::WaitChild(hu::test::SpawnChild(child, {"10,90"})));
  // The display's log takes in the children's escapes too, and each child is waited for, so the
  // order is certain. Hue 90 with saturation 0 gives an all-zero matrix.
  EXPECT_EQ((std::vector<Escape>{{IOCTL_DISP_BRIGHT_CONTRAST, {5, 0, 1}}, {IOCTL_DISP_COLOR_MATRIX, {0, 0, 0, 0, 1}}}),
            TakeEscapes());
}

// The unit log as every process of the unit writes it.
std::string UnitLog(const hu::test::Unit& unit) {
  std::ifstream in(unit.root() + "/unit.log");
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST_F(CmdIssueTest, TouchCalibrationStartsThePlatformsProgram) {
  hu::test::Unit& unit = board_.unit();
  // The program isn't in the unit's file system yet, so the start fails with result 0 and a log
  // line.
  Expect(MM_CMD_TOUCH_CALIBRATE, 0, 0, kUntouched, {}, {});
  auto log = unit.LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ("## SysapiDll::TouchCal::Fail!!", log.back());

  std::filesystem::create_directories(unit.fs() + "/Windows");
  std::filesystem::copy_file(hu::test::BuildPath("tools/platform-stubs/tclaunch/tclaunch"),
                             unit.fs() + "/Windows/tclaunch.exe");
  Expect(MM_CMD_TOUCH_CALIBRATE, 0, 1, kUntouched, {}, {});
  bool started = false;
  // Result 1 only says that the program was started; its own log line may come later, so the log
  // is polled for up to 500 * 10 ms = 5 seconds.
  for (int i = 0; i < 500 && !started; i++) {
    started = UnitLog(unit).find("tclaunch.exe: touch calibration started") != std::string::npos;
    if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(started) << UnitLog(unit);
}

}  // namespace
