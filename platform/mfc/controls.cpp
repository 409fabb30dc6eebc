// The standard controls as framework objects: the platform's controls do
// the work, the objects add reflection (owner-drawn buttons).
#include <afxcmn.h>

// Wraps standard window classes in CWnd objects. The Create methods pass a fixed class name to
// CreateEx, which makes the window. Text reads from list and combo boxes share one helper that
// differs only in the messages sent, and a button turns the WM_DRAWITEM reflected to it into a
// DrawItem call.
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)

namespace {

// An item's text of a list or combo box; empty for an index it lacks.
void ItemText(HWND h, UINT len_msg, UINT text_msg, int index, CString& text) {
  // The length comes first because the text message takes no buffer size. An index out of range
  // gives LB_ERR or CB_ERR, both negative, so no text is requested for it.
  int n = static_cast<int>(::SendMessageW(h, len_msg, static_cast<WPARAM>(index), 0));
  if (n < 0) {
    text.Empty();
    return;
  }
  // The length leaves out the terminator: a 5-character item needs 6 units.
  std::u16string buf(static_cast<size_t>(n) + 1, u'\0');
  ::SendMessageW(h, text_msg, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buf.data()));
  text = buf.c_str();
}

}  // namespace

BOOL CButton::Create(LPCWSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateEx(0, TEXT("BUTTON"), caption, style | WS_CHILD, rect, parent, id);
}

// Draws nothing, yet OnChildNotify still reports the message as handled.
void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message != WM_DRAWITEM) return CWnd::OnChildNotify(message, wParam, lParam, result);
  // For WM_DRAWITEM, lParam carries the DRAWITEMSTRUCT pointer.
  DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
  *result = TRUE;
  return TRUE;
}

BOOL CStatic::Create(LPCWSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateEx(0, TEXT("STATIC"), text, style | WS_CHILD, rect, parent, id);
}

BOOL CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateEx(0, PROGRESS_CLASS, nullptr, style | WS_CHILD, rect, parent, id);
}

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateEx(0, TEXT("EDIT"), nullptr, style | WS_CHILD, rect, parent, id);
}

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateEx(0, TEXT("COMBOBOX"), nullptr, style | WS_CHILD, rect, parent, id);
}

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateEx(0, TEXT("LISTBOX"), nullptr, style | WS_CHILD, rect, parent, id);
}

void CListBox::GetText(int index, CString& text) const { ItemText(m_hWnd, LB_GETTEXTLEN, LB_GETTEXT, index, text); }

void CComboBox::GetLBText(int index, CString& text) const {
  ItemText(m_hWnd, CB_GETLBTEXTLEN, CB_GETLBTEXT, index, text);
}
