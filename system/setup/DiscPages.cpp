/*
 * Draws the disc settings and parental lock pages and turns touches on them into new settings. The
 * deck pages read their values from g_SetupFrm; a handler works out the new byte from the old one
 * and hands it to SetDeckSetting, and the values drawn change once the deck has reported back.
 * While a change is pending, the arrows and radio buttons for deck values ignore touches, so a
 * second step is not worked out from a stale byte. The password pages gather single digits and
 * compare or store the number through m_LoaderPassword. The menu classes at the end set the
 * container layouts.
 */
#include "DiscPages.h"

#include "PasswordPopup.h"
#include "SetupFrm.h"
#include "SetupRes.h"
#include "keybeep.h"

namespace {

constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);

// Asked afresh at each use, so labels and values follow the version known at that moment; the
// buttons change only when SetOldDeckLayout runs.
BOOL OldDeck() { return g_SetupFrm.m_nDeckVersion < 300; }

// Two bits of a setting stepped down or up past the "Off" values 2 and 3.
int StepDown3(int v) { return v == 0 ? 2 : v - 1; }
// Runs 0, 1, 2 and back to 0; a 3 also goes to 0, so stepping up does not produce the second "Off"
// value.
int StepUp3(int v) { return v >= 2 ? 0 : v + 1; }

LPCWSTR SizeText(int v) { return v == 0 ? TEXT("Large") : v == 1 ? TEXT("Small") : TEXT("Off"); }

}  // namespace

// ---- Rows of ◀ value ▶ ---------------------------------------------------------------------------

BOOL CDeckValuePage::Ready() const { return !g_SetupFrm.DeckChangePending(); }

// Row n owns buttons 2n (left) and 2n + 1 (right), and the release handlers depend on it: the low
// bit of the index is the direction, half the index the row. Row 2 gets buttons 4 and 5 at y =
// 164.
void CDeckValuePage::AddRow(int nRow) {
  const int y = 44 + 60 * nRow;
  AddButton(2 * nRow, Rect(160, y, 224, y + 60), IDB_ARROW_LEFT, IDB_ARROW_LEFT + 1);
  AddButton(2 * nRow + 1, Rect(318, y, 382, y + 60), IDB_ARROW_RIGHT, IDB_ARROW_RIGHT + 1);
}

void CDeckValuePage::OnPaintPage(HDC hdc) {
  HGDIOBJ old = SelectObject(hdc, g_SetupFrm.m_hLabelFont);
  for (int r = 0; r < 4; r++) {
    LPCWSTR label = Label(r);
    // A NULL label drops the whole row, so Value is not asked about rows a page lacks. The output
    // and SPDIF pages need this: their Value treats whatever is not row 0 as their second row.
    if (!label) continue;
    const int y = 44 + 60 * r;
    Text(hdc, label, Rect(25, y, 145, y + 60), DT_LABEL_RIGHT);
    Picture(hdc, IDB_CLOCK_VALUE, ValueBox(r));
    WCHAR value[kValueChars] = {};
    Value(r, value);
    Text(hdc, value, ValueBox(r), DT_LABEL_CENTRE);
  }
  SelectObject(hdc, old);
}

// ---- Speaker ------------------------------------------------------------------------------------

void CAudioSpeakerPage::OnCreatePage() {
  for (int r = 0; r < 4; r++) AddRow(r);
  if (g_SetupFrm.IsVoxa()) {
    // The front speakers' size is fixed in these editions.
    m_Buttons.AddButton(0, BUTTON_KIND_RELEASE, BUTTON_STATE_DISABLED, BUTTON_STYLE_VISIBLE, Rect(160, 44, 224, 104),
                        IDB_ARROW_LEFT_OFF, 0);
    m_Buttons.AddButton(1, BUTTON_KIND_RELEASE, BUTTON_STATE_DISABLED, BUTTON_STYLE_VISIBLE, Rect(318, 44, 382, 104),
                        IDB_ARROW_RIGHT_OFF, 0);
    m_Buttons.SetButtonState(m_hWnd, 0, BUTTON_STATE_DISABLED);
    m_Buttons.SetButtonState(m_hWnd, 1, BUTTON_STATE_DISABLED);
  }
  if (OldDeck()) SetOldDeckLayout();
}

