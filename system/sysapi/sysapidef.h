// Constants of the system services library: the edition file and code, the
// platform command codes of CmdIssueMM, and the platform's requests behind
// them.
#pragma once

#include <windows.h>

// ---- Edition ---------------------------------------------------------------
#define BUYERCODE_FILE TEXT("\\NAND Flash\\APP\\BuyerCode.kvo")
#define BUYERCODE_CARD_FILE TEXT("\\SDMMC Card\\Update\\APP\\BuyerCode.kvo")
#define BUYERCODE_LINE_CHARS 260  // the first line is read up to 259 characters

#define BUYERCODE_COUNT 33  // editions: rows of the per-edition tables
#define LCID_COUNT 22       // region numbers 0-21: rows of the per-region tables

// Edition code: region number in bits 8-15, variant in bits 0-7.
#define BUYERCODE_REGION(code) (((code) >> 8) & 0xFF)
#define BUYERCODE_BIT_VOXA 0x20       // works with the VOXA phone system
#define BUYERCODE_BIT_DIMMER_X4 0x40  // dimmable outputs take four times the level
#define BUYERCODE_TPEG_MASK 0xFFF0    // (code & mask) == BUYERCODE_TPEG_GROUP: TPEG editions
#define BUYERCODE_TPEG_GROUP 0x110
#define BUYERCODE_CAN 0x112  // enables setup's vehicle-bus functions

// TV_KIND of BUYERCODE_FEATURES.
#define TV_KIND_NONE 0
#define TV_KIND_SATRADIO 1
#define TV_KIND_DMB 2
#define TV_KIND_ANALOG 3
#define TV_KIND_DVBT 4

// PARTNER_APP of BUYERCODE_FEATURES.
#define PARTNER_APP_NONE 0
#define PARTNER_APP_INTERNET 1  // Internet program with USB modem
#define PARTNER_APP_FENWATCH 2  // Fenwatch tracking program with GPS feed

// ---- Platform commands (CmdIssueMM) ----------------------------------------
#define MM_CMD_SET_PWM_CH2 0
#define MM_CMD_GET_PWM_CH2 1
#define MM_CMD_SET_PWM_CH1 2
#define MM_CMD_GET_PWM_CH1 3
#define MM_CMD_SET_PWM_CH3 4
#define MM_CMD_GET_PWM_CH3 5
#define MM_CMD_SET_BRIGHTNESS 6
#define MM_CMD_GET_BRIGHTNESS 7
#define MM_CMD_SET_CONTRAST 8
#define MM_CMD_GET_CONTRAST 9
#define MM_CMD_SET_HUE 10
#define MM_CMD_GET_HUE 11
#define MM_CMD_SET_SATURATION 12
#define MM_CMD_GET_SATURATION 13
#define MM_CMD_SET_ALPHA_BLEND 14
#define MM_CMD_GET_ALPHA_BLEND 15
#define MM_CMD_SET_DIMMER 16
#define MM_CMD_GET_DIMMER 17
#define MM_CMD_RESERVED_256 256
#define MM_CMD_SET_SHARED_VALUE 768
#define MM_CMD_GET_SHARED_VALUE 769
#define MM_CMD_RESERVED_1023 1023
#define MM_CMD_SET_CVBS_FORMAT 0x2000
#define MM_CMD_SET_BOARD_LINE69 0x4000
#define MM_CMD_BEEP_ON 0x8001
#define MM_CMD_BEEP_OFF 0x8002
#define MM_CMD_TOUCH_CALIBRATE 0x8010
#define MM_CMD_NONE 0xFFFF

// Argument ranges.
#define MM_PWM_LEVEL_MAX 40
#define MM_BRIGHTNESS_MIN (-128)
#define MM_BRIGHTNESS_MAX 127  // 128 is taken as 127 and counts as in range
#define MM_CONTRAST_MAX 7
#define MM_HUE_LIMIT 180
#define MM_SATURATION_MAX 127  // 128 is taken as 127 and counts as in range
#define MM_ALPHA_BLEND_MAX 15
#define MM_DIMMER_MAX 9
#define MM_SHARED_VALUE_MIN 1
#define MM_SHARED_VALUE_MAX 10
#define MM_BEEP_TONE_MAX 127

// ---- PWM (KernelIoControl) -------------------------------------------------
#define IOCTL_HAL_PWM_CTRL 0x01013FA3

// Channel 0 is the buzzer, 1-3 the board's dimmable outputs.
#define PWM_CH_BUZZER 0
#define PWM_CH_1 1
#define PWM_CH_2 2
#define PWM_CH_3 3

#define PWM_DIM_PERIOD 40
#define PWM_DIM_DIVIDER 4
#define PWM_BUZZER_PERIOD 20
#define PWM_BUZZER_DUTY_ON 10   // half duty: the buzzer sounds
#define PWM_BUZZER_DUTY_OFF 20  // full duty: the buzzer is silent

// The PWM driver's request; the same layout serves as its reply buffer.
typedef struct {
  DWORD dwZero;     // 0
  DWORD dwChannel;
  DWORD dwPeriod;
  DWORD dwDuty;
  DWORD dwDivider;
  DWORD dwEnable;   // 1
  DWORD dwReserved[11];
} PWM_CTRL_REQUEST;
static_assert(sizeof(PWM_CTRL_REQUEST) == 68, "PWM_CTRL_REQUEST is 68 bytes");

// ---- Display driver escapes (ExtEscape on the screen) -----------------------
#define IOCTL_DISP_BRIGHT_CONTRAST 0xE0042918
#define IOCTL_DISP_COLOR_MATRIX 0xE004291C
#define IOCTL_DISP_ALPHA_BLEND 0xE0042928
#define IOCTL_DISP_CVBS_OUT_FORMAT 0xE0042978

typedef struct {
  INT32 nBrightness;
  INT32 nContrast;
  DWORD dwApply;  // 1
} DISP_BRIGHT_CONTRAST;
static_assert(sizeof(DISP_BRIGHT_CONTRAST) == 12, "DISP_BRIGHT_CONTRAST is 12 bytes");

// {a, -b, b, a, 1}: the two colour-difference axes turned by the hue and
// scaled by the saturation.
typedef struct {
  INT32 nCoef[4];
  DWORD dwApply;  // 1
} DISP_COLOR_MATRIX;
static_assert(sizeof(DISP_COLOR_MATRIX) == 20, "DISP_COLOR_MATRIX is 20 bytes");

typedef struct {
  DWORD dwLayer;  // 1
  DWORD dwLevel;  // 1-15
  DWORD dwOn;
  DWORD dwApply;  // 1
} DISP_ALPHA_BLEND;
static_assert(sizeof(DISP_ALPHA_BLEND) == 16, "DISP_ALPHA_BLEND is 16 bytes");

typedef struct {
  DWORD dwFormat;  // a value of LCID_CVBS_FORMAT
} DISP_CVBS_OUT_FORMAT;
static_assert(sizeof(DISP_CVBS_OUT_FORMAT) == 4, "DISP_CVBS_OUT_FORMAT is 4 bytes");

// ---- Touch calibration ------------------------------------------------------
#define TOUCH_CALIBRATION_PROGRAM TEXT("\\windows\\tclaunch.exe")

// ---- Board line driven by MM_CMD_SET_BOARD_LINE69 ---------------------------
#define MM_BOARD_LINE69 69
