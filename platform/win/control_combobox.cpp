// The combo box control (drop-down list): shows the selected string; a tap
// opens its list below it, and choosing there selects and tells the parent
// (CBN_SELCHANGE). A program's CB_SETCURSEL is not told.
#include <windows.h>

#include "win/controls.h"
#include "win/list_items.h"

namespace hu::win {
namespace {

// Sizes the drop-down window and is also set as the list's row height; the two must agree for
// whole rows to fit.
constexpr int kItemHeight = 24;
constexpr int kListId = 1000;

struct ComboState : ControlState {
  // The combo's own strings and selection. The drop-down list is only a copy, filled anew at each
  // opening; `cursel` is negative while nothing is selected.
  ListItems items;
  // Doubles as the open flag: null means closed.
  HWND list = nullptr;  // the open drop-down list
};

// With `chosen` false the list's highlight is dropped and the selection stays. `s.list` is cleared
// before the window is destroyed and the parent told, so a nested call to Close returns at once.
void Close(HWND h, ComboState& s, bool chosen) {
  HWND list = s.list;
  if (!list) return;
  s.list = nullptr;
  int pick = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
  DestroyWindow(list);
  Notify(h, CBN_CLOSEUP);
  // LB_GETCURSEL gives -1 when nothing is picked. Picking the current item again sends only
  // CBN_CLOSEUP. Otherwise the selection is stored before CBN_SELCHANGE, so the parent can read
  // the new one.
  if (chosen && pick >= 0 && pick != s.items.cursel) {
    s.items.cursel = pick;
    Redraw(h);
    Notify(h, CBN_SELENDOK);
    Notify(h, CBN_SELCHANGE);
  }
}

void Open(HWND h, ComboState& s) {
  if (s.list || !s.items.count()) return;
  RECT rc;
  GetWindowRect(h, &rc);
  // A popup's owner has to be a top-level window, so this climbs past every WS_CHILD ancestor.
  HWND top = h;
  while (GetWindowLongW(top, GWL_STYLE) & WS_CHILD) top = GetParent(top);
  // At most eight rows show: 3 items give 72 pixels, 20 items give 192.
  int height = kItemHeight * std::min(s.items.count(), 8);
  Notify(h, CBN_DROPDOWN);
  s.list = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, TEXT("LISTBOX"), TEXT(""), WS_POPUP | WS_BORDER, rc.left, rc.bottom,
                           rc.right - rc.left, height, top, reinterpret_cast<HMENU>(kListId), nullptr, nullptr);
  if (!s.list) return;
  // The list's owner is the top-level window, so the list is told to report to the combo, whose
  // WM_COMMAND case waits for it.
  SendMessageW(s.list, kLbSetNotifyWindow, reinterpret_cast<WPARAM>(h), 0);
  SendMessageW(s.list, LB_SETITEMHEIGHT, 0, kItemHeight);
  // The list is created without LBS_SORT, so its indexes match those of `items` and Close can use
  // the pick directly.
  for (int i = 0; i < s.items.count(); i++)
    SendMessageW(s.list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.items.text(i).c_str()));
  SendMessageW(s.list, LB_SETCURSEL, static_cast<WPARAM>(s.items.cursel), 0);
  ShowWindow(s.list, SW_SHOWNA);
}

void Paint(HWND h, HDC dc, const ComboState& s) {
  if (!dc) return;
  RECT rc;
  GetClientRect(h, &rc);
  FillRect(dc, &rc, GetSysColorBrush(COLOR_WINDOW));
  FrameRect(dc, &rc, GetSysColorBrush(COLOR_WINDOWFRAME));
  if (s.items.cursel >= 0) {
    RECT text = {rc.left + 3, rc.top, rc.right - 3, rc.bottom};
    DrawLabel(h, dc, s.items.text(s.items.cursel), text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX,
              COLOR_WINDOWTEXT);
  }
}

}  // namespace

LRESULT CALLBACK ComboBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  ComboState* s = StateOf<ComboState>(h, msg);
  if (!s) return DefWindowProcW(h, msg, wp, lp);
  if (LRESULT font = 0; FontMessage(h, msg, wp, lp, &font)) return font;
  LRESULT r = 0;
  // The item store sees messages first; true means it has handled this one and `r` is the answer.
  if (s->items.Handle(msg, wp, lp, (StyleOf(h) & CBS_SORT) != 0, ListItems::kComboBox, &r)) {
    if (msg == CB_SETCURSEL || msg == CB_RESETCONTENT || msg == CB_DELETESTRING) Redraw(h);
    return r;
  }
  switch (msg) {
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN:
      SetFocus(h);
      if (s->list) Close(h, *s, false);
      else Open(h, *s);
      return 0;
    case WM_COMMAND:
      // The sender is compared with the open list, so commands from other windows are ignored.
      // Only LBN_DBLCLK commits the highlighted row.
      if (s->list && reinterpret_cast<HWND>(lp) == s->list && HIWORD(wp) == LBN_DBLCLK) Close(h, *s, true);
      return 0;
    case WM_KEYDOWN: {
      // Other keys give -2, which fails the range test below. Down from no selection (-1) picks
      // item 0; Up from item 0 gives -1 and changes nothing.
      int next = wp == VK_DOWN ? s->items.cursel + 1 : wp == VK_UP ? s->items.cursel - 1 : -2;
      if (next >= 0 && next < s->items.count()) {
        s->items.cursel = next;
        Redraw(h);
        Notify(h, CBN_SELCHANGE);
      }
      return 0;
    }
    case CB_SHOWDROPDOWN:
      if (wp) Open(h, *s);
      else Close(h, *s, false);
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return s->list != nullptr;
    case WM_SETFOCUS:
      Notify(h, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      Notify(h, CBN_KILLFOCUS);
      return 0;
    case WM_DESTROY:
      // The list is owned by the top-level window, not by the combo, so it would outlive the combo
      // if not destroyed here.
      if (s->list) DestroyWindow(s->list);
      s->list = nullptr;
      return 0;
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
      // A drop-down list has no text of its own: it is its selection's.
      if ((StyleOf(h) & 3) != CBS_DROPDOWNLIST) return DefWindowProcW(h, msg, wp, lp);
      const std::u16string none;
      const std::u16string& text = s->items.cursel >= 0 ? s->items.text(s->items.cursel) : none;
      if (msg == WM_GETTEXTLENGTH) return static_cast<LRESULT>(text.size());
      return CopyWindowText(text, reinterpret_cast<LPWSTR>(lp), wp);
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      return PaintControl(h, *s, Paint);
    default:
      return DefWindowProcW(h, msg, wp, lp);
  }
}

}  // namespace hu::win
