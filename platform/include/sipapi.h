// The input panel (the soft keyboard). The unit has none on screen here:
// the calls keep the state asked for, log it and report it back.
#pragma once

#include <windef.h>

#define SIPF_OFF 0x00000000
#define SIPF_ON 0x00000001

typedef struct {
  DWORD cbSize;
  DWORD fdwFlags;  // SIPF_ON while shown
  RECT rcVisibleDesktop;
  RECT rcSipRect;
  DWORD dwImDataSize;
  void* pvImData;
} SIPINFO;

EXTERN_C BOOL SipShowIM(DWORD dwFlag);
EXTERN_C BOOL SipGetInfo(SIPINFO* pSipInfo);
