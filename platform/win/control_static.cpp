// The static control: text, filled or framed rectangles, a bitmap. Without
// SS_NOTIFY it lets touches through to what lies under it.
#include <windows.h>

#include "win/controls.h"

namespace hu::win {
namespace {

struct StaticState : ControlState {
  HANDLE image = nullptr;
};

// WM_CTLCOLORSTATIC: the parent sets the text colours on `dc` and answers
// the background brush. It is asked only on its own thread, as the system
// does; otherwise, or without a parent, the default colours hold.
HBRUSH ColorsFromParent(HWND h, HDC dc) {
  HWND parent = GetParent(h);
  auto wp = reinterpret_cast<WPARAM>(dc);
  auto lp = reinterpret_cast<LPARAM>(h);
  if (parent && GetWindowThreadProcessId(parent, nullptr) == GetCurrentThreadId()) {
    return reinterpret_cast<HBRUSH>(SendMessageW(parent, WM_CTLCOLORSTATIC, wp, lp));
  }
  return reinterpret_cast<HBRUSH>(DefWindowProcW(h, WM_CTLCOLORSTATIC, wp, lp));
}

void Paint(HWND h, HDC dc, const StaticState& s) {
  if (!dc) return;
  RECT rc;
  GetClientRect(h, &rc);
  DWORD style = StyleOf(h);
  switch (style & SS_TYPEMASK) {
    case SS_BLACKRECT:
      FillRect(dc, &rc, GetSysColorBrush(COLOR_WINDOWTEXT));
      return;
    case SS_GRAYRECT:
      FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNSHADOW));
      return;
    case SS_WHITERECT:
      FillRect(dc, &rc, GetSysColorBrush(COLOR_WINDOW));
      return;
    case SS_BLACKFRAME:
      FrameRect(dc, &rc, GetSysColorBrush(COLOR_WINDOWTEXT));
      return;
    case SS_BITMAP:
      if (s.image) {
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, s.image);
        BitBlt(dc, 0, 0, rc.right, rc.bottom, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
      }
      return;
    default:
      break;
  }
  UINT format = DT_WORDBREAK | ((style & SS_NOPREFIX) ? DT_NOPREFIX : 0);
  if ((style & SS_TYPEMASK) == SS_CENTER) format |= DT_CENTER;
  if ((style & SS_TYPEMASK) == SS_RIGHT) format |= DT_RIGHT;
  if ((style & SS_TYPEMASK) == SS_LEFTNOWORDWRAP) format = DT_SINGLELINE;
  if (style & SS_CENTERIMAGE) format = (format & ~static_cast<UINT>(DT_WORDBREAK)) | DT_VCENTER | DT_SINGLELINE;
  // The whole face first, with the parent's brush: a shorter text leaves
  // nothing of a longer one behind. The parent's colours and background
  // mode on `dc` stand for the text.
  if (HBRUSH brush = ColorsFromParent(h, dc)) FillRect(dc, &rc, brush);
  if (style & WS_DISABLED) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  std::u16string text = TextOf(h);
  if (text.empty()) return;
  std::shared_ptr<LocalWindow> w = FindLocal(h);
  HGDIOBJ old = w && w->font ? SelectObject(dc, w->font) : nullptr;
  DrawText(dc, text.c_str(), static_cast<int>(text.size()), &rc, format);
  if (old) SelectObject(dc, old);
}

}  // namespace

LRESULT CALLBACK StaticProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  StaticState* s = StateOf<StaticState>(h, msg);
  if (!s) return DefWindowProcW(h, msg, wp, lp);
  if (LRESULT font = 0; FontMessage(h, msg, wp, lp, &font)) return font;
  switch (msg) {
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_LBUTTONDOWN:
      if (StyleOf(h) & SS_NOTIFY) Notify(h, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (StyleOf(h) & SS_NOTIFY) Notify(h, STN_DBLCLK);
      return 0;
    case STM_SETIMAGE:
    case STM_SETICON: {
      HANDLE old = s->image;
      s->image = reinterpret_cast<HANDLE>(msg == STM_SETICON ? wp : lp);
      Redraw(h);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
    case STM_GETICON:
      return reinterpret_cast<LRESULT>(s->image);
    case WM_SETTEXT:
    case WM_ENABLE: {
      LRESULT r = DefWindowProcW(h, msg, wp, lp);
      Redraw(h);
      return r;
    }
    case WM_PAINT:
      return PaintControl(h, *s, Paint);
    default:
      return DefWindowProcW(h, msg, wp, lp);
  }
}

}  // namespace hu::win
