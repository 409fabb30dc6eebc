/*
 * Implements a video-input source, a post-processor and a renderer as filters. The source's thread
 * makes a picture of the chosen port at each frame period and delivers it through its output pin.
 * The renderer keeps the last picture it received and composes it for the front and rear screens,
 * again whenever one of its window or display settings changes. Sources and the newest renderer
 * are also registered under g_live_lock, through which the test functions reach them. Each lock
 * covers its own state, and the order in which they are taken matters.
 */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include <set>

#include "devices/board_control.h"
#include "dshow/mes_filters_impl.h"
#include "gdi/display_control.h"

namespace hu::dshow {

namespace {

constexpr uint32_t kScreenW = 800, kScreenH = 480;
constexpr uint32_t kRearW = 720, kRearH = 480;

std::atomic<uint64_t> g_status_reads{0};

// The live sources and the newest renderer, for the test hooks.
std::mutex g_live_lock;
// The caller holds g_live_lock. The set is never destroyed, so a source that goes away during the
// program's exit can still take itself out.
std::set<VipSource*>& Sources() {
  static auto* s = new std::set<VipSource*>;
  return *s;
}
// Not a held reference; the renderer's destructor clears it under g_live_lock.
VidRenderer* g_renderer = nullptr;

void Log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* fmt, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  // Leaves room for the line end: at most 252 characters and the terminator are written, and
  // strcat adds two more.
  vsnprintf(buf, sizeof(buf) - 3, fmt, ap);
  va_end(ap);
  strcat(buf, "\r\n");
  OutputDebugStringA(buf);
}

// Every bit of the mask must be set; a part of them is no lock.
bool Locked(uint32_t status) { return (status & VIPSRC_STATUS_LOCK_MASK) == VIPSRC_STATUS_LOCK_MASK; }

// Eight vertical bars, white to black: a port with no published picture.
void ColourBars(uint32_t w, uint32_t h, std::vector<uint32_t>* px) {
  static const uint32_t kBars[8] = {0xC0C0C0, 0xC0C000, 0x00C0C0, 0x00C000, 0xC000C0, 0xC00000, 0x0000C0, 0x101010};
  px->resize(size_t{w} * h);
  // The bar is x * 8 / w: in a row of 720, columns 0 to 89 take the first and 630 to 719 the last.
  for (uint32_t y = 0; y < h; y++)
    for (uint32_t x = 0; x < w; x++) (*px)[size_t{y} * w + x] = kBars[x * 8 / w];
}

// Scales `f` (nearest pixel) into the rectangle r of a w x h buffer, clipped.
void Blit(const Frame& f, RECT r, uint32_t w, uint32_t h, std::vector<uint32_t>* out) {
  LONG rw = r.right - r.left, rh = r.bottom - r.top;
  if (rw <= 0 || rh <= 0 || f.width == 0 || f.height == 0) return;
  // Clipping limits only the pixels written; the source position is still counted from the whole
  // rectangle, so a picture partly off the screen keeps its scale. With r from -100 to 700 and a
  // 720 wide frame, column 0 reads source column 100 * 720 / 800 = 90.
  LONG x0 = std::max<LONG>(r.left, 0), x1 = std::min<LONG>(r.right, static_cast<LONG>(w));
  LONG y0 = std::max<LONG>(r.top, 0), y1 = std::min<LONG>(r.bottom, static_cast<LONG>(h));
  for (LONG y = y0; y < y1; y++) {
    uint32_t sy = static_cast<uint32_t>(int64_t{y - r.top} * f.height / rh);
    const uint32_t* src = &f.px[size_t{sy} * f.width];
    uint32_t* dst = &(*out)[size_t(y) * w];
    for (LONG x = x0; x < x1; x++) dst[x] = src[int64_t{x - r.left} * f.width / rw];
  }
}

}  // namespace

// --- the video-input source ---

VipSource::VipSource() : BaseFilter(CLSID_MP2530F_VIPSRCFILTER) {
  out_ = AddPin(PINDIR_OUTPUT, u"Output");
  // Manual reset: once set it stays set, so the thread sees the stop even if it was busy with a
  // frame at that moment.
  stop_ = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  std::lock_guard<std::mutex> g(g_live_lock);
  Sources().insert(this);
}

VipSource::~VipSource() {
  {
    std::lock_guard<std::mutex> g(g_live_lock);
    Sources().erase(this);
  }
  // Ends the frame thread while the members it uses still exist; stop_ can be closed only after
  // that.
  OnState(State_Paused, State_Stopped);
  CloseHandle(stop_);
}

