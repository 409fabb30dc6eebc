/*
 * Puts text over the rear video from a hidden window that WM_COPYDATA records drive. An open
 * record sets the layer up once, a text record redraws the whole surface, and a clear or end
 * record paints it back to the key colour. Drawing goes into the memory DC that CDLCtrl::Init
 * returned and reaches the driver only through Flush. m_dwLayerState gates this: until an open
 * moves it from 3 to 0, texts and clears are dropped. The surface height is fixed at WM_CREATE, so
 * that must come before the set-up.
 */
#include "LayerctlWnd.h"

#include <stdlib.h>

#include "buyercode.h"
#include "kvo_records.h"
#include "sysapi.h"

COLORREF ReadKeyColor() {
  COLORREF cr = 0x090909;
  HKEY hKey;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, TEXT("Software\\Microsoft\\DirectShow\\VideoRenderer"), 0, 0, &hKey) !=
      ERROR_SUCCESS)
    return cr;
  DWORD dwValue = 0, dwType = 0, dwSize = sizeof(dwValue);
  // A value of another type or size is ignored, so cr keeps its default.
  if (RegQueryValueEx(hKey, TEXT("KeyColor"), NULL, &dwType, reinterpret_cast<BYTE*>(&dwValue), &dwSize) ==
          ERROR_SUCCESS &&
      dwType == REG_DWORD && dwSize == sizeof(dwValue))
    cr = dwValue;
  RegCloseKey(hKey);
  return cr;
}

BOOL SetRearSignalOnOff(BOOL bOn) {
  HDC hdc = GetDC(NULL);
  if (!hdc) return FALSE;
  DWORD in[3] = {ReadKeyColor(), 2, bOn ? 1u : 0u};
  int r = ExtEscape(hdc, static_cast<int>(IOCTL_DISP_REAR_SIGNAL), sizeof(in), reinterpret_cast<LPCSTR>(in), 0, NULL);
  if (r == 0) RETAILMSG(1, (TEXT("LAYERCTL::SetRearSignalOnOff::FAIL! \r\n")));
  ReleaseDC(NULL, hdc);
  return r != 0;
}

CLayerctlWnd::CLayerctlWnd()
    : m_pDLCtrl(NULL), m_hMemDC(NULL), m_crKey(0), m_dwLayerState(3), m_nHeight(480), m_nTopOffset(0), m_dwRegion(0) {}

CLayerctlWnd::~CLayerctlWnd() { delete m_pDLCtrl; }

void CLayerctlWnd::OnCreate() {
  SetRearSignalOnOff(TRUE);
  m_dwLayerState = 3;
  m_dwRegion = GetLCIDNumber();
  DWORD dwFormat = m_dwRegion < LCID_COUNT ? LCID_CVBS_FORMAT[m_dwRegion] : 0;
  // The height also moves the text: its rectangle ends at m_nTopOffset + 460, so at 460 for 480
  // rows and at 96 + 460 = 556 for 576. A region outside the table counts as format 0.
  if (dwFormat == 0 || dwFormat == 2 || dwFormat == 3 || dwFormat == 6) {
    m_nHeight = 480;
    m_nTopOffset = 0;
  } else {
    m_nHeight = 576;
    m_nTopOffset = 96;
  }
}

void CLayerctlWnd::SetUpLayer() {
  if (!m_pDLCtrl) m_pDLCtrl = new CDLCtrl();
  // Init may answer NULL. The state still becomes 0 then, so the drawing methods test m_hMemDC
  // themselves.
  m_hMemDC = m_pDLCtrl->Init(LAYERCTL_WIDTH, m_nHeight, 0);
  // One converted value serves as both the brush colour and the layer's key, so what is painted
  // with it matches what the driver lets the video through.
  m_crKey = m_pDLCtrl->GetConvertedColorKey(ReadKeyColor());
  m_pDLCtrl->SetLayerEnable(LAYERCTL_LAYER, TRUE, FALSE);
  m_pDLCtrl->SetLayerTPColor(LAYERCTL_LAYER, m_crKey, TRUE, FALSE);
}

