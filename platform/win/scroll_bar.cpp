/*
 * Converts between a range of rows and pixels for a vertical scroll bar, and paints the bar. The
 * arrows are placed first, the track is what remains between them, and the thumb's length and
 * place follow from the track and the range. Hit-testing, dragging and painting share this layout,
 * so a touch meets the part that is drawn there. Nothing is stored here: bar and range come in
 * with each call, and a new position goes back as the result.
 */
#include "win/scroll_bar.h"

#include <algorithm>

namespace hu::win {
namespace {

// Square arrows, unless the bar is too short for two: 20 wide and 30 high gives 15 each and an
// empty track.
int ArrowHeight(const RECT& bar) {
  int w = bar.right - bar.left;
  return std::min(w, static_cast<int>(bar.bottom - bar.top) / 2);
}

RECT Track(const RECT& bar) {
  int a = ArrowHeight(bar);
  return {bar.left, bar.top + a, bar.right, bar.bottom - a};
}

// The thumb takes the page's share of the track: 200 pixels, page 10 of 50 rows gives 40. It is at
// least as long as the bar is wide, so it can still be grabbed in a long list, and at most the
// whole track. The inner min keeps clamp's lower bound from passing its upper one on a very short
// track. The product is 64-bit so that large counts do not overflow.
int ThumbLength(const RECT& track, const ScrollRange& r) {
  int len = track.bottom - track.top;
  int want = r.count > 0 ? static_cast<int>(static_cast<long long>(len) * r.page / r.count) : len;
  return std::clamp(want, std::min(len, static_cast<int>(track.right - track.left)), len);
}

void Fill(HDC dc, RECT rc, int color) { FillRect(dc, &rc, GetSysColorBrush(color)); }

// A button face with a triangle pointing up or down in its middle.
void Arrow(HDC dc, RECT box, bool up, bool enabled) {
  Fill(dc, box, COLOR_3DFACE);
  FrameRect(dc, &box, GetSysColorBrush(COLOR_BTNSHADOW));
  int w = box.right - box.left, h = box.bottom - box.top;
  // A bar 20 wide gives 6 rows; pointing up, they are 1, 3, 5 and so on to 11 pixels wide.
  int half = std::max(1, w / 3), rows = half;
  int cx = box.left + w / 2, top = box.top + (h - rows) / 2;
  for (int i = 0; i < rows; i++) {
    int span = up ? i : rows - 1 - i;
    RECT row = {cx - span, top + i, cx + span + 1, top + i + 1};
    Fill(dc, row, enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  }
}

}  // namespace

RECT VScrollBarRect(const RECT& client) {
  int w = GetSystemMetrics(SM_CXVSCROLL);
  // In a client area narrower than the bar, the strip starts at the left edge instead of outside
  // it.
  return {std::max(client.left, client.right - w), client.top, client.right, client.bottom};
}

RECT VScrollThumbRect(const RECT& bar, const ScrollRange& r) {
  RECT track = Track(bar);
  int len = ThumbLength(track, r);
  int room = (track.bottom - track.top) - len;
  int max = r.max();
  // The position is scaled to the free room: track 200, thumb 40, max 40 and pos 10 puts the thumb
  // 160 * 10 / 40 = 40 pixels below the track's top. An outdated `pos` is clamped, and a max of 0
  // avoids the division.
  int top = track.top + (max > 0 ? static_cast<int>(static_cast<long long>(room) * std::clamp(r.pos, 0, max) / max) : 0);
  return {track.left, top, track.right, top + len};
}

ScrollHit HitVScrollBar(const RECT& bar, const ScrollRange& r, POINT p) {
  // The right and bottom edges lie outside, as in any RECT. A bar with nothing to scroll is never
  // hit.
  if (p.x < bar.left || p.x >= bar.right || p.y < bar.top || p.y >= bar.bottom || !r.scrollable())
    return ScrollHit::kNone;
  RECT track = Track(bar);
  if (p.y < track.top) return ScrollHit::kLineUp;
  if (p.y >= track.bottom) return ScrollHit::kLineDown;
  RECT thumb = VScrollThumbRect(bar, r);
  if (p.y < thumb.top) return ScrollHit::kPageUp;
  if (p.y >= thumb.bottom) return ScrollHit::kPageDown;
  return ScrollHit::kThumb;
}

// The inverse of VScrollThumbRect: with 160 pixels of room and max 40, a thumb 42 pixels down
// gives (42 * 40 + 80) / 160 = 11.
int VScrollDragPos(const RECT& bar, const ScrollRange& r, int thumb_top) {
  RECT track = Track(bar);
  int room = (track.bottom - track.top) - ThumbLength(track, r);
  // The thumb fills the track, so there is nothing to drag and nothing to divide by.
  if (room <= 0) return 0;
  int off = std::clamp(thumb_top - static_cast<int>(track.top), 0, room);
  // Rounded to the nearest row, so the thumb lands where the finger left it.
  return static_cast<int>((static_cast<long long>(off) * r.max() + room / 2) / room);
}

// Steps may overshoot, as the final clamp brings them back: pos 38, page 10, max 40 pages down to
// 48 and ends at 40. An unknown code keeps the position, clamped.
int VScrollRequest(const ScrollRange& r, int code, int thumb) {
  int pos = r.pos;
  // At least one row, so that a page request still moves when `page` is 0.
  int page = std::max(1, r.page);
  switch (code) {
    case SB_LINEUP: pos -= 1; break;
    case SB_LINEDOWN: pos += 1; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: pos = thumb; break;
    case SB_TOP: pos = 0; break;
    case SB_BOTTOM: pos = r.max(); break;
    default: break;
  }
  return std::clamp(pos, 0, r.max());
}

void PaintVScrollBar(HDC dc, const RECT& bar, const ScrollRange& r) {
  if (!dc || bar.right <= bar.left) return;
  const bool enabled = r.scrollable();
  RECT track = Track(bar);
  Fill(dc, track, COLOR_3DLIGHT);
  int a = ArrowHeight(bar);
  Arrow(dc, {bar.left, bar.top, bar.right, bar.top + a}, true, enabled);
  Arrow(dc, {bar.left, bar.bottom - a, bar.right, bar.bottom}, false, enabled);
  if (!enabled) return;
  RECT thumb = VScrollThumbRect(bar, r);
  Fill(dc, thumb, COLOR_3DFACE);
  FrameRect(dc, &thumb, GetSysColorBrush(COLOR_BTNSHADOW));
}

}  // namespace hu::win