IUnknown* VipSource::Find(REFIID riid) {
  if (riid == IID_IMES_VIP_SOURCE) return static_cast<IMES_VIP_SOURCE*>(this);
  return BaseFilter::Find(riid);
}

STDMETHODIMP VipSource::GetStatus(DWORD item, DWORD* value) {
  if (!value) return E_POINTER;
  if (item != VIPSRC_STATUS_INPUT) return E_INVALIDARG;
  g_status_reads++;
  uint32_t port = port_.load(), status = 0;
  {
    // The frame thread uses reader_ too. SendFrame holds this lock until Deliver returns, so a
    // status read may wait for a picture on its way.
    std::lock_guard<std::mutex> g(frame_lock_);
    if (reader_.TakeFailingRead(port)) return E_FAIL;
  }
  if (!board::VideoStatus(port, &status)) return E_FAIL;
  *value = status;
  return S_OK;
}

STDMETHODIMP VipSource::SetVideoPort(VIPSRC_PORT port) {
  if (port < 1 || port > static_cast<int>(video::kPorts)) return E_INVALIDARG;
  // Taken up by the next picture and the next status read; a running thread need not be restarted.
  port_ = port;
  Log("MES_VIP_Source: port %d", port);
  return S_OK;
}

STDMETHODIMP VipSource::SetVideoSource(DWORD source) {
  source_ = source;
  Log("MES_VIP_Source: source %u", source);
  return S_OK;
}

STDMETHODIMP VipSource::SetConnectDeinterlace(BOOL on) {
  deinterlace_ = on;
  Log("MES_VIP_Source: deinterlace %d", on);
  return S_OK;
}

STDMETHODIMP VipSource::SetHorizontalFlip(BOOL on) {
  flip_ = on != FALSE;
  Log("MES_VIP_Source: flip %d", on);
  // Shows the change at once instead of at the next frame period.
  if (state() != State_Stopped) SendFrame();
  return S_OK;
}

// The caller holds frame_lock_, which guards reader_.
FramePtr VipSource::MakeFrame() {
  auto f = std::make_shared<Frame>();
  uint32_t port = port_.load(), status = 0;
  board::VideoStatus(port, &status);
  f->time_ms = GetTickCount();
  f->width = video::kMaxWidth;
  f->height = (status & VIPSRC_STATUS_PAL) ? 576 : 480;
  // Without a lock the picture is black, kMaxWidth wide and 576 or 480 lines high by the status.
  // It returns before the flip, which would change nothing.
  if (!Locked(status)) {
    f->px.assign(size_t{f->width} * f->height, 0);
    return f;
  }
  // Read receives the size as well as the pixels, so the flip below must go by f's fields and not
  // by the size set above.
  if (!reader_.Read(port, &f->width, &f->height, &f->px)) ColourBars(f->width, f->height, &f->px);
  if (flip_)
    for (uint32_t y = 0; y < f->height; y++) {
      uint32_t* row = &f->px[size_t{y} * f->width];
      std::reverse(row, row + f->width);
    }
  return f;
}

// Called from the frame thread, from SetHorizontalFlip, OnState and PushFrames. Making and
// delivering under one lock sends the pictures on in the order they were made.
void VipSource::SendFrame() {
  std::lock_guard<std::mutex> g(frame_lock_);
  out_->Deliver(MakeFrame());
}

// The wait for stop_ is also the frame clock: 40 ms for PAL (25 a second), else 33 ms (about 30).
// The status is read again each round, so a change of port or signal changes the pace.
DWORD WINAPI VipSource::FrameThread(LPVOID self) {
  auto* s = static_cast<VipSource*>(self);
  while (true) {
    uint32_t status = 0;
    board::VideoStatus(s->port_.load(), &status);
    DWORD period = (status & VIPSRC_STATUS_PAL) ? 40 : 33;
    if (WaitForSingleObject(s->stop_, period) != WAIT_TIMEOUT) return 0;
    s->SendFrame();
  }
}

// The thread runs in both the paused and the running state; going from one to the other does
// nothing here.
HRESULT VipSource::OnState(FILTER_STATE from, FILTER_STATE to) {
  if (from == State_Stopped && to != State_Stopped) {
    // Must come before the thread starts, which would otherwise see the last stop and end at once.
    ResetEvent(stop_);
    thread_ = CreateThread(nullptr, 0, FrameThread, this, 0, nullptr);
    if (!thread_) return E_OUTOFMEMORY;
    SendFrame();  // the first picture at once, as a paused graph shows one
  } else if (to == State_Stopped && thread_) {
    SetEvent(stop_);
    // The thread may be inside SendFrame, so a caller holding frame_lock_ would wait here for
    // ever.
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
  }
  return S_OK;
}

