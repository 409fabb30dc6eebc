// The list box control: a column of strings, one selected. A user's choice
// is told to the parent (LBN_SELCHANGE with LBS_NOTIFY); a program's
// LB_SETCURSEL is not. Either scrolls the selected row into view.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "win/controls.h"
#include "win/list_items.h"

namespace hu::win {
namespace {

// Draws a column of equal-height rows and turns clicks, arrow keys and LB_ messages into changes
// of one selection. ListBoxProc offers a message to the font helper first, then to the item store,
// and handles what is left itself. Clicks and keys go through Choose, which moves the selection,
// scrolls, repaints and then notifies through Tell. The first visible row, `top`, ties this
// together: Paint draws from it and a click is counted from it.
struct ListBoxState : ControlState {
  ListItems items;
  int top = 0;
  int item_height = 20;
  HWND notify = nullptr;  // instead of the parent (a combo box's list)
};

void Tell(HWND h, ListBoxState& s, WORD code) {
  if (!(StyleOf(h) & LBS_NOTIFY) && !s.notify) return;
  // A notify window replaces the parent and needs no LBS_NOTIFY. The id and handle sent are still
  // those of the list.
  HWND to = s.notify ? s.notify : GetParent(h);
  if (to) SendMessageW(to, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), code), reinterpret_cast<LPARAM>(h));
}

void Paint(HWND h, HDC dc, const ListBoxState& s) {
  if (!dc) return;
  RECT rc;
  GetClientRect(h, &rc);
  FillRect(dc, &rc, GetSysColorBrush(COLOR_WINDOW));
  for (int i = s.top; i < s.items.count(); i++) {
    RECT row = {rc.left, rc.top + (i - s.top) * s.item_height, rc.right, rc.top + (i - s.top + 1) * s.item_height};
    // A row cut by the bottom edge is still drawn; the loop ends at the first one wholly below it.
    if (row.top >= rc.bottom) break;
    bool selected = i == s.items.cursel;
    if (selected) FillRect(dc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
    row.left += 2;
    DrawLabel(h, dc, s.items.text(i), row, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX,
              selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
  }
  if (StyleOf(h) & WS_BORDER) FrameRect(dc, &rc, GetSysColorBrush(COLOR_WINDOWFRAME));
}

// The selected row comes into view, as few rows scrolled as it takes.
void ScrollToSelection(HWND h, ListBoxState& s) {
  const int sel = s.items.cursel;
  if (sel < 0) return;
  RECT rc;
  GetClientRect(h, &rc);
  // Only whole rows count, and at least one: a height of 110 with rows of 20 gives 5. Selecting
  // row 7 with `top` at 0 then sets `top` to 7 - 5 + 1 = 3.
  const int rows = std::max(1, static_cast<int>(rc.bottom - rc.top) / std::max(1, s.item_height));
  if (sel < s.top) s.top = sel;
  else if (sel >= s.top + rows) s.top = sel - rows + 1;
}

void Choose(HWND h, ListBoxState& s, int index) {
  // A click below the last row or on the row already selected ends here, without a notification.
  if (index < 0 || index >= s.items.count() || index == s.items.cursel) return;
  s.items.cursel = index;
  ScrollToSelection(h, s);
  Redraw(h);
  // Last, because SendMessageW waits for the receiver, which may ask for the selection and must
  // find the new one.
  Tell(h, s, LBN_SELCHANGE);
}

}  // namespace

LRESULT CALLBACK ListBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  ListBoxState* s = StateOf<ListBoxState>(h, msg);
  if (!s) return DefWindowProcW(h, msg, wp, lp);
  if (LRESULT font = 0; FontMessage(h, msg, wp, lp, &font)) return font;
  LRESULT r = 0;
  if (s->items.Handle(msg, wp, lp, (StyleOf(h) & LBS_SORT) != 0, ListItems::kListBox, &r)) {
    if (msg == LB_SETCURSEL) ScrollToSelection(h, *s);
    if (msg == LB_RESETCONTENT) s->top = 0;
    if (msg != LB_GETCURSEL && msg != LB_GETCOUNT && msg != LB_GETTEXT && msg != LB_GETTEXTLEN &&
        msg != LB_GETITEMDATA && msg != LB_FINDSTRINGEXACT)
      Redraw(h);
    return r;
  }
  switch (msg) {
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case LB_SETTOPINDEX:
      if (static_cast<int>(wp) >= s->items.count() && s->items.count()) return LB_ERR;
      s->top = static_cast<int>(wp);
      Redraw(h);
      return LB_OKAY;
    case LB_GETTOPINDEX:
      return s->top;
    case LB_SETITEMHEIGHT:
      // Zero is refused because WM_LBUTTONDOWN divides by the height.
      if (LOWORD(lp) == 0) return LB_ERR;
      s->item_height = LOWORD(lp);
      Redraw(h);
      return LB_OKAY;
    case LB_GETITEMHEIGHT:
      return s->item_height;
    case kLbSetNotifyWindow:
      s->notify = reinterpret_cast<HWND>(wp);
      return 0;
    case WM_LBUTTONDOWN:
      SetFocus(h);
      // With `top` at 3 and rows of 20, a click at y = 45 chooses row 3 + 2 = 5.
      Choose(h, *s, s->top + GET_Y_LPARAM(lp) / s->item_height);
      return 0;
    case WM_LBUTTONUP:
      if (s->notify) Tell(h, *s, LBN_DBLCLK);  // the combo box's list closes on a release
      return 0;
    case WM_KEYDOWN:
      // From -1, no selection, either key chooses row 0. At the ends Choose drops the move.
      if (wp == VK_DOWN) Choose(h, *s, s->items.cursel + 1);
      else if (wp == VK_UP) Choose(h, *s, std::max(0, s->items.cursel - 1));
      return 0;
    case WM_SETFOCUS:
      Tell(h, *s, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      Tell(h, *s, LBN_KILLFOCUS);
      return 0;
    case WM_ERASEBKGND:
      // Paint fills the whole client area, so no separate erase is needed.
      return 1;
    case WM_PAINT:
      return PaintControl(h, *s, Paint);
    default:
      return DefWindowProcW(h, msg, wp, lp);
  }
}

}  // namespace hu::win
