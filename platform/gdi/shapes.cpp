// Pixels, lines and filled shapes: SetPixel/GetPixel, MoveToEx/LineTo,
// Polyline, Polygon, Rectangle, Ellipse, RoundRect, FillRect, FrameRect.
//
// Shapes cover [left, right) x [top, bottom) as on the platform. A pen wider
// than one pixel draws its frame inside the shape; styled pens draw solid.
// Lines leave out their last point.
#include <math.h>

#include <algorithm>

#include "gdi/gdi.h"
#include "gdi/recording.h"

using namespace hu::gdi;

namespace {

// Finds a DC that can be drawn on: one without a target surface fails like an unknown handle. The
// callers hold Lock() throughout, so the DC's state stays put while they draw.
std::shared_ptr<DcObj> Dc(HDC hdc) {
  auto dc = FindDc(hdc);
  if (!dc || !dc->Target()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return dc;
}

// The rectangle is noted in the caller's coordinates, so callers pass it before converting to
// device units.
void RecordShape(DcObj& dc, const char* op, RECT r, COLORREF color) {
  if (!Recording()) return;
  hu::test::GdiCall c;
  c.op = op;
  c.rect = r;
  c.color = color;
  Record(dc, c);
}

RECT Normal(int l, int t, int r, int b) { return RECT{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)}; }

// The pen's square at each point of a line, clipped.
// Cuts a line far longer than any surface down to the part near `box`
// (Liang-Barsky), so that wild coordinates cost no more than a screen.
bool CutLine(POINT& a, POINT& b, RECT box) {
  // Taken in 64 bits because the difference of two far-apart coordinates can overflow an int.
  int64_t len = std::max(std::llabs(int64_t(b.x) - a.x), std::llabs(int64_t(b.y) - a.y));
  if (len <= 1 << 16) return true;
  double t0 = 0, t1 = 1, dx = double(b.x) - a.x, dy = double(b.y) - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  // The line is a + t * (b - a) for t from 0 to 1. For each side of the box, p is the rate at
  // which the line moves towards that side and q is the distance from a to it, negative when a is
  // already outside.
  const double q[4] = {double(a.x) - box.left, double(box.right) - a.x, double(a.y) - box.top, double(box.bottom) - a.y};
  for (int i = 0; i < 4; i++) {
    // Parallel to this side: either wholly outside it or not limited by it.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    double r = q[i] / p[i];
    // Sides the line enters through raise t0, sides it leaves through lower t1. A level line from
    // x = 0 to 100000 against a box from 1000 to 2000 gets t0 = 0.01 and t1 = 0.02, and so runs
    // from 1000 to 2000.
    if (p[i] < 0) t0 = std::max(t0, r);
    else t1 = std::min(t1, r);
  }
  if (t0 > t1) return false;
  // Both ends are worked out from the old a before either is overwritten.
  POINT na{static_cast<LONG>(lround(a.x + t0 * dx)), static_cast<LONG>(lround(a.y + t0 * dy))};
  POINT nb{static_cast<LONG>(lround(a.x + t1 * dx)), static_cast<LONG>(lround(a.y + t1 * dy))};
  a = na;
  b = nb;
  return true;
}

void PenLine(DcObj& dc, Region& clip, POINT a, POINT b, uint32_t rgb, int width, int rop2) {
  // Each step plots width * width pixels, so the cap bounds the cost of a line.
  width = std::min(width, 256);
  RECT box = clip.Box();
  // Grown by the pen's reach, so a line just outside the clip whose thickness shows inside it is
  // not cut away.
  InflateRect(&box, width + 1, width + 1);
  if (clip.Empty() || !CutLine(a, b, box)) return;
  int dx = abs(b.x - a.x), dy = -abs(b.y - a.y);
  int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
  // Bresenham's method, with dy kept negative so that one error term serves every direction. From
  // (0, 0) to (3, 1) it plots (0, 0), (1, 0) and (2, 1).
  int err = dx + dy;
  // Centres the square: width 3 covers x - 1 to x + 1. An even width leans right and down, so
  // width 2 covers x and x + 1.
  int half = (width - 1) / 2;
  int x = a.x, y = a.y;
  // Tested before plotting, which leaves out the last point; a line that ends where it starts
  // draws nothing.
  while (x != b.x || y != b.y) {
    for (int j = 0; j < width; j++)
      for (int i = 0; i < width; i++) PlotPixel(dc, clip, x - half + i, y - half + j, rgb, rop2);
    // Both tests must use the error from before this step, so it is saved before x changes it.
    int e2 = 2 * err;
    if (e2 >= dy) err += dy, x += sx;
    if (e2 <= dx) err += dx, y += sy;
  }
}

bool PenVisible(const PenObj& pen) { return pen.style != PS_NULL; }

// Inside a rounded rectangle (an ellipse when the corners take the whole
// box), sampled at pixel centres.
bool InRound(const RECT& r, double ew, double eh, int x, int y) {
  if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) return false;
  double cx = x + 0.5, cy = y + 0.5;
  double rx = ew / 2, ry = eh / 2;
  // No corner size means square corners, so the box test above is enough.
  if (rx <= 0 || ry <= 0) return true;
  // Moves the pixel centre to the nearest point between the corner centres; only in a corner do
  // both offsets differ from zero. In a box from 0 to 10 with corners of 4, pixel (0, 0) gives
  // 0.75² + 0.75² = 1.125 and is outside, while (1, 0) gives 0.625 and is inside.
  double ox = cx < r.left + rx ? r.left + rx : cx > r.right - rx ? r.right - rx : cx;
  double oy = cy < r.top + ry ? r.top + ry : cy > r.bottom - ry ? r.bottom - ry : cy;
  double nx = (cx - ox) / rx, ny = (cy - oy) / ry;
  return nx * nx + ny * ny <= 1.0;
}

