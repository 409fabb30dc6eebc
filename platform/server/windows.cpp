// The window table: creation, destruction, look-ups, places and z-order.
#include "server/windows.h"

#include <sys/mman.h>
#include <unistd.h>
#include <winerror.h>
#include <winuser.h>

#include <algorithm>

#include "core/clock.h"
#include "server/services.h"
#include "win/rects.h"

namespace hu::server {

// Keeps the server's table of windows and answers requests about it. The windows live in a map by
// handle, while their order lives in lists of handles: top_ for top-level windows and each
// window's children list, front first. A request handler reads its fields, refuses a malformed
// body, looks up the window, changes the table, and then replies. Changes of order go through
// Unlink and the Place methods, and removals go through RemoveWindows, so that lists, input state
// and the foreground stay in step with the map. Messages caused by a change are queued by Notify
// before ReplyNotified tells the caller whether any wait for it.
std::unique_ptr<Service> MakeWindowService(Server& s) { return std::make_unique<WindowService>(s); }

// Folds case for a-z and for the Latin-1 letters 0xE0 to 0xFE, whose capitals lie 0x20 lower: 0xE9
// becomes 0xC9. 0xF7 is the division sign and has no capital, so it is left out. Message names are
// stored under this form, and class names and titles are compared in it, so both sides of a
// comparison must pass through here.
std::u16string UpperCase(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& ch : out) {
    if (ch >= u'a' && ch <= u'z') ch = static_cast<char16_t>(ch - u'a' + u'A');
    else if (ch >= 0xE0 && ch <= 0xFE && ch != 0xF7) ch = static_cast<char16_t>(ch - 0x20);
  }
  return out;
}

// Limits a coordinate to 16777216 either way, so that adding two of them cannot overflow 32 bits:
// a left edge and a width both at the limit give a right edge of 33554432.
LONG ClampCoord(int32_t v) {
  constexpr int32_t kMax = 1 << 24;
  return std::min(std::max(v, -kMax), kMax);
}

RECT ClampRect(const RECT& r) {
  return RECT{ClampCoord(r.left), ClampCoord(r.top), ClampCoord(r.right), ClampCoord(r.bottom)};
}

namespace {

// The special "insert after" values of SetWindowPos as 32-bit numbers: -1 arrives as 0xFFFFFFFF
// and -2 as 0xFFFFFFFE. OnSetWindowPos must test for them before it takes the value for a window
// handle.
constexpr uint32_t kHwndTopmost = 0xFFFFFFFFu;
constexpr uint32_t kHwndNoTopmost = 0xFFFFFFFEu;
constexpr uint32_t kHwndBottom = 1;
constexpr uint32_t kHwndTop = 0;

bool IsTopmost(const Window& w) { return (w.exstyle & WS_EX_TOPMOST) != 0; }

}  // namespace

WindowService::WindowService(Server& server) : server_(server) {
  objects_ = server.Find<KernelObjects>();
  if (objects_) {
    // Lets the kernel objects ask whether a connection's queue holds input of the kinds in mask,
    // while the queues themselves stay here.
    objects_->queue_has_input = [this](Conn& c, uint32_t mask) { return (QueueStatus(c) & mask) != 0; };
  }
// Binds an operation to a member function that takes the connection and the reader. Handlers that
// also need the message itself, or that are notices without a reply of the usual kind, are
// registered by hand between these lines.
#define HU_ON(op_, fn) server.Handle(op::op_, [this](Conn& c, WireReader& r, WireMessage&) { fn(c, r); })
  HU_ON(kRegisterMessage, OnRegisterMessage);
  HU_ON(kFindMessage, OnFindMessage);
  HU_ON(kCreateWindow, OnCreateWindow);
  HU_ON(kDestroyWindow, OnDestroyWindow);
  HU_ON(kWindowInfo, OnWindowInfo);
  HU_ON(kSetWindowText, OnSetWindowText);
  HU_ON(kSetWindowLong, OnSetWindowLong);
  HU_ON(kFindWindow, OnFindWindow);
  HU_ON(kWindowTableStamp, OnWindowTableStamp);
  MakeStamp();
  HU_ON(kGetWindow, OnGetWindow);
  HU_ON(kEnumWindows, OnEnumWindows);
  HU_ON(kGetDlgItem, OnGetDlgItem);
  HU_ON(kSetWindowPos, OnSetWindowPos);
  HU_ON(kShowWindow, OnShowWindow);
  HU_ON(kEnableWindow, OnEnableWindow);
  HU_ON(kSetWindowRgn, OnSetWindowRgn);
  HU_ON(kWindowFromPoint, OnWindowFromPoint);
  HU_ON(kSetParent, OnSetParent);
  HU_ON(kListWindows, OnListWindows);
  HU_ON(kIdleState, OnIdleState);
  HU_ON(kThreadMark, OnThreadMark);
  server.Handle(op::kThreadMailbox, [this](Conn& c, WireReader& r, WireMessage& m) { OnThreadMailbox(c, r, m); });
  HU_ON(kPostMessage, OnPostMessage);
  HU_ON(kPostThreadMessage, OnPostThreadMessage);
  HU_ON(kPostQuit, OnPostQuit);
  // A window's text may be longer than an ordinary request.
  for (uint16_t with_text : {op::kCreateWindow, op::kSetWindowText, op::kFindWindow})
    server.SetMaxBody(with_text, op::kMaxWindowText * 2 + kMaxRequestBody);
  HU_ON(kSendMessage, OnSendMessage);
  // The copied data travels in the request body, so its limit is added on top of the ordinary one.
  server.SetMaxBody(op::kSendMessage, op::kMaxCopyData + kMaxRequestBody);
  HU_ON(kGetMessage, OnGetMessage);
  server.HandleNotice(op::kGetCancel, [this](Conn& c, WireReader& r, WireMessage&) { OnGetCancel(c, r); }, 1);
  HU_ON(kReplyMessage, OnReplyMessage);
  server.HandleNotice(op::kSendAnswer, [this](Conn& c, WireReader& r, WireMessage&) { OnSendAnswer(c, r); }, 20);
  HU_ON(kQueueStatus, OnQueueStatus);
  HU_ON(kSetTimer, OnSetTimer);
  HU_ON(kKillTimer, OnKillTimer);
  HU_ON(kInvalidate, OnInvalidate);
  HU_ON(kBeginPaint, OnBeginPaint);
  HU_ON(kGetUpdateRect, OnGetUpdateRect);
  HU_ON(kPaintTarget, OnPaintTarget);
  HU_ON(kSetForeground, OnSetForeground);
  HU_ON(kSetActive, OnSetActive);
  HU_ON(kSetFocus, OnSetFocus);
  HU_ON(kInputState, OnInputState);
  HU_ON(kSetCapture, OnSetCapture);
  HU_ON(kInjectTouch, OnInjectTouch);
  HU_ON(kInjectKey, OnInjectKey);
  HU_ON(kKeyState, OnKeyState);
#undef HU_ON
}

