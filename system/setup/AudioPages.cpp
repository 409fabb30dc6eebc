/*
 * Builds, paints and runs the audio setup pages. Each page keeps its settings in plain members:
 * OnCreatePage places the numbered buttons, OnRelease and OnTouch change a member within its
 * range, and OnPaintPage draws from the members. A change is sent to the conductor as a window
 * message, with signed levels shifted to unsigned bytes where several share one parameter. Three
 * pages can load their values from the default record through ReadDefaultAudio. The user equaliser
 * also sets the choice of the preset page through g_SetupFrm, so these two must agree on the
 * preset numbers.
 */
#include "AudioPages.h"

#include "SetupFrm.h"
#include "SetupRes.h"
#include "audiomgr.h"
#include "avmandef.h"
#include "buyercode.h"

// The buffer serves as request and reply: its first byte selects the defaults, and the record is
// then copied from its offset in the answer. On failure the caller's record is left untouched.
// AVMAN_SETTINGS must fit in the 60 bytes the callers provide.
BOOL ReadDefaultAudio(BYTE record[60]) {
  BYTE buffer[AM_DEFAULTS_PAYLOAD] = {};
  buffer[0] = static_cast<BYTE>(g_SetupFrm.DefaultSelector());
  if (!AudiomgrGet(CTL_Defaults, buffer, sizeof(buffer))) return FALSE;
  memcpy(record, buffer + AM_DEFAULTS_RECORD_OFFSET, sizeof(AVMAN_SETTINGS));
  return TRUE;
}

// Views the bytes in place without copying, so the result lives only as long as the record, whose
// layout must be exactly that of AVMAN_SETTINGS.
static const AVMAN_SETTINGS* AsSettings(const BYTE* record) {
  return reinterpret_cast<const AVMAN_SETTINGS*>(record);
}

static void Toggle(int& value) { value = value ? 0 : 1; }

// ---- Speaker ----------------------------------------------------------------------------

static const RECT kLoudness = {524, 40, 643, 100};
static const RECT kBassExt = {524, 130, 643, 190};
// A square of 134 pixels, with its middle at 67; DrawGraph counts its positions from there.
static const RECT kGraph = {134, 109, 268, 243};

// The numbers are the cases of OnRelease: 0 and 1 move the fader, 2 and 3 the balance, 4 and 5 the
// maximum volume, and 6 loads the defaults.
void CSpkCtrlPage::OnCreatePage() {
  AddButton(0, Rect(169, 34, 233, 99), IDB_FADER_UP, IDB_FADER_UP + 1);
  AddButton(1, Rect(169, 251, 233, 316), IDB_FADER_UP + 2, IDB_FADER_UP + 3);
  AddButton(2, Rect(54, 142, 118, 207), IDB_FADER_UP + 4, IDB_FADER_UP + 5);
  AddButton(3, Rect(285, 142, 349, 207), IDB_FADER_UP + 6, IDB_FADER_UP + 7);
  AddButton(4, Rect(401, 58, 471, 128), IDB_PLUS, IDB_PLUS + 1);
  AddButton(5, Rect(401, 239, 471, 309), IDB_MINUS, IDB_MINUS + 1);
  AddButton(6, Rect(524, 230, 643, 290), IDB_DEFAULT, IDB_DEFAULT + 1);
}

// Adds 7 so that -7 to 7 travels as 0 to 14 in a byte. Fader -2 and balance 3 give 0x0A05. The
// second parameter holds bass, loudness and volume from the low byte up: bass on, loudness off and
// volume 10 give 0x0A0001.
void CSpkCtrlPage::Send() {
  WPARAM w = (m_nFader + 7) & 0xFF;
  w |= ((m_nBalance + 7) & 0xFF) << 8;
  LPARAM l = (m_nBassExt & 0xFF) | (m_nLoudness & 0xFF) << 8 | (m_nMaxVolume & 0xFF) << 16;
  SendToConductor(WM_SPEAKER_SET, w, l);
  Beep();
}

