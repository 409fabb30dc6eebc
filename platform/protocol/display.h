// The display: window surfaces, the screen, the display driver's escapes,
// the video planes, and reading the composed front and rear screens.
//
// Surfaces are 32-bit pixels (0x00RRGGBB, little-endian), top-down, rows of
// width * 4 bytes, in a memfd that travels beside the reply. A reply
// carries the fd only when the caller does not already have that
// generation mapped.
#pragma once

#include <stdint.h>

#include "protocol/ops.h"

namespace hu::op {

constexpr uint32_t kScreenWidth = 800;
constexpr uint32_t kScreenHeight = 480;
constexpr uint32_t kMaxSurfaceSide = 4096;
constexpr uint32_t kMaxEscapeBytes = 4096;
constexpr uint32_t kMaxVideoFrameBytes = 3u << 20;

// GetSurface: u32 hwnd (a top-level window of the caller's process),
// u32 generation the caller has mapped (0: none).
// Reply: u32 width, u32 height, u32 generation; the fd when the generation
// differs and the size is not empty. ERROR_INVALID_WINDOW_HANDLE for a
// window that is not the caller's top-level window.
constexpr uint16_t kDisplayGetSurface = kDisplayFirst + 0x00;
// GetScreenSurface: u32 generation mapped. Reply as GetSurface: the desktop
// beneath every window, which GetDC(NULL) draws on.
constexpr uint16_t kDisplayGetScreenSurface = kDisplayFirst + 0x01;
// Escape: i32 code, bytes input (<= kMaxEscapeBytes), u32 output size
// (<= kMaxEscapeBytes). Reply: i32 result, bytes output (the output size).
constexpr uint16_t kDisplayEscape = kDisplayFirst + 0x02;
// GetMemory: nothing. Reply: u32 size, u32 physical base; the display
// memory's fd beside it. The frame buffer and the driver's allocations
// live in it at (physical address - base).
constexpr uint16_t kDisplayGetMemory = kDisplayFirst + 0x03;
// ReadScreen: u8 screen (kScreenFront, kScreenRear). Reply: u32 width,
// u32 height, bytes pixels (0x00RRGGBB little-endian, top-down): the screen
// composed now.
constexpr uint16_t kDisplayReadScreen = kDisplayFirst + 0x04;
constexpr uint8_t kScreenFront = 0;
constexpr uint8_t kScreenRear = 1;
// ReadState: nothing. Reply: DisplayState.
constexpr uint16_t kDisplayReadState = kDisplayFirst + 0x05;
// SetVideoFrame: u8 plane (kScreenFront, kScreenRear), u32 width, u32 height:
// the caller has written a frame into the plane's shared block (see
// GetVideoPlane); scaled to the plane's output. An empty frame puts the
// test pattern back. The caller becomes the plane's writer: its end brings
// the pattern back.
constexpr uint16_t kDisplaySetVideoFrame = kDisplayFirst + 0x06;
// EscapeLog: u32 first entry. Reply: u32 total recorded, u32 count, then
// count entries {u32 code, i32 result, bytes input}.
constexpr uint16_t kDisplayEscapeLog = kDisplayFirst + 0x07;
// GetVideoPlane: u8 plane. Reply: u32 size of the plane's shared block; its
// fd beside it. Writers map it once and fill it as VideoPlaneHeader says,
// so a frame crosses to the display without being copied through the
// socket, as window surfaces do.
constexpr uint16_t kDisplayGetVideoPlane = kDisplayFirst + 0x08;

// The head of a video plane's shared block; the frame's pixels (0x00RRGGBB,
// top-down, width * 4 bytes a row) follow it. `seq` is odd while a writer
// fills the block: a reader that sees it odd, or changed across its copy,
// reads again.
struct VideoPlaneHeader {
  uint32_t seq;
  uint32_t width;
  uint32_t height;
  uint32_t reserved;
};
static_assert(sizeof(VideoPlaneHeader) == 16);
constexpr uint32_t kVideoPlaneBytes = sizeof(VideoPlaneHeader) + kMaxVideoFrameBytes;

// The display driver's escapes (ExtEscape codes and their records of u32
// words).
constexpr uint32_t kEscBrightContrast = 0xE0042918;  // {bright, contrast, 1}
constexpr uint32_t kEscColorMatrix = 0xE004291C;     // {a, -b, b, a, 1}
constexpr uint32_t kEscAlphaBlend = 0xE0042928;      // {1, level 0-15, on, 1}
constexpr uint32_t kEscCvbsOutFormat = 0xE0042978;   // {format}: 0 = 720x480, 5 = 720x576
constexpr uint32_t kEscRearSignal = 0xE004294C;      // {key colour, layer, on}
constexpr uint32_t kEscFramebufferInfo = 0xE00428D0; // out 76 B: +24 phys, +28 virt
constexpr uint32_t kEscMemoryAlloc = 0xE00428F0;     // 48 B in (+24 line, +28 height) / out (+32 phys)
constexpr uint32_t kEscRgbControl2 = 0xE0042950;     // 44 B: buffer phys, rectangle, line length
constexpr uint32_t kEscLayerTpColor = 0xE0042920;    // {layer, 0x00RRGGBB, enable, 1/2}
constexpr uint32_t kEscDeviceEnable = 0xE0042934;    // {layer, enable, 1/2}

constexpr uint32_t kDisplayLayers = 4;
constexpr uint32_t kRearTextLayer = 2;

struct DisplayLayerState {
  uint32_t enabled;
  uint32_t tp_enabled;
  uint32_t tp_color;  // 0x00RRGGBB
};

struct DisplayState {
  uint32_t key_color;  // COLORREF of the colour key
  int32_t brightness;
  uint32_t contrast;
  int32_t color_matrix[5];
  uint32_t blend_on;
  uint32_t blend_level;  // 0-15
  uint32_t cvbs_format;
  uint32_t rear_width;
  uint32_t rear_height;
  uint32_t rear_signal;
  uint32_t rear_key;
  DisplayLayerState layers[kDisplayLayers];
  uint32_t escapes;  // escapes received
};
static_assert(sizeof(DisplayState) == 112, "DisplayState");

}  // namespace hu::op
