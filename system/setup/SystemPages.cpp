/*
 * Draws and operates the photo, camera, ETC and steering-wheel key pages of the SYSTEM tab. Each
 * page paints from its public members, which are also filled from outside. On the first three, a
 * touch that changes a value stores it, sends it to the conductor, requests a repaint and beeps.
 * The steering-wheel pages differ: the learned keys and the hidden page's mode are only displayed
 * and requested here, not changed by a touch.
 */
#include "SystemPages.h"

#include "SetupFrm.h"
#include "SetupRes.h"
#include "sysapi.h"

// ---- Photo ------------------------------------------------------------------------------------

void CPhotoPage::OnCreatePage() {
  // The indexes 0, 1 and 2 are the cases of OnRelease: minus, plus and default.
  AddButton(0, Rect(274, 95, 332, 153), IDB_PIC_MINUS, IDB_PIC_MINUS + 1);
  AddButton(1, Rect(452, 95, 510, 153), IDB_PIC_PLUS, IDB_PIC_PLUS + 1);
  AddButton(2, Rect(334, 228, 451, 286), IDB_PIC_DEFAULT, IDB_PIC_DEFAULT + 1);
}

void CPhotoPage::OnPaintPage(HDC hdc) {
  Text(hdc, TEXT("Slide Show Time"), Rect(95, 95, 255, 153), DT_LABEL);
  Picture(hdc, IDB_PHOTO_VALUE, m_rcValue);
  WCHAR sz[16];
  _snwprintf(sz, ARRAYSIZE(sz), TEXT("%d sec"), m_nSeconds);
  Text(hdc, sz, m_rcValue, DT_LABEL_CENTRE);
}

// At a limit it returns before the sending, so a press at 1 or 10 seconds neither sends nor beeps.
// The default button sends even if the value is already 5.
void CPhotoPage::OnRelease(int nIndex) {
  switch (nIndex) {
    case 0:
      if (m_nSeconds <= PHOTO_SECONDS_MIN) return;
      m_nSeconds--;
      break;
    case 1:
      if (m_nSeconds >= PHOTO_SECONDS_MAX) return;
      m_nSeconds++;
      break;
    case 2: m_nSeconds = PHOTO_SECONDS_DEFAULT; break;
    default: return;
  }
  SendToConductor(WM_SOURCE_PARAM, m_nSeconds, 0);
  // The photo program gets the new time directly as well. If its window does not exist, the FALSE
  // result is ignored and the conductor still has the value.
  SendByTitle(PHOTO_WND, WM_SOURCE_PARAM, m_nSeconds, 0);
  Invalidate(&m_rcValue);
  Beep();
}

// ---- Rear camera and ETC ------------------------------------------------------------------------

static RECT OnRadio(int row) { return Rect(355, 43 + 75 * row, 397, 85 + 75 * row); }
// These rectangles serve both the drawing and the touch test, so picture and touch area cannot
// drift apart. Row 2 starts at 43 + 150 = 193.
static RECT OffRadio(int row) { return Rect(509, 43 + 75 * row, 551, 85 + 75 * row); }

// A switch row: label, the left (value 1) and right (value 0) texts and
// radios, at row `row` of the 75-pixel grid.
static void DrawSwitchRow(CSetupPage* page, HDC hdc, int row, int value) {
  // Any nonzero value counts as ON, so exactly one of the two radios is lit.
  page->Picture(hdc, value ? IDB_RADIO_ON : IDB_RADIO_OFF, OnRadio(row));
  page->Picture(hdc, value ? IDB_RADIO_OFF : IDB_RADIO_ON, OffRadio(row));
}

void CCameraPage::OnPaintPage(HDC hdc) {
  Text(hdc, TEXT("Rear CAM"), Rect(135, 35, 255, 93), DT_LABEL_CENTRE);
  Text(hdc, TEXT("ON"), Rect(295, 43, 345, 85), DT_LABEL_CENTRE);
  Text(hdc, TEXT("OFF"), Rect(445, 43, 495, 85), DT_LABEL_CENTRE);
  // The Mirror texts are placed by hand on row 1 of the radio grid: 43 + 75 = 118. Moving the grid
  // means moving these too.
  Text(hdc, TEXT("Mirror"), Rect(135, 110, 255, 168), DT_LABEL_CENTRE);
  Text(hdc, TEXT("ON"), Rect(295, 118, 345, 160), DT_LABEL_CENTRE);
  Text(hdc, TEXT("OFF"), Rect(445, 118, 495, 160), DT_LABEL_CENTRE);
  DrawSwitchRow(this, hdc, 0, m_nCamera);
  DrawSwitchRow(this, hdc, 1, m_nMirror);
}

