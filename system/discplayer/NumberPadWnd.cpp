/*
 * Turns key presses into a number on the pad's display and, on enter, into a selection or a time
 * search. A button's release arrives as WM_BUTTON_EVENT and goes to Key, which changes the value
 * and digit count held in the shared screens object. The frame's open panel decides the digit
 * limit, the form of the display and what enter does.
 */
#include "NumberPadWnd.h"

#include "LoaderFrm.h"
#include "keybeep.h"

namespace {

const RECT kDisplay = {321, 17, 442, 60};

struct KeyRow {
  int id;
  RECT rc;
  UINT normal, pressed;
};

const KeyRow kKeys[] = {
    {1, {41, 7, 128, 70}, 204, 203},      {2, {128, 7, 215, 70}, 206, 205},     {3, {215, 7, 302, 70}, 208, 207},
    {4, {41, 70, 128, 133}, 210, 209},    {5, {128, 70, 215, 133}, 212, 211},   {6, {215, 70, 302, 133}, 214, 213},
    {7, {41, 133, 128, 196}, 216, 215},   {8, {128, 133, 215, 196}, 218, 217},  {9, {215, 133, 302, 196}, 220, 219},
    {0, {128, 196, 215, 259}, 202, 201},  {10, {41, 196, 128, 259}, 191, 190},  {11, {215, 196, 302, 259}, 193, 192},
    {12, {319, 133, 443, 196}, 222, 221}, {13, {319, 69, 443, 132}, 224, 223}, {14, {319, 197, 443, 260}, 248, 247},
};

}  // namespace

LRESULT CNumberPadWnd::ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (CButtonProc::TouchLeft(hWnd, uMsg, lParam)) m_Buttons.CancelPress(hWnd);
  switch (uMsg) {
    case WM_CREATE:
      m_hWnd = hWnd;
      OnCreate();
      return 0;
    case WM_DESTROY: return 0;
    case WM_LBUTTONDOWN:
      m_Buttons.OnLButtonDown(hWnd, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      return 0;
    case WM_LBUTTONUP: m_Buttons.OnLButtonUp(hWnd); return 0;
    case WM_BUTTON_EVENT: {
      const int event = HIWORD(wParam);
      if (event == BUTTON_EVENT_RELEASE || event == BUTTON_EVENT_RELEASE + 1) Key(LOWORD(wParam));
      return 0;
    }
  }
  return CScreenWnd::ProcessMessage(hWnd, uMsg, wParam, lParam);
}

void CNumberPadWnd::OnCreate() {
  m_Buttons.Create(NULL, TEXT("BUTTON"), WS_CHILD, 0, 0, 0, 0, m_hWnd, NULL, m_hInst);
  for (const KeyRow& k : kKeys) {
    m_Buttons.AddButton(k.id, BUTTON_KIND_RELEASE, 0, BUTTON_STYLE_VISIBLE, k.rc, k.normal, 0);
    m_Buttons.AddButton(k.id, BUTTON_KIND_RELEASE, 1, BUTTON_STYLE_VISIBLE, k.rc, k.pressed, 0);
  }
  // The two keys beside 0 are never in use.
  for (int id : {10, 11}) {
    // Indexing by id works here because ids 10 and 11 stand at those places in the table; the
    // digits do not, as 1 comes first and 0 tenth.
    m_Buttons.AddButton(id, BUTTON_KIND_RELEASE, 2, BUTTON_STYLE_VISIBLE, kKeys[id].rc, kKeys[id].normal, 0);
    m_Buttons.SetButtonState(m_hWnd, id, BUTTON_STATE_DISABLED);
  }
}

void CNumberPadWnd::Paint(HDC screen) {
  RECT rc;
  GetClientRect(m_hWnd, &rc);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP work = CreateCompatibleBitmap(screen, rc.right, rc.bottom);
  HGDIOBJ old = SelectObject(dc, work);
  DrawInto(dc, rc, Bitmap(m_pFrm->WithoutPicture() ? 430 : 199));
  m_Buttons.DrawButtons(dc);
  DrawDisplay(dc);
  BitBlt(screen, 0, 0, rc.right, rc.bottom, dc, 0, 0, SRCCOPY);
  SelectObject(dc, old);
  DeleteObject(work);
  DeleteDC(dc);
}