// --- the post-processor ---

VppTransform::VppTransform() : BaseFilter(CLSID_MP2530F_VPPTRANSFILTER) {
  AddPin(PINDIR_INPUT, u"Input");
  out_ = AddPin(PINDIR_OUTPUT, u"Output");
}

IUnknown* VppTransform::Find(REFIID riid) {
  if (riid == IID_IMES_VPP_TRANSFORM) return static_cast<IMES_VPP_TRANSFORM*>(this);
  return BaseFilter::Find(riid);
}

STDMETHODIMP VppTransform::SetBypass(BOOL on) {
  // Only keeps the flag; no picture is sent again for it.
  bypass_ = on;
  return S_OK;
}

// --- the renderer ---

VidRenderer::VidRenderer() : BaseFilter(CLSID_MP2530F_MES_VID_RENDERER) {
  AddPin(PINDIR_INPUT, u"Input");
  s_.exists = true;
  // The index is the display number of SetVideoRenderDisplay: 1 is the front screen, 2 the rear.
  s_.display[1] = true;
  std::lock_guard<std::mutex> g(g_live_lock);
  g_renderer = this;
}

VidRenderer::~VidRenderer() {
  {
    std::lock_guard<std::mutex> g(g_live_lock);
    // An older renderer that goes away must not clear the entry of a newer one.
    if (g_renderer == this) g_renderer = nullptr;
  }
  // Its picture leaves both screens with it.
  std::lock_guard<std::mutex> g(lock_);
  // Empty until the first Present, so a renderer that never drew leaves the screen alone.
  if (!front_sent_.empty()) {
    std::vector<uint32_t> black(size_t{kScreenW} * kScreenH, 0);
    SetVideoFrame(Screen::kFront, kScreenW, kScreenH, black.data());
  }
  if (rear_used_) {
    std::vector<uint32_t> black(size_t{kRearW} * kRearH, 0);
    SetVideoFrame(Screen::kRear, kRearW, kRearH, black.data());
  }
}

IUnknown* VidRenderer::Find(REFIID riid) {
  if (riid == IID_IVideoWindow) return static_cast<IVideoWindow*>(this);
  if (riid == IID_IBasicVideo) return static_cast<IBasicVideo*>(this);
  if (riid == IID_IMES_VID_RENDERER) return static_cast<IMES_VID_RENDERER*>(this);
  if (riid == IID_IMES_VID_RENDERER2) return static_cast<IMES_VID_RENDERER2*>(this);
  return BaseFilter::Find(riid);
}

test::RendererState VidRenderer::State() {
  std::lock_guard<std::mutex> g(lock_);
  test::RendererState s = s_;
  s.name = name();
  return s;
}

// The caller must not hold lock_: both the log and Present take it, and it cannot be taken twice
// by one thread.
void VidRenderer::Changed(const char* what) {
  {
    std::lock_guard<std::mutex> g(lock_);
    Log("MES_VID_Renderer: %s", what);
  }
  Present();
}

// Sets a field under lock_, lets the lock go at the inner block's end, then logs and redraws
// through Changed. A value with commas in it, such as a RECT, needs parentheses of its own to
// count as one macro argument.
#define HU_SET(field, value, fmt, ...)         \
  do {                                         \
    {                                          \
      std::lock_guard<std::mutex> g(lock_);    \
      field = value;                           \
    }                                          \
    char what[96];                             \
    snprintf(what, sizeof(what), fmt, __VA_ARGS__); \
    Changed(what);                             \
  } while (0)

// Returns from the method on every path, so it makes up a getter's whole body.
#define HU_GET(out, value)                  \
  do {                                      \
    if (!(out)) return E_POINTER;           \
    std::lock_guard<std::mutex> g(lock_);   \
    *(out) = value;                         \
    return S_OK;                            \
  } while (0)