void CCameraPage::OnTouch(POINT pt) {
  // The old values are kept to tell a real change from a press on the radio already lit or beside
  // them all, which sends nothing.
  const int camera = m_nCamera, mirror = m_nMirror;
  if (InRect(OnRadio(0), pt)) m_nCamera = 1;
  if (InRect(OffRadio(0), pt)) m_nCamera = 0;
  if (InRect(OnRadio(1), pt)) m_nMirror = 1;
  if (InRect(OffRadio(1), pt)) m_nMirror = 0;
  if (camera == m_nCamera && mirror == m_nMirror) return;
  // Both values travel in one message, mirror in the low byte and camera in the next. Camera 1
  // with mirror 0 gives 0x0100, both on 0x0101.
  SendToConductor(WM_CAMERA_SET, (m_nMirror & 0xFF) | ((m_nCamera & 0xFF) << 8), 0);
  Invalidate();
  Beep();
}

// The order of the tests matters: the CAN edition is ruled out before the TV test, so it shows row
// 0 alone. Painting and touch both ask here, so a hidden row cannot be switched.
BOOL CEtcPage::RowShown(int nRow) const {
  const DWORD code = g_SetupFrm.m_dwBuyerCode;
  if (nRow == 0) return TRUE;
  if (code == EDITION_CODE_CAN) return FALSE;
  if (nRow == 3) return g_SetupFrm.TvKind() == TV_KIND_ANALOG;
  return nRow == 1 || nRow == 2;
}

void CEtcPage::OnPaintPage(HDC hdc) {
  const BOOL voxa = g_SetupFrm.IsVoxa();
  static const LPCWSTR kLabels[4] = {TEXT("Beep"), TEXT("Auto Close"), TEXT("Phone Mute"), TEXT("TV Diversity")};
  for (int k = 0; k < 4; k++) {
    if (!RowShown(k)) continue;
    RECT label = Rect(135, 35 + 75 * k, 255, 93 + 75 * k);
    RECT left = Rect(295, 43 + 75 * k, 345, 85 + 75 * k);
    LPCWSTR pszLabel = kLabels[k], pszLeft = TEXT("ON"), pszRight = TEXT("OFF");
    // In the VOXA editions row 2 gets other texts and wider boxes, but its radios and its value
    // stay the same: 1 is Unlock, 0 is Lock.
    if (k == 2 && voxa) {
      label = Rect(85, 185, 255, 243);
      left = Rect(275, 193, 345, 235);
      pszLabel = TEXT("Rear Seat Button");
      pszLeft = TEXT("Unlock");
      pszRight = TEXT("Lock");
    }
    Text(hdc, pszLabel, label, DT_LABEL_CENTRE);
    Text(hdc, pszLeft, left, DT_LABEL_CENTRE);
    Text(hdc, pszRight, Rect(445, 43 + 75 * k, 495, 85 + 75 * k), DT_LABEL_CENTRE);
    DrawSwitchRow(this, hdc, k, m_nValue[k]);
  }
}

void CEtcPage::OnTouch(POINT pt) {
  for (int k = 0; k < 4; k++) {
    if (!RowShown(k)) continue;
    // -1 stands for no radio of this row hit.
    int value = -1;
    if (InRect(OnRadio(k), pt)) value = 1;
    if (InRect(OffRadio(k), pt)) value = 0;
    if (value < 0 || value == m_nValue[k]) continue;
    m_nValue[k] = value;
    // TV diversity has its own message. The other three rows always go together, so changing one
    // resends all: beep 1, auto close 0 and phone mute 1 give wParam 0x0100 and lParam 1.
    if (k == 3) SendToConductor(WM_TV_DIVERSITY, value, 0);
    else SendToConductor(WM_ETC_SET, (m_nValue[1] & 0xFF) | ((m_nValue[0] & 0xFF) << 8), m_nValue[2]);
    Invalidate();
    Beep();
    return;
  }
}

