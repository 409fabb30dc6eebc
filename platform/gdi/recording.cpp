/*
 * Keeps a process-wide list of drawing calls for tests to read back. RecordBlit packs a blit's
 * arguments and hands them to Record, which adds the DC's state and appends the call under g_lock.
 * Neither looks at the on/off flag, so the check of Recording() is left to the caller.
 */
#include "gdi/recording.h"

#include <atomic>

#include "core/utf.h"

namespace hu::gdi {
namespace {

std::atomic<bool> g_recording{false};
std::mutex g_lock;
std::vector<test::GdiCall> g_calls;

}  // namespace

bool Recording() { return g_recording.load(std::memory_order_relaxed); }

void Record(DcObj& dc, test::GdiCall call) {
  call.hwnd = dc.type == DcObj::Type::kWindow ? dc.hwnd : nullptr;
  call.hdc = static_cast<HDC>(dc.handle);
  call.pen_color = dc.st.pen->color;
  call.text_color = dc.st.text;
  call.bk_color = dc.st.bk;
  call.bk_mode = dc.st.bk_mode;
  // An empty DrawText or ExtTextOut still notes its font; calls without text keep the default font
  // fields.
  if (!call.text.empty() || call.op == "DrawText" || call.op == "ExtTextOut") {
    call.font_face = Str16(dc.st.font->lf.lfFaceName);
    call.font_height = dc.st.font->lf.lfHeight;
    call.font_weight = dc.st.font->lf.lfWeight;
  }
  std::lock_guard<std::mutex> g(g_lock);
  g_calls.push_back(std::move(call));
}

void RecordBlit(DcObj& dst, const char* op, int x, int y, int w, int h, DcObj* src, int sx, int sy, int sw, int sh,
                DWORD rop, COLORREF key) {
  test::GdiCall c;
  c.op = op;
  c.rect = RECT{x, y, x + w, y + h};
  c.src = RECT{sx, sy, sx + sw, sy + sh};
  c.rop = rop;
  c.color = key;
  if (src && src->type == DcObj::Type::kMemory && src->st.bitmap) {
    c.bitmap_module = src->st.bitmap->res_module;
    c.bitmap_id = src->st.bitmap->res_id;
  }
  Record(dst, c);
}

}  // namespace hu::gdi

namespace hu::test {

void StartGdiRecording() {
  // Cleared before the flag goes up, so an earlier run's calls do not mix in.
  ClearGdiCalls();
  gdi::g_recording = true;
}

void StopGdiRecording() { gdi::g_recording = false; }

std::vector<GdiCall> GdiCalls(HWND hwnd) {
  std::lock_guard<std::mutex> g(gdi::g_lock);
  std::vector<GdiCall> out;
  // Calls on DCs that are not a window's carry a null hwnd, so a null argument selects those.
  for (const GdiCall& c : gdi::g_calls)
    if (c.hwnd == hwnd) out.push_back(c);
  return out;
}

std::vector<GdiCall> AllGdiCalls() {
  std::lock_guard<std::mutex> g(gdi::g_lock);
  return gdi::g_calls;
}

void ClearGdiCalls() {
  std::lock_guard<std::mutex> g(gdi::g_lock);
  gdi::g_calls.clear();
}

}  // namespace hu::test
