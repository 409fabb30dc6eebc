// Capture, keys and the cursor; touches and keys injected into the unit.
#include <windows.h>

#include <atomic>

#include "win/control.h"
#include "win/state.h"

using namespace hu;
using namespace hu::win;

namespace {

// One cursor and one show count serve the whole process, atomic because callers may be on
// different threads.
std::atomic<HCURSOR> g_cursor{nullptr};
std::atomic<int> g_cursor_count{0};

}  // namespace

namespace hu::win {

// The puts fix the request's layout: a kind byte, then two signed 32-bit coordinates. A failed
// call gives null.
HWND InjectTouch(Touch kind, int x, int y) {
  WireWriter w;
  w.Put(static_cast<uint8_t>(kind));
  w.Put(static_cast<int32_t>(x));
  w.Put(static_cast<int32_t>(y));
  WireMessage r = Call(op::kInjectTouch, w);
  return Failed(r) ? nullptr : ToHwnd(r.reader().Take<uint32_t>());
}

HWND InjectKey(BYTE vk, bool up) {
  WireWriter w;
  w.Put(static_cast<uint8_t>(vk));
  w.Put(static_cast<uint8_t>(0));
  w.Put(static_cast<uint32_t>(up ? KEYEVENTF_KEYUP : 0));
  WireMessage r = Call(op::kInjectKey, w);
  return Failed(r) ? nullptr : ToHwnd(r.reader().Take<uint32_t>());
}

// A failed call gives an empty list, just as a reply that counts no windows does.
std::vector<WindowEntry> ListWindows() {
  std::vector<WindowEntry> out;
  WireMessage r = Call(op::kListWindows, WireWriter());
  if (Failed(r)) return out;
  WireReader rd = r.reader();
  uint32_t n = 0;
  rd.Get(n);
  // The count comes from the reply, so the reader's state also bounds the loop: data that ends
  // early stops it.
  for (uint32_t i = 0; i < n && rd.ok(); i++) {
    op::ListedWindow lw{};
    WindowEntry e;
    rd.Get(lw);
    rd.GetStr(e.cls, op::kMaxClassName);
    rd.GetStr(e.title, op::kMaxWindowText);
    e.hwnd = ToHwnd(lw.info.hwnd);
    e.parent = ToHwnd(lw.info.parent);
    e.owner = ToHwnd(lw.info.owner);
    e.pid = lw.info.pid;
    e.tid = lw.info.tid;
    e.style = lw.info.style;
    e.exstyle = lw.info.exstyle;
    e.rect = lw.info.rect;
    e.visible = lw.info.visible != 0;
    e.z = lw.z;
    e.foreground = lw.foreground != 0;
    e.focus = lw.focus != 0;
    // An entry cut short is dropped, while those read whole before it are kept.
    if (rd.ok()) out.push_back(std::move(e));
  }
  return out;
}

}  // namespace hu::win

// Null returns at once and leaves the capture as it is; giving it up goes through ReleaseCapture.
HWND SetCapture(HWND hWnd) { return hWnd ? ChangeCapture(hWnd) : nullptr; }

BOOL ReleaseCapture(void) {
  ChangeCapture(nullptr);
  return TRUE;
}

HWND GetCapture(void) { return CurrentCapture(); }

// Sends the same three fields in the same order as InjectKey, but passes the scan code and all the
// flags through.
void keybd_event(BYTE bVk, BYTE bScan, DWORD dwFlags, DWORD) {
  WireWriter w;
  w.Put(static_cast<uint8_t>(bVk));
  w.Put(static_cast<uint8_t>(bScan));
  w.Put(static_cast<uint32_t>(dwFlags));
  Call(op::kInjectKey, w);
}

SHORT GetAsyncKeyState(int vKey) {
  // The key travels as one byte, so 256 would otherwise wrap to key 0.
  if (vKey < 0 || vKey > 255) return 0;
  WireWriter w;
  w.Put(static_cast<uint8_t>(vKey));
  WireMessage r = Call(op::kKeyState, w);
  if (Failed(r)) return 0;
  // Down sets just the top bit, which makes the SHORT negative.
  return r.reader().Take<uint8_t>() ? static_cast<SHORT>(0x8000) : 0;
}

SHORT GetKeyState(int nVirtKey) { return GetAsyncKeyState(nVirtKey); }

BOOL GetCursorPos(LPPOINT lpPoint) {
  if (!lpPoint) return FALSE;
  DWORD pos = GetMessagePos();
  // Each half is signed: 0xFFF6 becomes -10, where a plain widening would give 65526.
  lpPoint->x = static_cast<SHORT>(LOWORD(pos));
  lpPoint->y = static_cast<SHORT>(HIWORD(pos));
  return TRUE;
}

// The exchange swaps and returns the previous cursor in one step, so two threads setting it can't
// both get the same one back.
HCURSOR SetCursor(HCURSOR hCursor) { return g_cursor.exchange(hCursor); }
HCURSOR GetCursor(void) { return g_cursor.load(); }
// Returns the count after the change: the first hide gives -1.
int ShowCursor(BOOL bShow) { return bShow ? ++g_cursor_count : --g_cursor_count; }
