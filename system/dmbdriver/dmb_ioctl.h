// The codes of DMB0:: I/O controls 0x80012004 + 4i (i = 0..55), and the
// task and notification codes of the same space.
#pragma once

#include <windows.h>

#define DMB_IOCTL(i) (0x80012004u + 4u * (i))
// Function index of a code: bits 2..13 minus 0x801; device type 0x8001.
#define DMB_CODE_DEVICE(c) ((c) >> 16)
#define DMB_CODE_INDEX(c) ((((c) >> 2) & 0xFFFu) - 0x801u)

#define IOCTL_DMB_RESET_CTRL DMB_IOCTL(0)
#define IOCTL_DMB_RESTART_DMB DMB_IOCTL(1)
#define IOCTL_DMB_SET_HWND DMB_IOCTL(5)
#define IOCTL_DMB_SELECT_SERVICE DMB_IOCTL(29)
#define IOCTL_DMB_DISABLE_SERVICE DMB_IOCTL(30)
#define IOCTL_DMB_SCAN_START DMB_IOCTL(33)
#define IOCTL_DMB_SCAN_STOP DMB_IOCTL(34)
#define IOCTL_DMB_SCAN_CANCEL DMB_IOCTL(35)
#define IOCTL_DMB_GET_RX_LEVEL DMB_IOCTL(37)
#define IOCTL_DMB_RSSI_CTRL DMB_IOCTL(40)
#define IOCTL_DMB_DIRDMB_ENABLE DMB_IOCTL(44)
#define IOCTL_DMB_DIRDMB_DISABLE DMB_IOCTL(45)
#define IOCTL_DMB_DIRDMB_TUNE DMB_IOCTL(46)
#define IOCTL_DMB_DIRDMB_SELECT_SERVICE DMB_IOCTL(47)
#define IOCTL_DMB_DIRDMB_DISABLE_SERVICE DMB_IOCTL(48)

#define MSG_RESET IOCTL_DMB_RESET_CTRL
#define MSG_RSSI_REPORT IOCTL_DMB_GET_RX_LEVEL
#define MSG_QUIT 0x800120E8u
#define MSG_NOOP 0x800120ECu
#define MSG_ERROR_REPORT 0x800120F0u
#define MSG_TUNE_SERVICE 0x800120F8u
#define MSG_TUNE_RESULT 0x800120FCu
#define MSG_SCAN_PROGRESS 0x80012104u
#define MSG_SCAN_RESULT 0x80012108u
#define MSG_ENSEMBLE_FOUND 0x8001210Cu
#define MSG_SCAN_DONE 0x80012110u
#define MSG_DLS_READY 0x80012114u
#define MSG_MONITOR 0x80012124u

// A task message: the 12 bytes of the queue, and beside them the objects
// the 32-bit references stand for.
struct DmbMsg {
  DWORD id = 0;
  DWORD param = 0;
  DWORD param_ext = 0;
  void* obj = nullptr;
  void* obj_ext = nullptr;
};
