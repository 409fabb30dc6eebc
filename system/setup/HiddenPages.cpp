#include "HiddenPages.h"

#include <gpio.h>

#include "SetupFrm.h"
#include "SetupRes.h"
#include "buyercode.h"

// ---- Key-light colour -----------------------------------------------------------------------

#define LED_MAX 144
#define LED_STEP 16

static const int kLedRowTop[3] = {80, 150, 220};

void CLedColourPage::OnCreatePage() {
  for (int c = 0; c < 3; c++) {
    const int y = kLedRowTop[c];
    AddButton(2 * c, Rect(342, y, 400, y + 58), IDB_DIM_PLUS, IDB_DIM_PLUS + 1);
    AddButton(2 * c + 1, Rect(115, y, 173, y + 58), IDB_DIM_MINUS, IDB_DIM_MINUS + 1);
  }
  AddButton(6, Rect(465, 150, 584, 210), IDB_DONE, IDB_DONE + 1);
  AddButton(7, Rect(465, 220, 584, 280), IDB_CANCEL, IDB_CANCEL + 1);
}

void CLedColourPage::SetColour(const LED_COLOUR& colour) {
  const LONG values[3] = {static_cast<LONG>(colour.red), static_cast<LONG>(colour.green),
                          static_cast<LONG>(colour.blue)};
  for (int c = 0; c < 3; c++) m_nCurrent[c] = m_nSaved[c] = values[c] / LED_STEP * LED_STEP;
}

void CLedColourPage::SendColour() {
  LED_COLOUR colour = {static_cast<DWORD>(m_nCurrent[0]), static_cast<DWORD>(m_nCurrent[1]),
                       static_cast<DWORD>(m_nCurrent[2])};
  SendRecordByTitle(CONDUCTOR_WND, CD_LED_COLOUR, &colour, sizeof(colour));
}

void CLedColourPage::Restore() {
  if (m_nCurrent[0] == m_nSaved[0] && m_nCurrent[1] == m_nSaved[1] && m_nCurrent[2] == m_nSaved[2]) return;
  for (int c = 0; c < 3; c++) m_nCurrent[c] = m_nSaved[c];
  SendColour();
}

void CLedColourPage::OnRelease(int nIndex) {
  if (nIndex == 6 || nIndex == 7) {
    for (int c = 0; c < 3; c++) {
      if (nIndex == 6) m_nSaved[c] = m_nCurrent[c];
      else m_nCurrent[c] = m_nSaved[c];
    }
    g_SetupFrm.m_ScreenTab.ShowPage(0);
    if (nIndex == 7) SendColour();
    Beep();
    return;
  }
  if (nIndex < 0 || nIndex > 5) return;
  int& value = m_nCurrent[nIndex / 2];
  if (nIndex % 2 == 0) {
    value += LED_STEP;
    if (value >= LED_MAX) value = LED_MAX;
  } else {
    value -= LED_STEP;
    if (value < LED_STEP) value = 0;
  }
  const int y = kLedRowTop[nIndex / 2];
  RECT bar = {173, y, 342, y + 58};
  Invalidate(&bar);
  SendColour();
  Beep();
}

void CLedColourPage::OnPaintPage(HDC hdc) {
  static const LPCWSTR kNames[3] = {TEXT("Red"), TEXT("Green"), TEXT("Blue")};
  static const COLORREF kColours[3] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
  Text(hdc, TEXT("Front LED Color Change Hidden Menu"), Rect(65, 27, 450, 69), DT_LABEL_CENTRE);
  for (int c = 0; c < 3; c++) {
    const int y = kLedRowTop[c];
    Text(hdc, kNames[c], Rect(25, y, 105, y + 58), DT_LABEL_CENTRE, kColours[c]);
    Picture(hdc, IDB_BAR10 + m_nCurrent[c] / LED_STEP, Rect(173, y, 342, y + 58));
  }
}

// ---- Factory page -------------------------------------------------------------------------------

static const RECT kNtsc = {90, 220, 132, 262};
static const RECT kPal = {230, 220, 272, 262};
static const RECT kTestLabel = {0, 140, 154, 200};
static const RECT kCountField = {180, 140, 297, 200};
static const RECT kSwcLine = {20, 186, 280, 216};

void CFactoryPage::OnCreatePage() {
  AddButton(0, Rect(45, 80, 109, 145), IDB_FADER_UP + 6, IDB_FADER_UP + 7);
  AddButton(1, Rect(180, 83, 297, 141), IDB_RUN, IDB_RUN + 1);
  AddButton(2, Rect(365, 200, 484, 260), IDB_SET, IDB_SET + 1);
}

void CFactoryPage::SetSwcKey(int nKey) {
  m_nSwcKey = nKey;
  Invalidate();
}

