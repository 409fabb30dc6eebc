// The edit control: single-line text entry, and multi-line text that
// programs fill with EM_SETSEL/EM_REPLACESEL. Its text is the window's
// title, so GetWindowText reads it from anywhere. A multi-line edit wraps
// its text at words and scrolls by whole lines; with WS_VSCROLL it shows a
// scroll bar at its right edge, disabled while all the text is in view.
#include <windows.h>

#include <algorithm>

#include "win/controls.h"
#include "win/scroll_bar.h"

namespace hu::win {
namespace {

struct EditState : ControlState {
  std::u16string text;
  size_t sel_start = 0;
  size_t sel_end = 0;
  size_t limit = 30000;
  bool modified = false;
  int top = 0;          // first line in view (multi-line)
  bool dragging = false;  // the scroll bar's thumb is held
  int grab = 0;         // where on the thumb it was taken
};

constexpr UINT kWrapFormat = DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX;

bool HasBar(DWORD style) { return (style & ES_MULTILINE) && (style & WS_VSCROLL); }

RECT ClientOf(HWND h) {
  RECT rc;
  GetClientRect(h, &rc);
  return rc;
}

// Where the text goes: inset from the edges and, with a bar, left of it.
RECT TextRect(HWND h, DWORD style) {
  RECT rc = ClientOf(h);
  RECT inner = {rc.left + 2, rc.top + 1, rc.right - 2, rc.bottom - 1};
  if (HasBar(style)) inner.right = VScrollBarRect(rc).left - 2;
  return inner;
}

struct Metrics {
  int lines = 0;
  int line_height = 1;
};

// The lines `text` takes wrapped in the text rectangle, measured with the
// control's font by the same DrawText that paints it.
Metrics Measure(HWND h, DWORD style, const std::u16string& text) {
  Metrics m;
  RECT inner = TextRect(h, style);
  HDC dc = GetDC(h);
  if (!dc) return m;
  std::shared_ptr<LocalWindow> w = FindLocal(h);
  HGDIOBJ old = w && w->font ? SelectObject(dc, w->font) : nullptr;
  RECT one = {0, 0, 1000, 0};
  m.line_height = std::max(1, DrawText(dc, TEXT("X"), 1, &one, DT_CALCRECT | DT_NOPREFIX));
  if (!text.empty()) {
    RECT r = {0, 0, std::max(1, static_cast<int>(inner.right - inner.left)), 0};
    m.lines = DrawText(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | kWrapFormat) / m.line_height;
  }
  if (old) SelectObject(dc, old);
  ReleaseDC(h, dc);
  return m;
}

ScrollRange RangeOf(HWND h, DWORD style, const EditState& s) {
  Metrics m = Measure(h, style, s.text);
  RECT inner = TextRect(h, style);
  ScrollRange r;
  r.count = m.lines;
  r.page = std::max(1, static_cast<int>(inner.bottom - inner.top) / m.line_height);
  r.pos = s.top;
  return r;
}

void ScrollTo(HWND h, EditState& s, int top) {
  if (top == s.top) return;
  s.top = top;
  Redraw(h);
}

// The caret's line comes into view, as few lines scrolled as it takes.
void ScrollCaret(HWND h, DWORD style, EditState& s) {
  if (!(style & ES_MULTILINE)) return;
  ScrollRange r = RangeOf(h, style, s);
  int caret = std::max(0, Measure(h, style, s.text.substr(0, std::min(s.sel_end, s.text.size()))).lines - 1);
  int top = s.top;
  if (caret < top) top = caret;
  else if (caret >= top + r.page) top = caret - r.page + 1;
  ScrollTo(h, s, std::clamp(top, 0, std::max(0, r.count - 1)));
}

void Store(HWND h, EditState& s, bool notify) {
  DefWindowProcW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s.text.c_str()));
  Redraw(h);
  if (notify) {
    s.modified = true;
    Notify(h, EN_UPDATE);
    Notify(h, EN_CHANGE);
  }
}

void Replace(HWND h, EditState& s, std::u16string_view with, bool notify) {
  size_t a = std::min(s.sel_start, s.sel_end), b = std::max(s.sel_start, s.sel_end);
  a = std::min(a, s.text.size());
  b = std::min(b, s.text.size());
  std::u16string next = s.text.substr(0, a) + std::u16string(with) + s.text.substr(b);
  // A text set longer than the limit stays editable: what is deleted goes,
  // and new text comes in only while the whole stays within the limit (and
  // what a window holds).
  if (!with.empty() && (next.size() > s.limit || next.size() > op::kMaxWindowText)) {
    Notify(h, EN_MAXTEXT);
    return;
  }
  s.text = std::move(next);
  s.sel_start = s.sel_end = a + with.size();
  Store(h, s, notify);
  const DWORD style = StyleOf(h);
  if (s.top > 0) s.top = std::min(s.top, std::max(0, RangeOf(h, style, s).count - 1));  // the text shrank
  if (style & ES_AUTOVSCROLL) ScrollCaret(h, style, s);
}