// ---- Steering-wheel keys ------------------------------------------------------------------------

static const LPCWSTR kSwcKeyNames[SWC_KEYS] = {TEXT("PWR"),  TEXT("BAND"), TEXT("VOL-"), TEXT("VOL+"), TEXT("MUTE"),
                                               TEXT("PLAY"), TEXT("STOP"), TEXT("PREV"), TEXT("NEXT"), TEXT("NAVI")};

// Five keys to a row: key 7 is row 1, column 2, at (285,240) to (385,310). The order is that of
// kSwcKeyNames.
RECT CSwcPage::KeyCell(int k) {
  const int row = k / 5, col = k % 5;
  return Rect(25 + 130 * col, 160 + 80 * row, 125 + 130 * col, 230 + 80 * row);
}

// The toggle sends m_bLearning as it stands, so callers must set the new state first.
void CSwcPage::SendLearn(int nCode) {
  if (nCode == SWC_LEARN_TOGGLE) SendToConductor(WM_SWC_LEARN, m_bLearning, SWC_LEARN_TOGGLE);
  else SendToConductor(WM_SWC_LEARN, m_nChannel, nCode);
}

// The page adds no buttons to m_Buttons; it tracks its three rectangles itself in OnTouch and
// ProcessMessage.
void CSwcPage::OnCreatePage() {
  m_rcChannel = Rect(215, 80, 332, 138);
  m_rcStart = Rect(365, 80, 482, 138);
  m_rcErase = Rect(515, 80, 632, 138);
}

void CSwcPage::OnPaintPage(HDC hdc) {
  Text(hdc, TEXT("SWC Set Menu"), Rect(25, 27, 185, 85), DT_LABEL_CENTRE);
  WCHAR sz[16];
  // Channels count from 0 inside and from 1 on the screen.
  _snwprintf(sz, ARRAYSIZE(sz), TEXT("CH %d"), m_nChannel + 1);
  Picture(hdc, m_bChannelPressed ? IDB_SWC_BUTTON_ON : IDB_SWC_BUTTON, m_rcChannel);
  Text(hdc, sz, m_rcChannel, DT_LABEL_CENTRE);
  Picture(hdc, m_bLearning ? IDB_SWC_BUTTON_ON : IDB_SWC_BUTTON, m_rcStart);
  Text(hdc, TEXT("Start"), m_rcStart, DT_LABEL_CENTRE);
  Picture(hdc, m_bErasePressed ? IDB_SWC_BUTTON_ON : IDB_SWC_BUTTON, m_rcErase);
  Text(hdc, TEXT("All Erase"), m_rcErase, DT_LABEL_CENTRE);
  // Keeps the index into the learned table at 0 or 1.
  const int ch = m_nChannel & 1;
  for (int k = 0; k < SWC_KEYS; k++) {
    Picture(hdc, m_Keys.learned[ch][k] ? IDB_SWC_KEY_ON : IDB_SWC_KEY, KeyCell(k));
    Text(hdc, kSwcKeyNames[k], KeyCell(k), DT_LABEL_CENTRE);
  }
}

// Start acts on the press. Channel and All Erase only set their pressed flag and picture here and
// act when WM_LBUTTONUP arrives.
void CSwcPage::OnTouch(POINT pt) {
  if (InRect(m_rcChannel, pt)) {
    m_bChannelPressed = 1;
    Invalidate(&m_rcChannel);
  }
  if (InRect(m_rcStart, pt)) OnRelease(1);
  if (InRect(m_rcErase, pt)) {
    m_bErasePressed = 1;
    Invalidate(&m_rcErase);
  }
  for (int k = 0; k < SWC_KEYS; k++) {
    // A key is sent only while learning is on and only if this channel has not learned it yet; to
    // teach it anew, the keys must be erased first.
    if (!InRect(KeyCell(k), pt) || !m_bLearning || m_Keys.learned[m_nChannel & 1][k]) continue;
    SendLearn(k);
    Beep();
  }
}

