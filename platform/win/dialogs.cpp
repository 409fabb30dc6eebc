// Dialogs: templates, the dialog manager's default procedure, keyboard
// navigation and the modal loop.
//
// A template is the standard in-memory DLGTEMPLATE layout. Its coordinates
// are pixels (see GetDialogBaseUnits).
#include <windows.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "win/messages.h"
#include "win/state.h"

using namespace hu;
using namespace hu::win;

namespace {

// Turns a dialog template into a window with its controls, then runs it modeless or in a modal
// loop. Parse reads the whole template through a bounds-checked Reader before any window is made.
// Creation builds the dialog hidden, adds the controls, sends WM_INITDIALOG and shows it last. The
// modal loop hands messages to IsDialogMessageW for keyboard handling until EndDialog sets a flag.
// That flag, the result, the owner and the last focus live in the window's LocalWindow record,
// which the functions here share.
constexpr size_t kMaxTemplate = 64 * 1024;  // an indirect template has no size: this bounds the reading
constexpr WORD kMaxItems = 255;

struct Item {
  DLGITEMTEMPLATE head{};
  std::u16string cls;
  std::u16string title;
  // The ordinal itself is not kept; such a control is created with a null window text.
  bool title_is_ordinal = false;
  // Handed to the control as its creation parameter, or null when empty.
  std::vector<uint8_t> data;
};

struct Template {
  DLGTEMPLATE head{};
  std::u16string cls;
  std::u16string title;
  WORD font_points = 0;
  std::u16string font_face;
  std::vector<Item> items;
};

// Reads the template front to back. The first read past the end clears `ok_`, and every later Get
// fails too, so a caller may check after several steps.
class Reader {
 public:
  Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  bool ok() const { return ok_; }
  template <class T>
  bool Get(T* v) {
    // `at_` never passes `n_`, so this subtraction cannot wrap below zero.
    if (!ok_ || n_ - at_ < sizeof(T)) return ok_ = false;
    memcpy(v, p_ + at_, sizeof(T));
    at_ += sizeof(T);
    return true;
  }
  void Align(size_t to) {
    // Rounds up to a multiple of `to`, counted from the start of the template: 26 becomes 28 for
    // 4, and 28 stays.
    size_t a = (at_ + to - 1) / to * to;
    if (a > n_) ok_ = false;
    else at_ = a;
  }
  // A name field: 0 (none), 0xFFFF and an ordinal, or a string.
  bool Name(std::u16string* s, WORD* ordinal) {
    WORD w = 0;
    *ordinal = 0;
    s->clear();
    if (!Get(&w)) return false;
    if (w == 0) return true;
    if (w == 0xFFFF) return Get(ordinal);
    while (w != 0) {
      s->push_back(static_cast<char16_t>(w));
      // A string without a terminator ends here, at the end of the data or after 4096 characters.
      if (s->size() > 4096 || !Get(&w)) return ok_ = false;
    }
    return true;
  }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t at_ = 0;
  bool ok_ = true;
};

const char16_t* AtomClass(WORD atom) {
  switch (atom) {
    case 0x80:
      return u"BUTTON";
    case 0x81:
      return u"EDIT";
    case 0x82:
      return u"STATIC";
    case 0x83:
      return u"LISTBOX";
    case 0x84:
      return u"SCROLLBAR";
    case 0x85:
      return u"COMBOBOX";
    default:
      return nullptr;
  }
}

// Fills `t` in the order the fields lie in memory, which has to be kept as no field carries its
// own offset. On false `t` may be partly filled.
bool Parse(const void* data, size_t size, Template* t) {
  if (!data) return false;
  Reader r(static_cast<const uint8_t*>(data), size);
  WORD ordinal = 0;
  std::u16string menu;
  if (!r.Get(&t->head) || !r.Name(&menu, &ordinal) || !r.Name(&t->cls, &ordinal)) return false;
  if (ordinal) t->cls.clear();  // a class by ordinal is the dialog class
  if (!r.Name(&t->title, &ordinal)) return false;
  // The font fields are present in the data only with DS_SETFONT; reading them without it would
  // shift everything after them.
  if (t->head.style & DS_SETFONT) {
    if (!r.Get(&t->font_points) || !r.Name(&t->font_face, &ordinal)) return false;
  }
  if (t->head.cdit > kMaxItems) return false;
  for (WORD i = 0; i < t->head.cdit; i++) {
    Item item;
    // Each item header starts on a 4-byte boundary, whatever the length of the strings or data
    // before it.
    r.Align(4);
    if (!r.Get(&item.head)) return false;
    if (!r.Name(&item.cls, &ordinal)) return false;
    if (item.cls.empty()) {
      const char16_t* name = AtomClass(ordinal);
      // An item must name its class by string or by a known ordinal; an empty class name has
      // ordinal 0 and fails here.
      if (!name) return false;
      item.cls = name;
    }
    if (!r.Name(&item.title, &ordinal)) return false;
    item.title_is_ordinal = ordinal != 0;
    WORD extra = 0;
    if (!r.Get(&extra)) return false;
    for (WORD k = 0; k < extra; k++) {
      uint8_t b;
      if (!r.Get(&b)) return false;
      item.data.push_back(b);
    }
    t->items.push_back(std::move(item));
  }
  return r.ok();
}

DLGPROC ProcOf(HWND hDlg) { return reinterpret_cast<DLGPROC>(GetWindowLongW(hDlg, DWLP_DLGPROC)); }

HWND FirstTabItem(HWND hDlg) {
  // A null control starts the search at the first child. The result is null when no child can take
  // a tab stop.
  HWND first = GetNextDlgTabItem(hDlg, nullptr, FALSE);
  return first;
}

bool IsPushButton(HWND h) {
  // A longer class name is cut to 15 characters, which still cannot equal BUTTON.
  WCHAR cls[16];
  if (!GetClassNameW(h, cls, 16) || std::u16string(cls) != u"BUTTON") return false;
  DWORD type = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)) & BS_TYPEMASK;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