void Paint(HWND h, HDC dc, const EditState& s) {
  if (!dc) return;
  RECT rc;
  GetClientRect(h, &rc);
  DWORD style = StyleOf(h);
  FillRect(dc, &rc, GetSysColorBrush((style & ES_READONLY) ? COLOR_3DFACE : COLOR_WINDOW));
  RECT inner = TextRect(h, style);
  std::u16string shown = (style & ES_PASSWORD) ? std::u16string(s.text.size(), u'*') : s.text;
  UINT format = (style & ES_MULTILINE) ? kWrapFormat : DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
  if (style & ES_CENTER) format |= DT_CENTER;
  if (style & ES_RIGHT) format |= DT_RIGHT;
  if (s.top > 0 && (style & ES_MULTILINE)) {
    // Lines above the first in view are drawn out of the text rectangle.
    RECT shifted = inner;
    shifted.top -= s.top * Measure(h, style, std::u16string()).line_height;
    int saved = SaveDC(dc);
    IntersectClipRect(dc, inner.left, inner.top, inner.right, inner.bottom);
    DrawLabel(h, dc, shown, shifted, format, COLOR_WINDOWTEXT);
    RestoreDC(dc, saved);
  } else {
    DrawLabel(h, dc, shown, inner, format, COLOR_WINDOWTEXT);
  }
  if (HasBar(style)) PaintVScrollBar(dc, VScrollBarRect(rc), RangeOf(h, style, s));
}

}  // namespace