// The one body behind Rectangle, Ellipse and RoundRect, which differ only in corner size. Each
// pixel is tested against an outer and an inner outline, and the ring between them belongs to the
// pen.
BOOL RoundShape(HDC hdc, const char* op, int l, int t, int r, int b, int ew, int eh) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto dc = Dc(hdc);
  if (!dc) return FALSE;
  RECT logical = Normal(l, t, r, b);
  RecordShape(*dc, op, logical, dc->st.brush->color);
  RECT box = dc->ToDevice(logical);
  ew = std::min<int>(abs(ew), box.right - box.left);
  eh = std::min<int>(abs(eh), box.bottom - box.top);
  Region clip = dc->Clip().Intersect(box);
  // A null pen has no width, so the inner outline equals the outer one and no pixel falls to the
  // pen.
  int pw = PenVisible(*dc->st.pen) ? dc->st.pen->width : 0;
  // A pen wider than half the box crosses these edges over; InRound then rejects every point and
  // the whole shape takes the pen's colour.
  RECT inner{box.left + pw, box.top + pw, box.right - pw, box.bottom - pw};
  // The inner corners lose the pen's width on both sides, which keeps the frame even round the
  // curve: 10 with a pen of 2 becomes 6. At 0 they turn square.
  double iw = std::max(0, ew - 2 * pw), ih = std::max(0, eh - 2 * pw);
  uint32_t pen = PenRgb(*dc, dc->st.pen->color);
  Paint fill = BrushPaint(*dc, *dc->st.brush);
  bool filled = dc->st.brush->style != BS_NULL;
  Pixels* px = dc->Target();
  for (const RECT& c : clip.rects)
    for (int y = c.top; y < c.bottom; y++)
      for (int x = c.left; x < c.right; x++) {
        if (!InRound(box, ew, eh, x, y)) continue;
        if (InRound(inner, iw, ih, x, y)) {
          if (filled) px->Set(x, y, fill.At(x, y));
        } else {
          PlotPixel(*dc, clip, x, y, pen, dc->st.rop2);
        }
      }
  return TRUE;
}

}  // namespace

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto dc = Dc(hdc);
  if (!dc) return CLR_INVALID;
  RecordShape(*dc, "SetPixel", RECT{x, y, x + 1, y + 1}, color);
  POINT p = dc->ToDevice(x, y);
  // A clipped pixel reports failure, though the call has been recorded by now.
  if (!dc->Clip().Contains(p.x, p.y)) return CLR_INVALID;
  Pixels* px = dc->Target();
  px->Set(p.x, p.y, RgbOf(color));
  // Read back, so the caller gets the colour the surface holds, which need not be the one asked
  // for.
  return ColorrefOf(px->Get(p.x, p.y));
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto dc = Dc(hdc);
  if (!dc) return CLR_INVALID;
  POINT p = dc->ToDevice(x, y);
  if (!dc->Clip().Contains(p.x, p.y)) return CLR_INVALID;
  return ColorrefOf(dc->Target()->Get(p.x, p.y));
}

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT lppt) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  // Needs no surface, since only the stored position changes; hence FindDc and not Dc.
  auto dc = FindDc(hdc);
  if (!dc) return FALSE;
  if (lppt) *lppt = dc->st.pos;
  dc->st.pos = POINT{x, y};
  return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto dc = Dc(hdc);
  if (!dc) return FALSE;
  POINT from = dc->st.pos;
  // Holds the start and end points as they are, so right may be less than left.
  RecordShape(*dc, "LineTo", RECT{from.x, from.y, x, y}, dc->st.pen->color);
  if (PenVisible(*dc->st.pen)) {
    Region clip = dc->Clip();
    PenLine(*dc, clip, dc->ToDevice(from.x, from.y), dc->ToDevice(x, y), PenRgb(*dc, dc->st.pen->color),
            dc->st.pen->width, dc->st.rop2);
  }
  // The position moves even with a null pen, so the next line starts from here.
  dc->st.pos = POINT{x, y};
  return TRUE;
}

