/*
 * Shows the Bluetooth link and the paired phones, and passes the page's buttons to the Bluetooth
 * service. SetStatus only stores a record and asks for a repaint; the paint derives the icon,
 * text, profiles and highlight from it in UpdateState, then reads the phone names from the pair
 * file. The chosen phone's entry number is kept in byte 0 of m_dwRequest, and connect and delete
 * put their option in byte 1. SendRequest then sends that word. While pairing, a timer moves the
 * icon on between paints.
 */
#include "BluetoothPage.h"

#include <stdio.h>

#include "SetupFrm.h"
#include "SetupRes.h"
#include "common.h"
#include "sysapi.h"

namespace {

struct PhoneButton {
  RECT rc;
  UINT normal, pressed;
};
const PhoneButton kButtons[5] = {
    {{53, 148, 142, 224}, IDB_BT_PAIR, IDB_BT_PAIR + 1},
    {{145, 148, 234, 224}, IDB_BT_CMD19, IDB_BT_CMD19 + 1},
    {{489, 77, 599, 144}, IDB_BT_CONNECT, IDB_BT_CONNECT + 1},
    {{489, 145, 599, 212}, IDB_BT_DISCONNECT, IDB_BT_DISCONNECT + 1},
    {{489, 213, 599, 280}, IDB_BT_DELETE, IDB_BT_DELETE + 1},
};
// In the order of kButtons: the index of a button selects its request in OnRelease.
const DWORD kRequests[5] = {REQ_BLUETOOTH_BUTTON_PAIRING, REQ_BLUETOOTH_BUTTON_CMD19, REQ_BLUETOOTH_BUTTON_CONNECT,
                            REQ_BLUETOOTH_BUTTON_DIS_CONNECT, REQ_BLUETOOTH_BUTTON_DELETE};
// Indexed by bit number in the status record's profiles. The separator belongs to the later names,
// so bits 0 and 2 give HFP::A2DP.
const LPCWSTR kProfileNames[5] = {TEXT("HFP"), TEXT("::HSP"), TEXT("::A2DP"), TEXT("::PBAP"), TEXT("::OPP")};
constexpr COLORREF kStateColour = RGB(99, 130, 165);
// From the state icon's bottom (132) to the PAIR and CMD19 buttons' top.
constexpr RECT kProfileLine = {73, 132, 213, 148};
constexpr int kLineChars = 260;
constexpr int kSlotEntry = 6;  // the module's entry number in a pairing slot

// Limits the record's count to the rows on screen, so loops over the slots can't run past them.
int ShownRows(const BT_STATUS& s) { return s.pairedCount < BT_ROWS ? s.pairedCount : BT_ROWS; }

// An empty slot's entry number reads 0 like the first phone's.
bool HoldsPhone(const BT_STATUS& s, int slot) {
  static const BYTE kEmpty[6] = {};
  return memcmp(s.pairedSlots[slot], kEmpty, sizeof(kEmpty)) != 0;
}

}  // namespace

CPhoneSetPage::CPhoneSetPage()
    : m_nPhase(0),
      m_nShownRows(0),
      m_nHighlight(-1),
      m_pszState(TEXT("")),
      m_pszCheckLabel(TEXT("HFP+A2DP")),
      m_szProfiles(),
      m_rcIcon{73, 58, 213, 132},
      m_rcList{260, 22, 622, 295},
      m_rcCheck{172, 250, 214, 292},
      m_dwRequest(0),
      m_bChosen(FALSE),
      m_dwAutoConnect(0),
      m_Status() {
  StrListInit(&m_Lines);
}

// The list holds bare pointers, so the strings must be deleted before the list itself is freed.
CPhoneSetPage::~CPhoneSetPage() {
  ClearLines();
  StrListFree(&m_Lines);
}

void CPhoneSetPage::ClearLines() {
  while (m_Lines.count) delete[] StrListRemoveHead(&m_Lines);
}

// Walks from the head on each call and returns NULL when the file had fewer lines. The text still
// belongs to the list and is gone after the next ReadPairFile.
LPCWSTR CPhoneSetPage::Line(int n) const {
  STR_LIST_POSITION pos = StrListGetHeadPosition(&m_Lines);
  for (int i = 0; pos; i++) {
    LPCWSTR text = StrListGetNext(&m_Lines, pos);
    if (i == n) return text;
  }
  return NULL;
}