STDMETHODIMP VidRenderer::put_WindowStyle(LONG style) {
  HU_SET(s_.style, style, "style 0x%08X", static_cast<unsigned>(style));
  return S_OK;
}
STDMETHODIMP VidRenderer::get_WindowStyle(LONG* style) { HU_GET(style, s_.style); }
STDMETHODIMP VidRenderer::put_WindowStyleEx(LONG style) {
  HU_SET(s_.style_ex, style, "style ex 0x%08X", static_cast<unsigned>(style));
  return S_OK;
}
STDMETHODIMP VidRenderer::get_WindowStyleEx(LONG* style) { HU_GET(style, s_.style_ex); }
STDMETHODIMP VidRenderer::put_AutoShow(LONG on) {
  HU_SET(s_.auto_show, on != OAFALSE, "auto show %d", on != OAFALSE);
  return S_OK;
}
STDMETHODIMP VidRenderer::get_AutoShow(LONG* on) { HU_GET(on, s_.auto_show ? OATRUE : OAFALSE); }
STDMETHODIMP VidRenderer::put_Visible(LONG on) {
  HU_SET(s_.visible, on != OAFALSE, "visible %d", on != OAFALSE);
  return S_OK;
}
STDMETHODIMP VidRenderer::get_Visible(LONG* on) { HU_GET(on, s_.visible ? OATRUE : OAFALSE); }
STDMETHODIMP VidRenderer::put_Owner(OAHWND owner) {
  HU_SET(s_.owner, owner, "owner 0x%lX", static_cast<unsigned long>(owner));
  return S_OK;
}
STDMETHODIMP VidRenderer::get_Owner(OAHWND* owner) { HU_GET(owner, s_.owner); }
STDMETHODIMP VidRenderer::put_MessageDrain(OAHWND drain) {
  HU_SET(s_.drain, drain, "drain 0x%lX", static_cast<unsigned long>(drain));
  return S_OK;
}
STDMETHODIMP VidRenderer::get_MessageDrain(OAHWND* drain) { HU_GET(drain, s_.drain); }
STDMETHODIMP VidRenderer::put_FullScreenMode(LONG on) {
  HU_SET(s_.full_screen, on != OAFALSE, "full screen %d", on != OAFALSE);
  return S_OK;
}
STDMETHODIMP VidRenderer::get_FullScreenMode(LONG* on) { HU_GET(on, s_.full_screen ? OATRUE : OAFALSE); }
STDMETHODIMP VidRenderer::SetWindowForeground(LONG focus) {
  Log("MES_VID_Renderer: foreground %d", focus);
  return S_OK;
}
STDMETHODIMP VidRenderer::SetWindowPosition(LONG l, LONG t, LONG w, LONG h) {
  if (w < 0 || h < 0) return E_INVALIDARG;
  // The RECT holds left, top, width and height: right and bottom are sizes here, as in
  // s_.destination and s_.rear. ComposeFront turns them into edges.
  HU_SET(s_.window, (RECT{l, t, w, h}), "window %d,%d %dx%d", l, t, w, h);
  return S_OK;
}
STDMETHODIMP VidRenderer::GetWindowPosition(LONG* l, LONG* t, LONG* w, LONG* h) {
  if (!l || !t || !w || !h) return E_POINTER;
  std::lock_guard<std::mutex> g(lock_);
  *l = s_.window.left, *t = s_.window.top, *w = s_.window.right, *h = s_.window.bottom;
  return S_OK;
}
STDMETHODIMP VidRenderer::SetDestinationPosition(LONG l, LONG t, LONG w, LONG h) {
  // Zero is refused because a destination without a width stands for the default.
  if (w <= 0 || h <= 0) return E_INVALIDARG;
  HU_SET(s_.destination, (RECT{l, t, w, h}), "destination %d,%d %dx%d", l, t, w, h);
  return S_OK;
}
STDMETHODIMP VidRenderer::GetDestinationPosition(LONG* l, LONG* t, LONG* w, LONG* h) {
  if (!l || !t || !w || !h) return E_POINTER;
  std::lock_guard<std::mutex> g(lock_);
  *l = s_.destination.left, *t = s_.destination.top, *w = s_.destination.right, *h = s_.destination.bottom;
  return S_OK;
}
STDMETHODIMP VidRenderer::SetDefaultDestinationPosition() {
  // The empty rectangle sends ComposeFront back to the window's position.
  HU_SET(s_.destination, (RECT{}), "destination %s", "default");
  return S_OK;
}
STDMETHODIMP VidRenderer::GetVideoSize(LONG* w, LONG* h) {
  if (!w || !h) return E_POINTER;
  // Before the first picture arrives, the size given to SetClipSize answers instead.
  std::lock_guard<std::mutex> g(lock_);
  *w = static_cast<LONG>(last_ ? last_->width : clip_w_);
  *h = static_cast<LONG>(last_ ? last_->height : clip_h_);
  return S_OK;
}
void VidRenderer::SetClipSize(uint32_t w, uint32_t h) {
  std::lock_guard<std::mutex> g(lock_);
  clip_w_ = w;
  clip_h_ = h;
}
STDMETHODIMP VidRenderer::SetPreserveAspectRatio(BOOL on) {
  HU_SET(s_.aspect, on != FALSE, "aspect %d", on != FALSE);
  return S_OK;
}
STDMETHODIMP VidRenderer::SetVideoRenderDisplay(DWORD idev, BOOL enable) {
  // Also keeps idev within the entries of s_.display that are used.
  if (idev < 1 || idev > 2) return E_INVALIDARG;
  HU_SET(s_.display[idev], enable != FALSE, "display %u %d", idev, enable != FALSE);
  return S_OK;
}