BOOL Polyline(HDC hdc, CONST POINT* apt, int cpt) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto dc = Dc(hdc);
  if (!dc || !apt || cpt < 2) return FALSE;
  // Used for the record only. Right and bottom are the largest coordinates themselves, not one
  // past them.
  RECT box{apt[0].x, apt[0].y, apt[0].x, apt[0].y};
  for (int i = 1; i < cpt; i++) {
    box.left = std::min(box.left, apt[i].x);
    box.top = std::min(box.top, apt[i].y);
    box.right = std::max(box.right, apt[i].x);
    box.bottom = std::max(box.bottom, apt[i].y);
  }
  RecordShape(*dc, "Polyline", box, dc->st.pen->color);
  if (!PenVisible(*dc->st.pen)) return TRUE;
  Region clip = dc->Clip();
  uint32_t rgb = PenRgb(*dc, dc->st.pen->color);
  // Each segment leaves out its end, which the next one plots as its start; the end of the whole
  // chain stays undrawn. The DC's current position is neither used nor moved.
  for (int i = 0; i + 1 < cpt; i++)
    PenLine(*dc, clip, dc->ToDevice(apt[i].x, apt[i].y), dc->ToDevice(apt[i + 1].x, apt[i + 1].y), rgb,
            dc->st.pen->width, dc->st.rop2);
  return TRUE;
}

BOOL Polygon(HDC hdc, CONST POINT* apt, int cpt) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto dc = Dc(hdc);
  if (!dc || !apt || cpt < 2) return FALSE;
  std::vector<POINT> pts;
  for (int i = 0; i < cpt; i++) pts.push_back(dc->ToDevice(apt[i].x, apt[i].y));
  RECT box{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
  for (const POINT& p : pts) {
    box.left = std::min(box.left, p.x);
    box.top = std::min(box.top, p.y);
    box.right = std::max(box.right, p.x);
    box.bottom = std::max(box.bottom, p.y);
  }
  if (Recording()) {
    // The points are already in device units, so the box is shifted back by the place where (0, 0)
    // lands. This relies on ToDevice being a plain shift.
    POINT o = dc->ToDevice(0, 0);
    RECT lb = box;
    OffsetRect(&lb, -o.x, -o.y);
    RecordShape(*dc, "Polygon", lb, dc->st.brush->color);
  }
  Region clip = dc->Clip();
  if (dc->st.brush->style != BS_NULL) {
    // Even-odd fill sampled at pixel centres.
    Paint fill = BrushPaint(*dc, *dc->st.brush);
    Pixels* px = dc->Target();
    RECT cb = clip.Box();
    for (int y = std::max(box.top, cb.top); y < std::min(box.bottom, cb.bottom); y++) {
      double cy = y + 0.5;
      std::vector<double> xs;
      for (size_t i = 0; i < pts.size(); i++) {
        // The remainder joins the last point to the first, closing the figure.
        POINT a = pts[i], b = pts[(i + 1) % pts.size()];
        // An edge counts when its ends lie on different sides of the row's centre. Level edges
        // never do, so the division below cannot be by zero, and a closed figure gives an even
        // number of crossings.
        if ((a.y <= cy) != (b.y <= cy))  // in doubles: far-out points would overflow an int difference
          xs.push_back(a.x + (cy - a.y) * (static_cast<double>(b.x) - a.x) / (static_cast<double>(b.y) - a.y));
      }
      std::sort(xs.begin(), xs.end());
      // Each pair of sorted crossings bounds a filled run. Crossings at 2.3 and 5.5 fill pixels 2
      // to 4: centre 2.5 is inside, while 5.5 lies on the right edge and is left out.
      for (size_t k = 0; k + 1 < xs.size(); k += 2)
        for (int x = static_cast<int>(std::max<double>(ceil(xs[k] - 0.5), cb.left)); x + 0.5 < xs[k + 1] && x < cb.right;
             x++)
          if (clip.Contains(x, y)) px->Set(x, y, fill.At(x, y));
    }
  }
  // Drawn after the fill so that the outline lies on top of it.
  if (PenVisible(*dc->st.pen)) {
    uint32_t rgb = PenRgb(*dc, dc->st.pen->color);
    for (size_t i = 0; i < pts.size(); i++)
      PenLine(*dc, clip, pts[i], pts[(i + 1) % pts.size()], rgb, dc->st.pen->width, dc->st.rop2);
  }
  return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  return RoundShape(hdc, "Rectangle", left, top, right, bottom, 0, 0);
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  // Corners as large as the box leave no straight sides, which makes the shape an ellipse.
  return RoundShape(hdc, "Ellipse", left, top, right, bottom, abs(right - left), abs(bottom - top));
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
  return RoundShape(hdc, "RoundRect", left, top, right, bottom, width, height);
}

