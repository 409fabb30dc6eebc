// The client's side of surfaces: a top-level window's pixels (or the
// screen's), mapped from the memfd the display service gives.
#pragma once

#include "gdi/gdi.h"

namespace hu::gdi {

// The surface `top` draws on, mapped; re-mapped when the window's size
// changed. nullptr for a window that is not this process's top-level window.
std::shared_ptr<Surface> WindowSurface(HWND top);
// The desktop beneath every window, which GetDC(NULL) draws on.
std::shared_ptr<Surface> ScreenSurface();
void ReleaseSurfaceMapping(Surface& s);
// A destroyed window's surface is let go (unmapped once no DC holds it).
void ForgetWindowSurface(HWND top);

}  // namespace hu::gdi