// The cases only choose the value, step and limits; one shared check then applies them. A step
// past a limit is dropped without a message or a beep.
void CSpkCtrlPage::OnRelease(int nIndex) {
  int* value = NULL;
  int step = 0, lo = 0, hi = 0;
  switch (nIndex) {
    case 0: value = &m_nFader, step = -1, lo = -7, hi = 7; break;
    case 1: value = &m_nFader, step = 1, lo = -7, hi = 7; break;
    case 2: value = &m_nBalance, step = -1, lo = -7, hi = 7; break;
    case 3: value = &m_nBalance, step = 1, lo = -7, hi = 7; break;
    case 4: value = &m_nMaxVolume, step = 1, lo = 1, hi = 30; break;
    case 5: value = &m_nMaxVolume, step = -1, lo = 1, hi = 30; break;
    case 6: {
      BYTE record[60];
      // If the defaults can't be read, the page keeps its values and nothing is sent.
      if (!ReadDefaultAudio(record)) return;
      m_nBalance = AsSettings(record)->balance;
      m_nFader = AsSettings(record)->fader;
      m_nLoudness = AsSettings(record)->loudness1;
      m_nBassExt = AsSettings(record)->loudness2;
      // Not taken from the record: the default is the same fixed 10 the member starts with.
      m_nMaxVolume = 10;
      Send();
      Invalidate();
      return;
    }
    default: return;
  }
  if (*value + step < lo || *value + step > hi) return;
  *value += step;
  // Fader and balance show only in the graph, which is drawn straight to the window. This spares a
  // repaint of the car and the buttons. The volume changes a number and a level picture, so it
  // needs the paint.
  if (nIndex <= 3) {
    HDC hdc = GetDC(m_hWnd);
    DrawGraph(hdc);
    ReleaseDC(m_hWnd, hdc);
    Send();
  } else {
    Send();
    Invalidate();
  }
}

// Only the picture that was touched is repainted, but Send still carries all five values.
void CSpkCtrlPage::OnTouch(POINT pt) {
  if (InRect(kLoudness, pt)) {
    Toggle(m_nLoudness);
    Invalidate(&kLoudness);
    Send();
  } else if (InRect(kBassExt, pt)) {
    Toggle(m_nBassExt);
    Invalidate(&kBassExt);
    Send();
  }
}

// Puts the graph together in a memory bitmap and copies it in one go, so the lines and the dot do
// not flicker as they move. OnRelease calls it outside a paint too.
void CSpkCtrlPage::DrawGraph(HDC hdc) {
  const int w = kGraph.right - kGraph.left, h = kGraph.bottom - kGraph.top;
  HDC mem = CreateCompatibleDC(hdc);
  HBITMAP bmp = CreateCompatibleBitmap(hdc, w, h);
  HGDIOBJ old = SelectObject(mem, bmp);
  Picture(mem, IDB_GRAPH, Rect(0, 0, w, h));
  // Eight pixels a step from the middle. Balance 3 gives bx 24, so the upright line spans 90 to 92
  // and the dot 84 to 98. At 7 the dot ends at 130, still inside the 134 pixels.
  const int bx = 8 * m_nBalance, fy = 8 * m_nFader;
  Picture(mem, IDB_GRAPH_V, Rect(bx + 66, 1, bx + 68, 134));
  Picture(mem, IDB_GRAPH_H, Rect(1, fy + 66, 134, fy + 68));
  Picture(mem, IDB_GRAPH_DOT, Rect(bx + 60, fy + 60, bx + 74, fy + 74));
  BitBlt(hdc, kGraph.left, kGraph.top, w, h, mem, 0, 0, SRCCOPY);
  // The bitmap has to be out of the DC before it can be deleted.
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
}

