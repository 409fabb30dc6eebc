// Update areas and where windows draw.
//
// A window's update area is kept as its bounding rectangle, which is what
// BeginPaint reports. A top-level window keeps its own surface, so what a
// window uncovers on another top-level window needs no repainting; inside
// one top-level window, children share the surface, and what changes there
// is invalidated on the parent.
#include <winerror.h>
#include <winuser.h>

#include "server/windows.h"
#include "win/rects.h"

namespace hu::server {

// Adds an area in the window's client coordinates, or the whole client area when rect is null, to
// its update area and to those of the children it touches. A hidden window records the area too
// but wakes nobody.
void WindowService::Invalidate(Window& w, const RECT* rect, bool erase) {
  RECT client = {0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top};
  RECT r = rect ? rects::Intersect(*rect, client) : client;
  if (rects::Empty(r)) return;
  // Recorded before the children are visited: a child's Wake can answer a parked GetMessage at
  // once, and PaintCandidate must already find this parent ahead of the child.
  w.update = w.has_update ? rects::Union(w.update, r) : r;
  w.has_update = true;
  // Once asked for, erasing stays due until Validate clears the whole area.
  w.erase = w.erase || erase;
  if (!(w.style & WS_CLIPCHILDREN)) {
    // The parent paints over its children; they paint again after it.
    for (uint32_t ch : w.children) {
      Window* c = Find(ch);
      if (!c || !(c->style & WS_VISIBLE)) continue;
      RECT cr = rects::Intersect(r, c->rect);
      if (rects::Empty(cr)) continue;
      // From the parent's coordinates to the child's: with r (0,0,100,100) and a child at
      // (80,20,180,60), the overlap (80,20,100,60) becomes (0,0,20,40).
      RECT local = rects::Offset(cr, -c->rect.left, -c->rect.top);
      Invalidate(*c, &local, erase);
    }
  }
  if (IsVisible(w)) Wake(w.thread);
}

// All or nothing, since one rectangle cannot hold what a partial validation leaves: with
// (0,0,100,100) pending, validating (0,0,100,50) changes nothing. A null rect always empties the
// area.
void WindowService::Validate(Window& w, const RECT* rect) {
  if (!w.has_update) return;
  if (rect) {
    RECT i = rects::Intersect(*rect, w.update);
    // Only a rectangle that covers the whole update area empties it.
    if (i.left != w.update.left || i.top != w.update.top || i.right != w.update.right ||
        i.bottom != w.update.bottom)
      return;
  }
  w.has_update = false;
  w.erase = false;
  w.update = RECT{0, 0, 0, 0};
}

// Picks the window the thread's next WM_PAINT is for, or 0. Nothing is marked as taken, so the
// same window is found again until its update area is validated.
uint32_t WindowService::PaintCandidate(Conn& c, uint32_t hwnd_filter) {
  // This filter asks for messages that belong to no window, and WM_PAINT always has one.
  if (hwnd_filter == 0xFFFFFFFFu) return 0;
  // Parents before their children, top-level windows in z-order.
  std::vector<uint32_t> order;
  for (uint32_t h : top_) Collect(h, order);
  for (uint32_t h : order) {
    const Window* w = Find(h);
    if (w->thread != &c || !w->has_update || !IsVisible(*w)) continue;
    if (hwnd_filter && h != hwnd_filter && !IsDescendant(hwnd_filter, h)) continue;
    return h;
  }
  return 0;
}

void WindowService::OnInvalidate(Conn& c, WireReader& r) {
  uint32_t hwnd = 0;
  uint8_t has_rect = 0, erase = 0, validate = 0;
  RECT rect{};
  r.Get(hwnd);
  r.Get(has_rect);
  r.Get(rect);
  r.Get(erase);
  r.Get(validate);
  if (!r.AtEnd()) return server_.Refuse(c, "Invalidate: malformed");
  rect = ClampRect(rect);
  std::vector<Window*> targets;
  if (hwnd) {
    Window* w = FindOrReply(c, hwnd);
    if (!w) return;
    targets.push_back(w);
  } else {
    // Without a window, the request goes to every window in the table, and the rectangle is read
    // in each one's own client coordinates.
    for (auto& [h, w] : windows_) targets.push_back(w.get());
  }
  for (Window* w : targets) {
    if (validate) Validate(*w, has_rect ? &rect : nullptr);
    else Invalidate(*w, has_rect ? &rect : nullptr, erase != 0);
  }
  server_.Reply(c, 0);
}

void WindowService::OnBeginPaint(Conn& c, WireReader& r) {
  uint32_t hwnd = 0;
  r.Get(hwnd);
  if (!r.AtEnd()) return server_.Refuse(c, "BeginPaint: malformed");
  Window* w = FindOrReply(c, hwnd);
  if (!w) return;
  WireWriter out;
  out.Put(w->has_update ? w->update : RECT{0, 0, 0, 0});
  out.Put(static_cast<uint8_t>(w->has_update && w->erase ? 1 : 0));
  // Only after the area and erase flag are written to the reply, as this clears both; it also ends
  // the window's WM_PAINT messages.
  Validate(*w, nullptr);
  server_.Reply(c, 0, out);
}

void WindowService::OnGetUpdateRect(Conn& c, WireReader& r) {
  uint32_t hwnd = 0;
  r.Get(hwnd);
  if (!r.AtEnd()) return server_.Refuse(c, "GetUpdateRect: malformed");
  Window* w = FindOrReply(c, hwnd);
  if (!w) return;
  WireWriter out;
  out.Put(static_cast<uint8_t>(w->has_update ? 1 : 0));
  out.Put(w->has_update ? w->update : RECT{0, 0, 0, 0});
  out.Put(static_cast<uint8_t>(w->erase ? 1 : 0));
  server_.Reply(c, 0, out);
}

// Tells a process where on the top-level window's surface its window lies, and which rectangles of
// it may be drawn on. A hidden window gets its place and size with an empty clip list.
void WindowService::OnPaintTarget(Conn& c, WireReader& r) {
  uint32_t hwnd = 0;
  r.Get(hwnd);
  if (!r.AtEnd()) return server_.Refuse(c, "PaintTarget: malformed");
  Window* w = FindOrReply(c, hwnd);
  if (!w) return;
  if (w->pid != c.process->pid) return server_.Reply(c, ERROR_ACCESS_DENIED);
  Window* top = Find(TopLevelOf(hwnd));
  RECT ts = ScreenRect(*top);
  RECT ws = ScreenRect(*w);
  auto surface = [&](const Window& x) { return rects::Offset(ScreenRect(x), -ts.left, -ts.top); };
  std::vector<RECT> clip;
  if (IsVisible(*w)) clip.push_back(surface(*w));
  // Each ancestor can only shrink the clip, so the walk stops once nothing is left.
  for (Window* a = w; a && !clip.empty(); a = a->parent ? Find(a->parent) : nullptr) {
    RECT as = surface(*a);
    rects::IntersectAll(clip, as);
    if (!a->region.empty()) {
      std::vector<RECT> region;
      // Regions are kept relative to their window's corner, so they move with it onto the surface.
      for (const RECT& rr : a->region) region.push_back(rects::Offset(rr, as.left, as.top));
      rects::IntersectAll(clip, region);
    }
    // Checked for ancestors too: a sibling above the parent also covers this window.
    if (a->parent && (a->style & WS_CLIPSIBLINGS)) {
      for (uint32_t sib : Find(a->parent)->children) {
        if (sib == a->hwnd) break;  // the ones above it come first
        const Window* s = Find(sib);
        if (s->style & WS_VISIBLE) rects::Subtract(clip, surface(*s));
      }
    }
  }
  if (w->style & WS_CLIPCHILDREN) {
    for (uint32_t ch : w->children) {
      const Window* s = Find(ch);
      if (s->style & WS_VISIBLE) rects::Subtract(clip, surface(*s));
    }
  }
  WireWriter out;
  out.Put(top->hwnd);
  // With the top-level window at (100,100) and this one at (130,150), the offset sent is 30, 50.
  out.Put(static_cast<int32_t>(ws.left - ts.left));
  out.Put(static_cast<int32_t>(ws.top - ts.top));
  out.Put(static_cast<int32_t>(ws.right - ws.left));
  out.Put(static_cast<int32_t>(ws.bottom - ws.top));
  out.Put(static_cast<uint32_t>(clip.size()));
  for (const RECT& rr : clip) out.Put(rr);
  server_.Reply(c, 0, out);
}

}  // namespace hu::server
