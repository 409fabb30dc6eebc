// The seam between the window system (platform/win) and the drawing layer
// (platform/gdi).
//
// A top-level window has one surface: 32-bit pixels, the window's size,
// shared with the unit server, which composes the screen from the surfaces.
// A child window draws into its top-level window's surface, offset and
// clipped. The window system says where a window draws; the drawing layer
// makes the DC.
#pragma once

#include <windef.h>

#include <vector>

namespace hu {

struct PaintTarget {
  HWND top = nullptr;      // the top-level window whose surface is drawn on
  POINT origin = {0, 0};   // the window's (0,0) in that surface's coordinates
  SIZE size = {0, 0};      // the window's size
  // The visible part of the window in surface coordinates: the window's
  // rectangle clipped by its ancestors' client areas, its window region and,
  // for WS_CLIPCHILDREN/WS_CLIPSIBLINGS, its children and siblings. Empty
  // means nothing is visible.
  std::vector<RECT> clip;
};

// Window system side (platform/win): where `hwnd` draws. False for a window
// of another process or one that does not exist.
bool GetPaintTarget(HWND hwnd, PaintTarget* out);

// Drawing side (platform/gdi): a DC that draws on the target's surface, with
// its origin at the window's (0,0) and clipped to target.clip (further
// limited to `paint_clip`, in window coordinates, when not null: the update
// region of BeginPaint). Released with ReleaseDC / EndPaint, which call
// ReleaseWindowDC.
HDC CreateWindowDC(HWND hwnd, const PaintTarget& target, const RECT* paint_clip);
void ReleaseWindowDC(HDC hdc);

}  // namespace hu

namespace hu {

// Drawing side (platform/gdi): the rectangles of a region, for SetWindowRgn.
// False for a handle that is no region.
bool GetRegionRects(HRGN region, std::vector<RECT>* out);

}  // namespace hu
