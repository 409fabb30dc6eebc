/*
 * Runs a pop-up that holds the mouse capture while it is visible, so taps outside it arrive here
 * too. The start position and list data belong before creation, because OnInitDialog and OnPaint
 * read them. The capture also keeps mouse input from the child buttons, so the box works out what
 * was hit and posts the press and release on to them; their clicks come back as page turns. Row
 * taps and arrow keys move the selection, and an answer leaves through OnOK or OnCancel.
 */
#include "list_box.h"

#include <algorithm>

#include "kvo_messages.h"
#include "shell_messages.h"
#include "skinctl.h"

IMPLEMENT_DYNAMIC(CListBoxCtrl, CImgDialog)

BEGIN_MESSAGE_MAP(CListBoxCtrl, CImgDialog)
ON_BN_CLICKED(1001, OnListUp)
ON_BN_CLICKED(1002, OnListDn)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_CAPTURECHANGED()
ON_WM_TIMER()
ON_WM_ERASEBKGND()
ON_WM_DESTROY()
ON_WM_KEYUP()
ON_WM_KEYDOWN()
END_MESSAGE_MAP()

namespace {

// The third and fourth numbers are a width and a height here, while kCounter holds right and
// bottom edges: this button covers x 416 to 480 and y 7 to 72.
constexpr RECT kUp = {416, 7, 64, 65};      // {x, y, width, height}
constexpr RECT kDown = {416, 164, 64, 65};
constexpr POINT kPanel = {418, 72};
constexpr RECT kCounter = {418, 95, 478, 153};
constexpr LPARAM kPopupOwner = 5;  // this pop-up's code in WM_POPUP_STATE
constexpr UINT kHotKey = 198;      // handed on to the notify window

}  // namespace

CListBoxCtrl::CListBoxCtrl(CWnd* parent) : CImgDialog(IDD_SKINCTL_LIST, parent) {}

CListBoxCtrl::~CListBoxCtrl() = default;

void CListBoxCtrl::DoDataExchange(CDataExchange* dx) {
  CImgDialog::DoDataExchange(dx);
  DDX_Control(dx, 1001, m_btnUp);
  DDX_Control(dx, 1002, m_btnDown);
}

// Has to run before the window is made, since OnInitDialog lays out the frame from m_rcStart. A
// null placement keeps the earlier one.
void CListBoxCtrl::Set_Start_Position(RECT* placement, HWND notify) {
  if (placement) m_rcStart = *placement;
  m_hNotify = notify;
}

// Keeps the pointer, not a copy, so the list must live as long as the box uses it. Pages count
// from 0 and a part-filled page counts: 13 entries give (13 + 5) / 6 - 1 = 2 as the last page, 12
// give 1, an empty or null list gives 0. The box opens on the page of the selected entry, so entry
// 8 opens page 1.
void CListBoxCtrl::Set_List_Data(CList<CString, CString&>* list, DWORD selected) {
  m_pList = list;
  int count = Count();
  m_dwLastPage = count <= kRows ? 0 : static_cast<DWORD>((count + kRows - 1) / kRows - 1);
  m_dwPage = selected / kRows;
  m_dwSelect = m_dwPrevSelect = selected;
}

BOOL CListBoxCtrl::Create_ListBox(CWnd* parent, RECT* placement, HWND notify) {
  Set_Start_Position(placement, notify);
  if (!Create(IDD_SKINCTL_LIST, parent)) return FALSE;
  // Set only after Create, so OnInitDialog runs without it. From here on OnOK and OnCancel post
  // their answer instead of calling EndDialog.
  m_dwFlags |= LISTBOX_MODELESS;
  return TRUE;
}

void CListBoxCtrl::Destroy_ListBox() {
  ::ReleaseCapture();
  if (m_dwFlags & LISTBOX_MODELESS) {
    if (m_hWnd) DestroyWindow();
  } else {
    // A modal box is ended rather than destroyed, so that DoModal returns to its caller, here with
    // the cancel answer.
    EndDialog(SKINCTL_LIST_CANCEL);
  }
}