namespace {

// The DC and brush of a call that paints a rectangle with a brush, the call
// recorded; false when either is no good.
bool BrushCall(const char* op, HDC hdc, const RECT* r, HBRUSH hbr, std::shared_ptr<DcObj>* dc,
               std::shared_ptr<BrushObj>* brush) {
  *dc = Dc(hdc);
  *brush = BrushOf(hbr);
  // Nothing is recorded for a call that fails here.
  if (!*dc || !r || !*brush) return false;
  RecordShape(**dc, op, *r, (*brush)->color);
  return true;
}

}  // namespace

int FillRect(HDC hdc, CONST RECT* lprc, HBRUSH hbr) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  std::shared_ptr<DcObj> dc;
  std::shared_ptr<BrushObj> brush;
  if (!BrushCall("FillRect", hdc, lprc, hbr, &dc, &brush)) return 0;
  // A null brush paints nothing but counts as success, and the call is already on record.
  if (brush->style == BS_NULL) return 1;
  FillArea(*dc, dc->ToDevice(*lprc), BrushPaint(*dc, *brush), 0xF0);
  return 1;
}

int FrameRect(HDC hdc, CONST RECT* lprc, HBRUSH hbr) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  std::shared_ptr<DcObj> dc;
  std::shared_ptr<BrushObj> brush;
  if (!BrushCall("FrameRect", hdc, lprc, hbr, &dc, &brush)) return 0;
  RECT r = dc->ToDevice(*lprc);
  if (r.right <= r.left || r.bottom <= r.top || brush->style == BS_NULL) return 1;
  Paint p = BrushPaint(*dc, *brush);
  // Four strips one pixel thick, inside the rectangle. The side strips leave out the first and
  // last rows, so corners are not painted twice: with rows 0 to 3, the sides cover rows 1 and 2.
  FillArea(*dc, RECT{r.left, r.top, r.right, r.top + 1}, p, 0xF0);
  FillArea(*dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, p, 0xF0);
  FillArea(*dc, RECT{r.left, r.top + 1, r.left + 1, r.bottom - 1}, p, 0xF0);
  FillArea(*dc, RECT{r.right - 1, r.top + 1, r.right, r.bottom - 1}, p, 0xF0);
  return 1;
}

BOOL InvertRect(HDC hdc, CONST RECT* lprc) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto dc = Dc(hdc);
  if (!dc || !lprc) return FALSE;
  // There is no brush in this call, so the recorded colour is 0.
  RecordShape(*dc, "InvertRect", *lprc, 0);
  FillArea(*dc, dc->ToDevice(*lprc), Paint(), 0x55);
  return TRUE;
}

BOOL FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto rgn = FindRegion(hrgn);
  std::shared_ptr<DcObj> dc;
  std::shared_ptr<BrushObj> brush;
  if (!rgn) return FALSE;
  RECT box = rgn->rgn.Box();
  if (!BrushCall("FillRgn", hdc, &box, hbr, &dc, &brush)) return FALSE;
  Paint p = BrushPaint(*dc, *brush);
  // A region's rectangles do not overlap, so no pixel is painted twice.
  for (const RECT& r : rgn->rgn.rects) FillArea(*dc, dc->ToDevice(r), p, 0xF0);
  return TRUE;
}