// Leaves an older deck two rows, FRONT and SUBWOOFER. Buttons 2 to 5, the REAR and CENTER arrows,
// are disabled because Label and Value no longer show those rows. Without a window there is
// nothing to rearrange.
void CAudioSpeakerPage::SetOldDeckLayout() {
  if (!m_hWnd) return;
  for (int b = 2; b <= 5; b++) m_Buttons.SetButtonState(m_hWnd, b, BUTTON_STATE_DISABLED);
  // The subwoofer arrows move up from y = 224 to the second row but keep their indexes 6 and 7, so
  // OnRelease still takes them for the subwoofer.
  AddButton(6, Rect(160, 104, 224, 164), IDB_ARROW_LEFT, IDB_ARROW_LEFT + 1);
  AddButton(7, Rect(318, 104, 382, 164), IDB_ARROW_RIGHT, IDB_ARROW_RIGHT + 1);
  Invalidate();
}

LPCWSTR CAudioSpeakerPage::Label(int nRow) const {
  static const LPCWSTR kLabels[4] = {TEXT("FRONT"), TEXT("REAR"), TEXT("CENTER"), TEXT("SUBWOOFER")};
  if (OldDeck()) return nRow == 0 ? kLabels[0] : nRow == 1 ? kLabels[3] : NULL;
  return kLabels[nRow];
}

void CAudioSpeakerPage::Value(int nRow, WCHAR* psz) const {
  // Bit 7 is the front size, bits 6-5 the rear, bits 4-3 the center and bit 2 the subwoofer, where
  // a set bit means off. 0x2C reads Large, Small, Small, Off. The low two bits are the downmix of
  // the output page.
  const BYTE s = g_SetupFrm.m_byC4Data1;
  // The second row drawn for an older deck is the subwoofer, as in Label.
  if (OldDeck() && nRow == 1) nRow = 3;
  LPCWSTR text = TEXT("");
  switch (nRow) {
    case 0: text = (s & 0x80) ? TEXT("Small") : TEXT("Large"); break;
    case 1: text = SizeText((s >> 5) & 3); break;
    case 2: text = SizeText((s >> 3) & 3); break;
    case 3: text = (s & 0x04) ? TEXT("Off") : TEXT("On"); break;
  }
  _snwprintf(psz, kValueChars, TEXT("%s"), text);
}

void CAudioSpeakerPage::OnRelease(int nIndex) {
  if (!Ready()) return;
  BYTE s = g_SetupFrm.m_byC4Data1;
  const BOOL up = nIndex & 1;
  switch (nIndex) {
    case 0:
    case 1: s ^= 0x80; break;
    case 2:
    case 3: {
      int v = up ? StepUp3((s >> 5) & 3) : StepDown3((s >> 5) & 3);
      if (up && v == 1 && g_SetupFrm.IsVoxa()) v = 2;
      // The two bits are cleared before the new value goes in, which leaves the other speakers and
      // the downmix alone: 0x2C with v = 2 becomes 0x4C.
      s = static_cast<BYTE>((s & ~0x60) | (v << 5));
      break;
    }
    case 4:
    case 5: {
      const int v = up ? StepUp3((s >> 3) & 3) : StepDown3((s >> 3) & 3);
      s = static_cast<BYTE>((s & ~0x18) | (v << 3));
      break;
    }
    case 6:
    case 7:
      // Only the older deck's layout has these two.
      if (!OldDeck()) return;
      s ^= 0x04;
      break;
    default: return;
  }
  g_SetupFrm.SetDeckSetting(2, s, 0, 0, 0);
  Beep();
}

// ---- Speaker output -----------------------------------------------------------------------------

void CAudioOutputPage::OnCreatePage() {
  AddRow(0);
  AddRow(1);
}

