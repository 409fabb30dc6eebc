// Rectangle arithmetic shared by the window service and the client side:
// lists of non-overlapping rectangles for clipping, hit-testing and update
// areas.
#pragma once

#include <windef.h>

#include <algorithm>
#include <vector>

namespace hu::rects {

inline bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

inline RECT Intersect(const RECT& a, const RECT& b) {
  RECT r = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
  if (Empty(r)) r = RECT{0, 0, 0, 0};
  return r;
}

inline RECT Union(const RECT& a, const RECT& b) {
  if (Empty(a)) return b;
  if (Empty(b)) return a;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

inline RECT Offset(RECT r, LONG dx, LONG dy) {
  r.left += dx;
  r.right += dx;
  r.top += dy;
  r.bottom += dy;
  return r;
}

inline bool Contains(const RECT& r, LONG x, LONG y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

inline bool Contains(const std::vector<RECT>& list, LONG x, LONG y) {
  for (const RECT& r : list)
    if (Contains(r, x, y)) return true;
  return false;
}

// Keeps the parts of `list` inside `clip`.
inline void IntersectAll(std::vector<RECT>& list, const RECT& clip) {
  std::vector<RECT> out;
  for (const RECT& r : list) {
    RECT i = Intersect(r, clip);
    if (!Empty(i)) out.push_back(i);
  }
  list.swap(out);
}

// Keeps the parts of `list` inside any rectangle of `clip`.
inline void IntersectAll(std::vector<RECT>& list, const std::vector<RECT>& clip) {
  std::vector<RECT> out;
  for (const RECT& r : list) {
    for (const RECT& c : clip) {
      RECT i = Intersect(r, c);
      if (!Empty(i)) out.push_back(i);
    }
  }
  list.swap(out);
}

// Takes `hole` out of every rectangle of `list` (up to four rectangles each).
inline void Subtract(std::vector<RECT>& list, const RECT& hole) {
  if (Empty(hole)) return;
  std::vector<RECT> out;
  for (const RECT& r : list) {
    RECT i = Intersect(r, hole);
    if (Empty(i)) {
      out.push_back(r);
      continue;
    }
    if (r.top < i.top) out.push_back(RECT{r.left, r.top, r.right, i.top});
    if (i.bottom < r.bottom) out.push_back(RECT{r.left, i.bottom, r.right, r.bottom});
    if (r.left < i.left) out.push_back(RECT{r.left, i.top, i.left, i.bottom});
    if (i.right < r.right) out.push_back(RECT{i.right, i.top, r.right, i.bottom});
  }
  list.swap(out);
}

}  // namespace hu::rects
