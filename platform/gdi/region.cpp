// Regions: sets of pixels kept as non-overlapping rectangles in y-x bands
// (each band a run of rectangles with the same top and bottom, sorted by
// left; equal neighbouring bands merged), so two equal regions have equal
// rectangle lists.
#include <stdint.h>
#include <string.h>

#include <algorithm>

#include "gdi/gdi.h"
#include "win/paint_target.h"

namespace hu::gdi {
namespace {

bool Inside(const std::vector<RECT>& rs, int x, int y) {
  for (const RECT& r : rs)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  return false;
}

bool Op(int mode, bool a, bool b) {
  switch (mode) {
    case RGN_AND: return a && b;
    case RGN_OR: return a || b;
    case RGN_XOR: return a != b;
    case RGN_DIFF: return a && !b;
    default: return a;
  }
}

using Spans = std::vector<std::pair<LONG, LONG>>;

// Merges sorted x-spans that touch or overlap.
Spans MergeSorted(Spans s) {
  Spans out;
  for (auto& sp : s) {
    if (!out.empty() && sp.first <= out.back().second) out.back().second = std::max(out.back().second, sp.second);
    else out.push_back(sp);
  }
  return out;
}

// The spans of a set of rectangles row by row, for rows asked in rising
// order: the rectangles are sorted by top once, and only those that cover
// the row are looked at, so a region of n rectangles builds in O(n log n)
// rather than scanning every rectangle for every band.
class Sweep {
 public:
  explicit Sweep(const std::vector<RECT>& rs) : rs_(rs) {
    order_.resize(rs.size());
    for (size_t i = 0; i < rs.size(); i++) order_[i] = i;
    std::sort(order_.begin(), order_.end(), [&](size_t a, size_t b) { return rs_[a].top < rs_[b].top; });
  }
  Spans At(LONG y) {
    while (next_ < order_.size() && rs_[order_[next_]].top <= y) active_.push_back(order_[next_++]);
    active_.erase(std::remove_if(active_.begin(), active_.end(), [&](size_t i) { return rs_[i].bottom <= y; }),
                  active_.end());
    Spans s;
    s.reserve(active_.size());
    for (size_t i : active_) s.emplace_back(rs_[i].left, rs_[i].right);
    std::sort(s.begin(), s.end());
    return MergeSorted(std::move(s));
  }