// The kernel objects may already be gone (the server drops its areas in
// order); nothing calls back into either once the server is being dropped.
WindowService::~WindowService() {
  if (stamp_) munmap(stamp_, sizeof(*stamp_));
  if (stamp_fd_ >= 0) close(stamp_fd_);
}

// ---- WindowTable ----

std::vector<WindowView> WindowService::TopLevelsInZOrder() const {
  // top_ is kept front to back with the topmost band first, so copying it in order already gives
  // the order the interface promises.
  std::vector<WindowView> out;
  for (uint32_t h : top_) {
    WindowView v;
    if (GetWindow(h, &v)) out.push_back(std::move(v));
  }
  return out;
}

// Fills a view for the display. The stored rect is relative to the parent and is turned into
// screen coordinates here, and visible takes the ancestors into account, while the region stays in
// window coordinates. For an unknown handle it returns false and leaves *out untouched.
bool WindowService::GetWindow(uint32_t hwnd, WindowView* out) const {
  const Window* w = Find(hwnd);
  if (!w) return false;
  out->hwnd = w->hwnd;
  out->parent = w->parent;
  out->owner = w->owner;
  out->pid = w->pid;
  out->style = w->style;
  out->exstyle = w->exstyle;
  out->rect = ScreenRect(*w);
  out->visible = IsVisible(*w);
  out->region = w->region;
  return true;
}

// ---- Helpers ----

Window* WindowService::Find(uint32_t hwnd) {
  auto it = windows_.find(hwnd);
  return it == windows_.end() ? nullptr : it->second.get();
}

const Window* WindowService::Find(uint32_t hwnd) const {
  auto it = windows_.find(hwnd);
  return it == windows_.end() ? nullptr : it->second.get();
}

