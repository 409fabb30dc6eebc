#include "ScreenPages.h"

#include "SetupFrm.h"
#include "SetupRes.h"
#include "buyercode.h"
#include "sysapi.h"

// ---- Picture ---------------------------------------------------------------------------------

// Per item: step, lowest, highest, and the shown number's offset, divisor
// and base.
struct PictureItem {
  int step, lo, hi, offset, divisor, base;
};
static const PictureItem kPictureItems[4] = {
    {16, -128, 128, 128, 16, -8}, {1, 0, 7, 0, 1, 0}, {18, -180, 180, 180, 18, -10}, {8, 0, 128, 0, 8, -8}};
static const LPCWSTR kPictureLabels[4] = {TEXT("Bright"), TEXT("Contrast"), TEXT("Hue"), TEXT("Saturation")};

static RECT ValueBox(int i) { return Rect(507, 14 + 63 * i, 586, 72 + 63 * i); }

void CPicturePage::OnCreatePage() {
  for (int i = 0; i < 4; i++) {
    AddButton(2 * i, Rect(449, 14 + 63 * i, 507, 72 + 63 * i), IDB_PIC_MINUS, IDB_PIC_MINUS + 1, IDB_PIC_MINUS_OFF);
    AddButton(2 * i + 1, Rect(586, 14 + 63 * i, 644, 72 + 63 * i), IDB_PIC_PLUS, IDB_PIC_PLUS + 1, IDB_PIC_PLUS_OFF);
  }
  AddButton(8, Rect(488, 267, 605, 325), IDB_PIC_DEFAULT, IDB_PIC_DEFAULT + 1);
  RefreshPictureButtons();
}

void CPicturePage::RefreshPictureButtons() {
  const DWORD state = g_SetupFrm.m_nBlendLevel == 10 ? BUTTON_STATE_NORMAL : BUTTON_STATE_DISABLED;
  for (int b = 0; b < 8; b++) m_Buttons.SetButtonState(m_hWnd, b, state);
}

int CPicturePage::Shown(int i) const {
  const PictureItem& it = kPictureItems[i];
  return (m_nValue[i] + it.offset) / it.divisor + it.base;
}

void CPicturePage::OnRelease(int nIndex) {
  if (nIndex == 8) {
    m_nValue[0] = m_nValue[1] = m_nValue[2] = 0;
    m_nValue[3] = 64;
    for (int i = 0; i < 4; i++) SendToConductor(WM_PICTURE_SET, i, m_nValue[i]);
    Invalidate();
    Beep();
    return;
  }
  if (nIndex < 0 || nIndex > 7) return;
  const int i = nIndex / 2;
  const PictureItem& it = kPictureItems[i];
  const BOOL plus = nIndex % 2;
  if (plus ? !(m_nValue[i] < it.hi) : !(m_nValue[i] >= it.lo + 1)) return;
  if (g_SetupFrm.m_nBlendLevel != 10) return;
  m_nValue[i] += plus ? it.step : -it.step;
  SendToConductor(WM_PICTURE_SET, i, m_nValue[i]);
  RECT box = ValueBox(i);
  Invalidate(&box);
  Beep();
}

void CPicturePage::OnPaintPage(HDC hdc) {
  if (g_SetupFrm.m_nBlendLevel == 10) {
    RECT key = {0, 0, 324, 324};
    HBRUSH brush = CreateSolidBrush(VIDEO_KEY_COLOUR);
    FillRect(hdc, &key, brush);
    DeleteObject(brush);
  }
  for (int i = 0; i < 4; i++) {
    Text(hdc, kPictureLabels[i], Rect(335, 14 + 63 * i, 435, 72 + 63 * i), DT_LABEL_RIGHT);
    Picture(hdc, IDB_PIC_VALUE, ValueBox(i));
    Number(hdc, Shown(i), ValueBox(i));
  }
}

// ---- Dimmer ------------------------------------------------------------------------------------

static const RECT kAutoOn = {308, 28, 350, 70};
static const RECT kAutoOff = {487, 28, 529, 70};
static const RECT kDayBar = {310, 100, 479, 158};
static const RECT kNightBar = {310, 170, 479, 228};

void CDimmerPage::OnCreatePage() {
  AddButton(0, Rect(252, 100, 310, 158), IDB_DIM_MINUS, IDB_DIM_MINUS + 1);
  AddButton(1, Rect(479, 100, 537, 158), IDB_DIM_PLUS, IDB_DIM_PLUS + 1);
  AddButton(2, Rect(252, 170, 310, 228), IDB_DIM_MINUS, IDB_DIM_MINUS + 1);
  AddButton(3, Rect(479, 170, 537, 228), IDB_DIM_PLUS, IDB_DIM_PLUS + 1);
  AddButton(4, Rect(334, 248, 451, 306), IDB_PIC_DEFAULT, IDB_PIC_DEFAULT + 1);
  if (!m_nAuto) ShowNightButtons(FALSE);
}