BOOL CListBoxCtrl::OnInitDialog() {
  CImgDialog::OnInitDialog();
  ModifyStyle(0, WS_CLIPSIBLINGS);
  SetWindowText(TEXT("DMB ListBox Window"));
  {
    SkinctlResourceScope scope;
    Init_Round_Dialog(&m_rcStart, 202, 201, 203, RGB(255, 0, 255));
    RECT panel = {kPanel.x, kPanel.y, 0, 0};
    SetBitmap_StatusBar(200, &panel);
    for (int i = 0; i < 5; ++i) m_bmLines[i].LoadBitmap(206 + i);
    m_btnUp.SetButtonSkin(213, 212, 0);
    RECT up = kUp;
    m_btnUp.Set_Window_Pos(&up);
    m_btnDown.SetButtonSkin(205, 204, 0);
    RECT down = kDown;
    m_btnDown.Set_Window_Pos(&down);
    m_bmBar.LoadBitmap(211);
  }
  Skinctl_CreateFont(&m_fontPage, 22);
  Skinctl_CreateFont(&m_fontRow, 28);
  // The same name gives the same number in other processes too, which lets the notify window
  // recognise the reports.
  m_nSkinctlMessage = RegisterWindowMessageW(SKINCTL_MESSAGE_NAME);
  // Sent, not posted, so the conductor has dealt with the opening before the box takes the mouse;
  // OnDestroy posts the matching 0.
  if (m_hConductor) ::SendMessageW(m_hConductor, WM_POPUP_STATE, 1, kPopupOwner);
  SetCapture();
  return TRUE;
}

BOOL CListBoxCtrl::OnEraseBkgnd(CDC* dc) {
  BOOL r = CImgDialog::OnEraseBkgnd(dc);
  // Line k lies in the gap between two rows: the first row ends at y 43, the first line is drawn
  // at 44 and the second row starts at 47.
  for (int k = 1; k <= 5; ++k) Draw_Bitmap_BitBlt(dc, &m_bmLines[k - 1], 13, 44 * k);
  return r;
}

void CListBoxCtrl::OnPaint() {
  CPaintDC dc(this);
  // Has to come before any text is drawn, because later paints lay these pieces back to wipe old
  // text without an erase. OnDestroy empties m_bmCounter, so a window made again captures afresh.
  if (!m_bmCounter.m_hObject) {
    // The clean background, captured once, for every later redraw.
    CClientDC window(this);
    RECT counter = {kCounter.left, kCounter.top, kCounter.right, kCounter.bottom};
    Get_Bitmap_Region(&window, &m_bmCounter, &counter);
    for (int k = 0; k < kRows; ++k) {
      RECT row = RowRect(k);
      Get_Bitmap_Region(&window, &m_bmRows[k], &row);
    }
  }
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(255, 255, 255));
  Draw_Bitmap_BitBlt(&dc, &m_bmCounter, kCounter.left, kCounter.top);
  CString page;
  page.Format(TEXT("%d / %d"), static_cast<int>(m_dwPage + 1), static_cast<int>(m_dwLastPage + 1));
  CFont* old = dc.SelectObject(&m_fontPage);
  RECT counter = kCounter;
  dc.DrawText(page, &counter, kSkinctlTextCenter);
  const int count = Count();
  if (count > 0) {
    dc.SelectObject(&m_fontRow);
    for (int k = 0; k < kRows; ++k) {
      // Index in the whole list: row 1 of page 2 is entry 13. Comparing it with m_dwSelect draws
      // the bar only while the selected entry's page is shown.
      int i = static_cast<int>(m_dwPage) * kRows + k;
      // Rows past the end are redrawn with a blank; otherwise a short last page would keep text
      // from the page before.
      CString text(TEXT(" "));
      if (i < count) text = m_pList->GetAt(m_pList->FindIndex(i));
      RECT row = RowRect(k);
      if (i == static_cast<int>(m_dwSelect)) {
        POINT at = {row.left, row.top};
        Draw_Bitmap_TransparentBlt(&dc, &m_bmBar, &at, RGB(0, 0, 0));
      } else {
        Draw_Bitmap_BitBlt(&dc, &m_bmRows[k], row.left, row.top);
      }
      row.left += 8;
      dc.DrawText(text, &row, kSkinctlTextLeft);
    }
  }
  if (old) dc.SelectObject(old);
}