void CSpkCtrlPage::OnPaintPage(HDC hdc) {
  // The car lies under the fader and balance buttons: they are drawn again
  // over it.
  Picture(hdc, IDB_CAR, Rect(102, 4, 298, 314));
  m_Buttons.DrawButtons(hdc);
  Text(hdc, TEXT("BAL/FADER"), Rect(9, 24, 129, 54));
  Text(hdc, TEXT("Max. Volume"), Rect(363, 24, 503, 54), DT_LABEL_CENTRE);
  Number(hdc, m_nMaxVolume, Rect(373, 166, 403, 196));
  // Two volumes share each of the 15 pictures: 1 and 2 show the first, 10 the fifth, 30 the last.
  Picture(hdc, (m_nMaxVolume - 1) / 2 + IDB_LEVEL15, Rect(406, 125, 466, 241));
  Picture(hdc, m_nLoudness ? IDB_LOUD_ON : IDB_LOUD_OFF, kLoudness);
  Picture(hdc, m_nBassExt ? IDB_BASS_ON : IDB_BASS_OFF, kBassExt);
  // The graph lies within the car's rectangle, so it must be drawn after the car.
  DrawGraph(hdc);
}

// ---- Centre and woofer -----------------------------------------------------------------------

static const RECT kVirtualWoofer = {454, 130, 573, 190};

// Even numbers are plus and odd ones minus here, the reverse of the user equaliser; OnRelease
// takes the step from this.
void CSubSpkPage::OnCreatePage() {
  AddButton(0, Rect(136, 53, 206, 123), IDB_PLUS, IDB_PLUS + 1);
  AddButton(1, Rect(136, 234, 206, 304), IDB_MINUS, IDB_MINUS + 1);
  AddButton(2, Rect(320, 53, 390, 123), IDB_PLUS, IDB_PLUS + 1);
  AddButton(3, Rect(320, 234, 390, 304), IDB_MINUS, IDB_MINUS + 1);
  AddButton(4, Rect(454, 230, 573, 290), IDB_DEFAULT, IDB_DEFAULT + 1);
}

// Adds 14 so that -14 to 14 fits a byte as 0 to 28, with the woofer in the low byte and the centre
// above it. Woofer -14 and centre 0 give 0x0E00.
void CSubSpkPage::Send() {
  WPARAM w = ((m_nWoofer + 14) & 0xFF) | ((m_nCentre + 14) & 0xFF) << 8;
  SendToConductor(WM_SUBSPK_SET, w, m_nVirtualWoofer);
  Beep();
}

void CSubSpkPage::OnRelease(int nIndex) {
  if (nIndex == 4) {
    BYTE record[60];
    if (!ReadDefaultAudio(record)) return;
    // Level A belongs to the centre and level B to the woofer.
    m_nCentre = AsSettings(record)->subSpkLevelA;
    m_nWoofer = AsSettings(record)->subSpkLevelB;
    m_nVirtualWoofer = AsSettings(record)->subSpkOn;
  } else if (nIndex >= 0 && nIndex < 4) {
    // Button 3, for example, is the woofer with step -1. A step outside -14 to 14 returns before
    // anything is sent or redrawn.
    int& value = nIndex < 2 ? m_nCentre : m_nWoofer;
    int step = (nIndex % 2 == 0) ? 1 : -1;
    if (value + step < -14 || value + step > 14) return;
    value += step;
  } else {
    return;
  }
  Send();
  Invalidate();
}

void CSubSpkPage::OnTouch(POINT pt) {
  if (!InRect(kVirtualWoofer, pt)) return;
  Toggle(m_nVirtualWoofer);
  Invalidate();
  Send();
}

void CSubSpkPage::OnPaintPage(HDC hdc) {
  Text(hdc, TEXT("Center"), Rect(141, 17, 221, 47));
  Text(hdc, TEXT("Woofer"), Rect(323, 17, 403, 47));
  Number(hdc, m_nCentre, Rect(106, 166, 136, 196));
  Number(hdc, m_nWoofer, Rect(290, 166, 320, 196));
  // The 29 levels share 15 pictures: -14 and -13 show the first, 0 the eighth, and 14 alone the
  // last.
  Picture(hdc, (m_nCentre + 14) / 2 + IDB_LEVEL15, Rect(141, 120, 201, 236));
  Picture(hdc, (m_nWoofer + 14) / 2 + IDB_LEVEL15, Rect(325, 120, 385, 236));
  Picture(hdc, m_nVirtualWoofer ? IDB_VWOOFER_ON : IDB_VWOOFER_OFF, kVirtualWoofer);
}