LRESULT CALLBACK EditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  EditState* s = StateOf<EditState>(h, msg);
  if (!s) return DefWindowProcW(h, msg, wp, lp);
  if (LRESULT font = 0; FontMessage(h, msg, wp, lp, &font)) return font;
  const DWORD style = StyleOf(h);
  switch (msg) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
      if (cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) s->text = cs->lpszName;
      return 0;
    }
    case WM_GETDLGCODE:
      return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | ((style & ES_MULTILINE) ? DLGC_WANTALLKEYS : 0);
    case WM_SETTEXT: {
      // The limit holds for what the user types, not for what the program sets.
      std::u16string_view text = lp ? std::u16string_view(reinterpret_cast<LPCWSTR>(lp)) : u"";
      if (!WindowTextFits(text.size())) return FALSE;
      s->text = text;
      s->sel_start = s->sel_end = 0;
      s->modified = false;
      s->top = 0;  // a new text shows its beginning
      Store(h, *s, false);
      Notify(h, EN_CHANGE);
      return TRUE;
    }
    case WM_CHAR: {
      if (style & ES_READONLY) return 0;
      WCHAR ch = static_cast<WCHAR>(wp);
      if (ch == 8) {
        if (s->sel_start == s->sel_end && s->sel_start > 0) s->sel_start--;
        Replace(h, *s, u"", true);
      } else if (ch >= 0x20 || (ch == '\r' && (style & ES_MULTILINE) && (style & ES_WANTRETURN))) {
        if ((style & ES_NUMBER) && (ch < '0' || ch > '9')) return 0;
        if (style & ES_UPPERCASE && ch >= 'a' && ch <= 'z') ch = static_cast<WCHAR>(ch - 'a' + 'A');
        if (style & ES_LOWERCASE && ch >= 'A' && ch <= 'Z') ch = static_cast<WCHAR>(ch - 'A' + 'a');
        std::u16string one = ch == '\r' ? std::u16string(u"\r\n") : std::u16string(1, ch);
        Replace(h, *s, one, true);
      }
      return 0;
    }
    case WM_KEYDOWN:
      if (wp == VK_LEFT && s->sel_end > 0) s->sel_start = s->sel_end = s->sel_end - 1;
      else if (wp == VK_RIGHT && s->sel_end < s->text.size()) s->sel_start = s->sel_end = s->sel_end + 1;
      else if (wp == VK_HOME) s->sel_start = s->sel_end = 0;
      else if (wp == VK_END) s->sel_start = s->sel_end = s->text.size();
      else if (wp == VK_DELETE && !(style & ES_READONLY)) {
        if (s->sel_start == s->sel_end && s->sel_end < s->text.size()) s->sel_end++;
        Replace(h, *s, u"", true);
      }
      return 0;
    case EM_GETSEL:
      if (wp) *reinterpret_cast<DWORD*>(wp) = static_cast<DWORD>(s->sel_start);
      if (lp) *reinterpret_cast<DWORD*>(lp) = static_cast<DWORD>(s->sel_end);
      return MAKELONG(std::min<size_t>(s->sel_start, 0xFFFF), std::min<size_t>(s->sel_end, 0xFFFF));
    case EM_SETSEL: {
      // -1 as the start removes the selection; -1 as the end means the end.
      auto start = static_cast<LONG>(wp), end = static_cast<LONG>(lp);
      size_t n = s->text.size();
      if (start < 0) {
        s->sel_start = s->sel_end = std::min(s->sel_end, n);
      } else {
        s->sel_start = std::min(static_cast<size_t>(start), n);
        s->sel_end = end < 0 ? n : std::min(static_cast<size_t>(end), n);
      }
      Redraw(h);
      return 0;
    }
    case EM_REPLACESEL:
      Replace(h, *s, lp ? std::u16string_view(reinterpret_cast<LPCWSTR>(lp)) : std::u16string_view(), true);
      return 0;
    case EM_SETREADONLY:
      SetWindowLongW(h, GWL_STYLE, wp ? (style | ES_READONLY) : (style & ~static_cast<DWORD>(ES_READONLY)));
      Redraw(h);
      return TRUE;
    case EM_LIMITTEXT:
      s->limit = wp ? static_cast<size_t>(wp) : 0x7FFFFFFE;
      return 0;
    case EM_GETMODIFY:
      return s->modified;
    case EM_SETMODIFY:
      s->modified = wp != 0;
      return 0;
    case EM_GETLINECOUNT:
      return 1 + std::count(s->text.begin(), s->text.end(), u'\n');
    case EM_GETFIRSTVISIBLELINE:
      return (style & ES_MULTILINE) ? s->top : 0;
    case EM_LINESCROLL: {
      if (!(style & ES_MULTILINE)) return FALSE;
      // As far as the last line at the top, no further.
      ScrollRange r = RangeOf(h, style, *s);
      ScrollTo(h, *s, std::clamp(s->top + static_cast<int>(lp), 0, std::max(0, r.count - 1)));
      return TRUE;
    }
    case EM_SCROLLCARET:
      ScrollCaret(h, style, *s);
      return TRUE;
    case WM_VSCROLL:
      if (style & ES_MULTILINE)
        ScrollTo(h, *s, VScrollRequest(RangeOf(h, style, *s), LOWORD(wp), static_cast<short>(HIWORD(wp))));
      return 0;
    case WM_LBUTTONDOWN: {
      SetFocus(h);
      if (!HasBar(style)) return 0;
      RECT bar = VScrollBarRect(ClientOf(h));
      ScrollRange r = RangeOf(h, style, *s);
      POINT p = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      switch (HitVScrollBar(bar, r, p)) {
        case ScrollHit::kLineUp: ScrollTo(h, *s, VScrollRequest(r, SB_LINEUP, 0)); break;
        case ScrollHit::kLineDown: ScrollTo(h, *s, VScrollRequest(r, SB_LINEDOWN, 0)); break;
        case ScrollHit::kPageUp: ScrollTo(h, *s, VScrollRequest(r, SB_PAGEUP, 0)); break;
        case ScrollHit::kPageDown: ScrollTo(h, *s, VScrollRequest(r, SB_PAGEDOWN, 0)); break;
        case ScrollHit::kThumb:
          s->dragging = true;
          s->grab = p.y - VScrollThumbRect(bar, r).top;
          SetCapture(h);
          break;
        case ScrollHit::kNone: break;
      }
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s->dragging) {
        ScrollRange r = RangeOf(h, style, *s);
        ScrollTo(h, *s, VScrollDragPos(VScrollBarRect(ClientOf(h)), r, GET_Y_LPARAM(lp) - s->grab));
      }
      return 0;
    case WM_LBUTTONUP:
      if (s->dragging) {
        s->dragging = false;
        ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED:
      s->dragging = false;
      return 0;
    case WM_SETFOCUS:
      Notify(h, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      Notify(h, EN_KILLFOCUS);
      return 0;
    case WM_ENABLE:
      Redraw(h);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      return PaintControl(h, *s, Paint);
    default:
      return DefWindowProcW(h, msg, wp, lp);
  }
}

}  // namespace hu::win
