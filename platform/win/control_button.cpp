// The button control: push buttons (owner-drawn too), check boxes, radio
// buttons and group boxes.
//
// Mouse handling as the platform's: a press captures the mouse, shows the
// button pushed and takes the focus; the release clicks only if the button
// is still pushed then, so BM_SETSTATE(FALSE) or a lost capture in between
// cancels the click.
#include <windows.h>

#include "win/controls.h"

namespace hu::win {
namespace {

struct ButtonState : ControlState {
  // The low two bits hold the check value (0 unchecked, 1 checked, 2 indeterminate), so code that
  // reads or replaces it masks with 3. BM_GETSTATE returns the whole word.
  UINT state = 0;  // BST_ check bits | BST_PUSHED | BST_FOCUS
  // True from a mouse press until its release or the loss of the capture. A press of the space bar
  // sets BST_PUSHED but not this.
  bool tracking = false;
};

// The type is a number in the low style bits, not a set of flags, so it is compared with ==. It is
// read from the style on each message, so a BM_SETSTYLE counts from the next one.
UINT TypeOf(HWND h) { return StyleOf(h) & BS_TYPEMASK; }

bool IsCheckType(UINT type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON || type == BS_3STATE ||
         type == BS_AUTO3STATE || type == BS_AUTORADIOBUTTON;
}

// Has the parent draw the button into `dc`, which stays the caller's to release. The parent learns
// the state from `itemState` alone, so `s` must be up to date before the call.
void DrawItem(HWND h, HDC dc, UINT action, const ButtonState& s) {
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_BUTTON;
  dis.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
  dis.itemAction = action;
  if (s.state & BST_PUSHED) dis.itemState |= ODS_SELECTED;
  if (s.state & BST_FOCUS) dis.itemState |= ODS_FOCUS;
  if (s.state & BST_CHECKED) dis.itemState |= ODS_CHECKED;
  if (StyleOf(h) & WS_DISABLED) dis.itemState |= ODS_DISABLED | ODS_GRAYED;
  dis.hwndItem = h;
  dis.hDC = dc;
  GetClientRect(h, &dis.rcItem);
  // Sent, not posted: `dis` lives on this stack frame and the caller gives up the DC right after.
  SendMessageW(GetParent(h), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

void Paint(HWND h, HDC dc, const ButtonState& s) {
  if (!dc) return;
  RECT rc;
  GetClientRect(h, &rc);
  UINT type = TypeOf(h);
  std::u16string text = TextOf(h);
  int text_color = (StyleOf(h) & WS_DISABLED) ? COLOR_GRAYTEXT : COLOR_BTNTEXT;
  if (type == BS_GROUPBOX) {
    // The frame starts 8 pixels down, so its top edge runs through the middle of the 16-pixel
    // caption strip. The inside is not filled.
    RECT frame = {rc.left, rc.top + 8, rc.right, rc.bottom};
    FrameRect(dc, &frame, GetSysColorBrush(COLOR_BTNSHADOW));
    DrawLabel(h, dc, text, RECT{rc.left + 8, rc.top, rc.right - 8, rc.top + 16}, DT_LEFT | DT_SINGLELINE, text_color);
    return;
  }
  if (IsCheckType(type)) {
    FillRect(dc, &rc, GetSysColorBrush(COLOR_3DFACE));
    // Centres the 13-pixel box: a client height of 21 gives top 4, so the box spans 4 to 17.
    int top = (rc.bottom - 13) / 2;
    RECT box = {rc.left, top, rc.left + 13, top + 13};
    FillRect(dc, &box, GetSysColorBrush((s.state & BST_PUSHED) ? COLOR_BTNFACE : COLOR_WINDOW));
    FrameRect(dc, &box, GetSysColorBrush(COLOR_WINDOWTEXT));
    // Both marks are the same 7-pixel square (13 less 3 on each side); only the colour tells
    // checked from indeterminate.
    if (s.state & (BST_CHECKED | BST_INDETERMINATE)) {
      RECT mark = {box.left + 3, box.top + 3, box.right - 3, box.bottom - 3};
      FillRect(dc, &mark, GetSysColorBrush((s.state & BST_CHECKED) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    }
    DrawLabel(h, dc, text, RECT{rc.left + 18, rc.top, rc.right, rc.bottom}, DT_LEFT | DT_VCENTER | DT_SINGLELINE,
              text_color);
    return;
  }
  FillRect(dc, &rc, GetSysColorBrush((s.state & BST_PUSHED) ? COLOR_BTNSHADOW : COLOR_BTNFACE));
  FrameRect(dc, &rc, GetSysColorBrush(COLOR_WINDOWTEXT));
  // A second frame one pixel further in makes the default button's border two pixels thick.
  if (type == BS_DEFPUSHBUTTON) {
    RECT inner = {rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1};
    FrameRect(dc, &inner, GetSysColorBrush(COLOR_WINDOWTEXT));
  }
  DrawLabel(h, dc, text, rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE, text_color);
}

// A state change shows at once: owner-drawn buttons hear of it as ODA_SELECT
// or ODA_FOCUS.
void Update(HWND h, ButtonState& s, UINT action) {
  if (TypeOf(h) == BS_OWNERDRAW) {
    HDC dc = GetDC(h);
    DrawItem(h, dc, action, s);
    ReleaseDC(h, dc);
  } else {
    Redraw(h);
  }
}

void SetPushed(HWND h, ButtonState& s, bool on) {
  // An unchanged state draws nothing, so mouse moves within the button and a repeating space key
  // cause no repaint and no extra ODA_SELECT.
  if (((s.state & BST_PUSHED) != 0) == on) return;
  s.state = on ? (s.state | BST_PUSHED) : (s.state & ~static_cast<UINT>(BST_PUSHED));
  Update(h, s, ODA_SELECT);
}

void SetCheck(HWND h, ButtonState& s, UINT check) {
  if ((s.state & 3) == (check & 3)) return;
  // Only the check bits are replaced: a focused, pushed and checked button (8 + 4 + 1 = 13) set to
  // unchecked becomes 12.
  s.state = (s.state & ~3u) | (check & 3);
  Update(h, s, ODA_SELECT);
}

// The automatic types change their check before BN_CLICKED goes out, so a parent that then asks
// BM_GETCHECK gets the new value. Other types keep their state and only notify, which leaves the
// check to the parent.
void Click(HWND h, ButtonState& s) {
  switch (TypeOf(h)) {
    case BS_AUTOCHECKBOX:
      // Only BST_CHECKED is tested, so an indeterminate box becomes checked.
      SetCheck(h, s, (s.state & BST_CHECKED) ? BST_UNCHECKED : BST_CHECKED);
      break;
    case BS_AUTO3STATE:
      // Cycles 0, 1, 2 and back to 0: unchecked, checked, indeterminate.
      SetCheck(h, s, ((s.state & 3) + 1) % 3);
      break;
    case BS_AUTORADIOBUTTON: {
      // Checked here, unchecked in the rest of its group.
      HWND parent = GetParent(h);
      HWND first = h;
      // Walks back to the nearest sibling with WS_GROUP, or to the first sibling if none has it. A
      // button that itself starts a group stays `first`.
      for (HWND p = h; p && !(StyleOf(p) & WS_GROUP);) {
        p = GetWindow(p, GW_HWNDPREV);
        if (p) first = p;
      }
      // Runs to the next WS_GROUP window, excepting `first`, which usually carries the flag
      // itself. With siblings A (group), B, C, D (group), a click on C visits A, B and C and stops
      // at D.
      for (HWND w = first; w; w = GetWindow(w, GW_HWNDNEXT)) {
        if (w != first && (StyleOf(w) & WS_GROUP)) break;
        // Siblings are asked for their kind, so labels or check boxes in the group are left alone.
        // Both radio types answer with this flag in ButtonProc.
        if (w != h && (SendMessageW(w, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON))
          SendMessageW(w, BM_SETCHECK, BST_UNCHECKED, 0);
      }
      (void)parent;
      SetCheck(h, s, BST_CHECKED);
      break;
    }
    default:
      break;
  }
  Notify(h, BN_CLICKED);
}

}  // namespace

LRESULT CALLBACK ButtonProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  ButtonState* s = StateOf<ButtonState>(h, msg);
  if (!s) return DefWindowProcW(h, msg, wp, lp);
  if (LRESULT font = 0; FontMessage(h, msg, wp, lp, &font)) return font;
  const UINT type = TypeOf(h);
  switch (msg) {
    case WM_GETDLGCODE:
      if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (type == BS_PUSHBUTTON || type == BS_OWNERDRAW) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      return DLGC_BUTTON;
    case WM_LBUTTONDOWN:
    // A double click counts as another press, so two quick taps give two clicks.
    case WM_LBUTTONDBLCLK:
      if (type == BS_GROUPBOX) return 0;
      SetCapture(h);
      s->tracking = true;
      SetPushed(h, *s, true);
      SetFocus(h);
      return 0;
    case WM_MOUSEMOVE:
      if (s->tracking) {
        RECT rc;
        GetClientRect(h, &rc);
        // The capture brings moves from outside the window too, where coordinates can be negative,
        // hence the signed macros. Sliding off releases the button's look and sliding back pushes
        // it again.
        POINT pt = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        SetPushed(h, *s, PtInRect(&rc, pt) != FALSE);
      }
      return 0;
    case WM_LBUTTONUP: {
      if (!s->tracking) return 0;
      // Cleared before ReleaseCapture, whose WM_CAPTURECHANGED then finds nothing to cancel. The
      // pushed bit is read before SetPushed clears it.
      s->tracking = false;
      bool click = (s->state & BST_PUSHED) != 0;
      SetPushed(h, *s, false);
      ReleaseCapture();
      if (click) Click(h, *s);
      return 0;
    }
    case WM_CAPTURECHANGED:
      if (s->tracking) {
        s->tracking = false;
        SetPushed(h, *s, false);
      }
      return 0;
    case WM_KEYDOWN:
      if (wp == VK_SPACE && type != BS_GROUPBOX) SetPushed(h, *s, true);
      return 0;
    case WM_KEYUP:
      // A release of the space bar clicks only if the button is still pushed, so one whose press
      // went to another window does nothing here.
      if (wp == VK_SPACE && (s->state & BST_PUSHED)) {
        SetPushed(h, *s, false);
        Click(h, *s);
      }
      return 0;
    case BM_CLICK:
      // Clicks directly, with no pushed look, capture or focus change.
      if (!(StyleOf(h) & WS_DISABLED)) Click(h, *s);
      return 0;
    case BM_GETCHECK:
      return s->state & 3;
    case BM_SETCHECK:
      if (IsCheckType(type)) SetCheck(h, *s, static_cast<UINT>(wp));
      return 0;
    case BM_GETSTATE:
      return s->state;
    case BM_SETSTATE:
      SetPushed(h, *s, wp != 0);
      return 0;
    case BM_SETSTYLE:
      // Only the low word, which holds the button styles, is replaced; WS_ bits such as WS_CHILD
      // and WS_VISIBLE in the high word survive.
      SetWindowLongW(h, GWL_STYLE, (StyleOf(h) & ~static_cast<DWORD>(0xFFFF)) | (wp & 0xFFFF));
      if (lp) Redraw(h);
      return 0;
    case WM_SETFOCUS:
      // The bit is set before Update, so an owner-drawn button's parent already sees ODS_FOCUS.
      s->state |= BST_FOCUS;
      Update(h, *s, ODA_FOCUS);
      if (StyleOf(h) & BS_NOTIFY) Notify(h, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s->state &= ~static_cast<UINT>(BST_FOCUS);
      Update(h, *s, ODA_FOCUS);
      if (StyleOf(h) & BS_NOTIFY) Notify(h, BN_KILLFOCUS);
      return 0;
    case WM_ENABLE:
      Redraw(h);
      return 0;
    case WM_SETTEXT: {
      // The new text must be stored before the redraw, since Paint reads it back from the window.
      LRESULT r = DefWindowProcW(h, msg, wp, lp);
      Redraw(h);
      return r;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      if (type == BS_OWNERDRAW) DrawItem(h, dc, ODA_DRAWENTIRE, *s);
      else Paint(h, dc, *s);
      EndPaint(h, &ps);
      return 0;
    }
    default:
      return DefWindowProcW(h, msg, wp, lp);
  }
}

}  // namespace hu::win