// ---- Equaliser preset ------------------------------------------------------------------------

static const RECT kPresetField[6] = {{55, 39, 234, 99},   {55, 116, 234, 176},  {55, 196, 234, 256},
                                     {269, 39, 448, 99},  {269, 116, 448, 176}, {269, 196, 448, 256}};

void CEqSelectPage::OnCreatePage() {
  // Only the picture differs between the editions: both buttons have number 0 and run the same
  // code in OnRelease.
  if (g_SetupFrm.IsServiceEdition())
    AddButton(0, Rect(493, 245, 612, 305), IDB_DEFAULT, IDB_DEFAULT + 1);
  else
    AddButton(0, Rect(493, 245, 612, 305), IDB_DEFEAT, IDB_DEFEAT + 1);
}

void CEqSelectPage::Send() {
  SendToConductor(WM_EQ_PRESET, m_nPreset, 0);
  Beep();
}

void CEqSelectPage::OnRelease(int nIndex) {
  if (nIndex != 0) return;
  BYTE record[60];
  if (!ReadDefaultAudio(record)) return;
  // The record numbers the equalisers differently from the page: 241 to 243 are presets 1 to 3,
  // and 0 to 2 are the user memories 4 to 6. Any other value becomes 0, which lights no field.
  switch (AsSettings(record)->activeEq) {
    case 241: m_nPreset = 1; break;
    case 242: m_nPreset = 2; break;
    case 243: m_nPreset = 3; break;
    case 0: m_nPreset = 4; break;
    case 1: m_nPreset = 5; break;
    case 2: m_nPreset = 6; break;
    default: m_nPreset = 0; break;
  }
  Send();
  Invalidate();
}

void CEqSelectPage::OnTouch(POINT pt) {
  for (int i = 0; i < 6; i++) {
    if (!InRect(kPresetField[i], pt)) continue;
    // Touching the active preset sends nothing again.
    if (m_nPreset == i + 1) return;
    m_nPreset = i + 1;
    Invalidate();
    Send();
    return;
  }
}

void CEqSelectPage::OnPaintPage(HDC hdc) {
  // Each field has two neighbouring pictures, plain then active. Preset 3 when active uses offset
  // 2 * 2 + 1 = 5.
  for (int i = 0; i < 6; i++)
    Picture(hdc, IDB_EQ_FIELD + 2 * i + (m_nPreset == i + 1 ? 1 : 0), kPresetField[i]);
}

// ---- User equaliser ----------------------------------------------------------------------------

static const RECT kMemoryField[3] = {{524, 76, 594, 146}, {524, 158, 594, 228}, {524, 243, 594, 313}};

// Button 2 * band lowers a band and 2 * band + 1 raises it; OnRelease splits the number the same
// way.
void CMyEqPage::OnCreatePage() {
  for (int band = 0; band < 3; band++) {
    const int x = 93 + 129 * band;
    AddButton(2 * band, Rect(x, 239, x + 70, 309), IDB_MINUS, IDB_MINUS + 1);
    AddButton(2 * band + 1, Rect(x, 58, x + 70, 128), IDB_PLUS, IDB_PLUS + 1);
  }
}

// Sets the point Revert returns to. SetBand and a save to a memory move that point as well, so
// their values survive leaving the page.
void CMyEqPage::Snapshot() {
  for (int band = 0; band < 3; band++) m_nSaved[band] = m_nWork[band];
}

// Only bands that differ from the saved ones are sent, so leaving an unchanged page is silent. The
// lit memory is cleared in either case.
void CMyEqPage::Revert() {
  for (int band = 0; band < 3; band++) {
    if (m_nWork[band] == m_nSaved[band]) continue;
    m_nWork[band] = m_nSaved[band];
    SendToConductor(WM_EQ_BAND, band, m_nSaved[band]);
  }
  m_nMemory = -1;
}

