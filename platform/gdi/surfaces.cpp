#include "gdi/surfaces.h"

#include <sys/mman.h>
#include <unistd.h>

#include <map>

#include "core/client.h"
#include "core/unit.h"
#include "protocol/display.h"

namespace hu::gdi {
namespace {

std::mutex g_lock;
// By unit and top-level window (0: the screen): a process that moves to
// another unit maps that unit's surfaces. Each stays mapped until its
// window is destroyed: mapping a surface anew for every DC costs far more
// than the drawing on it. Never destroyed: a thread left running may still
// draw while exit() destroys static objects.
std::map<std::pair<uint32_t, uintptr_t>, std::shared_ptr<Surface>>& Surfaces() {
  static auto* surfaces = new std::map<std::pair<uint32_t, uintptr_t>, std::shared_ptr<Surface>>();
  return *surfaces;
}

std::shared_ptr<Surface> Get(uint16_t op, HWND top) {
  auto key = std::make_pair(UnitGeneration(), reinterpret_cast<uintptr_t>(top));
  std::lock_guard<std::mutex> g(g_lock);
  auto& surfaces = Surfaces();
  for (auto it = surfaces.begin(); it != surfaces.end();) it = it->first.first != key.first ? surfaces.erase(it) : ++it;
  std::shared_ptr<Surface> have = surfaces[key];
  WireWriter w;
  if (op == op::kDisplayGetSurface) w.Put(static_cast<uint32_t>(key.second));
  w.Put(have ? have->generation : 0u);
  WireMessage r = ServerCall(op, w);
  if (r.hdr.status != 0) {
    r.CloseFds();
    SetLastError(static_cast<DWORD>(r.hdr.status));
    return nullptr;
  }
  WireReader rd = r.reader();
  uint32_t width = rd.Take<uint32_t>(), height = rd.Take<uint32_t>(), gen = rd.Take<uint32_t>();
  if (!rd.AtEnd() || width > op::kMaxSurfaceSide || height > op::kMaxSurfaceSide) {
    r.CloseFds();
    return nullptr;
  }
  if (have && have->generation == gen) {
    r.CloseFds();
    return have;
  }
  auto s = std::make_shared<Surface>();
  s->top = top;
  s->generation = gen;
  s->px.width = static_cast<int>(width);
  s->px.height = static_cast<int>(height);
  s->px.bpp = 32;
  s->px.stride = static_cast<int>(width * 4);
  if (width && height) {
    if (r.fds.size() != 1) {
      r.CloseFds();
      return nullptr;
    }
    size_t size = static_cast<size_t>(width) * height * 4;
    void* m = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, r.fds[0], 0);
    r.CloseFds();
    if (m == MAP_FAILED) return nullptr;
    s->map = m;
    s->map_size = size;
    s->px.bits = static_cast<uint8_t*>(m);
  } else {
    r.CloseFds();
    s->px.width = s->px.height = 0;
  }
  surfaces[key] = s;
  return s;
}

}  // namespace

std::shared_ptr<Surface> WindowSurface(HWND top) {
  if (!top) return nullptr;
  return Get(op::kDisplayGetSurface, top);
}

std::shared_ptr<Surface> ScreenSurface() { return Get(op::kDisplayGetScreenSurface, nullptr); }

void ForgetWindowSurface(HWND top) {
  std::shared_ptr<Surface> gone;  // unmapped outside the lock
  std::lock_guard<std::mutex> g(g_lock);
  auto& surfaces = Surfaces();
  auto it = surfaces.find(std::make_pair(UnitGeneration(), reinterpret_cast<uintptr_t>(top)));
  if (it == surfaces.end()) return;
  gone = std::move(it->second);
  surfaces.erase(it);
}

void ReleaseSurfaceMapping(Surface& s) {
  if (s.map) munmap(s.map, s.map_size);
  s.map = nullptr;
}

}  // namespace hu::gdi