void CDimmerPage::ShowNightButtons(BOOL bShow) {
  const DWORD style = bShow ? BUTTON_STYLE_VISIBLE : 0;
  m_Buttons.SetButtonStyle(m_hWnd, 2, style);
  m_Buttons.SetButtonStyle(m_hWnd, 3, style);
}

void CDimmerPage::Send() {
  SendToConductor(WM_DIMMER_SET, (m_nNight & 0xFF) | (m_nDay & 0xFF) << 8, m_nAuto);
  Beep();
}

void CDimmerPage::OnRelease(int nIndex) {
  if (nIndex == 4) {
    if (!m_nAuto) ShowNightButtons(TRUE);
    m_nDay = g_SetupFrm.IsServiceEdition() ? 6 : 8;
    m_nNight = 6;
    m_nAuto = 1;
    Invalidate();
    Send();
    return;
  }
  if (nIndex < 0 || nIndex > 3) return;
  int& value = nIndex < 2 ? m_nDay : m_nNight;
  const int next = value + ((nIndex % 2) ? 1 : -1);
  // At a limit the value stays and is sent again: the conductor puts the
  // level on the panel once more.
  if (next >= 0 && next <= 9) {
    value = next;
    Invalidate(nIndex < 2 ? &kDayBar : &kNightBar);
  }
  Send();
}

void CDimmerPage::OnTouch(POINT pt) {
  int choice = InRect(kAutoOn, pt) ? 1 : InRect(kAutoOff, pt) ? 0 : -1;
  if (choice < 0 || choice == m_nAuto) return;
  m_nAuto = choice;
  Invalidate();
  Send();
  ShowNightButtons(m_nAuto);
}

void CDimmerPage::OnPaintPage(HDC hdc) {
  Text(hdc, TEXT("Auto Day / Night"), Rect(65, 28, 245, 70));
  Text(hdc, TEXT("ON"), Rect(261, 28, 321, 70));
  Text(hdc, TEXT("OFF"), Rect(429, 28, 489, 70));
  Picture(hdc, m_nAuto ? IDB_RADIO_ON : IDB_RADIO_OFF, kAutoOn);
  Picture(hdc, m_nAuto ? IDB_RADIO_OFF : IDB_RADIO_ON, kAutoOff);
  Text(hdc, TEXT("Daytime Dimmer"), Rect(65, 100, 245, 158));
  Picture(hdc, IDB_BAR10 + m_nDay, kDayBar);
  if (m_nAuto) {
    Text(hdc, TEXT("Nighttime Dimmer"), Rect(65, 170, 245, 228));
    Picture(hdc, IDB_BAR10 + m_nNight, kNightBar);
  }
}

// ---- Touch adjust ------------------------------------------------------------------------------

void CTouchAdjPage::OnCreatePage() { AddButton(0, Rect(339, 114, 456, 172), IDB_RUN, IDB_RUN + 1); }

void CTouchAdjPage::OnRelease(int nIndex) {
  if (nIndex != 0) return;
  int out = 0;
  CmdIssueMM(MM_CMD_TOUCH_CALIBRATE, 0, &out);
  Beep();
}

void CTouchAdjPage::OnPaintPage(HDC hdc) { Text(hdc, TEXT("Touch Adjust Mode"), Rect(120, 130, 350, 155)); }

// ---- Clock ---------------------------------------------------------------------------------------

static const RECT kSyncOn = {240, 37, 282, 79};
static const RECT kSyncOff = {354, 37, 396, 79};
static const RECT kHourBox = {246, 107, 340, 167};
static const RECT kMinuteBox = {246, 187, 340, 247};

BOOL CClockPage::SyncOffered() const {
  const DWORD region = g_SetupFrm.m_nRegion;
  const DWORD flags = region < LCID_COUNT ? LCID_RADIO[region].RADIO_FLAGS : 0;
  return flags != 0 || g_SetupFrm.TvKind() == TV_KIND_DMB;
}

void CClockPage::OnCreatePage() {
  AddButton(0, Rect(470, 187, 589, 247), IDB_SET, IDB_SET + 1);
  AddButton(1, Rect(182, 107, 246, 167), IDB_ARROW_LEFT, IDB_ARROW_LEFT + 1);
  AddButton(2, Rect(340, 107, 404, 167), IDB_ARROW_RIGHT, IDB_ARROW_RIGHT + 1);
  AddButton(3, Rect(182, 187, 246, 247), IDB_ARROW_LEFT, IDB_ARROW_LEFT + 1);
  AddButton(4, Rect(340, 187, 404, 247), IDB_ARROW_RIGHT, IDB_ARROW_RIGHT + 1);
}