// Writes both arrays, so that Revert will not undo what the conductor set. Nothing is sent back,
// and a band or value out of range is ignored.
void CMyEqPage::SetBand(int nBand, int nValue) {
  if (nBand < 0 || nBand > 2 || nValue < -7 || nValue > 7) return;
  m_nWork[nBand] = m_nSaved[nBand] = nValue;
  Invalidate();
}

void CMyEqPage::OnRelease(int nIndex) {
  if (nIndex < 0 || nIndex > 5) return;
  m_nMemory = -1;
  // Button 3 gives band 1 and step 1.
  const int band = nIndex / 2, step = (nIndex % 2) ? 1 : -1;
  if (m_nWork[band] + step < -7 || m_nWork[band] + step > 7) return;
  // Only the working value moves; the saved one stays behind for Revert.
  m_nWork[band] += step;
  SendToConductor(WM_EQ_BAND, band, m_nWork[band]);
  Invalidate();
  Beep();
}

void CMyEqPage::OnTouch(POINT pt) {
  for (int m = 0; m < 3; m++) {
    if (!InRect(kMemoryField[m], pt)) continue;
    if (m == m_nMemory) return;
    m_nMemory = m;
    // The first parameter is the memory here, not a band. The 255 lies outside the -7 to 7 of a
    // band value, which sets this message apart from a band change.
    SendToConductor(WM_EQ_BAND, m, 255);
    // The bands now count as saved, so Revert finds nothing to undo.
    for (int band = 0; band < 3; band++) m_nSaved[band] = m_nWork[band];
    // Memories 0 to 2 are presets 4 to 6. The preset page is set directly, so its field matches
    // the preset sent to the conductor below.
    g_SetupFrm.m_AudioTab.m_EqSelect.m_nPreset = m + 4;
    g_SetupFrm.m_AudioTab.m_EqSelect.Invalidate();
    SendToConductor(WM_EQ_PRESET, m + 4, 0);
    Invalidate();
    Beep();
    return;
  }
}

void CMyEqPage::OnPaintPage(HDC hdc) {
  Text(hdc, TEXT("BASS"), Rect(101, 24, 181, 44));
  Text(hdc, TEXT("MID"), Rect(240, 24, 320, 44));
  Text(hdc, TEXT("TRE"), Rect(368, 24, 448, 44));
  Text(hdc, TEXT("SAVE TO"), Rect(518, 24, 608, 44), DT_LABEL_CENTRE);
  Text(hdc, TEXT("USER"), Rect(518, 54, 608, 74), DT_LABEL_CENTRE);
  for (int band = 0; band < 3; band++) {
    const int x = 63 + 129 * band;
    Number(hdc, m_nWork[band], Rect(x, 166, x + 30, 196));
    // The base is the middle picture of the 15, so a signed level from -7 to 7 selects one without
    // being shifted.
    Picture(hdc, m_nWork[band] + IDB_LEVEL15_MID, Rect(x + 35, 125, x + 95, 241));
  }
  for (int m = 0; m < 3; m++)
    Picture(hdc, (m == m_nMemory ? IDB_EQ_MEMORY_ON : IDB_EQ_MEMORY) + m, kMemoryField[m]);
}

// ---- Source offsets ----------------------------------------------------------------------------

#define OFFSET_DEFAULT_BUTTON 16

// The eighth column exists only when there is a TV.
int CSrcOffsetPage::Columns() const { return g_SetupFrm.TvKind() ? 8 : 7; }

// Turns a column on the screen into the slot in m_nOffset, which is also the source number sent to
// the conductor. In the plain table column 4 is slot 5 and column 6 is slot 4. The mask keeps the
// index inside the tables.
int CSrcOffsetPage::OffsetIndex(int nColumn) const {
  static const int kPlain[8] = {0, 1, 2, 3, 5, 6, 4, 7};
  static const int kVoxa[8] = {0, 1, 2, 4, 3, 5, 6, 7};
  return (g_SetupFrm.IsVoxa() ? kVoxa : kPlain)[nColumn & 7];
}