void CFactoryPage::OnRelease(int nIndex) {
  const BOOL voxa = g_SetupFrm.IsVoxa();
  switch (nIndex) {
    case 0: {
      int next = m_nSelected >= 4 ? 0 : m_nSelected + 1;
      if (voxa && m_nSelected == 0) next = 3;
      if (!g_SetupFrm.IsServiceEdition() && next == 1) next = 3;
      m_nSelected = next;
      Invalidate(&kTestLabel);
      break;
    }
    case 1:
      if (m_nSelected <= 2) {
        const int test = m_nSelected + 1;
        m_bTest[test] = !m_bTest[test];
        if (test == 1 && !voxa) SendByTitle(GHOST_BT_WND, WM_BT_TEST_MODE, 0, 0);
        SendToConductor(WM_FACTORY_CMD, test, m_bTest[test]);
        if (test == 1 && voxa) Invalidate(&kSwcLine);
      } else if (m_nSelected == 3) {
        if (!m_bTiltRunning) {
          m_nCount = 0;
          m_bTiltError = 0;
          m_bTiltRunning = 1;
          Invalidate(&kCountField);
          SendToConductor(WM_EJECT_TEST, 1, 0);
        } else {
          m_bTiltRunning = 0;
          SendToConductor(WM_EJECT_TEST, 0, 0);
        }
      }
      break;
    case 2:
      if (!FindWindow(NULL, CONDUCTOR_WND)) return;
      SendToConductor(WM_FACTORY_CMD, 0, 0);
      break;
    default:
      return;
  }
  Beep();
}

void CFactoryPage::OnEjectEvent(int nEvent) {
  if (nEvent == 255) {
    if (!FindWindow(NULL, CONDUCTOR_WND)) return;
    m_bTiltError = 1;
    Invalidate();
    return;
  }
  if (!m_bTiltRunning) return;
  if (nEvent == 0) {
    SendToConductor(WM_EJECT_TEST, 2, 0);
  } else if (nEvent == 3) {
    SendToConductor(WM_EJECT_TEST, 1, 0);
    m_nCount++;
    Invalidate();
  }
}

void CFactoryPage::OnTouch(POINT pt) {
  if (g_SetupFrm.m_nReRequestCountdown) return;
  int format = InRect(kNtsc, pt) ? 1 : InRect(kPal, pt) ? 2 : 0;
  if (!format || format == g_SetupFrm.m_nVideoFormat) return;
  g_SetupFrm.SetDeckSetting(0, static_cast<BYTE>(format), 0, 0, 0);
  Beep();
}

void CFactoryPage::OnPaintPage(HDC hdc) {
  WCHAR sz[64];
  Text(hdc, TEXT("FACTORY Hidden Menu"), Rect(65, 20, 450, 62), DT_LABEL_CENTRE);
  _snwprintf(sz, ARRAYSIZE(sz), TEXT("Loader Ver : V%1d%1d%1d"), m_LoaderDigits[0], m_LoaderDigits[1], m_LoaderDigits[2]);
  Text(hdc, sz, Rect(65, 270, 265, 312));
  Text(hdc, TEXT("NTSC"), Rect(20, 220, 80, 262), DT_LABEL_CENTRE);
  Text(hdc, TEXT("PAL"), Rect(160, 220, 220, 262), DT_LABEL_CENTRE);
  Picture(hdc, g_SetupFrm.m_nVideoFormat == 1 ? IDB_RADIO_ON : IDB_RADIO_OFF, kNtsc);
  Picture(hdc, g_SetupFrm.m_nVideoFormat == 2 ? IDB_RADIO_ON : IDB_RADIO_OFF, kPal);
  MEMORYSTATUS ms = {};
  ms.dwLength = sizeof(ms);
  GlobalMemoryStatus(&ms);
  _snwprintf(sz, ARRAYSIZE(sz), TEXT("MEM : [%d/%d][%d]"), static_cast<int>((ms.dwAvailPhys / 1000000) & 0xFFFF),
           static_cast<int>((ms.dwTotalPhys / 1000000) & 0xFFFF), GetGpioInput(19) ? 128 : 64);
  Text(hdc, sz, Rect(440, 30, 640, 60), DT_WORDBREAK, RGB(200, 200, 0));
  for (int i = 0; i < BUYERCODE_COUNT; i++) {
    if (BUYERCODE_CODES[i] != g_SetupFrm.m_dwBuyerCode) continue;
    Text(hdc, BUYERCODE_NAMES[i], Rect(265, 270, 655, 312), DT_LABEL_RIGHT);
    break;
  }
  static const LPCWSTR kTests[5] = {TEXT("Bluetooth Test"), TEXT("Sirius Test"), TEXT("XM Test"), TEXT("Tilt Test"),
                                    TEXT("Eject Test")};
  LPCWSTR label = (m_nSelected == 0 && g_SetupFrm.IsVoxa()) ? TEXT("VOXA Test") : kTests[m_nSelected % 5];
  Text(hdc, label, kTestLabel, DT_LABEL_CENTRE, RGB(255, 0, 0));
  if (g_SetupFrm.IsVoxa() && m_bTest[1]) {
    static const LPCWSTR kKeys[9] = {TEXT("SWC Key : Voice_PTT"),   TEXT("SWC Key : Phone"),
                                     TEXT("SWC Key : OK"),          TEXT("SWC Key : Volume_UP"),
                                     TEXT("SWC Key : Volume_Down"), TEXT("SWC Key : Seek_Right"),
                                     TEXT("SWC Key : Seek_Left"),   TEXT("SWC Key : Media"),
                                     TEXT("SWC Key : Mute")};
    Text(hdc, (m_nSwcKey >= 0 && m_nSwcKey <= 8) ? kKeys[m_nSwcKey] : TEXT("SWC Key : None"), kSwcLine);
  }
  _snwprintf(sz, ARRAYSIZE(sz), m_bTiltError ? TEXT("Count : %d !! Error !!") : TEXT("Count : %d"), m_nCount);
  // "Count : 12 !! Error !!" is wider than its field.
  FittedText(hdc, sz, kCountField, DT_LABEL_CENTRE);
  Text(hdc, TEXT("FACTORY SET"), Rect(485, 200, 645, 260), DT_LABEL_CENTRE);
}
