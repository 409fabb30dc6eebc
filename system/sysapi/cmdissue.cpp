// CmdIssueMM: picture, blending, dimmer, buzzer, rear video format, board
// line 69 and touch calibration, each remembered for read-back.
#include <math.h>
#include <pkfuncs.h>

#include <bit>

#include "gpio.h"
#include "sysapi.h"

namespace {

// The last value of each setting. They belong to the process: on the device
// they lay in a data section that was not shared, the "shared value"
// included, so a read-back gives what this process set.
struct MM_SETTINGS {
  int nPwmCh2;
  // The level after scaling and clamping, so on an edition with BUYERCODE_BIT_DIMMER_X4 a
  // read-back gives the scaled level, not the argument that was set.
  int nPwmCh1;
  int nPwmCh3;
  int nBrightness;
  int nContrast;
  int nHue;
  int nSaturation;
  int nAlphaBlend;
  int nDimmer;
  int nSharedValue;
  int nBeepTone;
};
// Starts as all zeros. A get before the first set therefore reports 0, and the first brightness
// command goes out with contrast 0 until a contrast has been set too.
MM_SETTINGS g_mm;

// Takes 64 bits so that a scaled level can be limited before it is narrowed to int.
int Clamp(long long v, int lo, int hi) { return static_cast<int>(v < lo ? lo : v > hi ? hi : v); }
int InRange(long long v, long long lo, long long hi) { return v >= lo && v <= hi; }

// Callers that do not want the value may pass NULL.
void Report(int* pOut, int value) {
  if (pOut) *pOut = value;
}

// The driver's reply is not looked at; unused request words are sent as 0.
void SendPwm(DWORD dwChannel, DWORD dwPeriod, DWORD dwDuty, DWORD dwDivider) {
  PWM_CTRL_REQUEST in = {};
  PWM_CTRL_REQUEST out = {};
  in.dwChannel = dwChannel;
  in.dwPeriod = dwPeriod;
  in.dwDuty = dwDuty;
  in.dwDivider = dwDivider;
  in.dwEnable = 1;
  KernelIoControl(IOCTL_HAL_PWM_CTRL, &in, sizeof(in), &out, sizeof(out), NULL);
}

// A dimmable output's level, already scaled; returns whether it was in range.
int SetDimLevel(DWORD dwChannel, long long level, int* pStore, int* pOut) {
  // Judged before clamping: a level out of range still drives the output, at the nearest limit,
  // and the caller learns of it through the 0 returned.
  int ok = InRange(level, 0, MM_PWM_LEVEL_MAX);
  *pStore = Clamp(level, 0, MM_PWM_LEVEL_MAX);
  SendPwm(dwChannel, PWM_DIM_PERIOD, static_cast<DWORD>(*pStore), PWM_DIM_DIVIDER);
  Report(pOut, *pStore);
  return ok;
}

int SetPwmCh1(int nLevel, int* pOut) {
  // Widened before the multiplication: 1,000,000,000 times 4 does not fit in an int, but here it
  // becomes 4,000,000,000 and is then clamped to the maximum.
  long long level = nLevel;
  if (GetBuyerCode(0) & BUYERCODE_BIT_DIMMER_X4) level *= 4;
  return SetDimLevel(PWM_CH_1, level, &g_mm.nPwmCh1, pOut);
}

// ExtEscape on the screen with no output. FALSE in *pbScreen when the
// screen's device context could not be had.
int DisplayEscape(DWORD dwCode, const void* pIn, int cbIn, BOOL* pbScreen) {
  HDC hdc = GetDC(NULL);
  *pbScreen = hdc != NULL;
  if (!hdc) return 0;
  int result = ExtEscape(hdc, static_cast<int>(dwCode), cbIn, static_cast<LPCSTR>(pIn), 0, NULL);
  // A screen device context is a shared resource and has to be given back after each call.
  ReleaseDC(NULL, hdc);
  return result;
}

// Brightness and contrast travel in one request, so setting either resends the stored value of the
// other. The result tells whether the screen was reached, not what the driver answered.
BOOL SendBrightContrast() {
  DISP_BRIGHT_CONTRAST bc = {g_mm.nBrightness, g_mm.nContrast, 1};
  BOOL bScreen;
  DisplayEscape(IOCTL_DISP_BRIGHT_CONTRAST, &bc, sizeof(bc), &bScreen);
  return bScreen;
}

// The angle is worked out in single precision with these exact constants,
// as the display's colour settings were tuned with them.
BOOL SendColorMatrix() {
  constexpr float kPi = std::bit_cast<float>(0x40490FDBu);
  constexpr float kOneOver180 = std::bit_cast<float>(0x3BB60B61u);
  float theta = static_cast<float>(g_mm.nHue);
  theta = theta * kPi;
  // Two separate float steps, each with its own rounding. Folding them into one factor or
  // computing in double could change the last bits, and with them a truncated matrix entry.
  theta = theta * kOneOver180;
  double saturation = g_mm.nSaturation;
  // The casts drop the fraction. Hue 45 with saturation 100 gives 70.71 for both products, so a =
  // b = 70 and the matrix is {70, -70, 70, 70}; hue 0 gives {100, 0, 0, 100}.
  INT32 a = static_cast<INT32>(saturation * cos(static_cast<double>(theta)));
  INT32 b = static_cast<INT32>(saturation * sin(static_cast<double>(theta)));
  DISP_COLOR_MATRIX m = {{a, -b, b, a}, 1};
  BOOL bScreen;
  DisplayEscape(IOCTL_DISP_COLOR_MATRIX, &m, sizeof(m), &bScreen);
  return bScreen;
}

int SetAlphaBlend(int nArg, int* pOut) {
  DISP_ALPHA_BLEND ab = {1, MM_ALPHA_BLEND_MAX, 0, 1};
  if (nArg == 0) {
    g_mm.nAlphaBlend = 0;
  } else {
    // The lower limit is 1 because 0 means off. A negative argument such as -5 thus turns blending
    // on at level 1, while the function still returns 0 for it.
    g_mm.nAlphaBlend = Clamp(nArg, 1, MM_ALPHA_BLEND_MAX);
    ab.dwLevel = static_cast<DWORD>(g_mm.nAlphaBlend);
    ab.dwOn = 1;
  }
  Report(pOut, g_mm.nAlphaBlend);
  BOOL bScreen;
  DisplayEscape(IOCTL_DISP_ALPHA_BLEND, &ab, sizeof(ab), &bScreen);
  return InRange(nArg, 0, MM_ALPHA_BLEND_MAX) && bScreen;
}

// Unlike the other display settings, this one also fails when the driver returns 0. The format is
// not stored, and there is no command to read it back.
int SetCvbsFormat(int nArg) {
  DISP_CVBS_OUT_FORMAT f = {static_cast<DWORD>(nArg)};
  BOOL bScreen;
  int result = DisplayEscape(IOCTL_DISP_CVBS_OUT_FORMAT, &f, sizeof(f), &bScreen);
  if (!bScreen) {
    RETAILMSG(1, (TEXT("## SysapiDll::Sysapi_SetCVBSOutFormat::SetRearSignalOnOff::FAIL!-HDC\r\n")));
    return 0;
  }
  if (!result) {
    RETAILMSG(1, (TEXT("## SysapiDll::Sysapi_SetCVBSOutFormat::SetRearSignalOnOff::FAIL!\r\n")));
    return 0;
  }
  return 1;
}

// The tone is sent as the PWM divider, and the duty decides whether the buzzer sounds. Returns the
// clamped tone for the caller to store.
int SetBuzzer(int nTone, DWORD dwDuty) {
  int tone = Clamp(nTone, 0, MM_BEEP_TONE_MAX);
  SendPwm(PWM_CH_BUZZER, PWM_BUZZER_PERIOD, dwDuty, static_cast<DWORD>(tone));
  return tone;
}

int StartTouchCalibration() {
  PROCESS_INFORMATION pi = {};
  // Does not wait for the program: a result of 1 means that calibration was started, not that it
  // was completed.
  if (!CreateProcess(TOUCH_CALIBRATION_PROGRAM, NULL, NULL, NULL, FALSE, 0, NULL, NULL, NULL, &pi)) {
    RETAILMSG(1, (TEXT("## SysapiDll::TouchCal::Fail!!")));
    return 0;
  }
  // Closing the handles does not end the new process; keeping them open would leak two handles at
  // every calibration.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return 1;
}

}  // namespace

