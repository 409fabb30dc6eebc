/*
 * Gives the settings pages their common window behaviour and a few shared helpers for fonts, text
 * and messages to other programs. A press goes to the button set first and then to OnTouch; a
 * button's release comes back as WM_BUTTON_EVENT and ends in OnRelease. Painting builds the
 * background, the buttons and the page's own content in that order in one buffer, so a page
 * overrides only the hooks it needs.
 */
#include "SetupPage.h"

#include "PaintBuffer.h"

#include "SetupFrm.h"
#include "SetupRes.h"
#include "common.h"
#include "keybeep.h"

// Starts from the stock system font, so the fields not set here keep that font's values. The
// caller owns the returned font and must delete it.
HFONT CreateGulimFont(int nHeight) {
  LOGFONT lf = {};
  GetObject(GetStockObject(SYSTEM_FONT), sizeof(lf), &lf);
  lf.lfHeight = nHeight;
  lf.lfWeight = FW_NORMAL;
  static const WCHAR kGulim[] = {0xAD74, 0xB9BC, 0};
  _snwprintf(lf.lfFaceName, LF_FACESIZE, TEXT("%s"), kGulim);
  return CreateFontIndirect(&lf);
}

// SendMessage waits until the other window has handled the message. FALSE means only that no
// window has this title; the handler's own result is dropped.
BOOL SendByTitle(LPCWSTR title, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND w = FindWindow(NULL, title);
  if (!w) return FALSE;
  SendMessage(w, msg, wParam, lParam);
  return TRUE;
}

