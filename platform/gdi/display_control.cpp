/*
 * Passes screen pixels, driver state, the escape log and video frames between this process and the
 * unit's display through ServerCall. The reads are one request and one reply, and a non-zero
 * status means nothing was read. Video pixels stay out of the message: SetVideoFrame copies them
 * into a shared block mapped by MapPlane, then a call tells the display the frame's size.
 * g_plane_lock orders threads of this process only; the count in the block's header marks a write
 * in progress for everyone else.
 */
#include "gdi/display_control.h"

#include <string.h>
#include <sys/mman.h>

#include <atomic>
#include <mutex>

#include "core/client.h"
#include "core/log.h"
#include "core/unit.h"

namespace hu {

bool ReadScreen(Screen which, ScreenImage* out) {
  WireWriter w;
  w.Put(static_cast<uint8_t>(which));
  WireMessage r = ServerCall(op::kDisplayReadScreen, w);
  if (r.hdr.status != 0) return false;
  WireReader rd = r.reader();
  std::vector<uint8_t> bytes;
  out->width = rd.Take<uint32_t>();
  out->height = rd.Take<uint32_t>();
  // An 800 by 480 screen must bring exactly 1536000 bytes. On a mismatch width and height are
  // already overwritten while px keeps its old contents, so callers must not use the image after
  // false.
  if (!rd.GetBytes(bytes, kWireMaxBody) || !rd.AtEnd() ||
      bytes.size() != static_cast<size_t>(out->width) * out->height * 4)
    return false;
  out->px.resize(bytes.size() / 4);
  memcpy(out->px.data(), bytes.data(), bytes.size());
  return true;
}

bool SaveScreenPng(Screen which, const std::string& host_path) {
  ScreenImage img;
  if (!ReadScreen(which, &img)) {
    LogText("display: cannot read the screen\n");
    return false;
  }
  if (!WritePng(host_path, img.width, img.height, img.px.data())) {
    LogText("display: cannot write " + host_path + "\n");
    return false;
  }
  return true;
}

bool ReadDisplayState(op::DisplayState* out) {
  WireMessage r = ServerCall(op::kDisplayReadState, WireWriter());
  if (r.hdr.status != 0) return false;
  WireReader rd = r.reader();
  return rd.Get(*out) && rd.AtEnd();
}

std::vector<EscapeRecord> ReadEscapeLog(uint32_t first) {
  WireWriter w;
  w.Put(first);
  WireMessage r = ServerCall(op::kDisplayEscapeLog, w);
  std::vector<EscapeRecord> out;
  if (r.hdr.status != 0) return out;
  WireReader rd = r.reader();
  rd.Take<uint32_t>();
  uint32_t count = rd.Take<uint32_t>();
  // The count comes from the reply, so rd.ok() ends the loop once the data runs out; a half-read
  // record is dropped and the earlier ones are kept.
  for (uint32_t i = 0; i < count && rd.ok(); i++) {
    EscapeRecord e;
    e.code = rd.Take<uint32_t>();
    e.result = rd.Take<int32_t>();
    rd.GetBytes(e.input, op::kMaxEscapeBytes);
    if (rd.ok()) out.push_back(std::move(e));
  }
  return out;
}

namespace {

// This process's view of a plane's shared block, mapped once per unit.
struct PlaneView {
  uint32_t unit = 0;
  uint8_t* base = nullptr;
};
std::mutex g_plane_lock;
PlaneView g_planes[2];

// Call with g_plane_lock held. The cached view is reused until UnitGeneration() changes.
uint8_t* MapPlane(Screen plane) {
  PlaneView& v = g_planes[static_cast<int>(plane)];
  if (v.base && v.unit == UnitGeneration()) return v.base;
  if (v.base) munmap(v.base, op::kVideoPlaneBytes);
  // Cleared before the call, so a failure leaves no pointer to unmapped memory and the next call
  // tries again.
  v.base = nullptr;
  WireWriter w;
  w.Put(static_cast<uint8_t>(plane));
  WireMessage r = ServerCall(op::kDisplayGetVideoPlane, w);
  WireReader rd = r.reader();
  uint32_t size = rd.Take<uint32_t>();
  if (r.hdr.status != 0 || !rd.AtEnd() || size != op::kVideoPlaneBytes || r.fds.size() != 1) {
    r.CloseFds();
    return nullptr;
  }
  void* m = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, r.fds[0], 0);
  // The mapping outlives its descriptor.
  r.CloseFds();
  if (m == MAP_FAILED) return nullptr;
  v.base = static_cast<uint8_t*>(m);
  v.unit = UnitGeneration();
  return v.base;
}

}  // namespace

bool SetVideoFrame(Screen plane, uint32_t width, uint32_t height, const uint32_t* px) {
  size_t bytes = static_cast<size_t>(width) * height * 4;
  if (width > op::kMaxSurfaceSide || height > op::kMaxSurfaceSide || bytes > op::kMaxVideoFrameBytes) return false;
  if (bytes) {
    std::lock_guard<std::mutex> g(g_plane_lock);
    uint8_t* base = MapPlane(plane);
    if (!base) return false;
    auto* h = reinterpret_cast<op::VideoPlaneHeader*>(base);
    std::atomic_ref<uint32_t> seq(h->seq);
    // Every process's renderer writes this one block, and a writer killed
    // or overlapped mid-write leaves the count odd: counting on from it
    // would keep it odd for good and the display would never take a
    // picture again. A write begins at the next odd count whatever was
    // left, and ends at the even one after it.
    const uint32_t begin = (seq.load(std::memory_order_relaxed) + 1) | 1;
    seq.store(begin, std::memory_order_relaxed);
    // Keeps the size and pixel writes from becoming visible ahead of the odd count.
    std::atomic_thread_fence(std::memory_order_release);
    h->width = width;
    h->height = height;
    memcpy(base + sizeof(op::VideoPlaneHeader), px, bytes);
    seq.store(begin + 1, std::memory_order_release);
  }
  WireWriter w;
  w.Put(static_cast<uint8_t>(plane));
  // With either side zero both go out as zero, and the block is left untouched.
  w.Put(bytes ? width : 0u);
  w.Put(bytes ? height : 0u);
  return ServerCall(op::kDisplaySetVideoFrame, w).hdr.status == 0;
}

}  // namespace hu
