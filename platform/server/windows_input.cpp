// Activation, focus, capture and the input injected into the unit.
//
// The foreground window is unit-wide and any process may set it with
// SetForegroundWindow. Showing a window takes it too, except for a program
// started in the background (CreateProcess) while another program's window
// has it: that window stays behind until the program is brought forward
// once, so that what the shell starts at its start cannot cover its home
// screen. A topmost window comes over a topmost foreground window of the
// program that started it, as an updater's steps over the updater. The active
// and focus windows are per thread, as on the platform, and a thread behind
// the front activates only for itself; keys go to the focus window of the
// foreground window's thread. The capture is per thread too:
// the capture window of the foreground window's thread takes every touch;
// a thread behind it has its capture window take only the touches over
// that window's own visible part. Other touches go to the topmost visible
// window under the point (child windows included, disabled children let
// the touch through).
#include <winerror.h>
#include <winuser.h>

#include "server/windows.h"
#include "win/rects.h"

namespace hu::server {

void WindowService::Activate(uint32_t hwnd, uint32_t state) {
  uint32_t top = TopLevelOf(hwnd);
  Window* w = Find(top);
  if (!w) return;
  PlaceTop(*w);
  if (foreground_ == top) return;
  uint32_t old = foreground_;
  SetForeground(top);
  if (Process* p = server_.FindProcess(w->pid)) p->background = false;
  // Only a thread in front tracks the touch: what another thread was
  // tracking ends.
  for (auto& [thread, q] : queues_)
    if (thread != w->thread && q->capture) SetCaptureOf(*q, 0);
  if (Window* ow = Find(old)) {
    Notify(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), static_cast<int64_t>(top));
    if (ow->thread != w->thread) {
      if (Queue* oq = FindQ(ow->thread)) {
        if (oq->focus) SetFocusOf(*oq, 0);
        oq->active = 0;
      }
    }
  }
  Q(*w->thread).active = top;
  Notify(top, WM_ACTIVATE, MAKEWPARAM(state, 0), static_cast<int64_t>(old));
}

bool WindowService::HeldBack(const Window& w) {
  if (w.parent) return false;
  const Window* fg = Find(foreground_);
  if (!fg || fg->pid == w.pid || !IsVisible(*fg)) return false;
  const Process* p = server_.FindProcess(w.pid);
  if (!p || !p->background) return false;
  // A topmost window of a program that the front topmost window's program
  // started comes over it: an updater's steps show over the updater.
  const bool topmost = (w.exstyle & fg->exstyle & WS_EX_TOPMOST) != 0;
  return !(topmost && p->started_by == fg->pid);
}

void WindowService::PlaceBehindForeground(Window& w) {
  Window* fg = Find(foreground_);
  // A topmost window keeps its band; the foreground window, if topmost, is
  // above every other one already.
  if (fg && ((fg->exstyle ^ w.exstyle) & WS_EX_TOPMOST) == 0) PlaceAfter(w, fg->hwnd);
}

