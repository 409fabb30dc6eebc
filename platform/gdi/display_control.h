// Watching and feeding the display from outside the drawing programs: the
// command line saves the screens, tests read pixels and the driver's state,
// simulators fill the video planes.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "protocol/display.h"

namespace hu {

enum class Screen : uint8_t { kFront = op::kScreenFront, kRear = op::kScreenRear };

struct ScreenImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> px;  // 0x00RRGGBB, top-down
  uint32_t At(uint32_t x, uint32_t y) const { return px[static_cast<size_t>(y) * width + x]; }
};

// The screen as composed now. False when no unit's display answers.
bool ReadScreen(Screen which, ScreenImage* out);
// Saves the composed screen as a PNG file at the host path (8-bit RGB).
// False, with a line in the log, when it cannot.
bool SaveScreenPng(Screen which, const std::string& host_path);
// The display driver's state as the escapes left it.
bool ReadDisplayState(op::DisplayState* out);

struct EscapeRecord {
  uint32_t code;
  int32_t result;
  std::vector<uint8_t> input;
};
// The escapes received since the unit started, in order (from entry `first`).
std::vector<EscapeRecord> ReadEscapeLog(uint32_t first = 0);

// Shows a frame (0x00RRGGBB, top-down) on a video plane, scaled to the
// output; an empty frame brings the test pattern back.
bool SetVideoFrame(Screen plane, uint32_t width, uint32_t height, const uint32_t* px);

// PNG of 0x00RRGGBB pixels (png.cpp).
bool WritePng(const std::string& host_path, uint32_t width, uint32_t height, const uint32_t* px);

}  // namespace hu
