// Update areas, painting and window DCs. The DCs themselves come from the
// drawing layer through paint_target.h.
#include <windows.h>

#include "core/log.h"
#include "win/messages.h"
#include "win/paint_target.h"
#include "win/state.h"

using namespace hu;
using namespace hu::win;

namespace {

// The one request behind InvalidateRect, ValidateRect and RedrawWindow. A null rectangle travels
// as zeros, so the byte before it tells the server whether a rectangle was given at all.
BOOL InvalidateCall(HWND hWnd, const RECT* lpRect, bool erase, bool validate) {
  WireWriter w;
  w.Put(FromHwnd(hWnd));
  w.Put(static_cast<uint8_t>(lpRect ? 1 : 0));
  w.Put(lpRect ? *lpRect : RECT{0, 0, 0, 0});
  w.Put(static_cast<uint8_t>(erase ? 1 : 0));
  w.Put(static_cast<uint8_t>(validate ? 1 : 0));
  return Failed(Call(op::kInvalidate, w)) ? FALSE : TRUE;
}

}  // namespace

namespace hu {

// The reads follow the order of the reply: top window, origin, size, rectangle count, then the
// rectangles. When a reply ends within the rectangles, `out` is already partly filled, so use it
// only after true.
bool GetPaintTarget(HWND hwnd, PaintTarget* out) {
  WireWriter w;
  w.Put(FromHwnd(hwnd));
  WireMessage r = Call(op::kPaintTarget, w);
  if (Failed(r)) return false;
  WireReader rd = r.reader();
  uint32_t top = 0, n = 0;
  int32_t ox = 0, oy = 0, cx = 0, cy = 0;
  rd.Get(top);
  rd.Get(ox);
  rd.Get(oy);
  rd.Get(cx);
  rd.Get(cy);
  rd.Get(n);
  // Checked before the resize, so that a bad count cannot ask for a huge allocation.
  if (!rd.ok() || n > op::kMaxRegionRects) return false;
  out->top = ToHwnd(top);
  out->origin = POINT{ox, oy};
  out->size = SIZE{cx, cy};
  out->clip.resize(n);
  for (uint32_t i = 0; i < n; i++) rd.Get(out->clip[i]);
  return rd.ok();
}

}  // namespace hu

BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase) { return InvalidateCall(hWnd, lpRect, bErase, false); }

BOOL ValidateRect(HWND hWnd, const RECT* lpRect) { return InvalidateCall(hWnd, lpRect, false, true); }

BOOL GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL) {
  WireWriter w;
  w.Put(FromHwnd(hWnd));
  WireMessage r = Call(op::kGetUpdateRect, w);
  if (Failed(r)) return FALSE;
  WireReader rd = r.reader();
  uint8_t has = rd.Take<uint8_t>();
  RECT rc = rd.Take<RECT>();
  // Written even when there is no update area; a failed call leaves the caller's rectangle as it
  // was.
  if (lpRect) *lpRect = rc;
  return has ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hWnd) {
  std::shared_ptr<LocalWindow> w;
  // For a window of another thread nothing is painted; the result only says whether the window
  // exists.
  if (!IsOwnThreadWindow(hWnd, &w)) return IsWindow(hWnd);
  // The procedure is called directly, so the painting is finished when this returns and does not
  // wait for the message loop. A hidden window or one without an update area gets no WM_PAINT.
  if (IsWindowVisible(hWnd) && GetUpdateRect(hWnd, nullptr, FALSE)) CallProc(w, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL RedrawWindow(HWND hWnd, const RECT* lprcUpdate, HRGN, UINT flags) {
  if (flags & RDW_INVALIDATE) InvalidateCall(hWnd, lprcUpdate, (flags & RDW_ERASE) != 0, false);
  if (flags & RDW_VALIDATE) InvalidateCall(hWnd, lprcUpdate, false, true);
  // Comes last, so that the immediate paint sees the area just invalidated or validated.
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateWindow(hWnd);
  return TRUE;
}

// A null result does not always mean the request failed: `rcPaint` is filled before the DC is
// made, and the DC is null when there is no paint target or CreateWindowDC gives none.
HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
  if (!lpPaint) return nullptr;
  *lpPaint = PAINTSTRUCT{};
  WireWriter w;
  w.Put(FromHwnd(hWnd));
  WireMessage r = Call(op::kBeginPaint, w);
  if (Failed(r)) return nullptr;
  WireReader rd = r.reader();
  lpPaint->rcPaint = rd.Take<RECT>();
  bool erase = rd.Take<uint8_t>() != 0;
  PaintTarget target;
  if (GetPaintTarget(hWnd, &target)) lpPaint->hdc = CreateWindowDC(hWnd, target, &lpPaint->rcPaint);
  // Sent after the DC is made, because the message carries it. A zero answer means the background
  // was not erased, so `fErase` stays TRUE and leaves that to the painting code.
  if (erase) lpPaint->fErase = SendMessageW(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(lpPaint->hdc), 0) ? FALSE : TRUE;
  return lpPaint->hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* lpPaint) {
  if (lpPaint && lpPaint->hdc) ReleaseWindowDC(lpPaint->hdc);
  return TRUE;
}

HDC GetDC(HWND hWnd) {
  PaintTarget target;
  // A null window skips the server and passes on a default target, with no top window and an empty
  // clip list.
  if (hWnd && !GetPaintTarget(hWnd, &target)) return nullptr;
  return CreateWindowDC(hWnd, target, nullptr);
}

HDC GetWindowDC(HWND hWnd) { return GetDC(hWnd); }

int ReleaseDC(HWND, HDC hDC) {
  if (!hDC) return 0;
  ReleaseWindowDC(hDC);
  return 1;
}

int SetWindowRgn(HWND hWnd, HRGN hRgn, BOOL) {
  std::vector<RECT> rects;
  // Read before anything is sent, so a bad handle leaves the window's region unchanged. A null
  // `hRgn` sends a count of zero, which is why an empty region must be sent as one empty
  // rectangle.
  if (hRgn && !GetRegionRects(hRgn, &rects)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (hRgn && rects.empty()) rects.push_back(RECT{0, 0, 0, 0});  // an empty region: nothing shows
  if (rects.size() > op::kMaxRegionRects) rects.resize(op::kMaxRegionRects);
  WireWriter w;
  w.Put(FromHwnd(hWnd));
  w.Put(static_cast<uint32_t>(rects.size()));
  for (const RECT& r : rects) w.Put(r);
  // On failure the region is not deleted and still belongs to the caller.
  if (Failed(Call(op::kSetWindowRgn, w))) return 0;
  // The region now belongs to the window: its rectangles are kept, the
  // object is freed.
  if (hRgn) DeleteObject(hRgn);
  return 1;
}
