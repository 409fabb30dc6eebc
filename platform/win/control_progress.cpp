// The progress bar (common controls): a range, a position, a step;
// PBS_VERTICAL fills from the bottom up.
#include <windows.h>

#include "win/controls.h"

namespace hu::win {
namespace {

// Keeps a position within a range and paints it as a bar of proportional length. ProgressProc
// changes the state, passes new positions through Clamp and repaints when the position has moved.
// The position messages share one exit, which answers the position held before the message.
struct ProgressState : ControlState {
  int low = 0;
  int high = 100;
  int pos = 0;
  int step = 10;
};

int Clamp(const ProgressState& s, int v) { return v < s.low ? s.low : v > s.high ? s.high : v; }

void Paint(HWND h, HDC dc, const ProgressState& s) {
  if (!dc) return;
  RECT rc;
  GetClientRect(h, &rc);
  FillRect(dc, &rc, GetSysColorBrush(COLOR_3DFACE));
  int span = s.high - s.low;
  if (span > 0) {
    RECT bar = rc;
    if (StyleOf(h) & PBS_VERTICAL) {
      // The product is taken in 64 bits, as pixels times a wide range can pass 32. In a 200 pixel
      // high bar with range 0 to 100, position 25 fills 200 * 25 / 100 = 50 pixels.
      bar.top = rc.bottom - static_cast<LONG>(static_cast<long long>(rc.bottom - rc.top) * (s.pos - s.low) / span);
    } else {
      bar.right = rc.left + static_cast<LONG>(static_cast<long long>(rc.right - rc.left) * (s.pos - s.low) / span);
    }
    FillRect(dc, &bar, GetSysColorBrush(COLOR_HIGHLIGHT));
  }
  FrameRect(dc, &rc, GetSysColorBrush(COLOR_BTNSHADOW));
}

}  // namespace

LRESULT CALLBACK ProgressProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  ProgressState* s = StateOf<ProgressState>(h, msg);
  if (!s) return DefWindowProcW(h, msg, wp, lp);
  if (LRESULT font = 0; FontMessage(h, msg, wp, lp, &font)) return font;
  int old = s->pos;
  switch (msg) {
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
      // Packed before the fields are overwritten; 16 bits of each limit fit.
      LRESULT prev = MAKELONG(s->low, s->high);
      s->low = msg == PBM_SETRANGE ? LOWORD(lp) : static_cast<int>(wp);
      s->high = msg == PBM_SETRANGE ? HIWORD(lp) : static_cast<int>(lp);
      // A position outside the new range moves to its nearest end: 80 becomes 50 when the range
      // shrinks to 0 to 50. The repaint is unconditional, since a new range changes the bar even
      // at the same position.
      s->pos = Clamp(*s, s->pos);
      Redraw(h);
      return prev;
    }
    case PBM_GETRANGE:
      if (lp) *reinterpret_cast<PBRANGE*>(lp) = PBRANGE{s->low, s->high};
      return wp ? s->low : s->high;
    case PBM_SETPOS:
      s->pos = Clamp(*s, static_cast<int>(wp));
      break;
    case PBM_DELTAPOS:
      // The cast to int lets a negative delta move the bar back.
      s->pos = Clamp(*s, s->pos + static_cast<int>(wp));
      break;
    case PBM_SETSTEP: {
      int prev = s->step;
      s->step = static_cast<int>(wp);
      return prev;
    }
    case PBM_STEPIT:
      s->pos += s->step;
      // With range 0 to 100 and step 10, 95 goes to 105 and wraps to 5, while 90 stops at exactly
      // 100.
      if (s->pos > s->high) s->pos = s->low + (s->pos - s->high);  // wraps, as on the platform
      s->pos = Clamp(*s, s->pos);
      break;
    case PBM_GETPOS:
      return s->pos;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      return PaintControl(h, *s, Paint);
    default:
      return DefWindowProcW(h, msg, wp, lp);
  }
  if (s->pos != old) Redraw(h);
  return old;
}

}  // namespace hu::win