int DefaultId(HWND hDlg) {
  LRESULT def = SendMessageW(hDlg, DM_GETDEFID, 0, 0);
  // Without a default push button Enter means IDOK, whether or not the dialog has such a control.
  return HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
}

void Command(HWND hDlg, int id) {
  SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(hDlg, id)));
}

// The control that had the focus last, else the first tab stop.
HWND FocusControl(HWND hDlg, const std::shared_ptr<LocalWindow>& lw) {
  HWND want = lw ? lw->dialog_focus : nullptr;
  // The remembered control may have been destroyed or moved elsewhere since, so it is checked
  // before use.
  if (!want || !IsWindow(want) || !IsChild(hDlg, want)) want = FirstTabItem(hDlg);
  return want;
}

void RestoreFocus(HWND hDlg, const std::shared_ptr<LocalWindow>& lw) {
  HWND focus = GetFocus();
  // A focus already inside the dialog is left alone.
  if (focus && (focus == hDlg || IsChild(hDlg, focus))) return;
  HWND want = FocusControl(hDlg, lw);
  SetFocus(want ? want : hDlg);
}

}  // namespace

// ---- The dialog class's procedure ----

LRESULT DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (DLGPROC proc = ProcOf(hDlg)) {
    // Cleared before the call, so that a procedure which returns TRUE without setting a result
    // answers 0 and not the result of an earlier message.
    SetWindowLongW(hDlg, DWLP_MSGRESULT, 0);
    INT_PTR r = proc(hDlg, Msg, wParam, lParam);
    if (r) {
      switch (Msg) {
        case WM_INITDIALOG:
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
          // For these messages the procedure's return value is itself the answer, such as a brush.
          // For the others it only says "handled", and the answer is read from DWLP_MSGRESULT.
          return r;
        default:
          return GetWindowLongW(hDlg, DWLP_MSGRESULT);
      }
    }
  }
  std::shared_ptr<LocalWindow> lw = FindLocal(hDlg);
  switch (Msg) {
    case WM_INITDIALOG:
      return 0;
    case WM_SETFONT:
      if (lw) lw->font = reinterpret_cast<HFONT>(wParam);
      return 0;
    case WM_GETFONT:
      return lw ? reinterpret_cast<LRESULT>(lw->font) : 0;
    case WM_CLOSE:
      // As the Cancel button would.
      Command(hDlg, IDCANCEL);
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        // Remembered on deactivation, so that RestoreFocus can return to the same control on the
        // next activation.
        if (lw && focus && IsChild(hDlg, focus)) lw->dialog_focus = focus;
      } else if (GetActiveWindow() == hDlg) {
        RestoreFocus(hDlg, lw);
      }
      return 0;
    case WM_SETFOCUS:
      // Only while the focus is still the dialog's own: a notice the focus
      // has already left behind (another window took it meanwhile) must not
      // take it back, or two dialogs hand it to each other for ever.
      if (GetFocus() == hDlg) {
        if (HWND want = FocusControl(hDlg, lw)) SetFocus(want);
      }
      return 0;
    // The default button is not stored apart: it is the first push button whose style is
    // BS_DEFPUSHBUTTON. The high word DC_HASDEFID tells a found id from the plain 0 for none.
    case DM_GETDEFID: {
      for (HWND h : ListChildren(hDlg)) {
        if (IsPushButton(h) &&
            (static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
          return MAKELONG(GetDlgCtrlID(h), DC_HASDEFID);
      }
      return 0;
    }
    case DM_SETDEFID:
      for (HWND h : ListChildren(hDlg)) {
        if (!IsPushButton(h)) continue;
        bool def = GetDlgCtrlID(h) == static_cast<int>(wParam);
        // Every other push button loses the default style, so at most the buttons with this id
        // keep it. An id that matches none leaves the dialog without a default.
        SendMessageW(h, BM_SETSTYLE, def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
      }
      return TRUE;
    case WM_ERASEBKGND: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      if (dc) {
        RECT rc;
        GetClientRect(hDlg, &rc);
        FillRect(dc, &rc, GetSysColorBrush(COLOR_3DFACE));
      }
      return 1;
    }
    default:
      return DefWindowProcW(hDlg, Msg, wParam, lParam);
  }
}