// Replaces all the lines. If the file can't be opened the list stays empty, and RowText then
// leaves the rows blank.
void CPhoneSetPage::ReadPairFile() {
  ClearLines();
  FILE* f = _wfopen(BT_PAIR_FILE, TEXT("rb"));
  if (!f) return;
  WCHAR line[kLineChars + 1];
  while (fgetws(line, kLineChars + 1, f)) {
    size_t n = wcslen(line);
    // The newline has to go, because RowText compares whole lines.
    if (n && line[n - 1] == '\n') line[--n] = 0;
    WCHAR* copy = new WCHAR[n + 1];
    memcpy(copy, line, (n + 1) * sizeof(WCHAR));
    // A copy the list did not take has no other owner.
    if (!StrListAddTail(&m_Lines, copy)) delete[] copy;
  }
  fclose(f);
}

// A file short of rows (written apart from the record) leaves those rows
// without text rather than showing another phone's.
void CPhoneSetPage::RowText(int nRow, WCHAR* pszOut, int cch) const {
  pszOut[0] = 0;
  LPCWSTR address = Line(2 * nRow + 2);
  LPCWSTR name = Line(2 * nRow + 3);
  if (!address || !name) return;
  // Prefers the name, then the file's address. If that is only the placeholder, the address is
  // formatted from the status record's slot.
  if (wcscmp(name, TEXT("NO_DEV_NAME")) != 0) {
    _snwprintf(pszOut, cch, TEXT("      %d. %s"), nRow + 1, name);
  } else if (wcscmp(address, TEXT("xxxx:xx:xxxxxx")) == 0) {
    const BYTE* a = m_Status.pairedSlots[nRow];
    _snwprintf(pszOut, cch, TEXT("      %d. %02X%02X:%02X:%02X%02X%02X"), nRow + 1, a[0], a[1], a[2], a[3], a[4],
               a[5]);
  } else {
    _snwprintf(pszOut, cch, TEXT("      %d. %s"), nRow + 1, address);
  }
  // _snwprintf writes no terminator when the text fills the buffer.
  pszOut[cch - 1] = 0;
}

void CPhoneSetPage::SetStatus(const BT_STATUS& status) {
  m_Status = status;
  Invalidate();
}

void CPhoneSetPage::StopTimer() {
  if (m_hWnd) KillTimer(m_hWnd, BT_TIMER_PAIRING);
}

void CPhoneSetPage::SendRequest(DWORD dwCode) {
  HWND service = FindWindow(NULL, GHOST_BT_WND);
  if (!service) return;
  DWORD word = m_dwRequest;
  // The data may point to a local variable because SendMessage returns only after the receiver has
  // handled it.
  COPYDATASTRUCT cds = {dwCode, sizeof(word), &word};
  if (SendMessage(service, WM_COPYDATA, reinterpret_cast<WPARAM>(m_hWnd), reinterpret_cast<LPARAM>(&cds)) != 1)
    RETAILMSG(1, (TEXT("- BlueTooth->GhostBlueTooth(WM_COPYDATA) : Fail!! \r\n")));
}

void CPhoneSetPage::OnCreatePage() {
  for (int i = 0; i < 5; i++) {
    WCHAR name[8];
    _snwprintf(name, ARRAYSIZE(name), TEXT("BTN%d"), i);
    const RECT& rc = kButtons[i].rc;
    CTabButton& b = m_Buttons5[i];
    b.Create(NULL, name, WS_CHILD | WS_VISIBLE, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, m_hWnd, NULL,
             GetInstance());
    b.m_dwID = i;
    b.SetBitmap(BUTTON_STATE_NORMAL, kButtons[i].normal);
    b.SetBitmap(BUTTON_STATE_PRESSED, kButtons[i].pressed);
    b.SetBitmap(BUTTON_STATE_SELECTED, kButtons[i].pressed);
  }
  // Asks for the status at once, as the page starts with an empty record.
  SendRequest(REQ_BLUETOOTH_STATUS);
}