void WindowService::ActivateNext(uint32_t owner) {
  auto can = [&](const Window* w) {
    return w && w->hwnd != foreground_ && IsVisible(*w) && !(w->style & WS_DISABLED) &&
           !(w->exstyle & WS_EX_NOACTIVATE);
  };
  uint32_t next = 0;
  if (can(Find(owner))) next = owner;
  for (uint32_t h : top_) {
    if (next) break;
    if (can(Find(h))) next = h;
  }
  if (next) return Activate(next, WA_ACTIVE);
  if (Window* old = Find(foreground_)) {
    Notify(old->hwnd, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
    if (Queue* q = FindQ(old->thread)) q->active = 0;
  }
  SetForeground(0);
}

void WindowService::SetFocusOf(Queue& q, uint32_t hwnd) {
  uint32_t old = q.focus;
  if (old == hwnd) return;
  q.focus = hwnd;
  if (old && Find(old)) Notify(old, WM_KILLFOCUS, hwnd, 0);
  if (hwnd) Notify(hwnd, WM_SETFOCUS, old, 0);
}

void WindowService::SetCaptureOf(Queue& q, uint32_t hwnd) {
  uint32_t old = q.capture;
  q.capture = hwnd;
  if (old && old != hwnd && Find(old)) Notify(old, WM_CAPTURECHANGED, 0, static_cast<int64_t>(hwnd));
}

void WindowService::DropCaptureIn(uint32_t hwnd) {
  for (auto& [thread, q] : queues_)
    if (q->capture && (q->capture == hwnd || IsDescendant(hwnd, q->capture))) SetCaptureOf(*q, 0);
}

void WindowService::ForgetInputState(uint32_t hwnd) {
  for (auto& [c, q] : queues_) {
    if (q->active == hwnd) q->active = 0;
    if (q->focus == hwnd) q->focus = 0;
    if (q->capture == hwnd) q->capture = 0;
  }
}

uint32_t WindowService::TouchTarget(uint32_t hit, bool* captured, bool* front) {
  *captured = *front = false;
  if (const Window* fg = Find(foreground_)) {
    if (Queue* q = FindQ(fg->thread); q && q->capture) {
      *captured = *front = true;
      return q->capture;
    }
  }
  // A capture taken behind the window in front (a pop-up that takes it
  // back when it loses it) must not take the taps meant for that window.
  if (const Window* h = Find(hit)) {
    if (Queue* q = FindQ(h->thread); q && q->capture && (q->capture == hit || IsDescendant(q->capture, hit))) {
      *captured = true;
      return q->capture;
    }
  }
  return hit;
}

namespace {

// Static controls without SS_NOTIFY and group boxes are not hit: the touch
// goes to what lies under them, as on the platform.
bool PassesHits(const Window& w) {
  if (w.children.size()) return false;
  std::u16string cls = UpperCase(w.cls);
  if (cls == u"STATIC") return !(w.style & SS_NOTIFY);
  if (cls == u"BUTTON") return (w.style & BS_TYPEMASK) == BS_GROUPBOX;
  return false;
}

}  // namespace

uint32_t WindowService::HitChild(const Window& parent, LONG x, LONG y) const {
  for (uint32_t ch : parent.children) {
    const Window* c = Find(ch);
    if (!(c->style & WS_VISIBLE) || (c->style & WS_DISABLED) || !rects::Contains(c->rect, x, y)) continue;
    if (PassesHits(*c)) continue;
    LONG cx = x - c->rect.left, cy = y - c->rect.top;
    if (!c->region.empty() && !rects::Contains(c->region, cx, cy)) continue;
    uint32_t deeper = HitChild(*c, cx, cy);
    return deeper ? deeper : ch;
  }
  return 0;
}

uint32_t WindowService::HitTest(LONG x, LONG y) const {
  for (uint32_t h : top_) {
    const Window* w = Find(h);
    if (!(w->style & WS_VISIBLE) || !rects::Contains(w->rect, x, y)) continue;
    LONG wx = x - w->rect.left, wy = y - w->rect.top;
    if (!w->region.empty() && !rects::Contains(w->region, wx, wy)) continue;
    if (w->style & WS_DISABLED) return h;
    uint32_t child = HitChild(*w, wx, wy);
    return child ? child : h;
  }
  return 0;
}

// A thread behind another thread's window that activates a window of its
// own changes only its own active window: the front stays, and the window
// is not told it is active until it comes to the front. From behind, only
// SetForegroundWindow, a press and a window coming into view move the
// front. A hidden window in front holds nothing.
bool WindowService::InFront(const Conn& c) const {
  const Window* fg = Find(foreground_);
  return !fg || fg->thread == &c || !IsVisible(*fg);
}

void WindowService::ActivateBehind(Conn& c, uint32_t top) {
  Window* w = Find(top);
  if (!w || w->thread != &c) return;
  Queue& q = Q(c);
  q.active = top;
  // The focus is the active window or inside it.
  if (q.focus && q.focus != top && !IsDescendant(top, q.focus)) SetFocusOf(q, 0);
}

void WindowService::OnSetForeground(Conn& c, WireReader& r) {
  uint32_t hwnd = 0;
  r.Get(hwnd);
  if (!r.AtEnd()) return server_.Refuse(c, "SetForeground: malformed");
  Window* w = FindOrReply(c, hwnd);
  if (!w) return;
  Activate(hwnd, WA_ACTIVE);
  WireWriter out;
  out.Put(static_cast<uint8_t>(1));
  ReplyNotified(c, out);
}

void WindowService::OnSetActive(Conn& c, WireReader& r) {
  uint32_t hwnd = 0;
  r.Get(hwnd);
  if (!r.AtEnd()) return server_.Refuse(c, "SetActive: malformed");
  uint32_t prev = Q(c).active;
  if (hwnd) {
    Window* w = FindOrReply(c, hwnd);
    if (!w) return;
    if (w->thread != &c) return server_.Reply(c, ERROR_ACCESS_DENIED);
    uint32_t top = TopLevelOf(hwnd);
    if (InFront(c)) Activate(top, WA_ACTIVE);
    else ActivateBehind(c, top);
  }
  WireWriter out;
  out.Put(prev);
  ReplyNotified(c, out);
}

void WindowService::OnSetFocus(Conn& c, WireReader& r) {
  uint32_t hwnd = 0;
  r.Get(hwnd);
  if (!r.AtEnd()) return server_.Refuse(c, "SetFocus: malformed");
  Queue& q = Q(c);
  uint32_t prev = q.focus;
  if (hwnd) {
    Window* w = FindOrReply(c, hwnd);
    if (!w) return;
    // The focus is the thread's own: another thread's window cannot take it here.
    if (w->thread != &c) return server_.Reply(c, ERROR_ACCESS_DENIED);
    uint32_t top = TopLevelOf(hwnd);
    if (foreground_ != top) {
      if (InFront(c)) Activate(top, WA_ACTIVE);
      else q.active = top;
    }
  }
  SetFocusOf(q, hwnd);
  WireWriter out;
  out.Put(prev);
  ReplyNotified(c, out);
}

void WindowService::OnInputState(Conn& c, WireReader& r) {
  if (!r.AtEnd()) return server_.Refuse(c, "InputState: malformed");
  Queue* q = FindQ(&c);
  WireWriter out;
  out.Put(foreground_);
  out.Put(q ? q->active : 0u);
  out.Put(q ? q->focus : 0u);
  out.Put(q ? q->capture : 0u);
  server_.Reply(c, 0, out);
}

void WindowService::OnSetCapture(Conn& c, WireReader& r) {
  uint32_t hwnd = 0;
  r.Get(hwnd);
  if (!r.AtEnd()) return server_.Refuse(c, "SetCapture: malformed");
  Queue* own = FindQ(&c);
  uint32_t prev = own ? own->capture : 0;
  if (hwnd) {
    Window* w = FindOrReply(c, hwnd);
    if (!w) return;
    SetCaptureOf(Q(*w->thread), hwnd);
  } else if (own) {
    SetCaptureOf(*own, 0);
  }
  WireWriter out;
  out.Put(prev);
  ReplyNotified(c, out);
}

void WindowService::OnInjectTouch(Conn& c, WireReader& r) {
  uint8_t kind = 0;
  int32_t x = 0, y = 0;
  r.Get(kind);
  r.Get(x);
  r.Get(y);
  if (!r.AtEnd() || kind > op::kTouchUp) return server_.Refuse(c, "InjectTouch: malformed");
  x = ClampCoord(x);
  y = ClampCoord(y);
  cursor_ = POINT{x, y};
  if (kind == op::kTouchDown) touch_down_ = true;
  if (kind == op::kTouchUp) touch_down_ = false;
  keys_[VK_LBUTTON] = touch_down_;
  bool captured = false, front = false;
  uint32_t target = TouchTarget(HitTest(x, y), &captured, &front);
  Window* w = Find(target);
  if (w && !captured && (w->style & WS_DISABLED)) w = nullptr;  // a disabled window takes no input
  WireWriter out;
  if (!w) {
    out.Put(0u);
    return server_.Reply(c, 0, out);
  }
  if (kind == op::kTouchDown && !front) {
    Window* top = Find(TopLevelOf(target));
    if (top->hwnd != foreground_ && !(top->exstyle & WS_EX_NOACTIVATE)) Activate(top->hwnd, WA_CLICKACTIVE);
  }
  RECT sr = ScreenRect(*w);
  int64_t lp = MAKELPARAM(x - sr.left, y - sr.top);
  uint32_t msg = kind == op::kTouchDown ? WM_LBUTTONDOWN : kind == op::kTouchUp ? WM_LBUTTONUP : WM_MOUSEMOVE;
  uint64_t wp = (kind == op::kTouchDown || (kind == op::kTouchMove && touch_down_)) ? MK_LBUTTON : 0;
  Post(w->thread, MakeMsg(target, msg, wp, lp));
  out.Put(target);
  server_.Reply(c, 0, out);
}

void WindowService::OnInjectKey(Conn& c, WireReader& r) {
  uint8_t vk = 0, scan = 0;
  uint32_t flags = 0;
  r.Get(vk);
  r.Get(scan);
  r.Get(flags);
  if (!r.AtEnd()) return server_.Refuse(c, "InjectKey: malformed");
  bool up = (flags & KEYEVENTF_KEYUP) != 0;
  bool was_down = keys_[vk];
  keys_[vk] = !up;
  WireWriter out;
  Window* fg = Find(foreground_);
  if (!fg) {
    out.Put(0u);
    return server_.Reply(c, 0, out);
  }
  Queue* q = FindQ(fg->thread);
  uint32_t target = q && q->focus && Find(q->focus) ? q->focus : foreground_;
  uint32_t lp = 1u | (static_cast<uint32_t>(scan) << 16);
  if (flags & KEYEVENTF_EXTENDEDKEY) lp |= 1u << 24;
  if (up) lp |= (1u << 30) | (1u << 31);
  else if (was_down) lp |= 1u << 30;
  Post(Find(target)->thread, MakeMsg(target, up ? WM_KEYUP : WM_KEYDOWN, vk, static_cast<int64_t>(lp)));
  out.Put(target);
  server_.Reply(c, 0, out);
}

void WindowService::OnKeyState(Conn& c, WireReader& r) {
  uint8_t vk = 0;
  r.Get(vk);
  if (!r.AtEnd()) return server_.Refuse(c, "KeyState: malformed");
  WireWriter out;
  out.Put(static_cast<uint8_t>(keys_[vk] ? 1 : 0));
  server_.Reply(c, 0, out);
}

}  // namespace hu::server