// Tests the point with the edges included and turns it into the button's own coordinates: (450,
// 40) hits the up button and becomes (34, 33). On a miss, inside is left unwritten.
bool CListBoxCtrl::OnButtonArea(CImgBtn& b, POINT p, POINT* inside) const {
  (void)b;
  const RECT& area = (&b == &m_btnUp) ? kUp : kDown;
  if (p.x < area.left || p.x > area.left + area.right || p.y < area.top || p.y > area.top + area.bottom) return false;
  *inside = {p.x - area.left, p.y - area.top};
  return true;
}

void CListBoxCtrl::OnLButtonDown(UINT flags, CPoint point) {
  // Remembers that the press came to this box; OnLButtonUp takes no action on a release without
  // it, such as the end of a tap that began before the box opened.
  m_dwFlags |= LISTBOX_PRESSED;
  POINT in;
  if (Is_Window_In(&point)) {
    if (OnButtonArea(m_btnUp, point, &in))
      m_btnUp.PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(in.x, in.y));
    else if (OnButtonArea(m_btnDown, point, &in))
      m_btnDown.PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(in.x, in.y));
  }
  CImgDialog::OnLButtonDown(flags, point);
}

void CListBoxCtrl::OnLButtonUp(UINT flags, CPoint point) {
  if (m_dwFlags & LISTBOX_PRESSED) {
    bool activity = false, cancel = false;
    POINT in;
    if (Is_Window_In(&point)) {
      if (OnButtonArea(m_btnUp, point, &in)) {
        m_btnUp.PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(in.x, in.y));
        activity = true;
      } else if (OnButtonArea(m_btnDown, point, &in)) {
        m_btnDown.PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(in.x, in.y));
        activity = true;
      } else {
        for (int k = 0; k < kRows; ++k) {
          RECT row = RowRect(k);
          int i = static_cast<int>(m_dwPage) * kRows + k;
          // Rows lie 4 pixels apart, so y 44 to 46 between the first two chooses nothing, and
          // neither does an empty row of the last page.
          if (point.x >= row.left && point.x <= row.right && point.y >= row.top && point.y <= row.bottom &&
              i < Count()) {
            m_dwSelect = static_cast<DWORD>(i);
            Invalidate(FALSE);
            // The short delay gives the bar a chance to appear on the new row before OnTimer posts
            // IDOK. OnOK reports the activity, so this branch doesn't.
            m_nTimer = SetTimer(kRowTimer, kRowTimerMs);
            break;
          }
        }
      }
    } else {
      cancel = true;
      activity = true;
    }
    if (activity) Activity();
    m_dwFlags &= ~static_cast<DWORD>(LISTBOX_PRESSED);
    if (cancel) PostMessage(WM_COMMAND, IDCANCEL, 0);
  }
  CImgDialog::OnLButtonUp(flags, point);
}

void CListBoxCtrl::OnCaptureChanged(CWnd* wnd) {
  CImgDialog::OnCaptureChanged(wnd);
  // Takes the capture straight back; without it a tap outside would go to another window and could
  // not cancel the box.
  if (m_hWnd && ::IsWindowVisible(m_hWnd)) SetCapture();
}

void CListBoxCtrl::OnTimer(UINT id) {
  if (id != kRowTimer) return;
  // A window timer repeats, so it is stopped at its first tick; otherwise IDOK would be posted
  // again and again.
  KillTimer(kRowTimer);
  m_nTimer = 0;
  PostMessage(WM_COMMAND, IDOK, 0);
}

// Turns the page but leaves m_dwSelect alone, unlike the arrow keys, so the selected entry may lie
// on a page that isn't shown.
void CListBoxCtrl::OnListUp() {
  if (m_dwPage > 0) {
    --m_dwPage;
    Invalidate(FALSE);
  }
}

void CListBoxCtrl::OnListDn() {
  if (m_dwPage != m_dwLastPage) {
    ++m_dwPage;
    Invalidate(FALSE);
  }
}

void CListBoxCtrl::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
  m_dwFlags |= LISTBOX_KEYDOWN;
  if (ch == kHotKey) {
    LPARAM lp = static_cast<LPARAM>((flags << 16) | repeat);
    ::PostMessageW(m_hNotify, WM_KEYDOWN, ch, lp);
    ::PostMessageW(m_hNotify, WM_KEYUP, ch, lp);
    return;
  }
  CImgDialog::OnKeyDown(ch, repeat, flags);
}