void CSwcPage::OnRelease(int nIndex) {
  switch (nIndex) {
    case 0:
      // The micom keeps learning until it is told otherwise; the channel
      // change ends it there too, so that page and micom agree.
      m_nChannel = 1 - m_nChannel;
      if (m_bLearning) {
        // Cleared before SendLearn, so that the message carries 0 and ends the learning.
        m_bLearning = 0;
        SendLearn(SWC_LEARN_TOGGLE);
      }
      Invalidate();
      Beep();
      break;
    case 1:
      m_bLearning = 1 - m_bLearning;
      Invalidate(&m_rcStart);
      SendLearn(SWC_LEARN_TOGGLE);
      Beep();
      break;
    case 2:
      // m_Keys is left alone; the learned marks change when a new key table is put in.
      SendLearn(SWC_LEARN_ERASE);
      Beep();
      break;
  }
}

// Takes the release before the base class, since the channel and erase rectangles are unknown to
// m_Buttons. The position is not tested: the flag set by the press decides what happens.
LRESULT CSwcPage::ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_LBUTTONUP) {
    if (m_bChannelPressed) {
      m_bChannelPressed = 0;
      OnRelease(0);
    }
    if (m_bErasePressed) {
      m_bErasePressed = 0;
      OnRelease(2);
      // OnRelease(2) requests no repaint, unlike the channel case, so the erase button's normal
      // picture is asked for here.
      Invalidate();
    }
    return 0;
  }
  return CSetupPage::ProcessMessage(hWnd, uMsg, wParam, lParam);
}

void CHiddenSwcPage::OnPaintPage(HDC hdc) {
  Text(hdc, TEXT("SWC Hidden Menu"), Rect(25, 27, 225, 85), DT_LABEL_CENTRE);
  // Rows with fewer than five lines are filled up with NULL, which ends the drawing loop.
  static const LPCWSTR kLines[4][5] = {
      {TEXT("1.8K Hardware (Pioneer Module)"), TEXT("       Use For Factory Testing Only!!!")},
      {TEXT("1.8K Hardware (PESWIPS Module)"), TEXT("       Use with 3-Wire SWC Cable Only!!!")},
      {TEXT("10k Hardware (PESWIPS & Pioneer)"), TEXT("       Use with 4-Wire SWC Cable"),
       TEXT("                        - OR -"), TEXT("       Newer 10k Pull-Up Hardware with"),
       TEXT("       either SWC cables")},
      {TEXT("Fixed 10K Hardware")},
  };
  // Keeps SWC_MODE_NONE (255) from indexing the table; no text is drawn then.
  if (m_nMode >= 0 && m_nMode <= 3)
    for (int j = 0; j < 5 && kLines[m_nMode][j]; j++)
      // "PESWIPS & Pioneer": the ampersand is text, not a mnemonic.
      Text(hdc, kLines[m_nMode][j], Rect(245, 90 + 40 * j, 645, 120 + 40 * j), DT_LABEL | DT_NOPREFIX, RGB(255, 0, 0));
  // In the fixed mode the labels are grey and no radio is lit, since the radios cover only modes 0
  // to 2.
  const COLORREF labels = m_nMode == SWC_MODE_FIXED ? RGB(81, 87, 94) : PAGE_TEXT_COLOUR;
  for (int k = 0; k < 3; k++) {
    Picture(hdc, k == m_nMode ? IDB_RADIO_ON : IDB_RADIO_OFF, Radio(k));
    WCHAR sz[16];
    _snwprintf(sz, ARRAYSIZE(sz), TEXT("MODE %d"), k + 1);
    Text(hdc, sz, Rect(65, 90 + 54 * k, 165, 132 + 54 * k), DT_LABEL_CENTRE, labels);
  }
}

void CHiddenSwcPage::OnTouch(POINT pt) {
  int k = 0;
  while (k < 3 && !InRect(Radio(k), pt)) k++;
  // k reaches 3 when no radio was hit.
  if (k == 3 || k == m_nMode) return;
  // In the service edition the fixed mode cannot be left from this page.
  if (g_SetupFrm.IsServiceEdition() && m_nMode == SWC_MODE_FIXED) return;
  // Only asks for the mode: m_nMode is not set here, so the lit radio stays until the member is
  // changed from outside.
  SendToConductor(WM_SWC_MODE, k, 0);
  Beep();
}