void CClockPage::OnRelease(int nIndex) {
  switch (nIndex) {
    case 0: SendToConductor(WM_CLOCK_SET, (m_nMinute & 0xFF) | (m_nHour & 0xFF) << 8, m_nAuto); break;
    case 1: m_nHour = m_nHour <= 0 ? 23 : m_nHour - 1; break;
    case 2: m_nHour = m_nHour >= 23 ? 0 : m_nHour + 1; break;
    case 3: m_nMinute = m_nMinute <= 0 ? 59 : m_nMinute - 1; break;
    case 4: m_nMinute = m_nMinute >= 59 ? 0 : m_nMinute + 1; break;
    default: return;
  }
  if (nIndex == 1 || nIndex == 2) Invalidate(&kHourBox);
  if (nIndex == 3 || nIndex == 4) Invalidate(&kMinuteBox);
  if (m_nAuto) {
    m_nAuto = 0;
    Invalidate();
  }
  Beep();
}

void CClockPage::OnTouch(POINT pt) {
  if (!SyncOffered()) return;
  int choice = InRect(kSyncOn, pt) ? 1 : InRect(kSyncOff, pt) ? 0 : -1;
  if (choice < 0 || choice == m_nAuto) return;
  m_nAuto = choice;
  Invalidate();
  SendToConductor(WM_CLOCK_SET, 0xFFFF, m_nAuto);
  Beep();
}

void CClockPage::OnPaintPage(HDC hdc) {
  // The set button shows only while the clock is set by hand. Restyling
  // repaints the button, so it is done only on a change: a paint that
  // restyled every time would never end.
  const DWORD style = m_nAuto ? 0 : BUTTON_STYLE_VISIBLE;
  if (style != m_dwSetStyle) {
    m_dwSetStyle = style;
    m_Buttons.SetButtonStyle(m_hWnd, 0, style);
  }
  if (SyncOffered()) {
    Text(hdc, TEXT("SYNC"), Rect(102, 37, 182, 79));
    Text(hdc, TEXT("ON"), Rect(190, 37, 240, 79), DT_LABEL_CENTRE);
    Text(hdc, TEXT("OFF"), Rect(304, 37, 354, 79), DT_LABEL_CENTRE);
    Picture(hdc, m_nAuto ? IDB_RADIO_ON : IDB_RADIO_OFF, kSyncOn);
    Picture(hdc, m_nAuto ? IDB_RADIO_OFF : IDB_RADIO_ON, kSyncOff);
  }
  Text(hdc, TEXT("Hour"), Rect(102, 107, 182, 167));
  Text(hdc, TEXT("Minute"), Rect(102, 187, 182, 247));
  Picture(hdc, IDB_CLOCK_VALUE, kHourBox);
  Picture(hdc, IDB_CLOCK_VALUE, kMinuteBox);
  Number(hdc, m_nHour < 0 ? 0 : m_nHour, kHourBox);
  Number(hdc, m_nMinute < 0 ? 0 : m_nMinute, kMinuteBox);
}

// ---- Rear zone ------------------------------------------------------------------------------------

static const RECT kSingleZone = {165, 61, 284, 121};
static const RECT kMultiZone = {165, 145, 284, 205};
static const RECT kSpeakerOn = {160, 266, 202, 308};
static const RECT kSpeakerOff = {260, 266, 302, 308};
static const int kLabelGap = 5;  // between a source label and its choice box

// Place of each rear source: row (0-3) and column (0 left, 1 right).
struct ZonePlace {
  int row, column;
};
static const ZonePlace kPlacePlain[8] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {3, 1}, {3, 0}, {2, 0}, {2, 1}};
static const ZonePlace kPlaceService[8] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 0}, {3, 1}};
// Pictures (normal; chosen is the next id) per source.
static const UINT kPicturePlain[8] = {604, 610, 612, 606, 618, 616, 608, 614};
static const UINT kPictureService[8] = {604, 610, 606, 612, 608, 614, 616, 618};

RECT CMultiZonePage::SourceRect(int s) const {
  const ZonePlace& p = (g_SetupFrm.IsServiceEdition() ? kPlaceService : kPlacePlain)[s];
  const int x = p.column ? 560 : 417, y = 69 + 64 * p.row;
  return Rect(x, y, x + 42, y + 42);
}

static BOOL Exists(LPCWSTR title) { return FindWindow(NULL, title) != NULL; }

