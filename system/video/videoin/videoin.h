// videoin: one of the unit's analogue video inputs (1 auxiliary, 2 camera,
// 3 disc) in a window of the calling program. It watches the input's lock
// and line standard and rebuilds its graph by itself when the standard
// changes. Set-up is shared with graphwrap through VIDEC_MANAGER.
#pragma once

#include <windows.h>

struct IBaseFilter;

#define VIDEOIN_API EXTERN_C DLLEXPORT

// Graph modes.
#define VIDDEC_MODE_UNKNOWN 0
#define VIDDEC_MODE_PAL 64
#define VIDDEC_MODE_NTSC 128

#define VIDDEC_LOCK_MASK 0x06
#define VIDDEC_PAL_BIT 0x20

VIDEOIN_API BOOL VideoinInit(HWND owner, DWORD port);
VIDEOIN_API BOOL VideoinDeInit(void);
// Full-screen geometry; the rectangle is not used.
DLLEXPORT LONG VidDecScreenSize(RECT* rect);
// Geometry by mode: 1 and 2 the split layouts, anything else full screen.
DLLEXPORT LONG VidDecScreenSize(int mode);
VIDEOIN_API BOOL VidDecSetVideoPort(DWORD port);
VIDEOIN_API BOOL VidDecGetVideoSync(void);
VIDEOIN_API BOOL VidDecVideoStart(void);
VIDEOIN_API BOOL VidDecVideoStop(void);
VIDEOIN_API int VidDecSetVideoRenderDisplay(int idev, int enable, int type);
VIDEOIN_API BOOL VidDecVIPImgHorFlip(int on);
VIDEOIN_API LONG VidDecHandleGraphEvent(void);
// Aspect-ratio preservation of a renderer filter (also mediaplay's).
VIDEOIN_API HRESULT SetRendererMode(IBaseFilter* renderer, BOOL value);
