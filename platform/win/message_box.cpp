// MessageBox: a modal dialog with the text and its buttons, made from a
// template built here.
#include <windows.h>

#include <string>
#include <vector>

#include "core/utf.h"

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 220;
constexpr int kButtonWidth = 120;
constexpr int kButtonHeight = 44;
// Fills the template's WORD id and matches no button, so Answer can't take the text for one.
constexpr int kTextId = 0xFFFF;

struct Button {
  int id;
  const char16_t* label;
};

// The order is both left to right on screen and the numbering the default button uses. Unlisted
// types fall back to a lone OK, so the list is never empty and BoxProc can index its first entry.
std::vector<Button> ButtonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}};
    case MB_ABORTRETRYIGNORE:
      return {{IDABORT, u"Abort"}, {IDRETRY, u"Retry"}, {IDIGNORE, u"Ignore"}};
    case MB_YESNOCANCEL:
      return {{IDYES, u"Yes"}, {IDNO, u"No"}, {IDCANCEL, u"Cancel"}};
    case MB_YESNO:
      return {{IDYES, u"Yes"}, {IDNO, u"No"}};
    case MB_RETRYCANCEL:
      return {{IDRETRY, u"Retry"}, {IDCANCEL, u"Cancel"}};
    default:
      return {{IDOK, u"OK"}};
  }
}

// Collects the template as one run of bytes. Appending may move the buffer, so its address is
// taken only after the last item is written.
class TemplateWriter {
 public:
  void Word(WORD w) { Bytes(&w, 2); }
  void Dword(DWORD d) { Bytes(&d, 4); }
  void Str(std::u16string_view s) {
    for (char16_t c : s) Word(c);
    Word(0);
  }
  // Pads relative to the buffer's start: 30 bytes grow to 32, and 32 stay as they are.
  void Align4() {
    while (buf_.size() % 4) buf_.push_back(0);
  }
  template <class T>
  void Raw(const T& v) {
    Bytes(&v, sizeof(v));
  }
  std::vector<uint8_t>& bytes() { return buf_; }

 private:
  void Bytes(const void* p, size_t n) {
    auto* b = static_cast<const uint8_t*>(p);
    buf_.insert(buf_.end(), b, b + n);
  }
  std::vector<uint8_t> buf_;
};

// Writes one control in the order the dialog parser reads it: aligned header, class, text, extra
// data. The 0xFFFF word says that a class atom follows instead of a class name, and the last zero
// that there is no creation data.
void Item(TemplateWriter& t, DWORD style, int x, int y, int cx, int cy, int id, WORD atom, std::u16string_view text) {
  t.Align4();
  DLGITEMTEMPLATE item{style | WS_CHILD | WS_VISIBLE, 0, static_cast<short>(x), static_cast<short>(y),
                       static_cast<short>(cx), static_cast<short>(cy), static_cast<WORD>(id)};
  t.Raw(item);
  t.Word(0xFFFF);
  t.Word(atom);
  t.Str(text);
  t.Word(0);
}

struct BoxInfo {
  UINT type;
  std::vector<Button> buttons;
};

bool HasButton(const BoxInfo& info, int id) {
  for (const Button& b : info.buttons)
    if (b.id == id) return true;
  return false;
}

// Ends the box only with an id it offers, so IDCANCEL leaves a Yes/No box open.
void Answer(HWND hDlg, const BoxInfo& info, int id) {
  if (HasButton(info, id)) {
    EndDialog(hDlg, id);
  } else if (id == IDCANCEL && (info.type & MB_TYPEMASK) == MB_OK) {
    EndDialog(hDlg, IDOK);  // Escape answers a lone OK
  }
}

