// Constants of the program helpers shared by the window programs: the
// board-line request, the key beep's receiver and the parental-password file.
#pragma once

#include <windows.h>

// ---- Board lines (KernelIoControl) -----------------------------------------
#define IOCTL_HAL_BOARD_GPIO 0x01013F9F

#define GPIO_OP_INT_ENABLE 0
#define GPIO_OP_INT_EDGE 1
#define GPIO_OP_INT_CLEAR 4
#define GPIO_OP_WRITE 6
#define GPIO_OP_READ 8
#define GPIO_OP_CFG9 9    // pin configuration, the DMB stream driver's own
#define GPIO_OP_CFG10 10  // pin configuration, the DMB stream driver's own
#define GPIO_OP_DIRECTION 11
#define GPIO_OP_POWER_STATUS 18

// The request and its reply buffer: reply word 1 (dwLine) carries the
// result of the read operations.
typedef struct {
  DWORD dwOp;
  DWORD dwLine;
  DWORD dwValue;
  DWORD dwReserved[14];
} GPIO_REQUEST;
static_assert(sizeof(GPIO_REQUEST) == 68, "GPIO_REQUEST is 68 bytes");

// ---- Key beep (WM_KEY_BEEP, kvo_messages.h) -----------------------------------
#define KEY_BEEP_CLASS TEXT("KVO_Backstage")
#define KEY_BEEP_BUTTON 0  // button presses; 1 and 2 are chimes

// ---- Parental-password file ---------------------------------------------------
#define LOADER_PASSWORD_FILE TEXT("\\NAND Flash\\APP\\Appls\\LoaderPassword.cfg")
// The new file is written whole here first, then takes the file's place.
#define LOADER_PASSWORD_NEW_FILE TEXT("\\NAND Flash\\APP\\Appls\\LoaderPassword.new")
#define LOADER_NOT_SET 0xFFFFFFFF
#define LOADER_DEFAULT_LOCK_MODE 1

// The default password is a setting of the unit: REG_DWORD under
// HKEY_LOCAL_MACHINE, used when it holds a number of at most four digits.
#define LOADER_DEFAULT_PASSWORD_KEY TEXT("SOFTWARE\\KVO\\SYSTEM")
#define LOADER_DEFAULT_PASSWORD_VALUE TEXT("LoaderDefaultPassword")
#define LOADER_DEFAULT_PASSWORD 6203
#define LOADER_PASSWORD_MAX 9999

typedef struct {
  DWORD dwLockMode;  // LOADER_NOT_SET: not set
  DWORD dwPassword;  // up to four decimal digits, as a number; LOADER_NOT_SET: not set
} LOADER_PASSWORD_RECORD;
static_assert(sizeof(LOADER_PASSWORD_RECORD) == 8, "LoaderPassword.cfg is 8 bytes");
