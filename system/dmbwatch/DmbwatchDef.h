// dmbwatch's numbers: its template and controls, timers, state bits and the
// driver-message codes it takes.
#pragma once

#include <windows.h>

#include "dmb_ioctl.h"

#define DMBWATCH_WND TEXT("KVO_Ghost_Dmb")
#define DMBWATCH_CONDUCTOR_WND TEXT("KVO_Conductor")
#define DMBWATCH_BACKSTAGE_WND TEXT("KVO_Backstage")
#define DMBWATCH_DMB_WND TEXT("KVO_DMB")
#define DMBWATCH_DMB_TEST_WND TEXT("KVO DMB TEST")
#define DMBWATCH_EXPLORER TEXT("\\Windows\\explorer.exe")
#define DMBWATCH_TPEG_NAME_VALUE TEXT("TPEG_NAME")

#define IDD_DMBWATCH 401
#define IDC_EXPLORE_RUN 3000
#define IDC_QUIT 3001
#define IDC_HIDE 3002
#define IDC_DMB_KILL 3003
#define IDC_DRV_KILL 3004
#define IDC_BOOTVIEW 3005
#define IDC_DMB_STATE 3006
#define IDC_TPEG_STATE 3007
#define IDC_TEST_START 3008
#define IDC_TEST_STOP 3009
#define IDC_TEST_COUNT 3010
// Command of dmb's engineering menu.
#define IDC_DMB_TEST_QUIT 1091

// Timers (ids) and the slots they share.
enum : UINT {
  TID_DRV_OPEN = 1,
  TID_DMB_BOOT = 2,
  TID_TPEG_BOOT = 3,
  TID_DMB_SELSVC = 4,
  TID_TPEG_SELSVC = 5,
  TID_SELECT = 6,
  TID_TYPE_CHANGE = 7,
  TID_TIME_READ = 8,
  TID_TPEG_MONITOR = 9,
  TID_TPEG_ROTATE = 10,
  TID_TEST = 11,
};
enum : int {
  SLOT_OPEN = 0,
  SLOT_DMB = 1,   // 2, 4, 8
  SLOT_TPEG = 2,  // 3, 5, 9
  SLOT_SELECT = 3,
  SLOT_TYPE = 4,
  SLOT_TEST = 5,
  SLOT_ROTATE = 6,
  SLOT_COUNT = 7,
};

// State bits.
#define ST_DMB_BOOT_FAIL 0x1u
#define ST_DMB_BOOTED 0x2u
#define ST_DMB_SERVICE 0x4u
#define ST_TPEG_BOOT_FAIL 0x10u
#define ST_TPEG_BOOTED 0x20u
#define ST_TPEG_CHIP_ERROR 0x40u
#define ST_TPEG_SELECTING 0x80u
#define ST_TPEG_SELECTED 0x100u
#define ST_TPEG_ALL_FAILED 0x200u
#define ST_TPEG_ENABLED 0x400u
#define ST_TPEG_RATE_LOW 0x800u
#define ST_OPEN_FAILED 0x1000u
#define ST_NO_SERVICE 0x2000u
#define ST_NO_TPEG_CHIP 0x4000u
#define ST_RELOAD 0x8000u
#define ST_KEY_DOWN 0x10000u
#define ST_SHOWN 0x20000u
#define ST_CLOCK_SET 0x40000u
#define ST_TPEG_PROMPT 0x200000u
#define ST_TPEG_UNZIP 0x400000u
#define ST_DMB_ATTACHED 0x2000000u

// Driver-message codes dmbwatch takes (I/O-control codes reused as notices).
#ifndef IOCTL_DMB_NEW_DB_FILE
#define IOCTL_DMB_NEW_DB_FILE DMB_IOCTL(10)
#endif
#ifndef IOCTL_DMB_TPEG_CTRL
#define IOCTL_DMB_TPEG_CTRL DMB_IOCTL(52)
#endif
#ifndef IOCTL_DMB_TPEG_SELECT_SERVICE
#define IOCTL_DMB_TPEG_SELECT_SERVICE DMB_IOCTL(54)
#endif
#ifndef MSG_TPEG_DATA_READY
#define MSG_TPEG_DATA_READY 0x80012118u
#endif
#ifndef MSG_TPEG_PKT_RATE
#define MSG_TPEG_PKT_RATE 0x80012128u
#endif
#ifndef MSG_SERVICE_CHANGED
#define MSG_SERVICE_CHANGED 0x8001212Cu
#endif
#ifndef MSG_SHOW_WINDOW
#define MSG_SHOW_WINDOW 0x80012130u
#endif

// The prompts' types (skinctl's message box flags).
#define DMBWATCH_MB_NOTICE 0x510u     // OK, two lines, answers by itself
#define DMBWATCH_MB_OPEN_RETRY 0x140u // YES/NO, two lines
#define DMBWATCH_MB_TPEG_RETRY 0x540u // YES/NO, two lines, NO by itself

// The earliest year a broadcast record may carry: the conductor sets the
// clock to 2008 at its start, so anything before is no broadcast time.
#define DMBWATCH_MIN_YEAR 2008