// Plus is the column number plus 8, so the low three bits give the column for both buttons.
// Without a TV, 7 and 15 stay unused.
void CSrcOffsetPage::OnCreatePage() {
  for (int c = 0; c < Columns(); c++) {
    const int x = 22 + 72 * c;
    AddButton(c, Rect(x - 5, 234, x + 65, 304), IDB_MINUS, IDB_MINUS + 1);
    AddButton(c + 8, Rect(x - 5, 53, x + 65, 123), IDB_PLUS, IDB_PLUS + 1);
  }
  // With a TV the eighth column's buttons reach from x 521 to 591 and would cover the large
  // default button, so a small one stands to their right.
  if (g_SetupFrm.TvKind())
    AddButton(OFFSET_DEFAULT_BUTTON, Rect(595, 148, 655, 208), IDB_SMALL_DEFAULT, IDB_SMALL_DEFAULT + 1);
  else
    AddButton(OFFSET_DEFAULT_BUTTON, Rect(534, 239, 653, 299), IDB_DEFAULT, IDB_DEFAULT + 1);
}

void CSrcOffsetPage::OnRelease(int nIndex) {
  if (nIndex == OFFSET_DEFAULT_BUTTON) {
    for (int& o : m_nOffset) o = 0;
    // One message with 255, which is no slot number, replaces a message for each offset.
    SendToConductor(WM_SOURCE_OFFSET, 255, 0);
    Beep();
    Invalidate();
    return;
  }
  if (nIndex < 0 || nIndex >= 16 || (nIndex & 7) >= Columns()) return;
  // Button 11 is column 3 with step 1.
  const int column = nIndex & 7, step = nIndex >= 8 ? 1 : -1;
  int& value = m_nOffset[OffsetIndex(column)];
  if (value + step < -7 || value + step > 7) return;
  value += step;
  const int x = 22 + 72 * column;
  // Only the level bar is repainted; the rectangle must match the one OnPaintPage draws.
  RECT bar = {x, 120, x + 60, 236};
  Invalidate(&bar);
  SendToConductor(WM_SOURCE_OFFSET, OffsetIndex(column), value);
  Beep();
}

void CSrcOffsetPage::OnPaintPage(HDC hdc) {
  static const LPCWSTR kPlain[8][2] = {{TEXT("NAVI"), NULL},       {TEXT("DVD"), NULL},    {TEXT("CD"), NULL},
                                       {TEXT("AV-IN"), TEXT("/iPOD")}, {TEXT("Movie"), NULL}, {TEXT("Music"), NULL},
                                       {TEXT("Blue-"), TEXT("tooth")}, {NULL, NULL}};
  static const LPCWSTR kVoxa[8][2] = {{TEXT("NAVI"), NULL},         {TEXT("DVD"), NULL},
                                      {TEXT("CD"), NULL},           {TEXT("VOXA"), TEXT("Music")},
                                      {TEXT("Rear"), TEXT("Media")}, {TEXT("SD"), TEXT("Movie")},
                                      {TEXT("SD"), TEXT("Music")},   {NULL, NULL}};
  // The labels are in column order, not slot order. Moving a column means changing the matching
  // table in OffsetIndex as well.
  const auto& labels = g_SetupFrm.IsVoxa() ? kVoxa : kPlain;
  for (int c = 0; c < Columns(); c++) {
    const int x = 22 + 72 * c;
    LPCWSTR first = labels[c][0], second = labels[c][1];
    if (c == 7) first = g_SetupFrm.TvLabel(), second = NULL;
    // Two labels fill both lines; a single one goes on the lower line, next to the buttons.
    if (second) {
      Text(hdc, first, Rect(x - 10, 3, x + 70, 23), DT_LABEL_CENTRE);
      Text(hdc, second, Rect(x - 10, 27, x + 70, 47), DT_LABEL_CENTRE);
    } else if (first) {
      Text(hdc, first, Rect(x - 10, 27, x + 70, 47), DT_LABEL_CENTRE);
    }
    Picture(hdc, m_nOffset[OffsetIndex(c)] + IDB_LEVEL15_MID, Rect(x, 120, x + 60, 236));
  }
}