void CListBoxCtrl::OnKeyUp(UINT ch, UINT repeat, UINT flags) {
  const int count = Count();
  // Until a key-down has reached this box, a release moves nothing. An empty list is left out
  // because count - 1 would give -1 as the selection.
  if ((m_dwFlags & LISTBOX_KEYDOWN) && count > 0) {
    // The arrow keys come in the high word (CImgDialog).
    bool handled = true;
    int sel = static_cast<int>(m_dwSelect);
    switch (HIWORD(ch)) {
      // Left and right turn one page and select its first entry: with 14 entries, right from entry
      // 9 shows page 2 and selects entry 12. At the first or last page the selection stays.
      case 37:
        if (m_dwPage > 0) {
          --m_dwPage;
          sel = std::min(static_cast<int>(m_dwPage) * kRows, count - 1);
        }
        break;
      // Up and down wrap round the ends and the page follows: with 14 entries, up from 0 gives 13
      // on page 13 / 6 = 2, and down from 13 gives 0.
      case 38:
        sel = sel <= 0 ? count - 1 : sel - 1;
        m_dwPage = static_cast<DWORD>(sel / kRows);
        break;
      case 39:
        if (m_dwPage != m_dwLastPage) {
          ++m_dwPage;
          sel = std::min(static_cast<int>(m_dwPage) * kRows, count - 1);
        }
        break;
      case 40:
        sel = sel >= count - 1 ? 0 : sel + 1;
        m_dwPage = static_cast<DWORD>(sel / kRows);
        break;
      default:
        handled = false;
        break;
    }
    if (handled) {
      m_dwSelect = static_cast<DWORD>(sel);
      Invalidate(FALSE);
      Activity();
    }
  }
  CImgDialog::OnKeyUp(ch, repeat, flags);
}

// Sent, so the notify window has handled the activity before OnOK or OnCancel goes on to answer.
void CListBoxCtrl::Activity() { ::SendMessageW(m_hNotify, m_nSkinctlMessage, SKINCTL_ACTIVITY, 0); }

void CListBoxCtrl::OnOK() {
  Activity();
  ::ReleaseCapture();
  // Modeless, the index travels with the message. A modal caller gets only the code from DoModal
  // and asks Get_Select_Index for the entry.
  if (m_dwFlags & LISTBOX_MODELESS)
    ::PostMessageW(m_hNotify, m_nSkinctlMessage, SKINCTL_LIST_SELECT, static_cast<LPARAM>(m_dwSelect));
  else
    EndDialog(SKINCTL_LIST_SELECT);
}

void CListBoxCtrl::OnCancel() {
  Activity();
  ::ReleaseCapture();
  if (m_dwFlags & LISTBOX_MODELESS)
    ::PostMessageW(m_hNotify, m_nSkinctlMessage, SKINCTL_LIST_CANCEL, 0);
  else
    EndDialog(SKINCTL_LIST_CANCEL);
}

LRESULT CListBoxCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT r = 0;
  HWND parent = m_pParentWnd ? m_pParentWnd->m_hWnd : ::GetParent(m_hWnd);
  // Caught ahead of PassShellMessage, which would send it to the parent instead of the notify
  // window. It has to be sent, as the copied data is valid only during the call.
  if (message == WM_COPYDATA) {
    ::SendMessageW(m_hNotify, message, wParam, lParam);
    return TRUE;
  }
  if (skinctl::PassShellMessage(parent, message, wParam, lParam, skinctl::PassPip::kYes, true, &r)) return r;
  return CImgDialog::WindowProc(message, wParam, lParam);
}

void CListBoxCtrl::OnDestroy() {
  if (m_hConductor) ::PostMessageW(m_hConductor, WM_POPUP_STATE, 0, kPopupOwner);
  CImgDialog::OnDestroy();
  m_bmCounter.DeleteObject();
  m_bmBar.DeleteObject();
  for (auto& b : m_bmRows) b.DeleteObject();
  for (auto& b : m_bmLines) b.DeleteObject();
  m_fontPage.DeleteObject();
  m_fontRow.DeleteObject();
  if (m_nTimer) {
    KillTimer(kRowTimer);
    m_nTimer = 0;
  }
}