// ---- Creation ----

HWND CreateDialogIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATE lpTemplate, HWND hWndParent, DLGPROC lpDialogFunc,
                                LPARAM dwInitParam) {
  Template t;
  if (!Parse(lpTemplate, kMaxTemplate, &t)) {
    LogText("platform: dialog template is malformed\n");
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  DWORD style = t.head.style;
  const bool child = (style & WS_CHILD) != 0;
  int x = t.head.x, y = t.head.y;
  if ((style & DS_CENTER) && !child) {
    // A 300 pixel wide dialog on an 800 pixel wide screen gets x = (800 - 300) / 2 = 250. A child
    // dialog keeps its template position, which is relative to its parent.
    x = (GetSystemMetrics(SM_CXSCREEN) - t.head.cx) / 2;
    y = (GetSystemMetrics(SM_CYSCREEN) - t.head.cy) / 2;
  }
  LPCWSTR cls = t.cls.empty() ? WC_DIALOG : t.cls.c_str();
  // WS_VISIBLE is held back until the controls exist and WM_INITDIALOG has run, so the dialog does
  // not appear half built.
  HWND hDlg = CreateWindowExW(t.head.dwExtendedStyle, cls, t.title.c_str(), style & ~static_cast<DWORD>(WS_VISIBLE), x,
                              y, t.head.cx, t.head.cy, hWndParent, nullptr, hInstance, nullptr);
  if (!hDlg) return nullptr;
  // Set after the window is created, so the caller's procedure is not called for the creation
  // messages, and before WM_SETFONT and WM_INITDIALOG, which it does receive.
  SetWindowLongW(hDlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(lpDialogFunc));
  HFONT font = nullptr;
  // Adding 36, half of 72, rounds to the nearest pixel: 9 points give (864 + 36) / 72 = 12. The
  // minus sign asks for a character height rather than a cell height.
  if ((style & DS_SETFONT) && t.font_points) {
    // Points at the unit's 96 dots per inch.
    font = CreateFont(-((t.font_points * 96 + 36) / 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, t.font_face.c_str());
    if (auto lw = FindLocal(hDlg)) lw->owned_font = font;
    SendMessageW(hDlg, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  for (const Item& item : t.items) {
    const DLGITEMTEMPLATE& h = item.head;
    HWND ctl = CreateWindowExW(h.dwExtendedStyle | WS_EX_NOPARENTNOTIFY, item.cls.c_str(),
                               item.title_is_ordinal ? nullptr : item.title.c_str(), h.style | WS_CHILD, h.x, h.y, h.cx,
                               h.cy, hDlg, reinterpret_cast<HMENU>(static_cast<uintptr_t>(h.id)), hInstance,
                               item.data.empty() ? nullptr : const_cast<uint8_t*>(item.data.data()));
    // One control that cannot be created fails the whole dialog, and destroying it takes the
    // earlier controls along. DS_NOFAILCREATE keeps the dialog without that control.
    if (!ctl && !(style & DS_NOFAILCREATE)) {
      DestroyWindow(hDlg);
      return nullptr;
    }
    if (ctl && font) SendMessageW(ctl, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  HWND first = FirstTabItem(hDlg);
  // The message is sent even when there is no first control. A zero answer means the procedure has
  // placed the focus itself, so nothing is remembered here.
  if (SendMessageW(hDlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), dwInitParam) && first) {
    // The focus goes to the first control when the dialog becomes active.
    if (auto lw = FindLocal(hDlg)) lw->dialog_focus = first;
    if (child) SetFocus(first);
  }
  if (!IsWindow(hDlg)) return nullptr;  // it ended itself during WM_INITDIALOG
  if (style & WS_VISIBLE) {
    ShowWindow(hDlg, SW_SHOWNORMAL);
    if (style & DS_SETFOREGROUND) SetForegroundWindow(hDlg);
  }
  return hDlg;
}

namespace {

const DLGTEMPLATE* TemplateResource(HINSTANCE hInstance, LPCWSTR lpTemplateName) {
  HRSRC res = FindResource(hInstance, lpTemplateName, RT_DIALOG);
  if (!res) return nullptr;
  DWORD size = SizeofResource(hInstance, res);
  const void* data = LockResource(LoadResource(hInstance, res));
  if (!data || size < sizeof(DLGTEMPLATE)) return nullptr;
  Template t;
  // Parsed here for the check alone; creation parses again, with the larger kMaxTemplate as its
  // bound.
  if (!Parse(data, size, &t)) return nullptr;  // checked against its real size first
  return static_cast<const DLGTEMPLATE*>(data);
}

}  // namespace

HWND CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam) {
  const DLGTEMPLATE* t = TemplateResource(hInstance, lpTemplateName);
  if (!t) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return CreateDialogIndirectParamW(hInstance, t, hWndParent, lpDialogFunc, dwInitParam);
}

// ---- Modal dialogs ----

INT_PTR DialogBoxIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATE hDialogTemplate, HWND hWndParent,
                                DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  // A child window cannot own the dialog, so the search climbs to the first window that is not
  // one. That is the window to disable.
  HWND owner = hWndParent;
  while (owner && (GetWindowLongW(owner, GWL_STYLE) & WS_CHILD)) owner = GetParent(owner);
  // The owner is disabled before the dialog exists, as on the platform.
  bool disabled_owner = owner && IsWindowEnabled(owner);
  // Only an owner that was enabled is disabled and later enabled again; one already disabled, by
  // an outer dialog for instance, stays so.
  if (disabled_owner) EnableWindow(owner, FALSE);
  // A box coming up ends the modes of the window that had the focus (a
  // button held down, a drag): the box's own taps are not theirs.
  HWND modes = GetFocus();
  if (!modes) modes = GetActiveWindow();
  if (modes) SendMessageW(modes, WM_CANCELMODE, 0, 0);
  DLGTEMPLATE head{};
  if (hDialogTemplate) memcpy(&head, hDialogTemplate, sizeof(head));
  HWND hDlg = CreateDialogIndirectParamW(hInstance, hDialogTemplate, owner, lpDialogFunc, dwInitParam);
  std::shared_ptr<LocalWindow> lw = hDlg ? FindLocal(hDlg) : nullptr;
  if (!lw) {
    // Without this a failed creation would leave the owner unable to take input.
    if (disabled_owner) EnableWindow(owner, TRUE);
    return -1;
  }
  // Set after creation, so an EndDialog called during WM_INITDIALOG does not yet see a modal
  // dialog. It just sets the flag and the result; the loop below is then skipped and the owner is
  // enabled after it.
  lw->dialog_modal = true;
  lw->dialog_owner = disabled_owner ? owner : nullptr;
  // A modal dialog is shown even without WS_VISIBLE in its template, as the user could not end it
  // otherwise.
  if (!lw->dialog_ended && !IsWindowVisible(hDlg)) ShowWindow(hDlg, SW_SHOWNORMAL);
  MSG msg;
  // Only EndDialog ends this loop; WM_QUIT leaves it and stays for the
  // loop outside.
  while (!lw->dialog_ended) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      // GetMessageW has taken WM_QUIT off the queue, so it is posted again with its exit code.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (got < 0) break;
    // True means the message has been dealt with, dispatch included; dispatching it here as well
    // would deliver it twice.
    if (!IsDialogMessageW(hDlg, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  // EndDialog clears the owner once it has enabled it, so this acts when the loop ended another
  // way or the dialog ended before it was marked modal.
  if (lw->dialog_owner) EnableWindow(lw->dialog_owner, TRUE);
  INT_PTR result = lw->dialog_result;
  DestroyWindow(hDlg);
  return result;
}

INT_PTR DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam) {
  const DLGTEMPLATE* t = TemplateResource(hInstance, lpTemplateName);
  if (!t) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return -1;
  }
  return DialogBoxIndirectParamW(hInstance, t, hWndParent, lpDialogFunc, dwInitParam);
}

// Does not destroy the window. It records the result and lets the modal loop return and destroy
// it; a modeless dialog is neither hidden nor destroyed here.
BOOL EndDialog(HWND hDlg, INT_PTR nResult) {
  std::shared_ptr<LocalWindow> lw = FindLocal(hDlg);
  if (!lw) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  lw->dialog_ended = true;
  lw->dialog_result = nResult;
  if (lw->dialog_modal) {
    // The owner comes back before the dialog goes, so that it is the one
    // activated.
    if (lw->dialog_owner) {
      EnableWindow(lw->dialog_owner, TRUE);
      lw->dialog_owner = nullptr;
    }
    ShowWindow(hDlg, SW_HIDE);
  }
  // GetMessageW blocks while the queue is empty, so without a message the loop might not look at
  // the flag.
  PostMessageW(hDlg, WM_NULL, 0, 0);  // wakes the modal loop, this one or a caller's own
  return TRUE;
}

// ---- Keyboard navigation ----

BOOL IsDialogMessageW(HWND hDlg, LPMSG lpMsg) {
  if (!hDlg || !lpMsg || !lpMsg->hwnd) return FALSE;
  // A message for a window outside the dialog is left to the caller to dispatch.
  if (lpMsg->hwnd != hDlg && !IsChild(hDlg, lpMsg->hwnd)) return FALSE;
  if (lpMsg->message == WM_KEYDOWN) {
    // The control that receives the key is asked first. One that wants all keys gets even Tab,
    // Enter and Escape by the normal dispatch below.
    LRESULT code = SendMessageW(lpMsg->hwnd, WM_GETDLGCODE, lpMsg->wParam, reinterpret_cast<LPARAM>(lpMsg));
    if (!(code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE))) {
      HWND focus = GetFocus();
      switch (lpMsg->wParam) {
        case VK_TAB:
          if (code & DLGC_WANTTAB) break;
          if (HWND next = GetNextDlgTabItem(hDlg, focus, (GetKeyState(VK_SHIFT) & 0x8000) != 0)) SetFocus(next);
          return TRUE;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
          // A list box answers DLGC_WANTARROWS, so its arrows leave the switch and reach it as
          // ordinary keys.
          if (code & DLGC_WANTARROWS) break;
          if (focus && IsChild(hDlg, focus)) {
            HWND next = GetNextDlgGroupItem(hDlg, focus, lpMsg->wParam == VK_LEFT || lpMsg->wParam == VK_UP);
            if (next && next != focus) {
              SetFocus(next);
              // Moving by arrow onto a radio button also clicks it, so the choice follows the
              // focus.
              if (SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) SendMessageW(next, BM_CLICK, 0, 0);
            }
          }
          return TRUE;
        case VK_RETURN: {
          // A focused push button takes Enter for itself; from other controls it goes to the
          // default button.
          int id = focus && IsChild(hDlg, focus) && IsPushButton(focus) ? GetDlgCtrlID(focus) : DefaultId(hDlg);
          Command(hDlg, id);
          return TRUE;
        }
        case VK_ESCAPE:
          Command(hDlg, IDCANCEL);
          return TRUE;
        default:
          break;
      }
    }
  }
  TranslateMessage(lpMsg);
  DispatchMessageW(lpMsg);
  return TRUE;
}

// The rectangle stays as it is, since dialog units equal pixels here.
BOOL MapDialogRect(HWND, LPRECT lpRect) { return lpRect ? TRUE : FALSE; }

// The platform's conversion is x * 4 / 4 and y * 8 / 8 with these base units, so 40 units stay 40
// pixels both ways.
LONG GetDialogBaseUnits(void) { return MAKELONG(4, 8); }

namespace hu::win {

// Gives the registered dialog class the same behaviour that a custom dialog class gets by calling
// DefDlgProcW.
LRESULT CALLBACK DialogClassProc(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return DefDlgProcW(hDlg, Msg, wParam, lParam);
}

}  // namespace hu::win