STDMETHODIMP VidRenderer::SetVideoRenderRect(LONG x, LONG y, LONG w, LONG h, DWORD reserved, BOOL stretch,
                                             DWORD idev) {
  // Only the rear screen has such a rectangle, and it must lie inside 720 x 480: x 360 with w 360
  // is accepted, with w 361 refused. ComposeRear relies on this.
  if (idev != 2 || reserved != 0 || w < 0 || h < 0 || x < 0 || y < 0 || x + w > static_cast<LONG>(kRearW) ||
      y + h > static_cast<LONG>(kRearH))
    return E_INVALIDARG;
  {
    std::lock_guard<std::mutex> g(lock_);
    // A zero width or height is kept as the empty rectangle, which means the whole rear screen.
    // Both fields change under one lock, so Present never sees one without the other.
    s_.rear = (w == 0 || h == 0) ? RECT{} : RECT{x, y, w, h};
    s_.rear_stretch = stretch != FALSE;
  }
  char what[96];
  snprintf(what, sizeof(what), "rear rect %d,%d %dx%d stretch %d", x, y, w, h, stretch != FALSE);
  Changed(what);
  return S_OK;
}
STDMETHODIMP VidRenderer::SetVideoRenderScreen(BOOL attach) {
  // Detaching blacks out the front screen only; ComposeRear does not look at it.
  HU_SET(s_.attached, attach != FALSE, "screen %s", attach ? "attached" : "detached");
  return S_OK;
}

HRESULT VidRenderer::OnState(FILTER_STATE from, FILTER_STATE to) {
  bool show = false;
  if (from == State_Stopped && to != State_Stopped) {
    std::lock_guard<std::mutex> g(lock_);
    // Leaving the stopped state shows a hidden window if auto show is on. The redraw waits until
    // lock_ is free, since Changed takes it.
    show = s_.auto_show && !s_.visible;
    if (show) s_.visible = true;
  }
  if (show) Changed("visible 1 (auto show)");
  return S_OK;
}

void VidRenderer::Receive(BasePin*, const FramePtr& frame) {
  {
    std::lock_guard<std::mutex> g(lock_);
    // Kept so that a changed setting can be drawn without waiting for another picture.
    last_ = frame;
    s_.frames++;
  }
  Present();
}

void ComposeFront(const test::RendererState& s, const Frame* frame, POINT origin, std::vector<uint32_t>* out) {
  // Starts from black, so the early return below gives a black screen.
  out->assign(size_t{kScreenW} * kScreenH, 0);
  if (!frame || !s.visible || !s.owner || !s.display[1] || !s.attached) return;
  RECT r;  // {left, top, right, bottom} on the screen
  // Full screen comes before the destination, and that before the window. The destination is in
  // screen coordinates; only the window is moved by the owner's origin.
  if (s.full_screen) {
    r = {0, 0, static_cast<LONG>(kScreenW), static_cast<LONG>(kScreenH)};
  } else if (s.destination.right > 0) {
    r = {s.destination.left, s.destination.top, s.destination.left + s.destination.right,
         s.destination.top + s.destination.bottom};
  } else {
    // The window's height counts two fields of the interlaced picture.
    LONG l = origin.x + s.window.left, t = origin.y + s.window.top;
    r = {l, t, l + s.window.right, t + s.window.bottom / 2};
  }
  if (s.aspect) {
    // The picture keeps 4:3 inside the rectangle; the bands stay black.
    LONG w = r.right - r.left, h = r.bottom - r.top;
    // In 800 x 480, 2400 > 1920 makes the picture 640 wide from 80 to 720. In 400 x 480, 1200 is
    // not more than 1920, so it is 300 high and starts 90 lines down.
    if (w * 3 > h * 4) {
      LONG nw = h * 4 / 3;
      r.left += (w - nw) / 2;
      r.right = r.left + nw;
    } else {
      LONG nh = w * 3 / 4;
      r.top += (h - nh) / 2;
      r.bottom = r.top + nh;
    }
  }
  Blit(*frame, r, kScreenW, kScreenH, out);
}