BOOL SendRecordByTitle(LPCWSTR title, DWORD code, const void* data, DWORD size) {
  HWND w = FindWindow(NULL, title);
  if (!w) return FALSE;
  // The structure lives on this stack and points at the caller's data, which works only because
  // SendMessage returns after the receiver is done. WM_COPYDATA must not be posted.
  COPYDATASTRUCT cds = {code, size, const_cast<void*>(data)};
  SendMessage(w, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  return TRUE;
}

int CSetupPage::CreatePage(LPCWSTR pszName, HWND hParent, HINSTANCE hInst, const RECT* pRect) {
  RECT rc = pRect ? *pRect : RECT{PAGE_LEFT, 0, PAGE_LEFT + PAGE_WIDTH, PAGE_HEIGHT};
  // Without WS_VISIBLE the page starts hidden. Create takes width and height, so edges 135 and 800
  // become a width of 665.
  return Create(NULL, pszName, WS_CHILD, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, hParent, NULL, hInst);
}

// Uses the window's screen position as the offset into the picture, so the picture must be laid
// out like the screen. The bitmap is loaded on each call and deleted again, or every paint would
// leak one.
void DrawBackgroundBehind(HWND hWnd, HDC hdc) {
  RECT rc;
  GetClientRect(hWnd, &rc);
  POINT origin = {0, 0};
  ClientToScreen(hWnd, &origin);
  HBITMAP back = LoadBitmap(GetModuleHandle(NULL), MAKEINTRESOURCE(IDB_BACKGROUND));
  DrawBitmap(hdc, 0, 0, rc.right, rc.bottom, back, origin.x, origin.y);
  if (back) DeleteObject(back);
}

BOOL CSetupPage::IsShown() const { return m_hWnd && IsWindowVisible(m_hWnd); }

// Can be called before the window exists: it then does nothing, and the values show at the first
// paint.
void CSetupPage::Invalidate(const RECT* pRect) {
  if (m_hWnd) InvalidateRect(m_hWnd, pRect, FALSE);
}

void CSetupPage::AddButton(int nIndex, RECT rc, UINT nNormal, UINT nPressed, UINT nDisabled) {
  m_Buttons.AddButton(nIndex, BUTTON_KIND_RELEASE, BUTTON_STATE_NORMAL, BUTTON_STYLE_VISIBLE, rc, nNormal, 0);
  m_Buttons.AddButton(nIndex, BUTTON_KIND_RELEASE, BUTTON_STATE_PRESSED, BUTTON_STYLE_VISIBLE, rc, nPressed, 0);
  if (nDisabled)
    m_Buttons.AddButton(nIndex, BUTTON_KIND_RELEASE, BUTTON_STATE_DISABLED, BUTTON_STYLE_VISIBLE, rc, nDisabled, 0);
}

// The DC's face at the largest height that fits `pszText` into `width` x
// `height` pixels, down to 8 pixels; NULL when the DC's own font fits it.
static HFONT FittingFont(HDC hdc, LPCWSTR pszText, int width, int height) {
  const int n = static_cast<int>(wcslen(pszText));
  SIZE size = {};
  // The checks for zero sizes also protect the divisions below.
  if (width <= 0 || height <= 0 || !GetTextExtentPoint32(hdc, pszText, n, &size) || size.cx <= 0 || size.cy <= 0 ||
      (size.cx <= width && size.cy <= height))
    return NULL;
  LOGFONT lf = {};
  if (!GetObject(GetCurrentObject(hdc, OBJ_FONT), sizeof(lf), &lf)) return NULL;
  // A negative lfHeight means character height and a positive one cell height; the sign is kept so
  // that the search stays in the font's own measure.
  const LONG sign = lf.lfHeight < 0 ? -1 : 1;
  const LONG now = sign * lf.lfHeight;
  // First guess by proportion: a height of 20 with text 300 wide in a width of 200 gives 20 * 200
  // / 300 = 13. The tighter of width and height decides.
  LONG start = size.cx > width ? now * width / size.cx : now;
  if (size.cy > height && now * height / size.cy < start) start = now * height / size.cy;
  // Text does not scale exactly with font height, so each size is measured, going down one pixel
  // at a time. At 8 the font is returned even if the text is still too large.
  for (LONG h = start; h >= 8; h--) {
    lf.lfHeight = sign * h;
    HFONT hFont = CreateFontIndirect(&lf);
    if (!hFont) return NULL;
    HGDIOBJ hOld = SelectObject(hdc, hFont);
    const BOOL fits = GetTextExtentPoint32(hdc, pszText, n, &size) && size.cx <= width && size.cy <= height;
    // The font must be out of the DC before it is deleted or handed back.
    SelectObject(hdc, hOld);
    if (fits || h == 8) return hFont;
    DeleteObject(hFont);
  }
  return NULL;
}

void DrawFittedText(HDC hdc, LPCWSTR pszText, RECT rc, UINT uFormat) {
  HFONT hFont = FittingFont(hdc, pszText, rc.right - rc.left, rc.bottom - rc.top);
  HGDIOBJ hOld = hFont ? SelectObject(hdc, hFont) : NULL;
  DrawText(hdc, pszText, -1, &rc, uFormat | DT_NOCLIP);
  if (hFont) {
    SelectObject(hdc, hOld);
    DeleteObject(hFont);
  }
}

void CSetupPage::Text(HDC hdc, LPCWSTR pszText, RECT rc, UINT uFormat, COLORREF cr) {
  SetTextColor(hdc, cr);
  DrawText(hdc, pszText, -1, &rc, uFormat);
}

void CSetupPage::FittedText(HDC hdc, LPCWSTR pszText, RECT rc, UINT uFormat, COLORREF cr) {
  SetTextColor(hdc, cr);
  DrawFittedText(hdc, pszText, rc, uFormat);
}

void CSetupPage::Number(HDC hdc, int nValue, RECT rc) {
  WCHAR sz[16];
  _snwprintf(sz, ARRAYSIZE(sz), TEXT("%d"), nValue);
  Text(hdc, sz, rc, DT_LABEL_CENTRE);
}

void CSetupPage::Picture(HDC hdc, UINT nID, RECT rc) { DrawBitmap(hdc, &rc, nID, GetInstance()); }

void CSetupPage::Beep() { RequestKeyBeep(0); }

void CSetupPage::EndHold() {
  if (m_hWnd) m_Buttons.CancelPress(m_hWnd);
}

LRESULT CSetupPage::ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // Runs ahead of the switch, so a held button is let go whichever message reports that the touch
  // has left.
  if (CButtonProc::TouchLeft(hWnd, uMsg, lParam)) EndHold();
  switch (uMsg) {
    case WM_CREATE:
      // The button set must exist before OnCreatePage, where pages add their buttons.
      m_Buttons.Create(NULL, TEXT("BUTTON"), WS_CHILD, 0, 0, 0, 0, hWnd, NULL, GetInstance());
      OnCreatePage();
      return 0;
    case WM_DESTROY:
      m_Buttons.Destroy();
      break;
    case WM_ERASEBKGND:
      // Reports the background as erased; WM_PAINT covers the whole page, and erasing first would
      // flicker.
      return 1;
    case WM_PAINT: {
      CPaintBuffer paint(hWnd);
      HDC mem = paint.dc();
      DrawBackgroundBehind(hWnd, mem);
      m_Buttons.DrawButtons(mem);
      HGDIOBJ oldFont = SelectObject(mem, g_SetupFrm.m_hValueFont);
      SetBkMode(mem, TRANSPARENT);
      SetTextColor(mem, PAGE_TEXT_COLOUR);
      OnPaintPage(mem);
      SelectObject(mem, oldFont);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      // The SHORT casts keep negative coordinates: 0xFFFF becomes -1, not 65535.
      POINT pt = {static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
      m_Buttons.OnLButtonDown(hWnd, pt.x, pt.y);
      // Called for every press, including one that lands on a button, so touch rectangles should
      // not overlap buttons.
      OnTouch(pt);
      return 0;
    }
    case WM_LBUTTONUP:
      m_Buttons.OnLButtonUp(hWnd);
      return 0;
    case WM_BUTTON_EVENT:
      if (HIWORD(wParam) == BUTTON_EVENT_RELEASE) OnRelease(LOWORD(wParam));
      return 0;
  }
  return TWnd::ProcessMessage(hWnd, uMsg, wParam, lParam);
}
