// Stand-ins for the drawing layer's side of paint_target.h, so that painting
// works (without drawing) in a build that has no drawing layer; its own
// definitions replace these.
#include "win/paint_target.h"

namespace hu {

__attribute__((weak)) HDC CreateWindowDC(HWND, const PaintTarget&, const RECT*) { return nullptr; }
__attribute__((weak)) void ReleaseWindowDC(HDC) {}
__attribute__((weak)) bool GetRegionRects(HRGN, std::vector<RECT>*) { return false; }

}  // namespace hu
