// The vertical scroll bar a control with WS_VSCROLL draws at the right edge
// of its client area: an arrow button at each end and a track between with
// a thumb. A control keeps its own position; these say where the bar's
// parts lie, what a touch hits, where a request or a drag leads, and draw it.
#pragma once

#include <windows.h>

namespace hu::win {

// `count` rows (lines, items), `page` of them in view, the first at `pos`.
struct ScrollRange {
  int pos = 0;
  int page = 1;
  int count = 0;
  int max() const { return count > page ? count - page : 0; }
  bool scrollable() const { return count > page; }
};

enum class ScrollHit { kNone, kLineUp, kLineDown, kPageUp, kPageDown, kThumb };

// The bar's strip at the right of `client`, GetSystemMetrics(SM_CXVSCROLL) wide.
RECT VScrollBarRect(const RECT& client);
RECT VScrollThumbRect(const RECT& bar, const ScrollRange& r);
ScrollHit HitVScrollBar(const RECT& bar, const ScrollRange& r, POINT p);
// The position shown when the thumb's top is dragged to `thumb_top`.
int VScrollDragPos(const RECT& bar, const ScrollRange& r, int thumb_top);
// The position a WM_VSCROLL request (SB_...) leads to, within 0..max();
// `thumb` is the position SB_THUMBPOSITION and SB_THUMBTRACK carry.
int VScrollRequest(const ScrollRange& r, int code, int thumb);
// A bar with nothing to scroll is drawn disabled: grey arrows, no thumb.
void PaintVScrollBar(HDC dc, const RECT& bar, const ScrollRange& r);

}  // namespace hu::win