LPCWSTR CAudioOutputPage::Label(int nRow) const {
  return nRow == 0 ? TEXT("DOWNMIX") : nRow == 1 ? TEXT("DRC") : NULL;
}

void CAudioOutputPage::Value(int nRow, WCHAR* psz) const {
  if (nRow == 0) {
    static const LPCWSTR kMix[4] = {TEXT("LT/RT"), TEXT("STEREO"), TEXT("V SURR"), TEXT("OFF")};
    _snwprintf(psz, kValueChars, TEXT("%s"), kMix[g_SetupFrm.m_byC4Data1 & 3]);
    return;
  }
  // Each level is worth 12.5 %, and the integer division drops the half that the odd format prints
  // as text: level 2 gives 25%, level 3 gives 75 / 2 = 37 and so "37.5%". From 8 upwards it is
  // FULL.
  const int level = g_SetupFrm.m_byC4Data2;
  if (level == 0) _snwprintf(psz, kValueChars, TEXT("%s"), TEXT("OFF"));
  else if (level >= 8) _snwprintf(psz, kValueChars, TEXT("%s"), TEXT("FULL"));
  else if (level % 2 == 0) _snwprintf(psz, kValueChars, TEXT("%2d%%"), level * 25 / 2);  // 12.5 % a step
  else _snwprintf(psz, kValueChars, TEXT("%2d.5%%"), level * 25 / 2);
}

void CAudioOutputPage::OnRelease(int nIndex) {
  if (!Ready()) return;
  const BOOL up = nIndex & 1;
  if (nIndex == 0 || nIndex == 1) {
    const BYTE s = g_SetupFrm.m_byC4Data1;
    const int v = s & 3;
    const int next = up ? (v == 3 ? 0 : v + 1) : (v == 0 ? 3 : v - 1);
    // The downmix shares its byte with the speaker sizes, so it goes out as item 2 with the upper
    // six bits unchanged.
    g_SetupFrm.SetDeckSetting(2, static_cast<BYTE>((s & ~3) | next), 0, 0, 0);
  } else if (nIndex == 2 || nIndex == 3) {
    const int l = g_SetupFrm.m_byC4Data2;
    // Nine positions, 0 (OFF) to 8 (FULL), joined at the ends: up from 8 gives 0, down from 0
    // gives 8.
    const int next = up ? (l < 8 ? l + 1 : 0) : (l == 0 ? 8 : l - 1);
    g_SetupFrm.SetDeckSetting(5, static_cast<BYTE>(next), 0, 0, 0);
  } else {
    return;
  }
  Beep();
}

// ---- SPDIF --------------------------------------------------------------------------------------

void CAudioSpdifPage::OnCreatePage() {
  AddRow(0);
  AddRow(1);
}

LPCWSTR CAudioSpdifPage::Label(int nRow) const {
  return nRow == 0 ? TEXT("SETTING") : nRow == 1 ? TEXT("MAX FREQ") : NULL;
}

void CAudioSpdifPage::Value(int nRow, WCHAR* psz) const {
  const BYTE p = g_SetupFrm.m_byC4Data0;
  if (nRow == 0) {
    // 0 and 2 both read STREAM; the arrows settle on 1, 2 and 3, so a 0 can come only from the
    // deck.
    const int v = p & 3;
    _snwprintf(psz, kValueChars, TEXT("%s"), v == 1 ? TEXT("OFF") : v == 3 ? TEXT("PCM") : TEXT("STREAM"));
  } else {
    _snwprintf(psz, kValueChars, TEXT("%s"), (p & 0x0C) == 0x04 ? TEXT("48KHz") : TEXT("96KHz"));
  }
}