 private:
  const std::vector<RECT>& rs_;
  std::vector<size_t> order_;
  size_t next_ = 0;
  std::vector<size_t> active_;
};

// The x-spans where `mode` holds between two sets of merged spans, by one
// pass over their sorted edges.
Spans CombineSpans(const Spans& a, const Spans& b, int mode) {
  std::vector<LONG> xs;
  xs.reserve(2 * (a.size() + b.size()));
  for (auto& sp : a) xs.insert(xs.end(), {sp.first, sp.second});
  for (auto& sp : b) xs.insert(xs.end(), {sp.first, sp.second});
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  Spans out;
  size_t ia = 0, ib = 0;
  for (size_t i = 0; i + 1 < xs.size(); i++) {
    while (ia < a.size() && a[ia].second <= xs[i]) ia++;
    while (ib < b.size() && b[ib].second <= xs[i]) ib++;
    bool in_a = ia < a.size() && a[ia].first <= xs[i];
    bool in_b = ib < b.size() && b[ib].first <= xs[i];
    if (!Op(mode, in_a, in_b)) continue;
    if (!out.empty() && out.back().second == xs[i]) out.back().second = xs[i + 1];
    else out.emplace_back(xs[i], xs[i + 1]);
  }
  return out;
}

// Builds the banded form from the spans of each band between the y
// boundaries; equal neighbouring bands merge.
template <class SpansOf>
Region Build(const std::vector<LONG>& ys, SpansOf spans_of) {
  Region out;
  Spans prev;
  size_t prev_start = 0;
  LONG prev_bottom = 0;
  for (size_t j = 0; j + 1 < ys.size(); j++) {
    Spans band = spans_of(ys[j]);
    if (!band.empty() && band == prev && prev_bottom == ys[j]) {
      for (size_t k = prev_start; k < out.rects.size(); k++) out.rects[k].bottom = ys[j + 1];
    } else {
      prev_start = out.rects.size();
      for (auto& sp : band) out.rects.push_back(RECT{sp.first, ys[j], sp.second, ys[j + 1]});
      prev = band;
    }
    prev_bottom = ys[j + 1];
  }
  return out;
}

std::vector<LONG> YEdges(const std::vector<RECT>& a, const std::vector<RECT>& b) {
  std::vector<LONG> ys;
  ys.reserve(2 * (a.size() + b.size()));
  for (const RECT& r : a) ys.insert(ys.end(), {r.top, r.bottom});
  for (const RECT& r : b) ys.insert(ys.end(), {r.top, r.bottom});
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  return ys;
}

// Coordinates stay within a range whose sums and translations cannot
// overflow, as window coordinates do.
constexpr int64_t kCoordLimit = 1 << 24;
LONG ClampCoord(int64_t v) { return static_cast<LONG>(std::min(std::max(v, -kCoordLimit), kCoordLimit)); }
LONG ClampCoord(double v) {
  if (!(v == v)) return 0;  // NaN
  return static_cast<LONG>(std::min(std::max(v, static_cast<double>(-kCoordLimit)), static_cast<double>(kCoordLimit)));
}
RECT ClampRect(int64_t l, int64_t t, int64_t r, int64_t b) {
  return RECT{ClampCoord(l), ClampCoord(t), ClampCoord(r), ClampCoord(b)};
}

// Normalises any set of rectangles (possibly overlapping) into banded form.
Region Normalise(const std::vector<RECT>& rs) {
  std::vector<RECT> valid;
  for (const RECT& r : rs)
    if (r.right > r.left && r.bottom > r.top) valid.push_back(r);
  Sweep sweep(valid);
  return Build(YEdges(valid, {}), [&](LONG y) { return sweep.At(y); });
}

}  // namespace

Region Region::FromRect(const RECT& r) {
  Region out;
  if (r.right > r.left && r.bottom > r.top) out.rects.push_back(r);
  return out;
}

RECT Region::Box() const {
  if (rects.empty()) return RECT{0, 0, 0, 0};
  RECT b = rects[0];
  for (const RECT& r : rects) {
    b.left = std::min(b.left, r.left);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
  }
  return b;
}

int Region::Complexity() const {
  return rects.empty() ? NULLREGION : rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

bool Region::Contains(int x, int y) const { return Inside(rects, x, y); }

void Region::Offset(int dx, int dy) {
  std::vector<RECT> moved;
  moved.reserve(rects.size());
  for (const RECT& r : rects)
    moved.push_back(ClampRect(int64_t{r.left} + dx, int64_t{r.top} + dy, int64_t{r.right} + dx, int64_t{r.bottom} + dy));
  // At the edge of the range rectangles may collapse or meet: band anew.
  bool clamped = false;
  for (size_t i = 0; i < rects.size() && !clamped; i++)
    clamped = moved[i].left - rects[i].left != dx || moved[i].right - rects[i].right != dx ||
              moved[i].top - rects[i].top != dy || moved[i].bottom - rects[i].bottom != dy;
  rects = clamped ? Normalise(moved).rects : std::move(moved);
}

Region Region::Combine(const Region& a, const Region& b, int mode) {
  if (mode == RGN_COPY) return a;
  Sweep sa(a.rects), sb(b.rects);
  return Build(YEdges(a.rects, b.rects), [&](LONG y) { return CombineSpans(sa.At(y), sb.At(y), mode); });
}

Region Region::Intersect(const RECT& r) const {
  Region out;
  for (const RECT& c : rects) {
    RECT i{std::max(c.left, r.left), std::max(c.top, r.top), std::min(c.right, r.right), std::min(c.bottom, r.bottom)};
    if (i.right > i.left && i.bottom > i.top) out.rects.push_back(i);
  }
  return out;  // bands of a banded region cut by a rectangle stay banded
}


}  // namespace hu::gdi

using namespace hu::gdi;

HRGN CreateRectRgn(int x1, int y1, int x2, int y2) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto r = std::make_shared<RegionObj>();
  // Win32 takes the corners in any order.
  r->rgn = Region::FromRect(ClampRect(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)));
  return static_cast<HRGN>(AddObject(r));
}

HRGN CreateRectRgnIndirect(CONST RECT* lprect) {
  if (!lprect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return NULL;
  }
  return CreateRectRgn(lprect->left, lprect->top, lprect->right, lprect->bottom);
}

