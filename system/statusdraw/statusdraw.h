// statusdraw: the status values every program of the unit shares (one block
// for all processes) and the drawing of the bottom status bar, the clock
// and the volume pop-up from them.
#pragma once

#include <windows.h>

#define STATUSDRAW_API EXTERN_C DLLEXPORT

// The shared values: 32 ints, each read and written whole.
typedef struct {
  LONG nValue[32];
} STATUSDRAW_SHARED;
static_assert(sizeof(STATUSDRAW_SHARED) == 128, "STATUSDRAW_SHARED is 32 ints");

// Slots of STATUSDRAW_SHARED (15 and 29-31 carry nothing).
#define SD_MUTE 0
#define SD_VOLUME 1
#define SD_LCID 2           // region number
#define SD_BUYERINDEX 3     // edition index
#define SD_PIP 4            // split-screen mode: 1 and 2 split, initially 3
#define SD_SDARS 5          // satellite-tuner type, initially 3
#define SD_MULTIZONE 6      // rear zone on
#define SD_MULTIZONE_SRC 7  // rear-zone source
#define SD_BT 8
#define SD_DISC 9
#define SD_NAVI 10          // initially 1
#define SD_TPEG 11          // TPEG icon state 0-3
#define SD_HOUR 12          // 0-23
#define SD_MINUTE 13
#define SD_GP 14            // tracking service
#define SD_EXECUTE 16       // running flags of sources 0-12: slots 16-28
#define SD_SOURCE_COUNT 13

// Setters store and do not redraw.
STATUSDRAW_API void SetStatusdraw_VOLUME(int mute, int volume);
STATUSDRAW_API void SetStatusdraw_LCID(DWORD region);
STATUSDRAW_API void SetStatusdraw_BUYERINDEX(DWORD index);
STATUSDRAW_API void SetStatusdraw_PIP(int mode);
STATUSDRAW_API void SetStatusdraw_SDARS(int type);
STATUSDRAW_API void SetStatusdraw_MULTIZONE(int on, int source);
STATUSDRAW_API void SetStatusdraw_BT(int connected);
STATUSDRAW_API void SetStatusdraw_DISC(int present);
STATUSDRAW_API void SetStatusdraw_NAVI(int on);
STATUSDRAW_API void SetStatusdraw_TPEG(int state);
// A source outside 0-12 changes nothing.
STATUSDRAW_API void SetStatusdraw_EXECUTE(int source, int running);
STATUSDRAW_API void SetStatusdraw_TIME(int hour, int minute);
STATUSDRAW_API void SetStatusdraw_GP(int on);
STATUSDRAW_API DWORD GetStatusdraw_BUYERINDEX(void);

// Drawing into the caller's window or memory DC. With a non-zero local flag
// the DC's origin is the bar's top-left corner (y 448 becomes 0); a
// non-zero no-shift flag ignores the split-screen shift.
STATUSDRAW_API void DrawVolume(HDC hdc, int force);
STATUSDRAW_API void DrawUBarExecute(HDC hdc, int force);
STATUSDRAW_API void DrawUBarStatus(HDC hdc, int local, int noShift);
STATUSDRAW_API void DrawTime(HDC hdc, int local, int noShift);