void CAudioSpdifPage::OnRelease(int nIndex) {
  if (!Ready()) return;
  BYTE p = g_SetupFrm.m_byC4Data0;
  if (nIndex == 0 || nIndex == 1) {
    const int v = p & 3;
    // Steps round 1, 2, 3 and leaves out 0. Down uses (v + 3) & 3, which is v - 1 modulo 4: 3
    // gives 2, 2 gives 1, and a 0 from the deck gives 3. Only 1 needs its own case, since the
    // formula would give 0.
    const int next = (nIndex & 1) ? (v == 3 ? 1 : v + 1) : (v == 1 ? 3 : (v + 3) & 3);
    p = static_cast<BYTE>((p & ~3) | next);
  } else if (nIndex == 2 || nIndex == 3) {
    // Both arrows do the same here, as there are two choices: 0x08 becomes 0x04, and another value
    // becomes 0x08.
    p = static_cast<BYTE>((p & ~0x0C) | ((p & 0x0C) == 0x08 ? 0x04 : 0x08));
  } else {
    return;
  }
  g_SetupFrm.SetDeckSetting(3, p, 0, 0, 0);
  Beep();
}

// ---- Delays -------------------------------------------------------------------------------------

void CAudioChannelPage::OnCreatePage() {
  for (int r = 0; r < 4; r++) AddRow(r);
  if (OldDeck()) SetOldDeckLayout();
}

// An older deck keeps the CENTER and SUBWOOFER rows; buttons 4 to 7 belong to the two rear rows,
// which Label then hides.
void CAudioChannelPage::SetOldDeckLayout() {
  if (!m_hWnd) return;
  for (int b = 4; b <= 7; b++) m_Buttons.SetButtonState(m_hWnd, b, BUTTON_STATE_DISABLED);
  Invalidate();
}

// The limits are in steps, not in the unit shown. Value turns 17 into 170 cm and 51 into 510 cm;
// on an older deck 5 is 5 ms for the center and 15 ms for the subwoofer.
int CAudioChannelPage::RowMaximum(int nRow) {
  if (OldDeck()) return 5;
  return nRow == 0 ? 17 : 51;
}

LPCWSTR CAudioChannelPage::Label(int nRow) const {
  static const LPCWSTR kLabels[4] = {TEXT("CENTER"), TEXT("SUBWOOFER"), TEXT("REAR LEFT"), TEXT("REAR RIGHT")};
  if (OldDeck() && nRow >= 2) return NULL;
  return kLabels[nRow];
}

void CAudioChannelPage::Value(int nRow, WCHAR* psz) const {
  const int v = g_SetupFrm.m_byChannelDelay[nRow];
  if (!OldDeck()) _snwprintf(psz, kValueChars, TEXT("%d cm"), v * 10);
  else _snwprintf(psz, kValueChars, TEXT("%d ms"), nRow == 1 ? v * 3 : v);
}

void CAudioChannelPage::OnRelease(int nIndex) {
  // The index is checked before it is halved, because the row then indexes the four-byte array d.
  if (!Ready() || nIndex < 0 || nIndex > 7) return;
  const int row = nIndex / 2;
  if (OldDeck() && row >= 2) return;
  BYTE d[4];
  memcpy(d, g_SetupFrm.m_byChannelDelay, sizeof(d));
  const int max = RowMaximum(row), v = d[row];
  // Wraps at both ends: with a maximum of 17, up from 17 gives 0 and down from 0 gives 17. A value
  // above the maximum goes to 0 on the way up.
  d[row] = static_cast<BYTE>((nIndex & 1) ? (v >= max ? 0 : v + 1) : (v == 0 ? max : v - 1));
  // Item 4 writes four delay bytes at once, so the three unchanged ones must be sent along with
  // the new one.
  g_SetupFrm.SetDeckSetting(4, d[0], d[1], d[2], d[3]);
  Beep();
}

// ---- Video format and initialisation ------------------------------------------------------------

void CVideoFormatRadios::Draw(CSetupPage* page, HDC hdc) const {
  // 1 is NTSC and 2 is PAL; with another value neither button is lit.
  const int format = g_SetupFrm.m_nVideoFormat;
  page->Picture(hdc, format == 1 ? IDB_RADIO_ON : IDB_RADIO_OFF, m_rcNtsc);
  page->Picture(hdc, format == 2 ? IDB_RADIO_ON : IDB_RADIO_OFF, m_rcPal);
}

