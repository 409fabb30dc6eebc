/*
 * Keeps the display's pixels in shared memory blocks and hands their descriptors to client
 * processes, which map them. The constructor registers a handler for each request; a handler
 * refuses a body that was not read exactly to its end, then answers with sizes and, where a block
 * is given, its descriptor. Window surfaces are made on demand and carry a generation that tells
 * whether a client's mapping is current. Clients write video frames straight into a plane's block,
 * and they are copied out under a sequence count. A process that ends takes its surfaces, frames
 * and allocations with it.
 */
#include "server/display.h"

#include <sched.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <winerror.h>

#include <atomic>
#include <set>

#include "core/shared_fd.h"
#include "server/services.h"
#include "server/window_table.h"

namespace hu::server {

// Replaces whatever the buffer held. A size of 0 succeeds with a descriptor but a null px, so
// callers test px before touching pixels. On failure the buffer is left empty: bytes is set last,
// and Drop closes a descriptor whose mapping failed.
bool DisplayService::Buffer::Make(size_t n) {
  Drop();
  fd = NewSharedMemory("hu-display", n);
  if (fd < 0) return false;
  if (n) {
    void* m = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (m == MAP_FAILED) {
      Drop();
      return false;
    }
    px = static_cast<uint32_t*>(m);
  }
  bytes = n;
  return true;
}

void DisplayService::Buffer::Drop() {
  // The unmapping needs the old size, so bytes is cleared only afterwards. Clearing all three
  // fields lets Drop be called again without effect.
  if (px) munmap(px, bytes);
  if (fd >= 0) close(fd);
  px = nullptr;
  fd = -1;
  bytes = 0;
}

DisplayService::DisplayService(Server& server) : server_(server) {
  desktop_.width = op::kScreenWidth;
  desktop_.height = op::kScreenHeight;
  desktop_.generation = next_generation_++;
  if (!desktop_.buf.Make(static_cast<size_t>(op::kScreenWidth) * op::kScreenHeight * 4))
    server_.Log("display: no memory for the desktop");
  if (!memory_.Make(kDisplayMemoryBytes)) server_.Log("display: no display memory");
  rear_layer_.assign(static_cast<size_t>(kRearWidth) * kRearMaxHeight, 0);
  state_.key_color = 0x090909;
  state_.blend_level = 15;
  state_.rear_width = kRearWidth;
  state_.rear_height = 480;

#define HU_ON(code, fn) server_.Handle(op::code, [this](Conn& c, WireReader& r, WireMessage&) { fn(c, r); })
  HU_ON(kDisplayGetSurface, OnGetSurface);
  HU_ON(kDisplayGetScreenSurface, OnGetScreenSurface);
  HU_ON(kDisplayEscape, OnEscape);
  HU_ON(kDisplayGetMemory, OnGetMemory);
  HU_ON(kDisplayReadScreen, OnReadScreen);
  HU_ON(kDisplayReadState, OnReadState);
  HU_ON(kDisplaySetVideoFrame, OnSetVideoFrame);
  server_.SetMaxBody(op::kDisplaySetVideoFrame, op::kMaxVideoFrameBytes + kMaxRequestBody);
  HU_ON(kDisplayGetVideoPlane, OnGetVideoPlane);
  HU_ON(kDisplayEscapeLog, OnEscapeLog);
#undef HU_ON
}

DisplayService::~DisplayService() {
  for (auto& [h, s] : surfaces_) s.buf.Drop();
  desktop_.buf.Drop();
  memory_.Drop();
  for (Buffer& b : plane_blocks_) b.Drop();
}

void DisplayService::OnProcessGone(Process& p) {
  // The driver memory a process allocated is free again once it ends.
  std::erase_if(allocations_, [&](const Allocation& a) { return a.pid == p.pid; });
  // A plane whose writer ended shows no stale picture of it.
  for (Frame& f : video_)
    if (f.writer == p.pid) f = Frame{};
  for (auto it = surfaces_.begin(); it != surfaces_.end();) {
    if (it->second.pid == p.pid) {
      it->second.buf.Drop();
      it = surfaces_.erase(it);
    } else {
      ++it;
    }
  }
}

// Drops the surfaces of windows that are no longer top-level windows in the table. Without a table
// nothing counts as alive, and every surface goes.
void DisplayService::Prune() {
  WindowTable* table = server_.Find<WindowTable>();
  std::set<uint32_t> alive;
  if (table)
    for (const WindowView& v : table->TopLevelsInZOrder()) alive.insert(v.hwnd);
  for (auto it = surfaces_.begin(); it != surfaces_.end();) {
    if (!alive.count(it->first)) {
      it->second.buf.Drop();
      it = surfaces_.erase(it);
    } else {
      ++it;
    }
  }
}

// Sends the descriptor only when the client's generation `have` differs from the current one;
// otherwise the sizes alone tell it to keep its mapping. A surface with no bytes, such as one of
// zero width, is answered without a descriptor too.
void DisplayService::ReplySurface(Conn& c, Surface& s, uint32_t have) {
  WireWriter w;
  w.Put(s.width);
  w.Put(s.height);
  w.Put(s.generation);
  if (have != s.generation && s.buf.fd >= 0 && s.buf.bytes) server_.Reply(c, 0, w, &s.buf.fd, 1);
  else server_.Reply(c, 0, w);
}

void DisplayService::OnGetSurface(Conn& c, WireReader& r) {
  uint32_t hwnd = 0, have = 0;
  r.Get(hwnd);
  r.Get(have);
  // The results of the Get calls above can be ignored: a failed read makes the reader fail for
  // good, and AtEnd is then false. Left-over bytes are refused by the same test.
  if (!r.AtEnd()) return server_.Refuse(c, "GetSurface: malformed");
  WindowTable* table = server_.Find<WindowTable>();
  WindowView v;
  // Only the window's own process draws on its surface.
  if (!table || !table->GetWindow(hwnd, &v) || v.parent != 0 || v.pid != c.process->pid)
    return server_.Reply(c, 1400 /* ERROR_INVALID_WINDOW_HANDLE */);
  Prune();
  // A rectangle turned inside out gives 0 and not a huge unsigned number: left 100 and right 60
  // make -40, which becomes 0.
  auto clamp = [](LONG v) { return static_cast<uint32_t>(std::min<LONG>(std::max<LONG>(v, 0), op::kMaxSurfaceSide)); };
  uint32_t width = clamp(v.rect.right - v.rect.left), height = clamp(v.rect.bottom - v.rect.top);
  // Adds an entry when the window has none yet; a generation of 0 marks one whose buffer is still
  // to be made. The failure paths below therefore erase the entry, so that no half-made surface is
  // found by the next request.
  Surface& s = surfaces_[hwnd];
  if (s.generation == 0 || s.width != width || s.height != height) {
    // A new size is a new surface: the drawing restarts from an empty one,
    // as the window is repainted after a resize.
    const size_t bytes = static_cast<size_t>(width) * height * 4;
    // The quota is taken before any memory is made, for one descriptor and four bytes a pixel: a
    // 640 by 480 window asks for 1,228,800 bytes.
    if (!server_.Take(c, &s.descriptor, Kept::kDescriptors, 1, "a window's surface") ||
        !server_.Take(c, &s.bytes, Kept::kSurfaceBytes, bytes, "a window's surface")) {
      surfaces_.erase(hwnd);
      return server_.Reply(c, ERROR_NOT_ENOUGH_QUOTA);
    }
    s.pid = v.pid;
    s.width = width;
    s.height = height;
    // A fresh number makes ReplySurface send the new descriptor even to a client that holds the
    // surface of the old size.
    s.generation = next_generation_++;
    if (!s.buf.Make(bytes)) {
      surfaces_.erase(hwnd);
      server_.Log("display: no memory for a %ux%u surface", width, height);
      return server_.Reply(c, 8 /* ERROR_NOT_ENOUGH_MEMORY */);
    }
  }
  ReplySurface(c, s, have);
}

void DisplayService::OnGetScreenSurface(Conn& c, WireReader& r) {
  uint32_t have = 0;
  r.Get(have);
  if (!r.AtEnd()) return server_.Refuse(c, "GetScreenSurface: malformed");
  if (!desktop_.buf.px) return server_.Reply(c, 8 /* ERROR_NOT_ENOUGH_MEMORY */);
  ReplySurface(c, desktop_, have);
}

void DisplayService::OnEscape(Conn& c, WireReader& r) {
  int32_t code = 0;
  std::vector<uint8_t> in;
  uint32_t out_size = 0;
  r.Get(code);
  r.GetBytes(in, op::kMaxEscapeBytes);
  r.Get(out_size);
  if (!r.AtEnd() || out_size > op::kMaxEscapeBytes) return server_.Refuse(c, "Escape: malformed");
  // Starts as zeros, so output bytes that Escape leaves alone reach the client as 0.
  std::vector<uint8_t> out(out_size, 0);
  int32_t result = Escape(c.process->pid, static_cast<uint32_t>(code), in, out);
  // The log keeps the newest kEscapeLogLimit entries. Counting those dropped keeps the numbering
  // of the rest unchanged for OnEscapeLog.
  if (escape_log_.size() >= kEscapeLogLimit) {
    escape_log_.pop_front();
    escapes_dropped_++;
  }
  escape_log_.push_back(LoggedEscape{static_cast<uint32_t>(code), result, in});
  state_.escapes++;
  WireWriter w;
  w.Put(result);
  w.PutBytes(out.data(), static_cast<uint32_t>(out.size()));
  server_.Reply(c, 0, w);
}

void DisplayService::OnGetMemory(Conn& c, WireReader& r) {
  if (!r.AtEnd()) return server_.Refuse(c, "GetMemory: malformed");
  if (memory_.fd < 0) return server_.Reply(c, 8 /* ERROR_NOT_ENOUGH_MEMORY */);
  WireWriter w;
  w.Put(static_cast<uint32_t>(memory_.bytes));
  w.Put(kDisplayPhysBase);
  server_.Reply(c, 0, w, &memory_.fd, 1);
}

void DisplayService::OnReadScreen(Conn& c, WireReader& r) {
  uint8_t which = 0;
  r.Get(which);
  if (!r.AtEnd() || which > op::kScreenRear) return server_.Refuse(c, "ReadScreen: malformed");
  std::vector<uint32_t> px;
  uint32_t width = op::kScreenWidth, height = op::kScreenHeight;
  if (which == op::kScreenFront) ComposeFront(&px);
  else ComposeRear(&px, &width, &height);
  WireWriter w;
  w.Put(width);
  w.Put(height);
  w.PutBytes(px.data(), static_cast<uint32_t>(px.size() * 4));
  server_.Reply(c, 0, w);
}

void DisplayService::OnReadState(Conn& c, WireReader& r) {
  if (!r.AtEnd()) return server_.Refuse(c, "ReadState: malformed");
  op::DisplayState s = state_;
  // Only the copy is changed, never state_. The next step swaps the outer bytes: 0x112233 travels
  // as 0x332211.
  s.key_color = KeyColor();
  // The key travels as the COLORREF the registry holds.
  s.key_color = ((s.key_color & 0xFF) << 16) | (s.key_color & 0xFF00) | ((s.key_color >> 16) & 0xFF);
  WireWriter w;
  w.Put(s);
  server_.Reply(c, 0, w);
}

void DisplayService::OnGetVideoPlane(Conn& c, WireReader& r) {
  uint8_t plane = 0;
  r.Get(plane);
  if (!r.AtEnd() || plane > op::kScreenRear) return server_.Refuse(c, "GetVideoPlane: malformed");
  Buffer& b = plane_blocks_[plane];
  // The block is made at the first request and kept, so later callers for the same plane share the
  // same memory. A failed attempt leaves px null, and the next request tries again.
  if (!b.px && !b.Make(op::kVideoPlaneBytes)) return server_.Reply(c, 8 /* ERROR_NOT_ENOUGH_MEMORY */);
  WireWriter w;
  w.Put(static_cast<uint32_t>(b.bytes));
  server_.Reply(c, 0, w, &b.fd, 1);
}

void DisplayService::OnSetVideoFrame(Conn& c, WireReader& r) {
  uint8_t plane = 0;
  uint32_t width = 0, height = 0;
  r.Get(plane);
  r.Get(width);
  r.Get(height);
  if (!r.AtEnd() || plane > op::kScreenRear) return server_.Refuse(c, "SetVideoFrame: malformed");
  Frame& f = video_[plane];
  // Forgets the last copied picture first, so a refused or empty frame shows the pattern and not
  // the old one. No pixels travel here: a nonzero writer is what tells VideoFrame to read the
  // block.
  f = Frame{};
  // An empty frame, or one never written into the block, is the pattern.
  if (width && height && plane_blocks_[plane].px) f.writer = c.process ? c.process->pid : 0;
  server_.Reply(c, 0);
}

const DisplayService::Frame& DisplayService::VideoFrame(uint8_t plane) {
  Frame& f = video_[plane];
  const Buffer& b = plane_blocks_[plane];
  if (!f.writer || !b.px) return f;  // the pattern
  // The writer may be filling the block right now: copy until a copy saw
  // no write begin or end across it. The sizes in the block are the
  // writer's word, checked before use.
  auto* head = reinterpret_cast<op::VideoPlaneHeader*>(b.px);
  // The count is odd while a write is under way and even when the block is whole. A copy is good
  // only if the count was even before it and is the same after: 6 then 6 is kept, 6 then 8 is
  // tried again, 7 is waited out.
  std::atomic_ref<uint32_t> seq(head->seq);
  // The division by 4 turns the header's size in bytes into steps of a uint32_t pointer.
  const uint32_t* src = b.px + sizeof(op::VideoPlaneHeader) / 4;
  for (int attempt = 0; attempt < 100; attempt++) {
    uint32_t before = seq.load(std::memory_order_acquire);
    if (before & 1) {
      sched_yield();
      continue;
    }
    uint32_t width = head->width, height = head->height;
    // Widened before multiplying, so that large sizes from the block cannot wrap around in 32 bits
    // and slip under the limit below.
    size_t count = static_cast<size_t>(width) * height;
    if (!width || !height || width > op::kMaxSurfaceSide || height > op::kMaxSurfaceSide ||
        count * 4 > op::kMaxVideoFrameBytes)
      break;
    std::vector<uint32_t> copy(src, src + count);
    // Keeps the pixel reads ahead of the second look at the count; were they to move past it, a
    // torn copy could pass as whole.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (seq.load(std::memory_order_relaxed) == before) {
      // The frame changes only here, after a whole copy, which is why giving up below still leaves
      // the earlier picture with its matching sizes.
      f.px.swap(copy);
      f.width = width;
      f.height = height;
      return f;
    }
  }
  // Still being written: the last whole copy (or the pattern) stands.
  return f;
}