BOOL CMultiZonePage::Refused(int s) const {
  const int tv = g_SetupFrm.TvKind();
  switch (s) {
    case 4: return tv == TV_KIND_NONE;
    case 6:
      if (Exists(IPOD_WND) || Exists(EXTERN_WND) || Exists(LOADER_WND) || Exists(AUDIO_WND)) return TRUE;
      if ((tv == TV_KIND_DMB && Exists(DMB_WND)) || (tv == TV_KIND_ANALOG && Exists(TV_WND)) ||
          (tv == TV_KIND_DVBT && Exists(DVBT_WND)))
        return TRUE;
      return g_SetupFrm.IsServiceEdition() && g_SetupFrm.m_szNaviTitle[0] && Exists(g_SetupFrm.m_szNaviTitle);
    case 7: return Exists(VIDEO_WND);
  }
  return FALSE;
}

void CMultiZonePage::OnTouch(POINT pt) {
  if (g_SetupFrm.m_nRearPlayBusy) return;
  BOOL taken = FALSE;
  if (InRect(kSingleZone, pt) && m_nZone != 0) {
    m_nZone = 0;
    taken = TRUE;
  } else if (InRect(kMultiZone, pt) && m_nZone != 1) {
    m_nZone = 1;
    taken = TRUE;
  } else if (m_nZone == 1) {
    for (int s = 0; s < 8; s++) {
      RECT rc = SourceRect(s);
      if (!InRect(rc, pt) || s == m_nSource) continue;
      if (Refused(s)) return;
      m_nSource = s;
      taken = TRUE;
    }
    int speaker = InRect(kSpeakerOn, pt) ? 1 : InRect(kSpeakerOff, pt) ? 0 : -1;
    if (speaker >= 0 && speaker != m_nSpeaker) {
      m_nSpeaker = speaker;
      taken = TRUE;
    }
  }
  if (!taken) return;
  if (m_nZone == 0) m_nSource = 0;
  SendToConductor(WM_MULTIZONE_SET, (m_nZone & 0xFFFF) | (m_nSource & 0xFFFF) << 16, m_nSpeaker);
  Invalidate();
  Beep();
}

void CMultiZonePage::OnPaintPage(HDC hdc) {
  Picture(hdc, m_nZone == 0 ? IDB_ZONE_SINGLE + 1 : IDB_ZONE_SINGLE, kSingleZone);
  Picture(hdc, m_nZone == 1 ? IDB_ZONE_MULTI + 1 : IDB_ZONE_MULTI, kMultiZone);
  Picture(hdc, m_nZone ? IDB_CAR_MULTI : IDB_CAR_SINGLE, Rect(20, 28, 150, 238));
  if (!m_nZone) return;
  const BOOL service = g_SetupFrm.IsServiceEdition();
  Picture(hdc, IDB_REAR_PANEL, Rect(309, 18, 634, 318));
  Text(hdc, TEXT("Rear Source"), Rect(309, 18, 634, 50));
  static const LPCWSTR kLabels[8] = {TEXT("Radio"), TEXT("DVD/CD"), TEXT("iPod"), TEXT("AV-IN"),
                                     NULL,          NULL,            TEXT("Movie"), TEXT("Music")};
  for (int s = 0; s < 8; s++) {
    RECT pic = SourceRect(s);
    const int x = pic.left == 417 ? 342 : 485;
    // A label ends before its choice box: "DVD/CD" would run into it.
    const int end = pic.left - kLabelGap;
    RECT label = Rect(x, pic.top, end, pic.bottom);
    const COLORREF colour = (s >= 6 && Refused(s)) ? RGB(81, 88, 94) : PAGE_TEXT_COLOUR;
    if (s == 5) {
      FittedText(hdc, TEXT("Blue-"), Rect(x, pic.top - 13, end, pic.bottom - 13), DT_LABEL, colour);
      FittedText(hdc, TEXT("tooth"), Rect(x, pic.top + 13, end, pic.bottom + 13), DT_LABEL, colour);
    } else if (s == 4) {
      LPCWSTR tv = service ? g_SetupFrm.SatelliteLabel() : g_SetupFrm.TvLabel();
      if (tv && tv[0]) FittedText(hdc, tv, label, DT_LABEL, colour);
    } else {
      FittedText(hdc, kLabels[s], label, DT_LABEL, colour);
    }
    if (s == 4 && !service && g_SetupFrm.TvKind() == TV_KIND_NONE) continue;
    const UINT id = (service ? kPictureService : kPicturePlain)[s] + (s == m_nSource ? 1 : 0);
    Picture(hdc, id, pic);
  }
  Text(hdc, TEXT("R.Speaker"), Rect(10, 266, 110, 308));
  Text(hdc, TEXT("ON"), Rect(125, 266, 175, 308));
  Text(hdc, TEXT("OFF"), Rect(215, 266, 265, 308));
  Picture(hdc, m_nSpeaker ? IDB_RADIO_ON : IDB_RADIO_OFF, kSpeakerOn);
  Picture(hdc, m_nSpeaker ? IDB_RADIO_OFF : IDB_RADIO_ON, kSpeakerOff);
}
