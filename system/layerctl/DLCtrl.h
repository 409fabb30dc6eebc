// CDLCtrl: a drawing surface the display driver shows on a layer of the rear
// video output. A 24-bit DIB in a memory DC is drawn on; Flush copies it,
// top-down, into a buffer the driver allocated and has the driver show it.
// Every driver call is a display escape on the screen's DC.
#pragma once

#include <windows.h>

#define IOCTL_DISP_FRAMEBUFFER_INFO 0xE00428D0
#define IOCTL_DISP_MEMORY_ALLOC 0xE00428F0
#define IOCTL_DISP_RGB_CONTROL2 0xE0042950
#define IOCTL_DISP_LAYER_TPCOLOR 0xE0042920
#define IOCTL_DISP_DEVICE_ENABLE 0xE0042934

typedef struct {
  DWORD dwReserved[6];
  DWORD dwFramePhysAddr;  // +24
  DWORD dwFrameVirtAddr;  // +28
  DWORD dwRest[11];
} DISP_FRAMEBUFFER_INFO;
static_assert(sizeof(DISP_FRAMEBUFFER_INFO) == 76, "DISP_FRAMEBUFFER_INFO is 76 bytes");

typedef struct {
  DWORD dwId;  // +0: the reply's first word
  DWORD dwZero;
  DWORD dwReserved[4];
  DWORD dwLineLength;  // +24
  DWORD dwHeight;      // +28
  DWORD dwPhysAddr;    // +32 (reply)
  DWORD dwRest[3];
} DISP_MEMORY_ALLOC;
static_assert(sizeof(DISP_MEMORY_ALLOC) == 48, "DISP_MEMORY_ALLOC is 48 bytes");

typedef struct {
  DWORD dwCommand;  // 2
  DWORD dwPhysAddr;
  DWORD dwLeft, dwTop, dwRight, dwBottom;
  DWORD dwFormat;  // 22
  DWORD dwBytesPerPixel;  // 3
  DWORD dwLineLength;
  DWORD dwValue;  // Init's value
  DWORD dwFlag;   // 1 or 2
} DISP_RGB_CONTROL2;
static_assert(sizeof(DISP_RGB_CONTROL2) == 44, "DISP_RGB_CONTROL2 is 44 bytes");

typedef struct {
  DWORD dwLayer;
  DWORD dwColor;  // 0x00RRGGBB
  DWORD dwEnable;
  DWORD dwFlag;
} DISP_LAYER_TPCOLOR;
static_assert(sizeof(DISP_LAYER_TPCOLOR) == 16, "DISP_LAYER_TPCOLOR is 16 bytes");

typedef struct {
  DWORD dwLayer;
  DWORD dwEnable;
  DWORD dwFlag;
} DISP_DEVICE_ENABLE;
static_assert(sizeof(DISP_DEVICE_ENABLE) == 12, "DISP_DEVICE_ENABLE is 12 bytes");

class CDLCtrl {
 public:
  CDLCtrl();
  ~CDLCtrl();

  // The memory DC to draw on (width x height), or NULL.
  HDC Init(int nWidth, int nHeight, DWORD dwValue);
  BOOL GetFrameBufferInfo();
  BOOL AllocateBuffer();
  // Shows the rectangle's rows of the surface (kept within it).
  BOOL Flush(int x, int y, int nWidth, int nHeight, BOOL bFlag);
  BOOL ControlRGB(BOOL bFlag);
  BOOL SetLayerTPColor(int nLayer, COLORREF crColor, BOOL bEnable, BOOL bFlag);
  BOOL SetLayerEnable(int nLayer, BOOL bEnable, BOOL bFlag);
  COLORREF GetConvertedColorKey(COLORREF crColor);

 private:
  HDC m_hMemDC;
  BYTE* m_pBits;
  int m_nWidth;
  int m_nHeight;
  int m_nFlushX, m_nFlushY, m_nFlushWidth, m_nFlushHeight;
  HDC m_hScreenDC;
  HBITMAP m_hBitmap;
 public:
  DWORD m_dwFramePhysAddr;
  DWORD m_dwFrameVirtAddr;
  DWORD m_dwBytePerPixel;
 private:
  DWORD m_dwAllocId;
  DWORD m_dwBufferPhysAddr;
  DWORD m_dwBufferVirtAddr;
  DWORD m_dwValue;
};
