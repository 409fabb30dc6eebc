// The edit control: single-line text entry, and multi-line text that
// programs fill with EM_SETSEL/EM_REPLACESEL. Its text is the window's
// title, so GetWindowText reads it from anywhere.
#include <windows.h>

#include <algorithm>

#include "win/controls.h"

namespace hu::win {
namespace {

struct EditState : ControlState {
  std::u16string text;
  size_t sel_start = 0;
  size_t sel_end = 0;
  size_t limit = 30000;
  bool modified = false;
};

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
  if (next.size() > s.limit) {
    Notify(h, EN_MAXTEXT);
    return;
  }
  s.text = std::move(next);
  s.sel_start = s.sel_end = a + with.size();
  Store(h, s, notify);
}

void Paint(HWND h, HDC dc, const EditState& s) {
  if (!dc) return;
  RECT rc;
  GetClientRect(h, &rc);
  DWORD style = StyleOf(h);
  FillRect(dc, &rc, GetSysColorBrush((style & ES_READONLY) ? COLOR_3DFACE : COLOR_WINDOW));
  RECT inner = {rc.left + 2, rc.top + 1, rc.right - 2, rc.bottom - 1};
  std::u16string shown = (style & ES_PASSWORD) ? std::u16string(s.text.size(), u'*') : s.text;
  UINT format = (style & ES_MULTILINE) ? DT_WORDBREAK | DT_EDITCONTROL : DT_SINGLELINE | DT_VCENTER;
  if (style & ES_CENTER) format |= DT_CENTER;
  if (style & ES_RIGHT) format |= DT_RIGHT;
  DrawLabel(h, dc, shown, inner, format | DT_NOPREFIX, COLOR_WINDOWTEXT);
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
    case WM_SETTEXT:
      s->text = lp ? reinterpret_cast<LPCWSTR>(lp) : u"";
      if (s->text.size() > s->limit) s->text.resize(s->limit);
      s->sel_start = s->sel_end = 0;
      s->modified = false;
      Store(h, *s, false);
      Notify(h, EN_CHANGE);
      return TRUE;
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
    case WM_LBUTTONDOWN:
      SetFocus(h);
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