// The state part of a full paint: the timer runs only while pairing, and
// the connected phone's slot becomes the chosen one.
void CPhoneSetPage::UpdateState() {
  // Starts from no timer, no icon and no text, so each state below sets only what it needs.
  StopTimer();
  m_nPhase = 0;
  m_pszState = TEXT("");
  switch (m_Status.linkState) {
    case 2:
      m_pszState = TEXT("READY");
      m_szProfiles[0] = 0;
      break;
    case 3:
      m_nPhase = 1;
      if (m_hWnd) SetTimer(m_hWnd, BT_TIMER_PAIRING, BT_PAIRING_MS, NULL);
      break;
    case 4: m_pszState = TEXT("CONNECTING"); break;
    case 5:
    case 6:
      m_nPhase = BT_PHASE_CONNECTED;
      m_szProfiles[0] = 0;
      // The count given to wcsncat leaves out the terminator, hence the extra 1 taken off the
      // remaining space.
      for (int bit = 0; bit < 5; bit++)
        if (m_Status.profiles & (1 << bit))
          wcsncat(m_szProfiles, kProfileNames[bit], ARRAYSIZE(m_szProfiles) - wcslen(m_szProfiles) - 1);
      break;
    default: break;
  }
  m_nShownRows = ShownRows(m_Status);
  if (m_nPhase != BT_PHASE_CONNECTED) {
    m_nHighlight = -1;
    return;
  }
  // The record's count is not trusted past the slots it holds.
  for (int i = 0; i < m_nShownRows; i++) {
    if (memcmp(m_Status.pairedSlots[i], m_Status.phoneAddress, sizeof(m_Status.phoneAddress)) != 0) continue;
    m_nHighlight = i;
    // Replaces byte 0 only: 0x0100 with entry 3 becomes 0x0103.
    m_dwRequest = (m_dwRequest & ~0xFFu) | m_Status.pairedSlots[i][kSlotEntry];
    m_bChosen = TRUE;
    break;
  }
}

// Makes sure byte 0 names a phone that is still paired. An earlier choice counts only while its
// entry is in the current record; failing that, a single paired phone is taken. With none or
// several the request is refused.
BOOL CPhoneSetPage::NamePhone() {
  const int rows = ShownRows(m_Status);
  for (int i = 0; m_bChosen && i < rows; i++)
    if (HoldsPhone(m_Status, i) && m_Status.pairedSlots[i][kSlotEntry] == (m_dwRequest & 0xFF)) return TRUE;
  if (rows != 1 || !HoldsPhone(m_Status, 0)) {
    RETAILMSG(1, (TEXT("- BlueTooth: no phone chosen \r\n")));
    return FALSE;
  }
  m_dwRequest = (m_dwRequest & ~0xFFu) | m_Status.pairedSlots[0][kSlotEntry];
  return TRUE;
}

// Phase 1 is the first picture, so this must not be called in phase 0; both callers check that.
void CPhoneSetPage::DrawIcon(HDC hdc) {
  DrawBitmap(hdc, &m_rcIcon, IDB_BT_ICON + m_nPhase - 1, GetInstance());
}

void CPhoneSetPage::DrawList(HDC hdc) {
  DrawBitmap(hdc, &m_rcList, IDB_BT_LIST, GetInstance());
  // Read again at each paint, so a changed file shows without a message of its own.
  ReadPairFile();
  m_nShownRows = ShownRows(m_Status);
  HFONT font = CreateGulimFont(18);
  HGDIOBJ old = SelectObject(hdc, font);
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, PAGE_TEXT_COLOUR);
  for (int i = 0; i < m_nShownRows; i++) {
    // Rows are 34 pixels apart and must match the rectangles in OnTouch: row 2 spans 152 to 185 in
    // both.
    RECT row = {m_rcList.left + 7, m_rcList.top + 62 + 34 * i, m_rcList.left + 221, m_rcList.top + 95 + 34 * i};
    if (i == m_nHighlight) {
      HBITMAP bar = LoadBitmap(GetInstance(), MAKEINTRESOURCE(IDB_BT_ROW_BAR));
      TransBitBlt(hdc, row.left, row.top, row.right - row.left, row.bottom - row.top, bar, RGB(255, 0, 255), 0, 0);
      if (bar) DeleteObject(bar);
    }
    WCHAR text[kLineChars + 16];
    RowText(i, text, kLineChars + 16);
    LPWSTR shaped = Arabize(text);
    // Falls back to the plain text when Arabize returns nothing; free accepts the null pointer.
    DrawText(hdc, shaped ? shaped : text, -1, &row, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
    free(shaped);
  }
  SelectObject(hdc, old);
  DeleteObject(font);
}