// On a miss the error reply has already been sent, so a caller that gets null must return without
// replying again.
Window* WindowService::FindOrReply(Conn& c, uint32_t hwnd) {
  Window* w = Find(hwnd);
  if (!w) server_.Reply(c, ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

// A window counts as visible when it and its ancestors carry WS_VISIBLE. A child with the bit set
// inside a hidden parent is therefore not visible, and it comes into view with the parent without
// any change to its own style.
bool WindowService::IsVisible(const Window& w) const {
  for (const Window* p = &w; p; p = p->parent ? Find(p->parent) : nullptr)
    if (!(p->style & WS_VISIBLE)) return false;
  return true;
}

// A window's rect is relative to its parent, so the origins of the ancestors are added up. A child
// at (10, 20) in a child at (5, 5) of a top-level window at (100, 50) lands at (115, 75).
RECT WindowService::ScreenRect(const Window& w) const {
  RECT r = w.rect;
  for (const Window* p = w.parent ? Find(w.parent) : nullptr; p; p = p->parent ? Find(p->parent) : nullptr)
    r = rects::Offset(r, p->rect.left, p->rect.top);
  return r;
}

// Climbs to the window without a parent. The result is 0 when the handle, or a parent on the way
// up, is not in the table.
uint32_t WindowService::TopLevelOf(uint32_t hwnd) const {
  const Window* w = Find(hwnd);
  while (w && w->parent) w = Find(w->parent);
  return w ? w->hwnd : 0;
}

// Tells whether ancestor lies strictly above hwnd; a window is not its own descendant. OnSetParent
// relies on this to keep the tree free of loops, without which the upward walks here would not
// end.
bool WindowService::IsDescendant(uint32_t ancestor, uint32_t hwnd) const {
  for (const Window* w = Find(hwnd); w && w->parent; w = Find(w->parent))
    if (w->parent == ancestor) return true;
  return false;
}

// The list is chosen by w.parent as it stands now, so a window must be unlinked before its parent
// field changes. If the parent is no longer in the table the answer is top_, which lets
// RemoveWindows unlink a child after its parent has been erased: the handle is not found there and
// nothing happens.
std::vector<uint32_t>& WindowService::SiblingList(const Window& w) {
  if (w.parent)
    if (Window* p = Find(w.parent)) return p->children;
  return top_;
}

// Harmless for a window that is in no list yet, which is how a newly created top-level window
// comes through PlaceTop. The table is marked changed here, so the Place methods need not do it
// themselves.
void WindowService::Unlink(Window& w) {
  TableChanged();
  auto& list = SiblingList(w);
  list.erase(std::remove(list.begin(), list.end(), w.hwnd), list.end());
}

// Moves a window to the front of its siblings. A top-level window without WS_EX_TOPMOST stops
// below the topmost ones; children have no such band and go straight to the front.
void WindowService::PlaceTop(Window& w) {
  Unlink(w);
  auto& list = SiblingList(w);
  auto at = list.begin();
  if (!w.parent && !IsTopmost(w)) {
    // Below the topmost band.
    while (at != list.end() && IsTopmost(*Find(*at))) ++at;
  }
  list.insert(at, w.hwnd);
  if (w.parent) return;
  // Owned windows stay above their owner, in their order.
  std::vector<uint32_t> owned;
  // The owned windows are gathered first because the recursive calls reorder top_. They are then
  // raised from the rearmost to the front: with B and C owned by A and the order B, C, A, raising
  // A gives A, B, C, then raising C gives C, A, B, and raising B gives B, C, A again.
  for (uint32_t h : top_)
    if (h != w.hwnd && Find(h)->owner == w.hwnd) owned.push_back(h);
  for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
    Window* o = Find(*it);
    // An ordinary window owned by a topmost one stays where it is, since PlaceTop could not lift
    // it above its owner's band anyway.
    if (IsTopmost(*o) || !IsTopmost(w)) PlaceTop(*o);
  }
}

// Puts w directly behind another window of the same parent. An unknown handle, w itself or a
// window with another parent cannot serve as the mark, and w goes to the top instead.
void WindowService::PlaceAfter(Window& w, uint32_t after) {
  Window* a = Find(after);
  if (!a || a == &w || a->parent != w.parent) return PlaceTop(w);
  Unlink(w);
  auto& list = SiblingList(w);
  auto it = std::find(list.begin(), list.end(), after);
  list.insert(it == list.end() ? list.end() : it + 1, w.hwnd);
  if (!w.parent) {
    // The window joins the band of the one it now follows. Otherwise an ordinary window could end
    // up among the topmost ones, and PlaceTop, which stops at the first window that is not
    // topmost, would misjudge where the band ends.
    if (IsTopmost(*a)) w.exstyle |= WS_EX_TOPMOST;
    else w.exstyle &= ~static_cast<uint32_t>(WS_EX_TOPMOST);
  }
}

void WindowService::PlaceBottom(Window& w) {
  Unlink(w);
  // The end of top_ lies below the ordinary windows, so a window sent there cannot stay topmost.
  if (!w.parent) w.exstyle &= ~static_cast<uint32_t>(WS_EX_TOPMOST);
  SiblingList(w).push_back(w.hwnd);
}

// Adds the window and then its descendants, each parent before its children. An unknown handle
// adds nothing.
void WindowService::Collect(uint32_t hwnd, std::vector<uint32_t>& out) const {
  const Window* w = Find(hwnd);
  if (!w) return;
  out.push_back(hwnd);
  for (uint32_t ch : w->children) Collect(ch, out);
}

// Fills the fixed-size part of a window's description, with the rect in screen coordinates. Class
// and title vary in length, so the callers write them after it.
void WindowService::FillInfo(const Window& w, op::WindowInfo& info) const {
  info = {};
  info.hwnd = w.hwnd;
  info.parent = w.parent;
  info.owner = w.owner;
  info.pid = w.pid;
  info.tid = w.tid;
  info.style = w.style;
  info.exstyle = w.exstyle;
  info.id = w.id;
  info.rect = ScreenRect(w);
  info.visible = IsVisible(w) ? 1 : 0;
}

// A message the system sends on its own (activation, focus, capture, size):
// queued as a sent message nobody waits for, so that the window's thread
// handles it in order with the others.
void WindowService::Notify(uint32_t hwnd, uint32_t msg, uint64_t wparam, int64_t lparam) {
  Window* w = Find(hwnd);
  if (!w || !w->thread) return;
  auto s = std::make_unique<Sent>();
  s->id = next_send_++;
  s->to = w->thread;
  s->msg = MakeMsg(hwnd, msg, wparam, lparam);
  s->flags = op::kSendNotify;
  Q(*w->thread).sent.push_back(s->id);
  // The map owns the message and the queue holds just its number. std::move is only a cast here,
  // so s->id can still be read for the key; the pointer moves when the assignment runs.
  sends_[s->id] = std::move(s);
  Wake(w->thread);
}

// Replies to a request that may have queued notifications for the caller:
// the trailing u8 tells it to handle them before returning.
void WindowService::ReplyNotified(Conn& c, WireWriter& w) {
  // This must come after the last call that may queue a notification, or the flag would miss it. A
  // caller that has no queue gets 0.
  Queue* q = FindQ(&c);
  w.Put(static_cast<uint8_t>(q && !q->sent.empty() ? 1 : 0));
  server_.Reply(c, 0, w);
}

// Erases the listed windows along with their input state, timers and posted messages. Handles
// already gone are skipped. The list must hold whole trees, as Collect makes them, or children
// would be left pointing at a parent that no longer exists.
void WindowService::RemoveWindows(const std::vector<uint32_t>& list) {
  for (uint32_t h : list) {
    Window* w = Find(h);
    if (!w) continue;
    // Noted before the input state is cleared, so the later test does not depend on what that does
    // to foreground_.
    bool was_fg = foreground_ == h;
    ForgetInputState(h);
    KillTimersOf(h, 0);
    if (Queue* q = FindQ(w->thread)) {
      auto& p = q->posted;
      p.erase(std::remove_if(p.begin(), p.end(), [h](const Posted& m) { return m.msg.hwnd == h; }), p.end());
    }
    Unlink(*w);
    // Copied because the erase below destroys the window. The next window to activate is chosen
    // after the erase, when this one can no longer be found.
    uint32_t owner = w->owner;
    windows_.erase(h);
    TableChanged();
    if (was_fg) {
      SetForeground(0);
      ActivateNext(owner);
    }
  }
}

// Sets or clears a window's own WS_VISIBLE bit and does what follows from it. Showing a window
// that already has the bit repaints nothing but may still activate it; hiding one without the bit
// does nothing.
void WindowService::Show(Window& w, bool show, bool activate) {
  bool was = (w.style & WS_VISIBLE) != 0;
  if (show) {
    w.style |= WS_VISIBLE;
    if (!was) {
      // Descendants that have the bit set come into view together with this window, so the whole
      // tree is walked and the parts now visible are repainted.
      std::vector<uint32_t> tree;
      Collect(w.hwnd, tree);
      for (uint32_t h : tree)
        if (Window* t = Find(h); t && IsVisible(*t)) Invalidate(*t, nullptr, true);
    }
    // A window that is held back may be shown but not activated. It is placed behind the
    // foreground only as it comes into view, so showing it again leaves its place alone.
    if (HeldBack(w)) {
      if (!was) PlaceBehindForeground(w);
      return;
    }
    if (activate && !w.parent && !(w.exstyle & WS_EX_NOACTIVATE) && IsVisible(w)) Activate(w.hwnd, WA_ACTIVE);
    return;
  }
  if (!was) return;
  w.style &= ~static_cast<uint32_t>(WS_VISIBLE);
  if (w.parent) {
    // The parent's surface shows where the child was.
    if (Window* p = Find(w.parent)) Invalidate(*p, &w.rect, true);
  }
  DropCaptureIn(w.hwnd);
  // Runs after the bit is cleared, so the window being hidden no longer counts as visible when its
  // successor is chosen.
  if (!w.parent && foreground_ == w.hwnd) ActivateNext(w.owner);
}

// ---- Requests ----

void WindowService::OnFindMessage(Conn& c, WireReader& r) {
  std::u16string name;
  r.GetStr(name, op::kMaxMessageName);
  if (!r.AtEnd()) return server_.Refuse(c, "FindMessage: malformed");
  auto it = messages_.find(UpperCase(name));
  WireWriter w;
  // An unknown name gives 0 and registers nothing, so asking uses up no number.
  w.Put(it == messages_.end() ? 0u : it->second);
  server_.Reply(c, 0, w);
}

void WindowService::OnRegisterMessage(Conn& c, WireReader& r) {
  std::u16string name;
  r.GetStr(name, op::kMaxMessageName);
  if (!r.AtEnd()) return server_.Refuse(c, "RegisterMessage: malformed");
  if (name.empty()) return server_.Reply(c, ERROR_INVALID_PARAMETER);
  std::u16string key = UpperCase(name);
  auto it = messages_.find(key);
  uint32_t id = 0;
  if (it != messages_.end()) {
    id = it->second;
  } else {
    // Numbers are handed out densely, so the count of names gives the next one: with three names
    // held, the fourth gets the first number plus 3. This holds only as long as names are not
    // removed. The range is checked before the quota, so that running out of numbers charges
    // nobody.
    id = op::kFirstRegisteredMessage + static_cast<uint32_t>(messages_.size());
    if (id > 0xFFFF) return server_.Reply(c, ERROR_NOT_ENOUGH_MEMORY);
    // A name is kept for the unit's run: strangers leave a reserve of the
    // numbers to the unit's own programs, which one of them took whole.
    if (!server_.TakeForGood(c, Kept::kMessageNames, 1, "a registered message name"))
      return server_.Reply(c, ERROR_NOT_ENOUGH_QUOTA);
    messages_[key] = id;
  }
  WireWriter w;
  w.Put(id);
  server_.Reply(c, 0, w);
}

void WindowService::OnCreateWindow(Conn& c, WireReader& r) {
  op::CreateWindowReq req{};
  std::u16string cls, title;
  r.Get(req);
  r.GetStr(cls, op::kMaxClassName);
  r.GetStr(title, op::kMaxWindowText);
  if (!r.AtEnd()) return server_.Refuse(c, "CreateWindow: malformed");
  if (req.parent && !Find(req.parent)) return server_.Reply(c, ERROR_INVALID_WINDOW_HANDLE);
  if ((req.style & WS_CHILD) && !req.parent) return server_.Reply(c, 1406 /* ERROR_TLW_WITH_WSCHILD */);
  req.x = ClampCoord(req.x);
  req.y = ClampCoord(req.y);
  req.cx = std::max(ClampCoord(req.cx), 0);
  req.cy = std::max(ClampCoord(req.cy), 0);
  auto w = std::make_unique<Window>();
  // Each window and its text count against its maker's bounds: a stranger's
  // windows with the longest titles grew the server until it died.
  if (!server_.Take(c, &w->charge, Kept::kWindows, 1, "a window") ||
      !server_.Take(c, &w->text_charge, Kept::kWindowText, title.size() * sizeof(char16_t), "a window's text"))
    return server_.Reply(c, ERROR_NOT_ENOUGH_QUOTA);
  // Handles go up in steps of four and start again at 0x10000 near the end of the range, which
  // keeps them clear of 0 and the other special values of SetWindowPos. After a restart older
  // windows may still hold the next numbers, so those in use are skipped.
  w->hwnd = next_hwnd_;
  next_hwnd_ += 4;  // the low bits stay clear: callers may tag a handle with bit 0
  if (next_hwnd_ >= 0x7FFFFFF0u) next_hwnd_ = 0x10000;
  while (windows_.count(next_hwnd_)) next_hwnd_ += 4;
  w->cls = std::move(cls);
  w->title = std::move(title);
  // A plain pointer to the connection, valid only while the thread is connected; OnThreadGone
  // removes the thread's windows for that reason.
  w->thread = &c;
  // Its age counts from here for a look at whether it is hung.
  if (!FindQ(&c)) first_window_.emplace(&c, NowMs());
  w->pid = c.process->pid;
  w->tid = c.tid;
  // A window starts hidden even if the request asks for WS_VISIBLE. It comes into view through
  // Show, which also handles repainting and activation.
  w->style = req.style & ~static_cast<uint32_t>(WS_VISIBLE);
  w->exstyle = req.exstyle;
  w->id = req.id;
  w->rect = RECT{req.x, req.y, req.x + req.cx, req.y + req.cy};
  if (req.style & WS_CHILD) {
    w->parent = req.parent;
  } else if (req.owner) {
    // The owner is raised to its top-level window, because ownership is looked up among the
    // windows in top_. An unknown owner gives 0, that is, none.
    w->owner = TopLevelOf(req.owner);
  }
  Window* raw = w.get();
  windows_[raw->hwnd] = std::move(w);
  TableChanged();
  if (raw->parent) Find(raw->parent)->children.push_back(raw->hwnd);  // new children go below their siblings
  else PlaceTop(*raw);
  WireWriter out;
  out.Put(raw->hwnd);
  server_.Reply(c, 0, out);
}

void WindowService::OnDestroyWindow(Conn& c, WireReader& r) {
  uint32_t hwnd = 0;
  uint8_t remove = 0;
  r.Get(hwnd);
  r.Get(remove);
  if (!r.AtEnd()) return server_.Refuse(c, "DestroyWindow: malformed");
  Window* w = FindOrReply(c, hwnd);
  if (!w) return;
  if (w->thread != &c) return server_.Reply(c, ERROR_ACCESS_DENIED);
  // Destruction takes two requests. With remove at 0 nothing changes and the reply lists the
  // caller's own windows that this one owns, then its tree, parents first. A second request with
  // remove set takes the tree out of the table.
  if (!remove) {
    // The windows it owns (destroyed first, each on its own) and its tree.
    WireWriter out;
    std::vector<uint32_t> owned, tree;
    for (uint32_t h : top_)
      if (Find(h)->owner == hwnd && Find(h)->thread == &c) owned.push_back(h);
    Collect(hwnd, tree);
    out.Put(static_cast<uint32_t>(owned.size()));
    for (uint32_t h : owned) out.Put(h);
    out.Put(static_cast<uint32_t>(tree.size()));
    for (uint32_t h : tree) out.Put(h);
    return server_.Reply(c, 0, out);
  }
  // Collected afresh, since the tree may have changed after the listing request.
  std::vector<uint32_t> tree;
  Collect(hwnd, tree);
  // Owned windows of other threads lose their owner.
  for (auto& [h, o] : windows_)
    if (o->owner == hwnd) o->owner = 0;
  RemoveWindows(tree);
  WireWriter out;
  ReplyNotified(c, out);
}

void WindowService::OnWindowInfo(Conn& c, WireReader& r) {
  uint32_t hwnd = 0;
  r.Get(hwnd);
  if (!r.AtEnd()) return server_.Refuse(c, "WindowInfo: malformed");
  Window* w = FindOrReply(c, hwnd);
  if (!w) return;
  op::WindowInfo info;
  FillInfo(*w, info);
  WireWriter out;
  out.Put(info);
  out.PutStr(w->cls);
  out.PutStr(w->title);
  server_.Reply(c, 0, out);
}

void WindowService::OnSetWindowText(Conn& c, WireReader& r) {
  uint32_t hwnd = 0;
  std::u16string text;
  r.Get(hwnd);
  r.GetStr(text, op::kMaxWindowText);
  if (!r.AtEnd()) return server_.Refuse(c, "SetWindowText: malformed");
  Window* w = FindOrReply(c, hwnd);
  if (!w) return;
  // The new length is charged before the text is replaced, so a refusal leaves the old title in
  // place.
  if (!server_.Take(c, &w->text_charge, Kept::kWindowText, text.size() * sizeof(char16_t), "a window's text"))
    return server_.Reply(c, ERROR_NOT_ENOUGH_QUOTA);
  w->title = std::move(text);
  TableChanged();
  server_.Reply(c, 0);
}

void WindowService::OnSetWindowLong(Conn& c, WireReader& r) {
  uint32_t hwnd = 0, value = 0;
  int32_t index = 0;
  r.Get(hwnd);
  r.Get(index);
  r.Get(value);
  if (!r.AtEnd()) return server_.Refuse(c, "SetWindowLong: malformed");
  Window* w = FindOrReply(c, hwnd);
  if (!w) return;
  uint32_t old = 0;
  switch (index) {
    case GWL_STYLE: {
      old = w->style;
      // WS_CHILD and WS_POPUP are fixed at creation.
      const uint32_t fixed = static_cast<uint32_t>(WS_CHILD) | static_cast<uint32_t>(WS_POPUP);
      // The two bits are taken from the old style and the rest from the new value. For a child,
      // old 0x40000000 and value 0x90000000 (popup and visible) give 0x50000000: still a child,
      // now with the visible bit.
      w->style = (value & ~fixed) | (old & fixed);
      break;
    }
    case GWL_EXSTYLE:
      old = w->exstyle;
      w->exstyle = value;
      break;
    case GWL_ID:
      old = w->id;
      w->id = value;
      break;
    default:
      return server_.Reply(c, ERROR_INVALID_INDEX);
  }
  WireWriter out;
  out.Put(old);
  server_.Reply(c, 0, out);
}

void WindowService::OnFindWindow(Conn& c, WireReader& r) {
  uint8_t has_class = 0, has_title = 0;
  std::u16string cls, title;
  r.Get(has_class);
  r.GetStr(cls, op::kMaxClassName);
  r.Get(has_title);
  r.GetStr(title, op::kMaxWindowText);
  if (!r.AtEnd()) return server_.Refuse(c, "FindWindow: malformed");
  std::u16string ucls = UpperCase(cls), utitle = UpperCase(title);
  uint32_t found = 0;
  // Searches from the front, so among several matches the foremost wins. The two flags tell a
  // missing filter from an empty one: has_title with an empty title matches only untitled windows,
  // and with neither flag the frontmost window is returned.
  for (uint32_t h : top_) {
    const Window* w = Find(h);
    if (has_class && UpperCase(w->cls) != ucls) continue;
    if (has_title && UpperCase(w->title) != utitle) continue;
    found = h;
    break;
  }
  WireWriter out;
  out.Put(found);
  server_.Reply(c, 0, out);
}

void WindowService::OnGetWindow(Conn& c, WireReader& r) {
  uint32_t hwnd = 0, cmd = 0;
  r.Get(hwnd);
  r.Get(cmd);
  if (!r.AtEnd()) return server_.Refuse(c, "GetWindow: malformed");
  Window* w = FindOrReply(c, hwnd);
  if (!w) return;
  uint32_t found = 0;
  // Neighbours are taken from the list the window stands in, front first, so "next" is the one
  // behind it. At either end the answer is 0 with success, not an error.
  const auto& list = SiblingList(*w);
  auto at = std::find(list.begin(), list.end(), hwnd);
  switch (cmd) {
    case GW_HWNDFIRST:
      found = list.empty() ? 0 : list.front();
      break;
    case GW_HWNDLAST:
      found = list.empty() ? 0 : list.back();
      break;
    case GW_HWNDNEXT:
      if (at != list.end() && at + 1 != list.end()) found = *(at + 1);
      break;
    case GW_HWNDPREV:
      if (at != list.end() && at != list.begin()) found = *(at - 1);
      break;
    case GW_OWNER:
      found = w->owner;
      break;
    case GW_CHILD:
      found = w->children.empty() ? 0 : w->children.front();
      break;
    default:
      return server_.Reply(c, ERROR_INVALID_PARAMETER);
  }
  WireWriter out;
  out.Put(found);
  server_.Reply(c, 0, out);
}

void WindowService::OnEnumWindows(Conn& c, WireReader& r) {
  uint32_t parent = 0;
  r.Get(parent);
  if (!r.AtEnd()) return server_.Refuse(c, "EnumWindows: malformed");
  const std::vector<uint32_t>* list = &top_;
  if (parent) {
    Window* p = FindOrReply(c, parent);
    if (!p) return;
    list = &p->children;
  }
  WireWriter out;
  out.Put(static_cast<uint32_t>(list->size()));
  for (uint32_t h : *list) out.Put(h);
  server_.Reply(c, 0, out);
}

void WindowService::OnGetDlgItem(Conn& c, WireReader& r) {
  uint32_t hwnd = 0, id = 0;
  r.Get(hwnd);
  r.Get(id);
  if (!r.AtEnd()) return server_.Refuse(c, "GetDlgItem: malformed");
  Window* w = FindOrReply(c, hwnd);
  if (!w) return;
  uint32_t found = 0;
  // Looks at direct children only, and the frontmost wins if several share the id. Handles are not
  // 0, so 0 can stand for "not found".
  for (uint32_t ch : w->children) {
    if (Find(ch)->id == id) {
      found = ch;
      break;
    }
  }
  if (!found) return server_.Reply(c, 1421 /* ERROR_CONTROL_ID_NOT_FOUND */);
  WireWriter out;
  out.Put(found);
  server_.Reply(c, 0, out);
}

void WindowService::OnSetWindowPos(Conn& c, WireReader& r) {
  uint32_t hwnd = 0, after = 0, flags = 0;
  int32_t x = 0, y = 0, cx = 0, cy = 0;
  r.Get(hwnd);
  r.Get(after);
  r.Get(x);
  r.Get(y);
  r.Get(cx);
  r.Get(cy);
  r.Get(flags);
  if (!r.AtEnd()) return server_.Refuse(c, "SetWindowPos: malformed");
  x = ClampCoord(x);
  y = ClampCoord(y);
  cx = ClampCoord(cx);
  cy = ClampCoord(cy);
  Window* w = FindOrReply(c, hwnd);
  if (!w) return;
  RECT old = w->rect;
  RECT now = old;
  if (!(flags & SWP_NOMOVE)) now = rects::Offset(now, x - old.left, y - old.top);
  if (!(flags & SWP_NOSIZE)) {
    // The size is measured from the new corner. Old {10, 10, 110, 60} with x 30, y 10, cx 50 and
    // cy 50 is first shifted to {30, 10, 130, 60} and then cut to {30, 10, 80, 60}; with
    // SWP_NOSIZE it would stay at the shifted value.
    now.right = now.left + std::max(cx, 0);
    now.bottom = now.top + std::max(cy, 0);
  }
  bool moved = now.left != old.left || now.top != old.top;
  bool sized = (now.right - now.left) != (old.right - old.left) || (now.bottom - now.top) != (old.bottom - old.top);
  w->rect = now;
  if (moved || sized) PlacesChanged();
  if ((moved || sized) && IsVisible(*w)) {
    if (w->parent)
      if (Window* p = Find(w->parent)) Invalidate(*p, &old, true);
    // A top-level window that only moves keeps its contents and needs no repaint. A child is
    // painted again at its new place, after the parent has been told to repaint the old one.
    if (sized || w->parent) Invalidate(*w, nullptr, true);
  }
  if (sized) Notify(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(now.right - now.left, now.bottom - now.top));
  if (moved) Notify(hwnd, WM_MOVE, 0, MAKELPARAM(now.left, now.top));
  if (!(flags & SWP_NOZORDER)) {
    // The topmost bit is changed before PlaceTop, which reads it to pick the band. For a child the
    // topmost values have no meaning, so they fall through to a plain move to the front.
    if (after == kHwndTopmost && !w->parent) {
      w->exstyle |= WS_EX_TOPMOST;
      PlaceTop(*w);
    } else if (after == kHwndNoTopmost && !w->parent) {
      w->exstyle &= ~static_cast<uint32_t>(WS_EX_TOPMOST);
      PlaceTop(*w);
    } else if (after == kHwndTop || after == kHwndTopmost || after == kHwndNoTopmost) {
      PlaceTop(*w);
    } else if (after == kHwndBottom) {
      PlaceBottom(*w);
    } else {
      PlaceAfter(*w, after);
    }
  }
  bool was = (w->style & WS_VISIBLE) != 0;
  if (flags & SWP_SHOWWINDOW) Show(*w, true, false);
  if (flags & SWP_HIDEWINDOW) Show(*w, false, false);
  // A window being sent to the back is not activated, which would bring it forward again.
  bool to_bottom = !(flags & SWP_NOZORDER) && after == kHwndBottom;
  bool activate = !(flags & SWP_NOACTIVATE) && !to_bottom && !w->parent && IsVisible(*w) &&
                  !(w->exstyle & WS_EX_NOACTIVATE);
  // A window already in view that a thread behind the front activates is
  // activated for that thread alone, and stays behind the front.
  bool behind = activate && was && !InFront(c) && !InFront(*w->thread);
  bool held = HeldBack(*w) || behind;
  // The steps above may have put the window on top, so a held one is moved back behind the
  // foreground. A request for the bottom is left alone, as it is already behind.
  if (held && !(flags & SWP_NOZORDER) && !to_bottom) PlaceBehindForeground(*w);
  if (behind) ActivateBehind(c, hwnd);
  else if (activate && !held) Activate(hwnd, WA_ACTIVE);
  WireWriter out;
  ReplyNotified(c, out);
}

void WindowService::OnShowWindow(Conn& c, WireReader& r) {
  uint32_t hwnd = 0;
  int32_t cmd = 0;
  r.Get(hwnd);
  r.Get(cmd);
  if (!r.AtEnd()) return server_.Refuse(c, "ShowWindow: malformed");
  Window* w = FindOrReply(c, hwnd);
  if (!w) return;
  bool was = (w->style & WS_VISIBLE) != 0;
  switch (cmd) {
    case SW_HIDE:
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      Show(*w, false, false);  // the unit has no minimised state
      break;
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE:
      Show(*w, true, false);
      break;
    default:
      // Coming into view takes the front; a window already in view that a
      // thread behind the front shows again is activated for that thread.
      if (was && !w->parent && !InFront(c) && !InFront(*w->thread)) {
        if (!(w->exstyle & WS_EX_NOACTIVATE)) ActivateBehind(c, hwnd);
      } else {
        Show(*w, true, true);
      }
      break;
  }
  WireWriter out;
  out.Put(static_cast<uint8_t>(was ? 1 : 0));
  ReplyNotified(c, out);
}

void WindowService::OnEnableWindow(Conn& c, WireReader& r) {
  uint32_t hwnd = 0;
  uint8_t enable = 0;
  r.Get(hwnd);
  r.Get(enable);
  if (!r.AtEnd()) return server_.Refuse(c, "EnableWindow: malformed");
  Window* w = FindOrReply(c, hwnd);
  if (!w) return;
  bool was_disabled = (w->style & WS_DISABLED) != 0;
  if (enable) w->style &= ~static_cast<uint32_t>(WS_DISABLED);
  else w->style |= WS_DISABLED;
  // Equal means the window already is as asked: enable 1 with was_disabled false compares false
  // with false, and enable 0 with was_disabled true compares true with true.
  if (was_disabled == !enable) {
    // No change, no message.
  } else {
    if (!enable) {
      // The window hears it is losing its modes before it hears it is
      // disabled, while it can still act on them.
      Notify(hwnd, WM_CANCELMODE, 0, 0);
      // A disabled window keeps neither the focus nor the capture.
      if (Queue* q = FindQ(w->thread); q && q->focus && (q->focus == hwnd || IsDescendant(hwnd, q->focus)))
        SetFocusOf(*q, 0);
      DropCaptureIn(hwnd);
    }
    Notify(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
  }
  WireWriter out;
  out.Put(static_cast<uint8_t>(was_disabled ? 1 : 0));
  ReplyNotified(c, out);
}

void WindowService::OnSetWindowRgn(Conn& c, WireReader& r) {
  uint32_t hwnd = 0, n = 0;
  r.Get(hwnd);
  r.Get(n);
  // The count comes from the request, so it is checked before the vector is sized by it.
  if (!r.ok() || n > op::kMaxRegionRects) return server_.Refuse(c, "SetWindowRgn: malformed");
  std::vector<RECT> region(n);
  for (uint32_t i = 0; i < n; i++) {
    r.Get(region[i]);
    region[i] = ClampRect(region[i]);
  }
  if (!r.AtEnd()) return server_.Refuse(c, "SetWindowRgn: malformed");
  Window* w = FindOrReply(c, hwnd);
  if (!w) return;
  region.erase(std::remove_if(region.begin(), region.end(), [](const RECT& x) { return rects::Empty(x); }),
               region.end());
  // A region with no area hides the whole window; keep it distinguishable
  // from "no region" by one empty rectangle.
  if (n > 0 && region.empty()) region.push_back(RECT{0, 0, 0, 0});
  w->region = std::move(region);
  if (IsVisible(*w)) Invalidate(*w, nullptr, true);
  server_.Reply(c, 0);
}

void WindowService::OnWindowFromPoint(Conn& c, WireReader& r) {
  int32_t x = 0, y = 0;
  r.Get(x);
  r.Get(y);
  if (!r.AtEnd()) return server_.Refuse(c, "WindowFromPoint: malformed");
  x = ClampCoord(x);
  y = ClampCoord(y);
  WireWriter out;
  out.Put(HitTest(x, y));
  server_.Reply(c, 0, out);
}

void WindowService::OnSetParent(Conn& c, WireReader& r) {
  uint32_t hwnd = 0, parent = 0;
  r.Get(hwnd);
  r.Get(parent);
  if (!r.AtEnd()) return server_.Refuse(c, "SetParent: malformed");
  Window* w = FindOrReply(c, hwnd);
  if (!w) return;
  // A window may not be put inside itself or its own tree, which would close a loop of parents.
  if (parent && (!Find(parent) || parent == hwnd || IsDescendant(hwnd, parent)))
    return server_.Reply(c, ERROR_INVALID_PARAMETER);
  uint32_t old = w->parent;
  // The place on screen is taken while the old parent still applies, and then expressed relative
  // to the new one. A window at (150, 80) on screen that moves into a parent at (100, 50) gets the
  // rect origin (50, 30).
  RECT screen = ScreenRect(*w);
  // Must come before the parent changes, because the list to remove it from is found through
  // w->parent.
  Unlink(*w);
  w->parent = parent;
  RECT origin = parent ? ScreenRect(*Find(parent)) : RECT{0, 0, 0, 0};
  w->rect = rects::Offset(screen, -origin.left, -origin.top);
  if (parent) {
    w->style = (w->style | WS_CHILD) & ~static_cast<uint32_t>(WS_POPUP);
    // A window moved into a parent goes in front of its new siblings, unlike a newly created
    // child, which goes behind them. WS_CHILD and WS_POPUP are adjusted so that the style agrees
    // with the new place.
    Find(parent)->children.insert(Find(parent)->children.begin(), hwnd);
  } else {
    w->style &= ~static_cast<uint32_t>(WS_CHILD);
    PlaceTop(*w);
  }
  if (IsVisible(*w)) Invalidate(*w, nullptr, true);
  WireWriter out;
  out.Put(old);
  server_.Reply(c, 0, out);
}

void WindowService::OnListWindows(Conn& c, WireReader& r) {
  if (!r.AtEnd()) return server_.Refuse(c, "ListWindows: malformed");
  std::vector<uint32_t> order;
  for (uint32_t h : top_) Collect(h, order);
  WireWriter out;
  out.Put(static_cast<uint32_t>(order.size()));
  for (uint32_t h : order) {
    const Window* w = Find(h);
    op::ListedWindow lw{};
    FillInfo(*w, lw.info);
    const auto& sib = SiblingList(*w);
    // The position among siblings, 0 being the frontmost; windows with different parents cannot be
    // compared by it.
    lw.z = static_cast<uint32_t>(std::find(sib.begin(), sib.end(), h) - sib.begin());
    lw.foreground = foreground_ == h ? 1 : 0;
    Queue* q = FindQ(w->thread);
    // Focus is kept per queue, so several windows in the list may be marked as focused, whereas
    // the foreground is a single window.
    lw.focus = q && q->focus == h ? 1 : 0;
    out.Put(lw);
    out.PutStr(w->cls);
    // Every window's whole text would not fit one reply.
    out.PutStr(std::u16string_view(w->title).substr(0, op::kMaxListedText));
  }
  server_.Reply(c, 0, out);
}

void WindowService::OnThreadGone(Conn& c) {
  // Its windows go with it; nobody is told (there is nobody to tell).
  std::vector<uint32_t> mine;
  // Handles are gathered before anything is removed, since removal changes both top_ and the map.
  // First come the thread's top-level windows, then its children that sit directly inside another
  // thread's window.
  for (uint32_t h : top_)
    if (Find(h)->thread == &c) mine.push_back(h);
  for (auto& [h, w] : windows_)
    if (w->thread == &c && w->parent && Find(w->parent)->thread != &c) mine.push_back(h);
  for (uint32_t h : mine) {
    // An earlier tree may already have taken this window with it, so it is looked up again before
    // use.
    if (!Find(h)) continue;
    std::vector<uint32_t> tree;
    Collect(h, tree);
    for (auto& [oh, o] : windows_)
      if (o->owner == h) o->owner = 0;
    RemoveWindows(tree);
  }
  // Children it made inside other threads' windows may remain; they have no
  // thread to run them now.
  std::vector<uint32_t> orphans;
  for (auto& [h, w] : windows_)
    if (w->thread == &c) orphans.push_back(h);
  for (uint32_t h : orphans) {
    if (!Find(h)) continue;
    std::vector<uint32_t> tree;
    Collect(h, tree);
    RemoveWindows(tree);
  }
  KillTimersOf(0, c.tid);
  // The queue goes last, because RemoveWindows still looks it up to drop posted messages.
  ThreadQueueGone(c);
}

void WindowService::OnProcessGone(Process&) {
  // Each of its threads has already gone through OnThreadGone.
}

}  // namespace hu::server