void ComposeRear(const test::RendererState& s, const Frame* frame, std::vector<uint32_t>* out) {
  out->assign(size_t{kRearW} * kRearH, 0);
  if (!frame) return;
  RECT r = {0, 0, static_cast<LONG>(kRearW), static_cast<LONG>(kRearH)};
  // Neither visibility nor owner matters to the rear screen.
  if (s.rear.right > 0) r = {s.rear.left, s.rear.top, s.rear.left + s.rear.right, s.rear.top + s.rear.bottom};
  if (!s.rear_stretch) {
    // The picture at its own size in the middle of the rectangle; what
    // lies outside the rectangle is cut off.
    LONG cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    LONG w = static_cast<LONG>(frame->width), h = static_cast<LONG>(frame->height);
    // A 720 x 576 picture on the whole screen runs from line -48 to 528, so 48 lines are lost at
    // the top and at the bottom.
    RECT at = {cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h};
    std::vector<uint32_t> whole(size_t{kRearW} * kRearH, 0);
    Blit(*frame, at, kRearW, kRearH, &whole);
    // The right and bottom ends are not clamped; SetVideoRenderRect has kept them inside the
    // screen.
    for (LONG y = std::max<LONG>(r.top, 0); y < r.bottom; y++)
      for (LONG x = std::max<LONG>(r.left, 0); x < r.right; x++) (*out)[size_t(y) * kRearW + x] = whole[size_t(y) * kRearW + x];
    return;
  }
  Blit(*frame, r, kRearW, kRearH, out);
}

void VidRenderer::Present() {
  // Taken before lock_ and held throughout, so that a slower drawing of older settings cannot end
  // up over a newer one. lock_ is held only to copy the state and to send, leaving the setters and
  // Receive free during the composing.
  std::lock_guard<std::mutex> drawing(present_lock_);
  test::RendererState s;
  FramePtr frame;
  {
    std::lock_guard<std::mutex> g(lock_);
    s = s_;
    frame = last_;
  }
  POINT origin = {0, 0};
  if (s.owner) ClientToScreen(reinterpret_cast<HWND>(s.owner), &origin);
  std::vector<uint32_t> front;
  ComposeFront(s, frame.get(), origin, &front);
  std::vector<uint32_t> rear;
  bool rear_now = s.display[2];
  if (rear_now) ComposeRear(s, frame.get(), &rear);
  std::lock_guard<std::mutex> g(lock_);
  // Unchanged pictures are not sent again.
  if (front != front_sent_) {
    SetVideoFrame(Screen::kFront, kScreenW, kScreenH, front.data());
    front_sent_ = std::move(front);
  }
  // Once used, the rear screen is still looked after when its display is turned off: it gets one
  // black picture, and the comparison stops further ones. Until then it is not touched.
  if (rear_now || rear_used_) {
    if (!rear_now) rear.assign(size_t{kRearW} * kRearH, 0);
    if (rear != rear_sent_) {
      SetVideoFrame(Screen::kRear, kRearW, kRearH, rear.data());
      rear_sent_ = std::move(rear);
    }
    rear_used_ = true;
  }
}

namespace test {

uint64_t StatusReads() { return g_status_reads.load(); }

RendererState Renderer() {
  std::lock_guard<std::mutex> g(g_live_lock);
  if (!g_renderer) return {};
  // g_live_lock stays held during State, so the renderer cannot be destroyed meanwhile. lock_ is
  // taken inside it, and code holding lock_ must therefore not ask for g_live_lock.
  return g_renderer->State();
}

void PushFrames() {
  std::vector<VipSource*> sources;
  {
    std::lock_guard<std::mutex> g(g_live_lock);
    for (VipSource* s : Sources())
      if (s->state() != State_Stopped) {
        // The reference keeps the source alive after g_live_lock is let go. The lock must be free
        // by the time of Release, which may run the destructor, and that takes it again.
        s->AddRef();
        sources.push_back(s);
      }
  }
  for (VipSource* s : sources) {
    s->SendFrame();
    s->Release();
  }
}

}  // namespace test

}  // namespace hu::dshow