void CPhoneSetPage::OnPaintPage(HDC hdc) {
  RECT art = {38, 22, 250, 238};
  DrawBitmap(hdc, &art, IDB_BT_PANEL, GetInstance());
  HFONT font = CreateGulimFont(20);
  HGDIOBJ old = SelectObject(hdc, font);
  // Must come before the drawing: the phase decides between text and icon, and DrawList uses the
  // highlight.
  UpdateState();
  if (m_nPhase == 0) {
    Text(hdc, m_pszState, Rect(73, 95, 213, 115), DT_LABEL_CENTRE, kStateColour);
  } else {
    DrawIcon(hdc);
  }
  // The profiles go on the line between the state icon and the buttons
  // under it, not over the icon: all five are wider than the line, too.
  FittedText(hdc, m_szProfiles, kProfileLine, DT_LABEL_CENTRE, kStateColour);
  Text(hdc, m_pszCheckLabel, Rect(68, 250, 168, 292), DT_LABEL_CENTRE, RGB(255, 255, 255));
  Picture(hdc, m_dwAutoConnect ? IDB_RADIO_ON : IDB_RADIO_OFF, m_rcCheck);
  SelectObject(hdc, old);
  DeleteObject(font);
  DrawList(hdc);
}

void CPhoneSetPage::OnTouch(POINT pt) {
  if (InRect(m_rcCheck, pt)) {
    // The setting goes to two windows now, and reaches the service later, in byte 1 of a connect
    // request.
    m_dwAutoConnect = m_dwAutoConnect ? 0 : 1;
    Invalidate(&m_rcCheck);
    SendByTitle(CONDUCTOR_WND, WM_BT_AUTOCONNECT, m_dwAutoConnect, 0);
    SendByTitle(BACKSTAGE_WND, WM_BT_AUTOCONNECT, m_dwAutoConnect, 0);
    Beep();
    return;
  }
  for (int i = 0; i < BT_ROWS; i++) {
    RECT row = {267, 84 + 34 * i, 481, 117 + 34 * i};
    if (!InRect(row, pt)) continue;
    // A row below the last phone is empty and can't be chosen.
    if (i >= m_nShownRows) return;
    // Backstage takes byte 0 as the module's entry number: with a gap in
    // the module's list the row number would name another phone.
    m_nHighlight = i;
    m_dwRequest = (m_dwRequest & ~0xFFu) | m_Status.pairedSlots[i][kSlotEntry];
    m_bChosen = TRUE;
    Beep();
    Invalidate(&m_rcList);
    return;
  }
}

void CPhoneSetPage::OnRelease(int nIndex) {
  if (nIndex < 0 || nIndex > 4) return;
  Beep();
  // Only connect and delete act on a particular phone, so only they need one named.
  if ((nIndex == 2 || nIndex == 4) && !NamePhone()) return;
  // Byte 1 is 0xFF for connect with auto-connect, 0x01 without it, and 0x03 for delete. Entry 2
  // gives 0xFF02, 0x0102 or 0x0302.
  if (nIndex == 2) m_dwRequest = (m_dwRequest & ~0xFF00u) | (m_dwAutoConnect ? 0xFF00u : 0x0100u);
  if (nIndex == 4) m_dwRequest = (m_dwRequest & ~0xFF00u) | 0x0300u;
  SendRequest(kRequests[nIndex]);
}

LRESULT CPhoneSetPage::ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_TIMER:
      // A timer message already queued can still arrive after KillTimer; outside the pairing
      // phases it must not change the icon.
      if (wParam != BT_TIMER_PAIRING || m_nPhase < 1 || m_nPhase > 6) return 0;
      // Runs from 1 to 6 and back to 1.
      m_nPhase = m_nPhase % 6 + 1;
      {
        // Drawn directly, because a full paint would go through UpdateState and set the phase back
        // to 1.
        HDC hdc = GetDC(hWnd);
        DrawIcon(hdc);
        ReleaseDC(hWnd, hdc);
      }
      return 0;
    case WM_DESTROY:
      KillTimer(hWnd, BT_TIMER_PAIRING);
      for (CTabButton& b : m_Buttons5) b.Destroy();
      break;
  }
  return CSetupPage::ProcessMessage(hWnd, uMsg, wParam, lParam);
}