// On panel 3 the digits fill from the right as a time: 130 typed with three digits shows "_1 :
// 30", and 12345 shows "1 : 23 : 45". The digit count is needed beside the value, since leading
// zeros leave no trace in it.
std::u16string CNumberPadWnd::DisplayText() const {
  const int v = m_pScreens->padValue, n = m_pScreens->padDigits;
  WCHAR text[40] = TEXT("_");
  if (m_pFrm->m_nOpenPanel == 3) {
    switch (n) {
      case 1: _snwprintf(text, ARRAYSIZE(text), TEXT("_%01d"), v); break;
      case 2: _snwprintf(text, ARRAYSIZE(text), TEXT("_ : %02d"), v); break;
      case 3: _snwprintf(text, ARRAYSIZE(text), TEXT("_%01d : %02d"), v / 100, v % 100); break;
      case 4: _snwprintf(text, ARRAYSIZE(text), TEXT("_ : %02d : %02d"), v / 100, v % 100); break;
      case 5: _snwprintf(text, ARRAYSIZE(text), TEXT("%01d : %02d : %02d"), v / 10000, (v / 100) % 100, v % 100); break;
    }
  } else if (n > 0) {
    const int kind = m_pFrm->m_nDiscKind;
    const BOOL longChapter = m_pFrm->m_nOpenPanel == 1 && kind != 2 && kind != 3;
    // The underscore shows that another digit fits: a three-digit chapter goes "_1", "_12", "123",
    // a track "_1", "12".
    const BOOL more = n == 1 || (n == 2 && longChapter);
    _snwprintf(text, ARRAYSIZE(text), more ? TEXT("_%d") : TEXT("%d"), v);
  }
  return text;
}

void CNumberPadWnd::DrawDisplay(HDC dc) {
  RestoreFrom(dc, kDisplay, Bitmap(m_pFrm->WithoutPicture() ? 430 : 199));
  DrawLine(dc, DisplayText().c_str(), kDisplay, m_pFrm->m_hFonts[0], SCREEN_WHITE, LINE_CENTRED);
}

void CNumberPadWnd::RedrawDisplay() {
  DrawNow([&](HDC dc) { DrawDisplay(dc); });
}

int CNumberPadWnd::MaxDigits() const {
  const int kind = m_pFrm->m_nDiscKind;
  switch (m_pFrm->m_nOpenPanel) {
    case 0: return 2;
    case 1: return kind == 2 || kind == 3 ? 2 : 3;
    case 3: return 5;
  }
  return 0;
}

void CNumberPadWnd::Key(int id) {
  CLoaderFrm& f = *m_pFrm;
  CLoaderScreens& s = *m_pScreens;
  RequestKeyBeep(KEY_BEEP_BUTTON);
  if (id >= 0 && id <= 9) {
    const int max = MaxDigits();
    if (max == 0) return;
    const int mod = max == 2 ? 100 : max == 3 ? 1000 : 100000;
    // Digits past the limit push out the oldest: 123 followed by 4 gives 1234 % 1000 = 234, and
    // the count stays at 3.
    s.padValue = (s.padValue * 10 + id) % mod;
    if (s.padDigits < max) s.padDigits++;
    RedrawDisplay();
    return;
  }
  const int v = s.padValue;
  switch (id) {
    case PAD_KEY_DELETE:
      if (s.padDigits > 0) s.padDigits--;
      s.padValue /= 10;
      RedrawDisplay();
      return;
    case PAD_KEY_ENTER:
      if (s.padDigits >= 1 && v != 0) {
        if (f.m_nOpenPanel == 3)
          f.TimeSearch((v / 100) * 60 + v % 100 - (v / 10000) * 2400);
        else
          f.SelectNumber(v);
      }
      // Enter with nothing typed, or with zero, selects nothing and just closes the pad.
      [[fallthrough]];
    case PAD_KEY_CLOSE:
      s.padValue = 0;
      s.padDigits = 0;
      // Sent to the frame as a release of the panel's own button, 21 for panel 1. The entry is
      // cleared first, so the next opening starts blank.
      f.OnButton(20 + f.m_nOpenPanel, BUTTON_EVENT_RELEASE);
      return;
  }
}
