// The board's video filters: the video-input source, the post-processor and
// the video renderer, with their private interfaces. Their ids are the
// board vendor's; the filters themselves are simulated by the platform
// (the source reads the board's video decoder and the video simulator's
// pictures, the renderer draws on the display's video planes).
#pragma once

#include <dshow.h>

DEFINE_GUID(CLSID_MP2530F_VIPSRCFILTER, 0x66B0B301, 0xA435, 0x41F2, 0x82, 0xC0, 0x01, 0xD0, 0x16, 0xE8, 0x30, 0x6A);
DEFINE_GUID(IID_IMES_VIP_SOURCE, 0xA1556A4C, 0xAF59, 0x4EBB, 0x92, 0x55, 0xAF, 0x15, 0xA7, 0x2C, 0xBE, 0x93);
DEFINE_GUID(CLSID_MP2530F_VPPTRANSFILTER, 0x04EE226E, 0x6C15, 0x4E3F, 0xB1, 0xD7, 0xD1, 0x3A, 0xC2, 0xA7, 0x44, 0x99);
DEFINE_GUID(IID_IMES_VPP_TRANSFORM, 0x67183F61, 0x68CB, 0x45A0, 0x82, 0x8F, 0x1C, 0x72, 0x8C, 0x00, 0xCA, 0x29);
DEFINE_GUID(CLSID_MP2530F_MES_VID_RENDERER, 0x512B4798, 0xD3D0, 0x47F9, 0x86, 0x37, 0x9C, 0xDF, 0x15, 0xE4, 0x45, 0xA0);
DEFINE_GUID(IID_IMES_VID_RENDERER, 0x446B639C, 0x16BC, 0x4B92, 0xAA, 0x88, 0x6F, 0x88, 0x75, 0x16, 0x3E, 0x5E);
DEFINE_GUID(IID_IMES_VID_RENDERER2, 0x78DF35B8, 0x2D26, 0x4E25, 0x89, 0x38, 0xBA, 0x9B, 0xB4, 0xDE, 0x87, 0x69);

// Video-input ports of the decoder.
typedef enum { VIPSRC_PORT_AUX = 1, VIPSRC_PORT_CAMERA = 2, VIPSRC_PORT_DISC = 3 } VIPSRC_PORT;
// The source's input path.
typedef enum { VIDEO_SOURCE_DECODER = 1 } VIDEO_SOURCE_TYPE;

// Status items of GetStatus.
#define VIPSRC_STATUS_INPUT 0x3A      // the decoder's input status word of the port
#define VIPSRC_STATUS_LOCK_MASK 0x0E  // all three: locked
#define VIPSRC_STATUS_PAL 0x20        // a 625-line input

struct IMES_VIP_SOURCE : IUnknown {
  // E_INVALIDARG for an unknown item.
  STDMETHOD(GetStatus)(DWORD item, DWORD* value) PURE;
  // Ports 1 to 3, else E_INVALIDARG.
  STDMETHOD(SetVideoPort)(VIPSRC_PORT port) PURE;
  STDMETHOD(SetVideoSource)(DWORD source) PURE;
  STDMETHOD(SetConnectDeinterlace)(BOOL on) PURE;
  STDMETHOD(SetHorizontalFlip)(BOOL on) PURE;
};

struct IMES_VPP_TRANSFORM : IUnknown {
  STDMETHOD(SetBypass)(BOOL on) PURE;
};

struct IMES_VID_RENDERER : IUnknown {
  // Letterboxes the picture in its destination when on.
  STDMETHOD(SetPreserveAspectRatio)(BOOL on) PURE;
};

struct IMES_VID_RENDERER2 : IUnknown {
  // Output on display device `idev`: 1 the unit's own screen, 2 the rear.
  STDMETHOD(SetVideoRenderDisplay)(DWORD idev, BOOL enable) PURE;
  // Where the picture goes on the rear output (device 2, the only one with
  // a rectangle of its own): {x, y, width, height} in its pixels, width or
  // height 0 the whole output; `stretch` scales the picture to the
  // rectangle, else it keeps its size, centred and cut to it. `reserved`
  // must be 0. (0, 0, 0, 0, 0, 1, 2): the whole rear output.
  STDMETHOD(SetVideoRenderRect)(LONG x, LONG y, LONG width, LONG height, DWORD reserved, BOOL stretch,
                                DWORD idev) PURE;
  // Detached, the renderer leaves the unit's own screen (device 1) alone
  // whatever its display switch says; attached, it draws there again.
  STDMETHOD(SetVideoRenderScreen)(BOOL attach) PURE;
};

// The AVI demultiplexer's value of its last failure, 0 after a clean open
// has been acknowledged by its reader: HKLM, REG_DWORD.
#define MES_AVI_DEMUX_KEY TEXT("SOFTWARE\\MagicEyes Digital\\DirectShow Filters\\MES AVI Demuxer Filter")
#define MES_AVI_DEMUX_VALUE TEXT("Last Error Code")
// The value it writes when a file named .avi cannot be demultiplexed.
#define MES_AVI_DEMUX_FAILED 5