// Returns 1 on success and 0 for an argument out of range or a failed request. The set commands
// that clamp still apply and report the limited value when they return 0.
int CmdIssueMM(DWORD dwCommand, int nArgument, int* pOut) {
  int ok;
  int unused;
  switch (dwCommand) {
    case MM_CMD_SET_PWM_CH2:
      return SetDimLevel(PWM_CH_2, nArgument, &g_mm.nPwmCh2, pOut);
    case MM_CMD_GET_PWM_CH2:
      Report(pOut, g_mm.nPwmCh2);
      return 1;
    case MM_CMD_SET_PWM_CH1:
      return SetPwmCh1(nArgument, pOut);
    case MM_CMD_GET_PWM_CH1:
      Report(pOut, g_mm.nPwmCh1);
      return 1;
    case MM_CMD_SET_PWM_CH3:
      return SetDimLevel(PWM_CH_3, nArgument, &g_mm.nPwmCh3, pOut);
    case MM_CMD_GET_PWM_CH3:
      Report(pOut, g_mm.nPwmCh3);
      return 1;

    case MM_CMD_SET_BRIGHTNESS:
      ok = InRange(nArgument, MM_BRIGHTNESS_MIN, MM_BRIGHTNESS_MAX + 1);
      g_mm.nBrightness = Clamp(nArgument, MM_BRIGHTNESS_MIN, MM_BRIGHTNESS_MAX);
      Report(pOut, g_mm.nBrightness);
      // The send stands first, because with ok in front an out-of-range argument would skip it and
      // leave the screen behind the stored value.
      return SendBrightContrast() && ok;
    case MM_CMD_GET_BRIGHTNESS:
      Report(pOut, g_mm.nBrightness);
      return 1;
    case MM_CMD_SET_CONTRAST:
      ok = InRange(nArgument, 0, MM_CONTRAST_MAX);
      g_mm.nContrast = Clamp(nArgument, 0, MM_CONTRAST_MAX);
      Report(pOut, g_mm.nContrast);
      return SendBrightContrast() && ok;
    case MM_CMD_GET_CONTRAST:
      Report(pOut, g_mm.nContrast);
      return 1;
    case MM_CMD_SET_HUE:
      ok = InRange(nArgument, -MM_HUE_LIMIT, MM_HUE_LIMIT);
      g_mm.nHue = Clamp(nArgument, -MM_HUE_LIMIT, MM_HUE_LIMIT);
      Report(pOut, g_mm.nHue);
      return SendColorMatrix() && ok;
    case MM_CMD_GET_HUE:
      Report(pOut, g_mm.nHue);
      return 1;
    case MM_CMD_SET_SATURATION:
      ok = InRange(nArgument, 0, MM_SATURATION_MAX + 1);
      g_mm.nSaturation = Clamp(nArgument, 0, MM_SATURATION_MAX);
      Report(pOut, g_mm.nSaturation);
      return SendColorMatrix() && ok;
    case MM_CMD_GET_SATURATION:
      Report(pOut, g_mm.nSaturation);
      return 1;
    case MM_CMD_SET_ALPHA_BLEND:
      return SetAlphaBlend(nArgument, pOut);
    case MM_CMD_GET_ALPHA_BLEND:
      Report(pOut, g_mm.nAlphaBlend);
      return 1;

    case MM_CMD_SET_DIMMER:
      // The two outputs' own results do not count.
      ok = InRange(nArgument, 0, MM_DIMMER_MAX);
      g_mm.nDimmer = Clamp(nArgument, 0, MM_DIMMER_MAX);
      // The outputs run in opposite directions: dimmer 0 puts channel 1 at MM_DIMMER_MAX (before
      // any scaling by 4) and channel 2 at 5. Both stored channel levels are overwritten, so later
      // channel read-backs show the dimmer's values.
      SetPwmCh1(MM_DIMMER_MAX - g_mm.nDimmer, &unused);
      SetDimLevel(PWM_CH_2, g_mm.nDimmer + 5, &g_mm.nPwmCh2, &unused);
      Report(pOut, g_mm.nDimmer);
      return ok;
    case MM_CMD_GET_DIMMER:
      Report(pOut, g_mm.nDimmer);
      return 1;

    case MM_CMD_SET_SHARED_VALUE:
      ok = InRange(nArgument, MM_SHARED_VALUE_MIN, MM_SHARED_VALUE_MAX);
      // Stored and reported, with no request to any driver.
      g_mm.nSharedValue = Clamp(nArgument, MM_SHARED_VALUE_MIN, MM_SHARED_VALUE_MAX);
      Report(pOut, g_mm.nSharedValue);
      return ok;
    case MM_CMD_GET_SHARED_VALUE:
      Report(pOut, g_mm.nSharedValue);
      return 1;

    case MM_CMD_SET_CVBS_FORMAT:
      return SetCvbsFormat(nArgument);
    case MM_CMD_SET_BOARD_LINE69:
      SetGpioOutput(MM_BOARD_LINE69, nArgument ? 1 : 0);
      return 1;

    case MM_CMD_BEEP_ON:
      g_mm.nBeepTone = SetBuzzer(nArgument, PWM_BUZZER_DUTY_ON);
      Report(pOut, g_mm.nBeepTone);
      return InRange(nArgument, 0, MM_BEEP_TONE_MAX);
    case MM_CMD_BEEP_OFF:
      // The returned tone is dropped on purpose of read-back: nBeepTone keeps the last tone that
      // was switched on.
      SetBuzzer(nArgument, PWM_BUZZER_DUTY_OFF);
      return InRange(nArgument, 0, MM_BEEP_TONE_MAX);

    case MM_CMD_TOUCH_CALIBRATE:
      return StartTouchCalibration();

    // An unknown command also returns 1 and leaves *pOut untouched, so the result does not show
    // that a command exists.
    default:  // MM_CMD_RESERVED_256, MM_CMD_RESERVED_1023, MM_CMD_NONE and any other
      return 1;
  }
}