INT_PTR CALLBACK BoxProc(HWND hDlg, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      // Until this is stored, WM_COMMAND finds no info and keeps the answer instead of acting on
      // it.
      SetWindowLongW(hDlg, DWLP_USER, lp);
      auto* info = reinterpret_cast<BoxInfo*>(lp);
      // The default is a zero-based index in bits 8 to 11: MB_DEFBUTTON2 (0x100) gives 1.
      // MB_DEFBUTTON4 gives 3, past the end of three buttons, and falls back to the first.
      size_t def = ((info->type & MB_DEFMASK) >> 8);
      if (def >= info->buttons.size()) def = 0;
      SetFocus(GetDlgItem(hDlg, info->buttons[def].id));
      if (int early = static_cast<int>(GetWindowLongW(hDlg, GWL_USERDATA))) Answer(hDlg, *info, early);
      // FALSE keeps the dialog manager from moving the focus set above.
      return FALSE;
    }
    case WM_COMMAND: {
      auto* info = reinterpret_cast<BoxInfo*>(GetWindowLongW(hDlg, DWLP_USER));
      if (!info) {
        // A close sent by another thread can come while the box still makes
        // its controls: kept, the first answer is the box's once it is up.
        const int id = LOWORD(wp);
        // Zero stands for nothing kept, which works because the accepted ids start at IDOK, 1.
        if (id >= IDOK && id <= IDNO && !GetWindowLongW(hDlg, GWL_USERDATA)) SetWindowLongW(hDlg, GWL_USERDATA, id);
        return TRUE;
      }
      Answer(hDlg, *info, LOWORD(wp));
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
  // The dialog gets a pointer to this local, which stays valid because the modal call below
  // returns only once the box has ended.
  BoxInfo info{uType, ButtonsOf(uType)};
  TemplateWriter t;
  DLGTEMPLATE head{};
  head.style = WS_POPUP | WS_BORDER | DS_CENTER | DS_MODALFRAME | DS_SETFOREGROUND;
  head.dwExtendedStyle = (uType & (MB_TOPMOST | MB_SYSTEMMODAL)) ? WS_EX_TOPMOST : 0;
  // Must equal the number of Item calls below: the text plus each button, so 4 for Yes/No/Cancel.
  head.cdit = static_cast<WORD>(1 + info.buttons.size());
  head.cx = kWidth;
  head.cy = kHeight;
  t.Raw(head);
  t.Word(0);  // no menu
  t.Word(0);  // the dialog class
  // Only a null caption becomes "Error"; an empty one stays empty.
  t.Str(lpCaption ? hu::Str16(lpCaption) : std::u16string(u"Error"));
  Item(t, SS_CENTER | SS_NOPREFIX, 16, 16, kWidth - 32, kHeight - kButtonHeight - 48, kTextId, 0x82,
       lpText ? hu::Str16(lpText) : std::u16string());
  int n = static_cast<int>(info.buttons.size());
  int gap = 16;
  // Centres the row: three buttons take 360 and two gaps 32, leaving 88, so the first starts at 44
  // and the others at 180 and 316.
  int x = (kWidth - n * kButtonWidth - (n - 1) * gap) / 2;
  size_t def = (uType & MB_DEFMASK) >> 8;
  for (int i = 0; i < n; i++) {
    // Only the first button opens a group, so the arrow keys move among all of them.
    DWORD style = WS_TABSTOP | (static_cast<size_t>(i) == def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | (i ? 0 : WS_GROUP);
    Item(t, style, x + i * (kButtonWidth + gap), kHeight - kButtonHeight - 16, kButtonWidth, kButtonHeight,
         info.buttons[static_cast<size_t>(i)].id, 0x80, info.buttons[static_cast<size_t>(i)].label);
  }
  INT_PTR r = DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(t.bytes().data()), hWnd, BoxProc,
                                      reinterpret_cast<LPARAM>(&info));
  // A dialog that could not be made gives a negative result, turned into 0, which is no button's
  // id.
  return r < 0 ? 0 : static_cast<int>(r);
}

BOOL MessageBeep(UINT) { return TRUE; }