void CLayerctlWnd::DrawRearText(LPCWSTR pszText) {
  if (!m_hMemDC) return;
  LOGFONT lf;
  GetObject(GetStockObject(SYSTEM_FONT), sizeof(lf), &lf);
  _snwprintf(lf.lfFaceName, LF_FACESIZE, TEXT("%s"), TEXT("굴림"));
  lf.lfWeight = 700;
  lf.lfHeight = 40;
  HFONT hFont = CreateFontIndirect(&lf);
  HGDIOBJ hOldFont = SelectObject(m_hMemDC, hFont);

  // Rectangle, not FillRect: the default pen frames the key in black.
  HBRUSH hBrush = CreateSolidBrush(m_crKey);
  HGDIOBJ hOldBrush = SelectObject(m_hMemDC, hBrush);
  Rectangle(m_hMemDC, 0, 0, LAYERCTL_WIDTH, m_nHeight);
  SelectObject(m_hMemDC, hOldBrush);
  SetBkMode(m_hMemDC, TRANSPARENT);

  RECT rc = {40, 10, 660, m_nTopOffset + 460};
  LPWSTR pszShaped = Arabize(pszText);
  LPCWSTR pszDraw = pszShaped ? pszShaped : pszText;
  // DT_CALCRECT draws nothing but rewrites its rectangle, so it gets a copy. Only the height is
  // used, to set the text at the bottom: 80 pixels of text in a rectangle ending at 460 start at
  // 460 - 80 - 4 = 376.
  RECT rcCalc = rc;
  DrawText(m_hMemDC, pszDraw, -1, &rcCalc, DT_CENTER | DT_WORDBREAK | DT_CALCRECT);
  rc.top = rc.bottom - (rcCalc.bottom - rcCalc.top) - 4;

  RECT rcShadow = {rc.left + 1, rc.top + 1, rc.right + 1, rc.bottom + 1};
  SetTextColor(m_hMemDC, RGB(0, 0, 0));
  // The shadow goes first so that the white text covers it.
  DrawText(m_hMemDC, pszDraw, -1, &rcShadow, DT_CENTER | DT_WORDBREAK);
  SetTextColor(m_hMemDC, RGB(255, 255, 255));
  DrawText(m_hMemDC, pszDraw, -1, &rc, DT_CENTER | DT_WORDBREAK);
  // NULL when Arabize gave nothing and pszText was drawn instead; free accepts that.
  free(pszShaped);

  m_pDLCtrl->Flush(0, 0, LAYERCTL_WIDTH, m_nHeight, FALSE);
  // The font must leave the DC before it is deleted.
  SelectObject(m_hMemDC, hOldFont);
  DeleteObject(hFont);
  DeleteObject(hBrush);
}

void CLayerctlWnd::ClearLayer() {
  if (!m_hMemDC) return;
  HBRUSH hBrush = CreateSolidBrush(m_crKey);
  RECT rc = {0, 0, LAYERCTL_WIDTH, m_nHeight};
  // No frame here, unlike DrawRearText: the movie shows right to the edges.
  FillRect(m_hMemDC, &rc, hBrush);
  DeleteObject(hBrush);
  m_pDLCtrl->Flush(0, 0, LAYERCTL_WIDTH, m_nHeight, FALSE);
}

void CLayerctlWnd::OnCopyData(const COPYDATASTRUCT* pcds) {
  if (!pcds) return;
  switch (pcds->dwData) {
    case CD_REARVID_OPEN:
      // A later open finds state 0 and only draws an empty text, since no record sets the state
      // back to 3.
      if (m_dwLayerState == 3) {
        SetUpLayer();
        m_dwLayerState = 0;
      }
      DrawRearText(TEXT(""));
      break;
    case CD_REARVID_TEXT: {
      if (m_dwLayerState != 0) break;
      // Only what the record holds: at most 259 characters, within cbData.
      WCHAR szText[REARVID_TEXT_CHARS] = {};
      size_t n = pcds->lpData ? pcds->cbData / sizeof(WCHAR) : 0;
      if (n > REARVID_TEXT_CHARS - 1) n = REARVID_TEXT_CHARS - 1;
      if (!pcds->lpData || pcds->cbData != sizeof(REARVID_TEXT))
        RETAILMSG(1, (TEXT("LAYERCTL::WM_COPYDATA: a text record of %u bytes\r\n"), pcds->lpData ? pcds->cbData : 0));
      const WCHAR* src = static_cast<const WCHAR*>(pcds->lpData);
      // szText starts zeroed and n is at most 259, so a terminator remains even if the record has
      // none. With no data n is 0 and src is not read.
      for (size_t i = 0; i < n && src[i]; i++) szText[i] = src[i];
      DrawRearText(szText);
      break;
    }
    case CD_REARVID_CLEAR:
    case CD_REARVID_END:
      if (m_dwLayerState == 0) ClearLayer();
      break;
    default:
      break;
  }
}

LRESULT CLayerctlWnd::ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_CREATE:
      OnCreate();
      return 0;
    case WM_DESTROY:
      SetRearSignalOnOff(FALSE);
      PostQuitMessage(0);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hWnd, &ps);
      EndPaint(hWnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_COPYDATA:
      OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
      // The reply is 1 even for an ignored record; the movie player logs any other answer.
      return 1;
  }
  return TWnd::ProcessMessage(hWnd, uMsg, wParam, lParam);
}

int LayerctlMain(HINSTANCE hInstance) {
  HANDLE hMutex = CreateMutex(NULL, TRUE, LAYERCTL_NAME);
  if (hMutex && GetLastError() == ERROR_ALREADY_EXISTS) {
    // The name is taken: -1 if the other instance already has its window, 0 if not.
    int r = FindWindow(LAYERCTL_NAME, NULL) ? -1 : 0;
    CloseHandle(hMutex);
    return r;
  }
  // This gives up ownership only. The name lasts as long as the handle, which stays open until the
  // message loop ends.
  if (hMutex) ReleaseMutex(hMutex);
  CLayerctlWnd wnd;
  if (wnd.Create(0x04000000, LAYERCTL_NAME, LAYERCTL_NAME, WS_DISABLED, 0, 0, 0, 0, NULL, NULL, hInstance)) {
    MSG msg;
    while (GetMessage(&msg, NULL, 0, 0)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  if (hMutex) CloseHandle(hMutex);
  return 0;
}
