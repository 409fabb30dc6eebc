// The software input panel: the on-screen keyboard the system shows under
// an edit field. This board has no panel program; the calls keep and log
// the state a caller asked for.
#pragma once

#include <windows.h>

#define SIPF_OFF 0x00000000
#define SIPF_ON 0x00000001

typedef struct tagSIPINFO {
  DWORD cbSize;
  DWORD fdwFlags;
  RECT rcVisibleDesktop;
  RECT rcSipRect;
  DWORD dwImDataSize;
  void* pvImData;
} SIPINFO;

// Shows (SIPF_ON) or hides (SIPF_OFF) the panel; FALSE for other flags.
BOOL SipShowIM(DWORD dwFlag);
// The panel's state; FALSE when cbSize is not the record's size.
BOOL SipGetInfo(SIPINFO* pSipInfo);