void CVideoFormatRadios::Touch(CSetupPage* page, POINT pt) const {
  if (g_SetupFrm.DeckChangePending()) return;
  int format = 0;
  if (InRect(m_rcNtsc, pt)) format = 1;
  if (InRect(m_rcPal, pt)) format = 2;
  // A 0 means the touch hit neither button. Choosing the format already in force sends nothing and
  // makes no beep.
  if (!format || format == g_SetupFrm.m_nVideoFormat) return;
  g_SetupFrm.SetDeckSetting(0, static_cast<BYTE>(format), 0, 0, 0);
  static_cast<void>(page);
  RequestKeyBeep(0);
}

void CDvdVideoPage::OnCreatePage() {
  m_Radios.m_rcNtsc = Rect(340, 70, 382, 112);
  m_Radios.m_rcPal = Rect(340, 140, 382, 182);
}

void CDvdVideoPage::OnPaintPage(HDC hdc) {
  Text(hdc, TEXT("VIDEO FORMAT"), Rect(70, 105, 230, 147), DT_LABEL_CENTRE);
  Text(hdc, TEXT("NTSC"), Rect(250, 70, 310, 112), DT_LABEL_CENTRE);
  Text(hdc, TEXT("PAL"), Rect(250, 140, 310, 182), DT_LABEL_CENTRE);
  m_Radios.Draw(this, hdc);
}

void CDvdVideoPage::OnTouch(POINT pt) { m_Radios.Touch(this, pt); }

// The service editions get the run button alone, placed nearer the middle. Creation, painting and
// touch must ask the same question, because the radio rectangles are set only when this is true.
BOOL CInitializePage::HasVideoFormat() { return !g_SetupFrm.IsServiceEdition(); }

void CInitializePage::OnCreatePage() {
  if (HasVideoFormat()) {
    AddButton(0, Rect(260, 70, 377, 128), IDB_RUN, IDB_RUN + 1);
    m_Radios.m_rcNtsc = Rect(330, 176, 372, 218);
    m_Radios.m_rcPal = Rect(330, 246, 372, 288);
  } else {
    AddButton(0, Rect(200, 110, 317, 168), IDB_RUN, IDB_RUN + 1);
  }
}

void CInitializePage::OnPaintPage(HDC hdc) {
  if (!HasVideoFormat()) return;
  Text(hdc, TEXT("Initialize"), Rect(100, 70, 240, 128), DT_LABEL_CENTRE);
  Text(hdc, TEXT("Video Format"), Rect(100, 200, 240, 258), DT_LABEL_CENTRE);
  Text(hdc, TEXT("NTSC"), Rect(260, 176, 320, 218), DT_LABEL_CENTRE);
  Text(hdc, TEXT("PAL"), Rect(260, 246, 320, 288), DT_LABEL_CENTRE);
  m_Radios.Draw(this, hdc);
}

void CInitializePage::OnTouch(POINT pt) {
  if (HasVideoFormat()) m_Radios.Touch(this, pt);
}

void CInitializePage::OnRelease(int nIndex) {
  if (nIndex != 0) return;
  // The deck is given the parental level setup holds, and a timer is set to ask for the settings
  // again.
  g_SetupFrm.InitialiseDeck();
  Beep();
}

// ---- Preferences ----------------------------------------------------------------------------------

RECT CChoicePage::RadioRect(int i) {
  // Fills two columns row by row: choice 5 is column 1, row 2, and its button lies at (201, 150)
  // to (243, 192). Painting and touch both use this, so they cannot drift apart.
  const int col = i % 2, row = i / 2;
  return Rect(33 + 168 * col, 30 + 60 * row, 75 + 168 * col, 72 + 60 * row);
}

void CChoicePage::OnPaintPage(HDC hdc) {
  HGDIOBJ old = SelectObject(hdc, g_SetupFrm.m_hLabelFont);
  const int current = Current();
  for (int i = 0; i < Choices(); i++) {
    if (!ChoiceShown(i)) continue;
    const RECT radio = RadioRect(i);
    Picture(hdc, i == current ? IDB_RADIO_ON : IDB_RADIO_OFF, radio);
    RECT text = {radio.left + 52, radio.top, radio.left + 172, radio.bottom};
    Text(hdc, ChoiceText(i), text, DT_LABEL, i == current ? kYellow : PAGE_TEXT_COLOUR);
  }
  SelectObject(hdc, old);
}

