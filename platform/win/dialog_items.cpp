// Dialog items: controls found by their ids, their texts, numbers and checks,
// and the tab and group order.
#include <stdio.h>
#include <windows.h>

#include <string>

#include "core/utf.h"
#include "win/messages.h"
#include "win/state.h"

using namespace hu;
using namespace hu::win;

// Finds a dialog's controls by id, passes texts, numbers and check states to and from them, and
// picks the next control for Tab and arrow keys. The id-based calls resolve the control through
// GetDlgItem, then use ordinary window messages or text calls. The two navigation functions
// instead walk the child list in its order and judge each child by its style bits.
HWND GetDlgItem(HWND hDlg, int nIDDlgItem) {
  return AskWindow(op::kGetDlgItem, hDlg, static_cast<uint32_t>(nIDDlgItem));
}

int GetDlgCtrlID(HWND hWnd) { return static_cast<int>(GetWindowLongW(hWnd, GWL_ID)); }

BOOL SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString) {
  HWND h = GetDlgItem(hDlg, nIDDlgItem);
  return h ? SetWindowTextW(h, lpString) : FALSE;
}

UINT GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax) {
  HWND h = GetDlgItem(hDlg, nIDDlgItem);
  if (!h) {
    // A missing control leaves the caller an empty string rather than an untouched buffer.
    if (lpString && cchMax > 0) lpString[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowTextW(h, lpString, cchMax));
}

BOOL SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned) {
  char buf[16];
  // The same bits read two ways: 0xFFFFFFFF becomes "-1" when signed and "4294967295" when not.
  if (bSigned) snprintf(buf, sizeof(buf), "%d", static_cast<int>(uValue));
  else snprintf(buf, sizeof(buf), "%u", uValue);
  std::u16string text = ToUtf16(buf);
  return SetDlgItemTextW(hDlg, nIDDlgItem, text.c_str());
}

UINT GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned) {
  WCHAR buf[32];
  GetDlgItemTextW(hDlg, nIDDlgItem, buf, 32);
  const WCHAR* p = buf;
  while (*p == ' ') p++;
  bool neg = false;
  if (bSigned && *p == '-') {
    neg = true;
    p++;
  }
  long long v = 0;
  bool any = false;
  // Stopping once `v` reaches 2^32 keeps it far from overflow, however many digits follow.
  while (*p >= '0' && *p <= '9' && v < 0x100000000ll) {
    v = v * 10 + (*p - '0');
    p++;
    any = true;
  }
  // At least one digit is needed and nothing may follow the number, so "12a" and an empty text
  // both fail.
  bool ok = any && *p == 0 && v <= (bSigned ? 0x7FFFFFFFll : 0xFFFFFFFFll);
  if (lpTranslated) *lpTranslated = ok ? TRUE : FALSE;
  // Zero is also a valid number, so only lpTranslated tells the two apart.
  if (!ok) return 0;
  return static_cast<UINT>(neg ? -v : v);
}

LRESULT SendDlgItemMessageW(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam) {
  HWND h = GetDlgItem(hDlg, nIDDlgItem);
  return h ? SendMessageW(h, Msg, wParam, lParam) : 0;
}

BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck) {
  HWND h = GetDlgItem(hDlg, nIDButton);
  if (!h) return FALSE;
  SendMessageW(h, BM_SETCHECK, uCheck, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND hDlg, int nIDButton) {
  HWND h = GetDlgItem(hDlg, nIDButton);
  return h ? static_cast<UINT>(SendMessageW(h, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton) {
  // Both ends of the id range are included, and ids without a control are skipped.
  for (int id = nIDFirstButton; id <= nIDLastButton; id++) {
    HWND h = GetDlgItem(hDlg, id);
    if (h) SendMessageW(h, BM_SETCHECK, id == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return TRUE;
}

namespace {

DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }

// Its own style decides, so that a dialog not shown yet has a first control.
bool CanFocus(HWND h) {
  DWORD style = StyleOf(h);
  return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

}  // namespace

HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
  std::vector<HWND> items = ListChildren(hDlg);
  if (items.empty()) return nullptr;
  size_t n = items.size();
  size_t at = n;
  for (size_t i = 0; i < n; i++)
    if (items[i] == hCtl) at = i;
  for (size_t step = 1; step <= n; step++) {
    // If hCtl is not among the children, the search starts at the first or last one. Otherwise it
    // wraps: of 4 items, index 3 leads forward to (3 + 1) % 4 = 0 and backward to (3 + 4 - 1) % 4
    // = 2.
    size_t i = at == n ? (bPrevious ? n - step : step - 1) : (bPrevious ? (at + n - step) % n : (at + step) % n);
    if ((StyleOf(items[i]) & WS_TABSTOP) && CanFocus(items[i])) return items[i];
  }
  return hCtl;
}

HWND GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
  std::vector<HWND> items = ListChildren(hDlg);
  size_t n = items.size();
  size_t at = n;
  for (size_t i = 0; i < n; i++)
    if (items[i] == hCtl) at = i;
  if (at == n) return nullptr;
  // The group: from the item with WS_GROUP at or before hCtl to the next WS_GROUP.
  size_t first = at;
  while (first > 0 && !(StyleOf(items[first]) & WS_GROUP)) first--;
  size_t last = at + 1;
  while (last < n && !(StyleOf(items[last]) & WS_GROUP)) last++;
  size_t count = last - first;
  for (size_t step = 1; step < count; step++) {
    // With WS_GROUP on items 1 and 4 and hCtl at 3, the group is items 1 to 3. Forward gives (2 +
    // 1) % 3 = 0, item 1; backward gives (2 + 3 - 1) % 3 = 1, item 2.
    size_t off = ((at - first) + (bPrevious ? count - step : step)) % count;
    if (CanFocus(items[first + off])) return items[first + off];
  }
  return hCtl;
}