// ---- Voice ------------------------------------------------------------------------------------------

static const RECT kChoiceOn = {125, 120, 167, 162};
// The voice page and the hidden sound page share both choice rectangles, so moving them affects
// both pages.
static const RECT kChoiceOff = {265, 120, 307, 162};

void CVoicePage::OnCreatePage() {
  AddButton(0, Rect(441, 239, 511, 309), IDB_MINUS, IDB_MINUS + 1);
  AddButton(1, Rect(441, 58, 511, 128), IDB_PLUS, IDB_PLUS + 1);
}

// Both voice settings go out together, whichever one changed.
void CVoicePage::Send() {
  SendToConductor(WM_VOICE_SET, m_nCallVoice, m_nNaviVoice);
  Beep();
}

void CVoicePage::OnRelease(int nIndex) {
  if (nIndex != 0 && nIndex != 1) return;
  const int step = nIndex ? 1 : -1;
  // The level stays within 1 to 30, which the picture choice in OnPaintPage relies on.
  if (m_nCallVoice + step < 1 || m_nCallVoice + step > 30) return;
  m_nCallVoice += step;
  Send();
  Invalidate();
}

void CVoicePage::OnTouch(POINT pt) {
  // -1 is a touch outside both fields. Such a touch, or one on the current choice, sends nothing.
  int choice = InRect(kChoiceOn, pt) ? 1 : InRect(kChoiceOff, pt) ? 0 : -1;
  if (choice < 0 || choice == m_nNaviVoice) return;
  m_nNaviVoice = choice;
  Invalidate();
  Send();
}

void CVoicePage::OnPaintPage(HDC hdc) {
  Text(hdc, TEXT("Navi Voice Control"), Rect(105, 60, 305, 90));
  Text(hdc, TEXT("ON"), Rect(85, 120, 145, 162));
  Text(hdc, TEXT("OFF"), Rect(215, 120, 275, 162));
  Picture(hdc, m_nNaviVoice ? IDB_RADIO_ON : IDB_RADIO_OFF, kChoiceOn);
  Picture(hdc, m_nNaviVoice ? IDB_RADIO_OFF : IDB_RADIO_ON, kChoiceOff);
  if (g_SetupFrm.IsVoxa())
    Text(hdc, TEXT("Call && VOXA Voice"), Rect(370, 24, 570, 44), DT_LABEL_CENTRE);
  else
    Text(hdc, TEXT("Call Voice"), Rect(400, 24, 540, 44), DT_LABEL_CENTRE);
  // Level 16, the starting value, gives (16 - 1) / 2 = 7, the middle picture.
  Picture(hdc, (m_nCallVoice - 1) / 2 + IDB_LEVEL15, Rect(446, 125, 506, 241));
  Number(hdc, m_nCallVoice, Rect(411, 166, 441, 196));
}

// ---- Hidden sound page --------------------------------------------------------------------------

void CSoundHiddenPage::OnTouch(POINT pt) {
  int choice = InRect(kChoiceOn, pt) ? 1 : InRect(kChoiceOff, pt) ? 0 : -1;
  // As on the voice page, only a real change is stored, sent and confirmed with a beep.
  if (choice < 0 || choice == m_nLineDrive) return;
  m_nLineDrive = choice;
  Invalidate();
  SendToConductor(WM_AMP_LINE_DRIVE, m_nLineDrive, 0);
  Beep();
}

void CSoundHiddenPage::OnPaintPage(HDC hdc) {
  Text(hdc, TEXT("Amp Line Drive Mode"), Rect(65, 60, 365, 90));
  Text(hdc, TEXT("ON"), Rect(85, 120, 145, 162));
  Text(hdc, TEXT("OFF"), Rect(215, 120, 275, 162));
  // The two pictures are chosen in opposite ways, so exactly one field is lit.
  Picture(hdc, m_nLineDrive ? IDB_RADIO_ON : IDB_RADIO_OFF, kChoiceOn);
  Picture(hdc, m_nLineDrive ? IDB_RADIO_OFF : IDB_RADIO_ON, kChoiceOff);
}