void DisplayService::OnEscapeLog(Conn& c, WireReader& r) {
  uint32_t first = 0;
  r.Get(first);
  if (!r.AtEnd()) return server_.Refuse(c, "EscapeLog: malformed");
  // Entries are numbered from the first escape ever; the oldest may be gone.
  uint32_t total = escapes_dropped_ + static_cast<uint32_t>(escape_log_.size());
  // With 10 entries dropped and 5 held, total is 15: a `first` of 3 starts at 10, and a `first` of
  // 20 gives an empty answer, as the loop below never runs.
  uint32_t start = std::max(first, escapes_dropped_), stop = start;
  // Each entry costs 12 bytes (code, result and length prefix) plus its input. The 2 MiB bound is
  // tested before an entry is added, so the last one may pass it, and an entry of any size still
  // gets through.
  size_t bytes = 0;
  while (stop < total && bytes < (2u << 20)) bytes += 12 + escape_log_[stop++ - escapes_dropped_].input.size();
  WireWriter w;
  w.Put(total);
  w.Put(stop - start);
  for (uint32_t i = start; i < stop; i++) {
    const LoggedEscape& e = escape_log_[i - escapes_dropped_];
    w.Put(e.code);
    w.Put(e.result);
    w.PutBytes(e.input.data(), static_cast<uint32_t>(e.input.size()));
  }
  server_.Reply(c, 0, w);
}

std::unique_ptr<Service> MakeDisplayService(Server& s) { return std::make_unique<DisplayService>(s); }

}  // namespace hu::server