void CChoicePage::OnTouch(POINT pt) {
  if (g_SetupFrm.DeckChangePending()) return;
  for (int i = 0; i < Choices(); i++) {
    // Only the radio button itself reacts, not the text beside it. The choice in force is skipped,
    // so touching it sends nothing.
    if (!ChoiceShown(i) || !InRect(RadioRect(i), pt) || i == Current()) continue;
    Choose(i);
    return;
  }
}

// The order must match the language table behind LangIndexToCode, with 8 as OFF; a name moved here
// alone would select another language.
static const LPCWSTR kLanguageNames[9] = {TEXT("ENGLISH"), TEXT("FRENCH"),  TEXT("SPANISH"),
                                          TEXT("CHINESE"), TEXT("JAPANESE"), TEXT("KOREAN"),
                                          TEXT("RUSSIAN"), TEXT("THAI"),     TEXT("OFF")};

int CPreferLanguagePage::Current() const {
  // m_nItem is the same number that Choose passes to SetDeckSetting, so the language shown and the
  // one changed belong together.
  switch (m_nItem) {
    case 6: return g_SetupFrm.m_nMenuLanguage;
    case 7: return g_SetupFrm.m_nAudioLanguage;
    default: return g_SetupFrm.m_nSubtitleLanguage;
  }
}

LPCWSTR CPreferLanguagePage::ChoiceText(int i) const { return kLanguageNames[i]; }

// The older decks know no Thai.
BOOL CPreferLanguagePage::ChoiceShown(int i) const { return i != 7 || !OldDeck(); }

void CPreferLanguagePage::Choose(int i) {
  BYTE pair[2];
  LangIndexToCode(i, pair);
  g_SetupFrm.SetDeckSetting(m_nItem, pair[0], pair[1], 0, 0);
  Beep();
}

int CPreferParentalPage::Current() const { return g_SetupFrm.m_nParentalLevel; }

LPCWSTR CPreferParentalPage::ChoiceText(int i) const {
  static const LPCWSTR kLevels[8] = {TEXT("1. KID SAFE"), TEXT("2. G"),  TEXT("3. PG"),   TEXT("4. PG 13"),
                                     TEXT("5. PGR"),      TEXT("6. R"),  TEXT("7. NC17"), TEXT("8. ADULT")};
  return kLevels[i];
}

void CPreferParentalPage::Choose(int i) {
  Beep();
  // With the lock on, the level is sent only if the popup ends with a non-zero result; otherwise
  // the choice is dropped and the old level stays marked.
  if (g_SetupFrm.m_LoaderPassword && g_SetupFrm.m_LoaderPassword->m_dwLoaderLockMode != 0) {
    CPasswordPopup popup;
    popup.DoModal(GetInstance(), m_hWnd);
    if (!popup.m_nResult) return;
  }
  // The choice counts from 0 and SetDeckSetting adds the 1 the deck expects: "3. PG" is choice 2
  // and goes out as 3.
  g_SetupFrm.SetDeckSetting(9, static_cast<BYTE>(i), 0, 0, 0);
}

// ---- Parental lock --------------------------------------------------------------------------------

static LPCWSTR Mask(int nDigits) {
  static const LPCWSTR kMasks[5] = {TEXT("_ _ _ _"), TEXT("_ _ _ *"), TEXT("_ _ * *"), TEXT("_ * * *"),
                                    TEXT("* * * *")};
  // The count is clamped to 0-4 to stay inside the table. Stars fill from the right, so two digits
  // give "_ _ * *".
  return kMasks[nDigits < 0 ? 0 : nDigits > 4 ? 4 : nDigits];
}