HRGN ExtCreateRegion(CONST XFORM* lpx, DWORD nCount, CONST RGNDATA* lpData) {
  // Region data arrives from resources and files: take nothing on trust.
  if (!lpData || nCount < sizeof(RGNDATAHEADER) || lpData->rdh.dwSize < sizeof(RGNDATAHEADER) ||
      lpData->rdh.iType != RDH_RECTANGLES || lpData->rdh.dwSize > nCount ||
      lpData->rdh.nCount > (nCount - lpData->rdh.dwSize) / sizeof(RECT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return NULL;
  }
  if (lpx && (lpx->eM11 != 1.0f || lpx->eM22 != 1.0f || lpx->eM12 != 0.0f || lpx->eM21 != 0.0f)) {
    SetLastError(ERROR_INVALID_PARAMETER);  // only translations are supported
    return NULL;
  }
  const uint8_t* p = reinterpret_cast<const uint8_t*>(lpData) + lpData->rdh.dwSize;
  std::vector<RECT> rs(lpData->rdh.nCount);
  for (DWORD i = 0; i < lpData->rdh.nCount; i++) memcpy(&rs[i], p + i * sizeof(RECT), sizeof(RECT));
  const int64_t dx = lpx ? ClampCoord(static_cast<double>(lpx->eDx)) : 0;
  const int64_t dy = lpx ? ClampCoord(static_cast<double>(lpx->eDy)) : 0;
  for (RECT& r : rs) r = ClampRect(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy);
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto r = std::make_shared<RegionObj>();
  r->rgn = Normalise(rs);
  return static_cast<HRGN>(AddObject(r));
}

int CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto d = FindRegion(hrgnDst), a = FindRegion(hrgnSrc1);
  auto b = iMode == RGN_COPY ? a : FindRegion(hrgnSrc2);
  if (!d || !a || !b || iMode < RGN_AND || iMode > RGN_COPY) return ERROR;
  d->rgn = Region::Combine(a->rgn, b->rgn, iMode);
  return d->rgn.Complexity();
}

BOOL SetRectRgn(HRGN hrgn, int left, int top, int right, int bottom) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto r = FindRegion(hrgn);
  if (!r) return FALSE;
  r->rgn = Region::FromRect(ClampRect(left, top, right, bottom));
  return TRUE;
}

int OffsetRgn(HRGN hrgn, int x, int y) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto r = FindRegion(hrgn);
  if (!r) return ERROR;
  r->rgn.Offset(x, y);
  return r->rgn.Complexity();
}

int GetRgnBox(HRGN hrgn, LPRECT lprc) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto r = FindRegion(hrgn);
  if (!r || !lprc) return ERROR;
  *lprc = r->rgn.Box();
  return r->rgn.Complexity();
}

DWORD GetRegionData(HRGN hrgn, DWORD nCount, LPRGNDATA lpRgnData) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto r = FindRegion(hrgn);
  if (!r) return 0;
  DWORD need = static_cast<DWORD>(sizeof(RGNDATAHEADER) + r->rgn.rects.size() * sizeof(RECT));
  if (!lpRgnData) return need;
  if (nCount < need) return 0;
  lpRgnData->rdh.dwSize = sizeof(RGNDATAHEADER);
  lpRgnData->rdh.iType = RDH_RECTANGLES;
  lpRgnData->rdh.nCount = static_cast<DWORD>(r->rgn.rects.size());
  lpRgnData->rdh.nRgnSize = static_cast<DWORD>(r->rgn.rects.size() * sizeof(RECT));
  lpRgnData->rdh.rcBound = r->rgn.Box();
  if (!r->rgn.rects.empty())  // an empty region has no rectangles to copy
    memcpy(lpRgnData->Buffer, r->rgn.rects.data(), r->rgn.rects.size() * sizeof(RECT));
  return need;
}

BOOL PtInRegion(HRGN hrgn, int x, int y) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto r = FindRegion(hrgn);
  return r && r->rgn.Contains(x, y);
}

BOOL RectInRegion(HRGN hrgn, CONST RECT* lprect) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto r = FindRegion(hrgn);
  return r && lprect && !r->rgn.Intersect(*lprect).Empty();
}

BOOL EqualRgn(HRGN hrgn1, HRGN hrgn2) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto a = FindRegion(hrgn1), b = FindRegion(hrgn2);
  if (!a || !b || a->rgn.rects.size() != b->rgn.rects.size()) return FALSE;
  for (size_t i = 0; i < a->rgn.rects.size(); i++)
    if (!EqualRect(&a->rgn.rects[i], &b->rgn.rects[i])) return FALSE;
  return TRUE;
}

namespace hu {

bool GetRegionRects(HRGN region, std::vector<RECT>* out) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto r = FindRegion(region);
  if (!r || !out) return false;
  *out = r->rgn.rects;
  return true;
}

}  // namespace hu
