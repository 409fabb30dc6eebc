// Regions: sets of pixels kept as non-overlapping rectangles in y-x bands
// (each band a run of rectangles with the same top and bottom, sorted by
// left; equal neighbouring bands merged), so two equal regions have equal
// rectangle lists.
#include <algorithm>
#include <string.h>

#include <set>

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

// The merged, sorted x-spans of the rectangles that cover row y.
Spans SpansAt(const std::vector<RECT>& rs, LONG y) {
  Spans s;
  for (const RECT& r : rs)
    if (y >= r.top && y < r.bottom) s.emplace_back(r.left, r.right);
  std::sort(s.begin(), s.end());
  Spans out;
  for (auto& sp : s) {
    if (!out.empty() && sp.first <= out.back().second) out.back().second = std::max(out.back().second, sp.second);
    else out.push_back(sp);
  }
  return out;
}

bool InSpans(const Spans& s, LONG x) {
  for (auto& sp : s)
    if (x >= sp.first && x < sp.second) return true;
  return false;
}

Spans CombineSpans(const Spans& a, const Spans& b, int mode) {
  std::vector<LONG> xs;
  for (auto& sp : a) xs.insert(xs.end(), {sp.first, sp.second});
  for (auto& sp : b) xs.insert(xs.end(), {sp.first, sp.second});
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  Spans out;
  for (size_t i = 0; i + 1 < xs.size(); i++) {
    if (!Op(mode, InSpans(a, xs[i]), InSpans(b, xs[i]))) continue;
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
  std::set<LONG> ys;
  for (const RECT& r : a) ys.insert({r.top, r.bottom});
  for (const RECT& r : b) ys.insert({r.top, r.bottom});
  return std::vector<LONG>(ys.begin(), ys.end());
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
  for (RECT& r : rects) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
  }
}

Region Region::Combine(const Region& a, const Region& b, int mode) {
  if (mode == RGN_COPY) return a;
  return Build(YEdges(a.rects, b.rects),
               [&](LONG y) { return CombineSpans(SpansAt(a.rects, y), SpansAt(b.rects, y), mode); });
}

Region Region::Intersect(const RECT& r) const {
  Region out;
  for (const RECT& c : rects) {
    RECT i{std::max(c.left, r.left), std::max(c.top, r.top), std::min(c.right, r.right), std::min(c.bottom, r.bottom)};
    if (i.right > i.left && i.bottom > i.top) out.rects.push_back(i);
  }
  return out;  // bands of a banded region cut by a rectangle stay banded
}

// Normalises any set of rectangles (possibly overlapping) into banded form.
static Region Normalise(const std::vector<RECT>& rs) {
  std::vector<RECT> valid;
  for (const RECT& r : rs)
    if (r.right > r.left && r.bottom > r.top) valid.push_back(r);
  return Build(YEdges(valid, {}), [&](LONG y) { return SpansAt(valid, y); });
}

}  // namespace hu::gdi

using namespace hu::gdi;

HRGN CreateRectRgn(int x1, int y1, int x2, int y2) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto r = std::make_shared<RegionObj>();
  // Win32 takes the corners in any order.
  r->rgn = Region::FromRect(RECT{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)});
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
  if (lpx) {
    for (RECT& r : rs) {
      int dx = static_cast<int>(lpx->eDx), dy = static_cast<int>(lpx->eDy);
      r.left += dx;
      r.right += dx;
      r.top += dy;
      r.bottom += dy;
    }
  }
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
  r->rgn = Region::FromRect(RECT{left, top, right, bottom});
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