static void MaskBox(CSetupPage* page, HDC hdc, RECT box, int nDigits) {
  FillRect(hdc, &box, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  page->Text(hdc, Mask(nDigits), box, DT_LABEL_CENTRE, RGB(0, 0, 0));
}

static DWORD KeptPassword() {
  return g_SetupFrm.m_LoaderPassword ? g_SetupFrm.m_LoaderPassword->m_dwLoaderPassword : 0;
}
static DWORD KeptLockMode() {
  return g_SetupFrm.m_LoaderPassword ? g_SetupFrm.m_LoaderPassword->m_dwLoaderLockMode : 0;
}

void CPasswordModePage::OnPaintPage(HDC hdc) {
  const DWORD mode = KeptLockMode();
  Text(hdc, TEXT("ON"), Rect(53, 70, 113, 112), DT_LABEL_CENTRE);
  Text(hdc, TEXT("OFF"), Rect(208, 70, 268, 112), DT_LABEL_CENTRE);
  Picture(hdc, mode == 1 ? IDB_RADIO_ON : IDB_RADIO_OFF, m_rcOn);
  Picture(hdc, mode == 0 ? IDB_RADIO_ON : IDB_RADIO_OFF, m_rcOff);
  if (m_bNotSaved) Text(hdc, TEXT("NOT SAVED"), Rect(20, 120, 370, 150), DT_LABEL_CENTRE, kRed);
  if (!m_bEntry) return;
  Text(hdc, TEXT("PASSWORD"), Rect(80, 160, 200, 202), DT_LABEL_CENTRE);
  MaskBox(this, hdc, Rect(220, 160, 320, 202), m_nDigits);
}

// A touch does not switch the lock. It notes the wanted mode and opens the password entry; OnDigit
// makes the change after the right password, and until then the radio buttons show the mode still
// in force.
void CPasswordModePage::OnTouch(POINT pt) {
  int mode = -1;
  if (InRect(m_rcOn, pt)) mode = 1;
  if (InRect(m_rcOff, pt)) mode = 0;
  if (mode < 0 || static_cast<DWORD>(mode) == KeptLockMode()) return;
  m_nWantedMode = mode;
  m_bEntry = 1;
  Invalidate();
  Beep();
}

BOOL CPasswordModePage::OnDigit(int nDigit) {
  // FALSE tells the caller that the digit was not used here, as no entry is open.
  if (!m_bEntry) return FALSE;
  Beep();
  // Builds the number digit by digit: 1, 2, 3, 4 gives 1234, and the remainder keeps it to four
  // digits. Leading zeros vanish, so 0012 is compared as 12.
  m_nTyped = (m_nTyped * 10 + nDigit) % 10000;
  if (++m_nDigits < 4) {
    Invalidate();
    return TRUE;
  }
  m_nDigits = 0;
  if (static_cast<DWORD>(m_nTyped) == KeptPassword()) {
    m_bEntry = 0;
    // A mode the file did not take is not in force: the disc player reads
    // the file.
    m_bNotSaved = g_SetupFrm.m_LoaderPassword->SetLoaderLockMode(m_nWantedMode) ? 0 : 1;
    if (m_bNotSaved) RETAILMSG(1, (TEXT("::SETUP: parental lock mode %d not saved\r\n"), m_nWantedMode));
  }
  // Cleared after a match and a mismatch alike. After a mismatch the entry stays open and the next
  // digit starts a new attempt.
  m_nTyped = 0;
  Invalidate();
  return TRUE;
}

void CPasswordChangePage::DrawBox(HDC hdc, int k) const {
  RECT box = Rect(220, 60 + 60 * k, 320, 102 + 60 * k);
  // Only the box of the current step shows digits; the others are grey.
  if (k == m_nStep) {
    MaskBox(const_cast<CPasswordChangePage*>(this), hdc, box, m_nDigits);
  } else {
    FillRect(hdc, &box, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  }
}

void CPasswordChangePage::OnPaintPage(HDC hdc) {
  Text(hdc, TEXT("OLD"), Rect(80, 60, 200, 102), DT_LABEL_CENTRE);
  Text(hdc, TEXT("NEW"), Rect(80, 120, 200, 162), DT_LABEL_CENTRE);
  Text(hdc, TEXT("CONFIRM"), Rect(80, 180, 200, 222), DT_LABEL_CENTRE);
  for (int k = 0; k < 3; k++) DrawBox(hdc, k);
  if (m_nOutcome > 0) Text(hdc, TEXT("PASSWORD CHANGED"), Rect(20, 240, 370, 282), DT_LABEL_CENTRE, kYellow);
  if (m_nOutcome < 0) Text(hdc, TEXT("NOT SAVED"), Rect(20, 240, 370, 282), DT_LABEL_CENTRE, kRed);
}

// Runs through three steps of four digits: 0 checks the old password, 1 takes the new one, 2 wants
// it repeated. A wrong entry in step 0 or 2 leaves the step as it is, so that number can be typed
// again.
BOOL CPasswordChangePage::OnDigit(int nDigit) {
  Beep();
  m_nTyped = (m_nTyped * 10 + nDigit) % 10000;
  // The message of the last change stays on the page until the first digit of the next one.
  if (m_nStep == 0 && m_nDigits == 0) m_nOutcome = 0;
  if (++m_nDigits >= 4) {
    m_nDigits = 0;
    switch (m_nStep) {
      case 0:
        if (static_cast<DWORD>(m_nTyped) == KeptPassword()) m_nStep = 1;
        break;
      case 1:
        m_nStep = 2;
        m_nNewPassword = m_nTyped;
        break;
      default:
        // m_nNewPassword is kept on a mismatch, so the repeat is still compared with the number
        // from step 1.
        if (m_nTyped != m_nNewPassword) break;
        // The page returns to the old password whether or not the store succeeds; m_nOutcome, 1 or
        // -1, then picks the message to draw.
        m_nStep = 0;
        m_nOutcome = g_SetupFrm.m_LoaderPassword->SetLoaderPassword(static_cast<DWORD>(m_nNewPassword)) ? 1 : -1;
        if (m_nOutcome < 0) RETAILMSG(1, (TEXT("::SETUP: parental password not saved\r\n")));
        break;
    }
    m_nTyped = 0;
  }
  Invalidate();
  return TRUE;
}

// ---- Menus ----------------------------------------------------------------------------------------

CPreferencesMenu::CPreferencesMenu() {
  m_rcPages = Rect(135, 0, 530, 327);
  m_rcMenu = Rect(5, 0, 133, 221);
  m_nMenuItems = 4;
}

CPasswordMenu::CPasswordMenu() {
  m_rcPages = Rect(135, 0, 530, 327);
  // The menu height is 53 for each item plus 9: two items give 115, three 168 and four 221. It
  // must change together with m_nMenuItems.
  m_rcMenu = Rect(5, 0, 133, 115);
  m_nMenuItems = 2;
}

CDvdAudioMenu::CDvdAudioMenu() {
  m_rcPages = Rect(135, 0, 530, 327);
  m_rcMenu = Rect(5, 0, 133, 168);
  m_nMenuItems = 3;
}

LRESULT CDvdAudioMenu::ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // The item count and height depend on the edition and are settled before the base class handles
  // WM_CREATE. With SPDIF the height is 168 + 53 = 221, as for other menus of four.
  if (uMsg == WM_CREATE) {
    // The SPDIF item only in the service editions without the VOXA bit.
    const BOOL spdif = g_SetupFrm.IsServiceEdition() && !g_SetupFrm.IsVoxa();
    m_nMenuItems = spdif ? 4 : 3;
    m_Pages[2].pszMenu = spdif ? TEXT("SPDIF") : NULL;
    m_rcMenu = Rect(5, 0, 133, 168 + (spdif ? 53 : 0));
  }
  return CTabContainer::ProcessMessage(hWnd, uMsg, wParam, lParam);
}

CLoaderMenu::CLoaderMenu() {
  // These pages reach to 665, where the other menus stop at 530.
  m_rcPages = Rect(135, 0, 665, 327);
  m_rcMenu = Rect(5, 0, 133, 221);
  m_nMenuItems = 4;
}
