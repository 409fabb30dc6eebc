/*
 * Runs the player's control screen: it lays out and paints the buttons, boxes, progress bar and
 * tags, and turns touches into commands for the main window. What is drawn depends on the frame's
 * disc kind, split state and picture state, which the paint path, the single redraws and the touch
 * code test alike. A press marks a box, flips a mode or starts a drag; the release reports the box
 * or starts the time search. The marks, modes and pad digits live in the shared screens object,
 * while the drag and press state is kept here. A press ends either through OnUp or, when the touch
 * is lost, through EndHold.
 */
#include "ControlWnd.h"

#include "LoaderFrm.h"
#include "keybeep.h"
#include "statusdraw.h"

namespace {

// Button kinds of the table: on release, repeating, press and release.
constexpr DWORD kRelease = BUTTON_KIND_RELEASE, kRepeat = BUTTON_KIND_REPEAT, kPush = BUTTON_KIND_PUSH;

// One button with up to three images, indexed by button state. `normal` and `alternate` are the
// two bitmap sets that SetBitmapSet switches between; a 0 in `normal` means the button has no
// image for that state and OnCreate adds none.
struct ButtonRow {
  int id;
  RECT rc;
  DWORD kind;
  UINT normal[3];
  UINT alternate[3];
  BOOL hidden;
};

// Ids 4 and 5 share one rectangle, as do 10 and 11, so just one of each pair may be visible at a
// time. Ids 10 to 13 serve split state 1 and carry the alternate images of 4, 5, 8 and 7 as their
// normal ones, which is why PaintSplit selects set 0. Button 9 alone has a third image, and it is
// the one Layout can disable.
const ButtonRow kButtons[] = {
    {0, {665, 1, 795, 52}, kRelease, {102, 103, 0}, {400, 401, 0}, FALSE},
    {1, {4, 7, 134, 119}, kRelease, {104, 105, 0}, {402, 403, 0}, FALSE},
    {2, {681, 126, 780, 197}, kRepeat, {106, 107, 0}, {404, 405, 0}, FALSE},
    {3, {681, 306, 780, 377}, kRepeat, {108, 109, 0}, {406, 407, 0}, FALSE},
    {4, {4, 137, 134, 213}, kRelease, {112, 113, 0}, {410, 411, 0}, FALSE},
    {5, {4, 137, 134, 213}, kRelease, {152, 153, 0}, {421, 422, 0}, TRUE},
    {6, {4, 214, 134, 290}, kRelease, {114, 115, 0}, {412, 413, 0}, FALSE},
    {8, {4, 291, 69, 367}, kPush, {116, 117, 0}, {414, 415, 0}, FALSE},
    {7, {69, 291, 134, 367}, kPush, {118, 119, 0}, {416, 417, 0}, FALSE},
    {9, {665, 53, 795, 119}, kRelease, {110, 111, 120}, {408, 409, 418}, FALSE},
    {10, {50, 368, 180, 444}, kRelease, {410, 411, 0}, {0, 0, 0}, TRUE},
    {11, {50, 368, 180, 444}, kRelease, {421, 422, 0}, {0, 0, 0}, TRUE},
    {12, {220, 368, 285, 444}, kPush, {414, 415, 0}, {0, 0, 0}, TRUE},
    {13, {285, 368, 350, 444}, kPush, {416, 417, 0}, {0, 0, 0}, TRUE},
};

// In split screen the track box (135,53)-(299,117) stands over the tag area:
// the area and its first line start below it, so that neither a restore nor
// a title cuts the box.
const RECT kSplitTagArea = {20, 117, 380, 330}, kSplit2TagArea = {20, 117, 580, 330};
const RECT kSplitTagLines[4] = {{20, 117, 380, 154}, {20, 160, 380, 200}, {20, 220, 380, 260}, {20, 280, 380, 320}};
const RECT kSplitAudioLine = {20, 120, 380, 152};
const RECT kSplitTimeText = {100, 335, 300, 365};
const RECT kSpeedMark = {550, 10, 650, 50}, kSplitSpeedMark = {300, 10, 400, 50};

RECT TagLine(int i) { return RECT{154, 150 + 60 * i, 642, 190 + 60 * i}; }

RECT Grown(RECT r, int left, int top, int right, int bottom) {
  return RECT{r.left - left, r.top - top, r.right + right, r.bottom + bottom};
}

}  // namespace

// Title, chapter and time share the row for disc kind 1; for other kinds the track box and the
// time or name box fill the same row. Neighbours share an edge, and since PtInRect leaves out the
// right side, x 261 belongs to the chapter box and not to the title box.
const RECT CControlWnd::kTitleBox = {135, 53, 261, 117};
const RECT CControlWnd::kChapterBox = {261, 53, 381, 117};
const RECT CControlWnd::kTimeBox = {381, 53, 660, 117};
const RECT CControlWnd::kTrackBox = {135, 53, 299, 117};
const RECT CControlWnd::kTimeNameBox = {299, 53, 660, 117};
const RECT CControlWnd::kVolumeMark = {735, 235, 769, 275};
const RECT CControlWnd::kProgressArea = {153, 398, 643, 435};
const RECT CControlWnd::kProgressTrack = {346, 402, 621, 431};
const RECT CControlWnd::kTagArea = {154, 150, 642, 370};
const RECT CControlWnd::kModeA = {4, 368, 69, 444};
const RECT CControlWnd::kModeB = {69, 368, 134, 444};
const RECT CControlWnd::kStrip = {0, 448, 578, 480};

// --- Messages ---------------------------------------------------------------------------

LRESULT CControlWnd::ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // Comes before the switch and does not return, so the hold ends first and the message still gets
  // its normal handling.
  if (CButtonProc::TouchLeft(hWnd, uMsg, lParam)) EndHold();
  switch (uMsg) {
    case WM_CREATE:
      m_hWnd = hWnd;
      OnCreate();
      return 0;
    case WM_DESTROY:
      if (m_hLockFont) DeleteObject(m_hLockFont);
      m_hLockFont = NULL;
      break;
    // Swallowed here, because the default handling of WM_CLOSE destroys the window.
    case WM_CLOSE: return 0;
    case WM_TIMER: return 0;
    // The captured pointer can lie left of or above the window. The cast keeps such a coordinate
    // negative: 0xFFFB is read as -5, which TimeAt clamps to 0, and not as 65531, which would jump
    // to the end.
    case WM_MOUSEMOVE: OnMove(static_cast<short>(LOWORD(lParam))); return 0;
    case WM_LBUTTONDOWN:
      OnDown(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      return 0;
    case WM_LBUTTONUP:
      OnUp(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      return 0;
    case WM_BUTTON_EVENT:
      m_pFrm->OnButton(LOWORD(wParam), HIWORD(wParam));
      return 0;
  }
  return CScreenWnd::ProcessMessage(hWnd, uMsg, wParam, lParam);
}

void CControlWnd::OnCreate() {
  m_Buttons.Create(NULL, TEXT("BUTTON"), WS_CHILD, 0, 0, 0, 0, m_hWnd, NULL, m_hInst);
  m_Buttons.SetReleaseForAll(TRUE);
  for (const ButtonRow& b : kButtons) {
    const DWORD style = b.hidden ? 0 : BUTTON_STYLE_VISIBLE;
    for (int s = 0; s < 3; s++)
      if (b.normal[s]) m_Buttons.AddButton(b.id, b.kind, s, style, b.rc, b.normal[s], b.alternate[s]);
  }
  LOGFONT lf;
  // The lock-out font is a 60-high copy of font 0. If font 0 is missing or can't be read,
  // m_hLockFont stays NULL.
  if (m_pFrm->m_hFonts[0] && GetObject(m_pFrm->m_hFonts[0], sizeof(lf), &lf)) {
    lf.lfHeight = 60;
    m_hLockFont = CreateFontIndirect(&lf);
  }
  Layout();
}

BOOL CControlWnd::Split() const { return m_pFrm->m_nSplitState == 1 || m_pFrm->m_nSplitState == 2; }

// True when the background bitmap stands behind the controls instead of the key colour; it then
// also selects the alternate images.
BOOL CControlWnd::Alternate() const { return m_pFrm->WithoutPicture() || !m_pFrm->m_bVideoAllowed; }

// --- Buttons ----------------------------------------------------------------------------

void CControlWnd::Layout() {
  auto show = [this](int id, BOOL on) { m_Buttons.SetButtonStyle(m_hWnd, id, on ? BUTTON_STYLE_VISIBLE : 0); };
  const BOOL playing = m_pFrm->m_nPlayState == 3;
  // State 1 swaps the whole set for buttons 10 to 13. State 2 takes the path below and keeps the
  // full-screen buttons.
  if (m_pFrm->m_nSplitState == 1) {
    for (int id = 0; id <= 9; id++) show(id, FALSE);
    show(10, !playing);
    show(11, playing);
    show(12, TRUE);
    show(13, TRUE);
    return;
  }
  for (int id : {0, 1, 2, 3, 6, 7, 8, 9}) show(id, TRUE);
  const int kind = m_pFrm->m_nDiscKind;
  m_Buttons.SetButtonState(m_hWnd, 9, kind == 1 || kind == 3 ? BUTTON_STATE_NORMAL : BUTTON_STATE_DISABLED);
  show(4, !playing);
  show(5, playing);
  for (int id = 10; id <= 13; id++) show(id, FALSE);
}

void CControlWnd::ChoosePlayPause() {
  // Goes by m_bPlayingShown, while Layout goes by m_nPlayState, so a later Layout decides the pair
  // afresh.
  const BOOL pause = m_pFrm->m_bPlayingShown;
  const BOOL split1 = m_pFrm->m_nSplitState == 1;
  const int play = split1 ? 10 : 4, stop = split1 ? 11 : 5;
  m_Buttons.SetButtonStyle(m_hWnd, pause ? stop : play, BUTTON_STYLE_VISIBLE);
  m_Buttons.SetButtonStyle(m_hWnd, pause ? play : stop, 0);
}

// --- Paint ------------------------------------------------------------------------------

void CControlWnd::Paint(HDC screen) {
  RECT rc;
  GetClientRect(m_hWnd, &rc);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP work = CreateCompatibleBitmap(screen, rc.right, rc.bottom);
  HGDIOBJ old = SelectObject(dc, work);
  if (Split())
    PaintSplit(dc);
  else
    PaintFull(dc);
  BitBlt(screen, 0, 0, rc.right, rc.bottom, dc, 0, 0, SRCCOPY);
  // The bitmap must leave the DC before it is deleted; GDI does not delete a selected one.
  SelectObject(dc, old);
  DeleteObject(work);
  DeleteDC(dc);
}

// Centres the text in x 200 to 600 at full width, and over the entire width in a split, such as 0
// to 400.
void CControlWnd::DrawLockOut(HDC dc, int width) {
  const int left = width == 800 ? 200 : 0, right = width == 800 ? 600 : width;
  const COLORREF colour = RGB(200, 220, 226);
  DrawLine(dc, TEXT("VIDEO SAFETY"), RECT{left, 160, right, 220}, m_hLockFont, colour, LINE_CENTRED);
  DrawLine(dc, TEXT("LOCK OUT"), RECT{left, 250, right, 310}, m_hLockFont, colour, LINE_CENTRED);
}

void CControlWnd::PaintFull(HDC dc) {
  CLoaderFrm& f = *m_pFrm;
  // Leaving split state 1 this way would still have buttons 10 to 13 visible, so the layout is
  // redone before anything is drawn. The flag is cleared so that it happens once.
  if (f.m_bNaviExitWhileSplit) {
    Layout();
    f.m_bNaviExitWhileSplit = FALSE;
  }
  HBITMAP back = Bitmap(101);
  const RECT whole = {0, 0, 800, 480};
  // Three cases: no picture gets the background; an allowed picture gets the key colour with
  // background only in the bottom strip; a picture that is not allowed gets the background with
  // the lock-out text over it.
  if (f.WithoutPicture()) {
    DrawInto(dc, whole, back);
  } else if (f.m_bVideoAllowed) {
    HBRUSH key = CreateSolidBrush(f.m_KeyColour);
    FillRect(dc, &whole, key);
    DeleteObject(key);
    RestoreFrom(dc, RECT{0, 448, 800, 480}, back);
  } else {
    DrawInto(dc, whole, back);
    DrawLockOut(dc, 800);
  }
  DrawInto(dc, RECT{338, 0, 503, 53}, Bitmap(Alternate() ? 429 : 180));
  m_Buttons.SetBitmapSet(AlternateSet());
  m_Buttons.DrawButtons(dc);
  DrawModes(dc);
  m_pScreens->volumePainted = TRUE;
  DrawVolume(dc, 0);
  DrawTitleBox(dc);
  DrawChapterBox(dc);
  // Time and name take the same place on the screen, so the kind picks one. DrawBoxOf and BoxAt
  // split at the same 4.
  if (f.m_nDiscKind < 4)
    DrawTimeBox(dc);
  else
    DrawNameBox(dc);
  DrawProgress(dc);
  DrawSpeed(dc);
  DrawTags(dc);
  if (m_pScreens->hasStatusRecord) {
    DrawUBarExecute(dc, 0);
    DrawUBarStatus(dc, 0, 0);
    DrawTime(dc, 0, 0);
  }
}

// Paints the narrow screen, 400 wide in state 1 and 600 in state 2. Buttons, track box, progress
// and tags are drawn only without a picture; DrawProgress and DrawTags also return by themselves
// in state 2. A picture that is not allowed gets the lock-out text instead.
void CControlWnd::PaintSplit(HDC dc) {
  CLoaderFrm& f = *m_pFrm;
  const BOOL split1 = f.m_nSplitState == 1;
  const int width = split1 ? 400 : 600;
  RestoreFrom(dc, RECT{0, 0, width, 480}, Bitmap(101));
  DrawInto(dc, split1 ? RECT{117, 0, 282, 51} : RECT{217, 0, 382, 51}, Bitmap(429));
  if (f.WithoutPicture()) {
    m_Buttons.SetBitmapSet(0);
    m_Buttons.DrawButtons(dc);
    DrawChapterBox(dc);
    DrawProgress(dc);
    DrawTags(dc);
    DrawSpeed(dc);
  } else if (!f.m_bVideoAllowed) {
    DrawLockOut(dc, width);
  }
  DrawUBarStatus(dc, 0, 0);
  if (m_pScreens->hasStatusRecord) DrawTime(dc, 0, 0);
}

void CControlWnd::DrawModes(HDC dc) {
  const CLoaderScreens& s = *m_pScreens;
  // The image for "on" follows the one for "off": 124 and 125, or 435 and 436 in the alternate
  // set.
  const UINT a = (Alternate() ? 435 : 124) + (s.modeA ? 1 : 0);
  const UINT b = Alternate() ? 437 + (s.modeB ? 1 : 0) : s.modeB ? 147 : 146;
  DrawInto(dc, kModeA, Bitmap(a));
  DrawInto(dc, kModeB, Bitmap(b));
}

// --- Boxes --------------------------------------------------------------------------------

void CControlWnd::DrawTitleBox(HDC dc) {
  CLoaderFrm& f = *m_pFrm;
  if (f.m_nDiscKind != 1 || Split()) return;
  // A marked box also shows the count, such as "3 / 12"; an unmarked one shows just "3".
  const BOOL sel = m_pScreens->boxMark[BOX_TITLE];
  const UINT id = f.m_bVideoAllowed ? (sel ? 127 : 126) : (sel ? 268 : 267);
  DrawInto(dc, kTitleBox, Bitmap(id));
  WCHAR text[32];
  if (sel)
    _snwprintf(text, ARRAYSIZE(text), TEXT("%d / %d"), f.m_nTitleNumber, f.m_nTitleCount);
  else
    _snwprintf(text, ARRAYSIZE(text), TEXT("%d"), f.m_nTitleNumber);
  DrawLine(dc, text, kTitleBox, f.m_hFonts[0], SCREEN_WHITE, LINE_CENTRED);
}

void CControlWnd::DrawChapterBox(HDC dc) {
  CLoaderFrm& f = *m_pFrm;
  const int kind = f.m_nDiscKind;
  const BOOL sel = m_pScreens->boxMark[BOX_CHAPTER];
  RECT box;
  UINT id;
  // Kind 1 has a title box to the left, so its chapter box starts at 261; other kinds use the
  // wider track box from 135.
  if (kind == 1) {
    box = kChapterBox;
    id = f.m_bVideoAllowed ? (sel ? 149 : 148) : (sel ? 270 : 269);
  } else {
    box = kTrackBox;
    id = Alternate() ? (sel ? 434 : 433) : (sel ? 163 : 162);
  }
  DrawInto(dc, box, Bitmap(id));
  WCHAR text[40];
  if (sel)
    _snwprintf(text, ARRAYSIZE(text), TEXT("%d / %d"), f.m_nCurrentItem, static_cast<int>(f.m_nItemCount));
  else
    _snwprintf(text, ARRAYSIZE(text), TEXT("%d"), f.m_nCurrentItem);
  DrawLine(dc, text, box, f.m_hFonts[0], SCREEN_WHITE, LINE_CENTRED);
  // Kind 2 shows its track number in the tag area, which DrawTags leaves alone for this kind. The
  // restore wipes the previous number before the new one is drawn.
  if (kind == 2) {
    const BOOL split = Split();
    RestoreFrom(dc, split ? kSplitTagArea : kTagArea, Bitmap(101));
    _snwprintf(text, ARRAYSIZE(text), TEXT("AUDIO TRACK %d"), f.m_nCurrentItem);
    DrawLine(dc, text, split ? kSplitAudioLine : TagLine(0), f.m_hFonts[2], SCREEN_WHITE, LINE_CENTRED_CUT);
  }
}

void CControlWnd::DrawTimeBox(HDC dc) {
  CLoaderFrm& f = *m_pFrm;
  if (Split()) return;
  const BOOL sel = m_pScreens->boxMark[BOX_TIME];
  RECT box;
  UINT id;
  if (f.m_nDiscKind == 1) {
    box = kTimeBox;
    id = f.m_bVideoAllowed ? 128 + (sel ? 1 : 0) : (sel ? 166 : 271);
  } else {
    box = kTimeNameBox;
    id = Alternate() ? (sel ? 151 : 165) : (sel ? 150 : 164);
  }
  DrawInto(dc, box, Bitmap(id));
  WCHAR text[40];
  _snwprintf(text, ARRAYSIZE(text), TEXT("%d : %02d : %02d"), f.m_nCurHours, f.m_nCurMinutes, f.m_nCurSeconds);
  DrawLine(dc, text, box, f.m_hFonts[0], SCREEN_WHITE, LINE_CENTRED);
}

void CControlWnd::DrawNameBox(HDC dc) {
  CLoaderFrm& f = *m_pFrm;
  if (Split()) return;
  const BOOL sel = m_pScreens->boxMark[BOX_NAME];
  DrawInto(dc, kTimeNameBox, Bitmap((Alternate() ? 272 : 262) + (sel ? 1 : 0)));
  std::u16string name;
  // Without a picture the box names the folder, otherwise the current item.
  if (f.WithoutPicture()) {
    name = f.m_FolderName;
  } else {
    DISC_ENTRY e;
    f.NameList().Get(f.m_nCurrentItem, &e);
    name = e.name;
  }
  DrawLine(dc, Shaped(name).c_str(), kTimeNameBox, f.m_hFonts[0], SCREEN_WHITE, LINE_LEFT_CUT);
}

// Repeats the conditions of the full paint for a single box. Without the kind checks a redraw of
// the time would overwrite the name, as both occupy one place, and without the split check the
// chapter box would appear over a split screen that does not have it.
void CControlWnd::DrawBoxOf(HDC dc, int box) {
  const int kind = m_pFrm->m_nDiscKind;
  switch (box) {
    case BOX_TITLE: DrawTitleBox(dc); break;
    case BOX_CHAPTER:
      if (!Split() || m_pFrm->WithoutPicture()) DrawChapterBox(dc);
      break;
    case BOX_NAME:
      if (kind >= 4) DrawNameBox(dc);
      break;
    case BOX_TIME:
      if (kind < 4) DrawTimeBox(dc);
      break;
  }
}

// --- Progress, speed and tags -----------------------------------------------------------

int CControlWnd::KnobX(int t, int total) {
  // A total of 0 would divide by zero, so the knob rests at the left end.
  if (total <= 0) return 193;
  // The result is relative to kProgressArea: 153 + 193 = 346 is the track's left edge, and 275 is
  // its width. For t 600 of 1200 it is 193 + 137 = 330. The product is taken in 64 bits because an
  // int would overflow once t passes 7,809,031.
  return 193 + static_cast<int>(static_cast<long long>(t) * 275 / total);
}

void CControlWnd::DrawProgress(HDC dc) {
  CLoaderFrm& f = *m_pFrm;
  if (f.m_nSplitState == 2) return;
  if (f.m_nSplitState == 1) {
    // Under the lock-out text PaintSplit draws no time, so a redraw must not add one.
    if (!f.WithoutPicture() && !f.m_bVideoAllowed) return;
    RestoreFrom(dc, kSplitTimeText, Bitmap(101));
    WCHAR text[64];
    _snwprintf(text, ARRAYSIZE(text), TEXT("[ %d:%02d:%02d / %d:%02d:%02d ]"), f.m_nCurHours, f.m_nCurMinutes, f.m_nCurSeconds,
             f.m_nTotalHours, f.m_nTotalMinutes, f.m_nTotalSeconds);
    DrawLine(dc, text, kSplitTimeText, f.m_hFonts[0], SCREEN_WHITE, LINE_CENTRED);
    return;
  }
  const RECT& a = kProgressArea;
  const int w = a.right - a.left, h = a.bottom - a.top;
  // Bar, time and knob overlap, so they are put together off screen and copied once; drawn
  // straight to the screen they would flicker at each step. Coordinates in here count from the
  // corner of kProgressArea.
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP work = CreateCompatibleBitmap(dc, w, h);
  HGDIOBJ old = SelectObject(mem, work);
  // What lies under the bar: the picture's key colour or the background.
  if (Alternate()) {
    if (HBITMAP back = Bitmap(101)) DrawBitmap(mem, 0, 0, w, h, back, a.left, a.top);
  } else {
    const RECT all = {0, 0, w, h};
    HBRUSH key = CreateSolidBrush(f.m_KeyColour);
    FillRect(mem, &all, key);
    DeleteObject(key);
  }
  DrawKeyed(mem, 0, 4, Bitmap(Alternate() ? 425 : 154));
  WCHAR text[64];
  _snwprintf(text, ARRAYSIZE(text), TEXT("%d:%02d:%02d / %d:%02d:%02d"), f.m_nCurHours, f.m_nCurMinutes, f.m_nCurSeconds,
           f.m_nTotalHours, f.m_nTotalMinutes, f.m_nTotalSeconds);
  DrawLine(mem, text, RECT{6, 8, 166, 28}, f.m_hFonts[0], SCREEN_WHITE, LINE_CENTRED);
  DrawKeyed(mem, 166, 4, Bitmap(155));
  // While dragging, the knob follows the finger and not the deck, although the text beside it
  // still shows the deck's time.
  int x = KnobX(m_bDragging ? m_nDragTime : f.m_nCurTime, f.m_nTotalTime);
  // At the end of the track the closing image is added. The cap also holds a time beyond the total
  // at 468, so the knob can't run out of the bar.
  if (x > 467) {
    DrawKeyed(mem, 468, 4, Bitmap(156));
    x = 468;
  }
  // The filled part starts at 174 and is x - 193 wide, so it ends at x - 19, just where the knob
  // is drawn. At x 193 its width is 0; at 468 it is 275.
  DrawKeyedStretched(mem, 174, 4, x - 193, 29, Bitmap(157));
  DrawKeyed(mem, x - 19, 4, Bitmap(158));
  BitBlt(dc, a.left, a.top, w, h, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteObject(work);
  DeleteDC(mem);
}

void CControlWnd::DrawSpeed(HDC dc) {
  CLoaderFrm& f = *m_pFrm;
  if (f.m_nDiscKind != 2 && f.m_nDiscKind != 4) return;
  const RECT r = f.m_nSplitState == 1 ? kSplitSpeedMark : kSpeedMark;
  // Restored before the checks below, so that a redraw after the search has ended wipes the old
  // mark.
  RestoreFrom(dc, r, Bitmap(101));
  const int count = m_pScreens->speed;
  const BYTE play = reinterpret_cast<const BYTE*>(&f.m_DeckState)[DECK_SLOT_CC];
  if (count < 1 || count > 5 || (play != 7 && play != 5)) return;
  WCHAR text[32];
  // The speed is a power of two: count 1 gives 2 X and count 5 gives 32 X. Deck value 7 shows the
  // forward arrows, 5 the backward ones.
  _snwprintf(text, ARRAYSIZE(text), play == 7 ? TEXT("▶▶ %d X") : TEXT("◀◀ %d X"), 1 << count);
  DrawLine(dc, text, r, f.m_hFonts[0], SCREEN_WHITE, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}

void CControlWnd::DrawTags(HDC dc) {
  CLoaderFrm& f = *m_pFrm;
  if (f.m_nDiscKind != 4 || f.m_nSplitState == 2) return;
  const BOOL split1 = f.m_nSplitState == 1;
  RestoreFrom(dc, split1 ? kSplitTagArea : kTagArea, Bitmap(101));
  std::u16string title = f.m_Id3Title;
  // With no title tag the file name stands in for it. A folder entry leaves the title empty, and
  // its line is skipped.
  if (title.empty()) {
    DISC_ENTRY e;
    f.NameList().Get(f.m_nCurrentItem, &e);
    if (e.type != FILE_TYPE_FOLDER) {
      title = e.name;
      // A newer deck's names end in their four-character extension; a
      // shorter name has nothing left to show.
      if (f.m_nDeckVersion >= 300) title.resize(title.size() > 4 ? title.size() - 4 : 0);
    }
  }
  const std::u16string* lines[4] = {&title, &f.m_Id3Artist, &f.m_Id3Album, &f.m_Id3Genre};
  for (int i = 0; i < 4; i++) {
    // A missing tag leaves its row blank; the rows below keep their places.
    if (lines[i]->empty()) continue;
    DrawLine(dc, Shaped(*lines[i]).c_str(), split1 ? kSplitTagLines[i] : TagLine(i), f.m_hFonts[i == 0 ? 2 : 3],
             SCREEN_WHITE, LINE_CENTRED_CUT);
  }
}

// --- Operations for the main window -------------------------------------------------------

void CControlWnd::RedrawBox(int box) {
  DrawNow([&](HDC dc) { DrawBoxOf(dc, box); });
}

void CControlWnd::RedrawProgress() {
  DrawNow([&](HDC dc) { DrawProgress(dc); });
}

void CControlWnd::RedrawTags() {
  DrawNow([&](HDC dc) { DrawTags(dc); });
}

void CControlWnd::ClearTags() {
  CLoaderFrm& f = *m_pFrm;
  f.m_Id3Title.clear();
  f.m_Id3Artist.clear();
  f.m_Id3Album.clear();
  f.m_Id3Genre.clear();
  // The texts are gone for all kinds, but the screen is wiped only from kind 4 up: for kind 2 the
  // same area holds the audio track line.
  if (f.m_nDiscKind < 4) return;
  const RECT area = f.m_nSplitState == 1 ? kSplitTagArea : f.m_nSplitState == 2 ? kSplit2TagArea : kTagArea;
  DrawNow([&](HDC dc) { RestoreFrom(dc, area, Bitmap(101)); });
}

void CControlWnd::RedrawSpeed() {
  DrawNow([&](HDC dc) { DrawSpeed(dc); });
}

void CControlWnd::RedrawModes() {
  // PaintSplit draws no mode toggles, so a redraw there would put them over other content.
  if (Split()) return;
  DrawNow([&](HDC dc) { DrawModes(dc); });
}

void CControlWnd::RedrawVolume() {
  DrawNow([](HDC dc) { DrawVolume(dc, 0); });
}

void CControlWnd::RedrawStrip(int what) {
  // A single part goes to DrawStripNow, in a split too. The full strip is 800 wide and is redrawn
  // only at full screen.
  if (what != 0) {
    DrawStripNow(what);
    return;
  }
  if (Split()) return;
  DrawNow([&](HDC dc) {
    RestoreFrom(dc, RECT{0, 448, 800, 480}, Bitmap(101));
    DrawUBarExecute(dc, 0);
    DrawUBarStatus(dc, 0, 0);
    DrawTime(dc, 0, 0);
  });
}

// --- Touch ------------------------------------------------------------------------------

int CControlWnd::TimeAt(int x) const {
  const int total = m_pFrm->m_nTotalTime;
  const int width = kProgressTrack.right - kProgressTrack.left;
  // The inverse of KnobX in window coordinates: x 483 of a total of 1200 gives 137 * 1200 / 275 =
  // 597. Positions outside the track are clamped to 0 and to the total, since a drag may leave it
  // on either side.
  long long t = static_cast<long long>(x - kProgressTrack.left) * total / width;
  if (t < 0) t = 0;
  if (t > total) t = total;
  return static_cast<int>(t);
}

int CControlWnd::BoxAt(POINT pt) const {
  const int kind = m_pFrm->m_nDiscKind;
  if (kind == 1) {
    if (PtInRect(&kTitleBox, pt)) return BOX_TITLE;
    if (PtInRect(&kChapterBox, pt)) return BOX_CHAPTER;
    if (PtInRect(&kTimeBox, pt)) return BOX_TIME;
    return -1;
  }
  if (PtInRect(&kTrackBox, pt)) return BOX_CHAPTER;
  if (PtInRect(&kTimeNameBox, pt)) return kind >= 4 ? BOX_NAME : BOX_TIME;
  return -1;
}

// Draws only on a real change, so that marking a marked box again costs no redraw. The mark is
// stored first because the drawing reads it.
void CControlWnd::Mark(int box, BOOL on) {
  BOOL& mark = m_pScreens->boxMark[box];
  if (mark == on) return;
  mark = on;
  RedrawBox(box);
}

void CControlWnd::MarkOnly(int box) {
  for (int b = 0; b < BOX_COUNT; b++) Mark(b, b == box);
}

void CControlWnd::OnDown(int x, int y) {
  CLoaderFrm& f = *m_pFrm;
  if (f.m_bClosing) return;
  // The controls must not hide under a finger; OnUp starts the timer again.
  KillTimer(FrameHwnd(), TIMER_AUTO_HIDE);
  const POINT pt = {x, y};
  if (Split()) {
    // Touches above y 358 go to the main window as a key, and those below to the buttons, which
    // start at 368. With the lock-out text shown no buttons are painted, so the touch area reaches
    // down to 480.
    const RECT touch = {0, 0, 600, !f.WithoutPicture() && !f.m_bVideoAllowed ? 480 : 358};
    if (PtInRect(&touch, pt))
      SendMessage(FrameHwnd(), WM_KEYUP, 198, 0);
    else
      m_Buttons.OnLButtonDown(m_hWnd, x, y);
    return;
  }
  m_Buttons.OnLButtonDown(m_hWnd, x, y);

  if (PtInRect(&kStrip, pt)) {
    // One slot a running source, in source order.
    int slot = x / 110;
    for (int source = 0; source < SD_SOURCE_COUNT; source++) {
      if (!f.m_Ubar.execute[source]) continue;
      if (slot-- == 0) {
        if (HWND c = FindWindow(NULL, CONDUCTOR_WND)) SendMessage(c, WM_UBAR_TOUCH, source, 0);
        break;
      }
    }
  }

  const int kind = f.m_nDiscKind;
  int box = BoxAt(pt);
  if (box == BOX_TIME && f.m_nLanguage == 0) box = -1;
  if (box >= 0) {
    // Only a newly marked box starts the number entry afresh; pressing a box already marked keeps
    // the digits typed so far.
    const BOOL fresh = !m_pScreens->boxMark[box];
    if (fresh && (box == BOX_TITLE || box == BOX_CHAPTER || (box == BOX_TIME && kind == 1))) {
      m_pScreens->padValue = 0;
      m_pScreens->padDigits = 0;
    }
    MarkOnly(box);
  }

  // Four pixels more above and below make the touch area as high as the whole bar, y 398 to 435.
  const RECT track = Grown(kProgressTrack, 0, 4, 0, 4);
  if (PtInRect(&track, pt)) {
    DISC_ENTRY e;
    f.NameList().Get(f.m_nCurrentItem, &e);
    // An older deck gets no drag on a video file, so the release starts no time search.
    if (!(f.m_nDeckVersion < 300 && e.type == FILE_TYPE_VIDEO)) m_bDragging = TRUE;
    m_nDragTime = TimeAt(x);
    RedrawProgress();
  }

  CLoaderScreens& s = *m_pScreens;
  if (PtInRect(&kModeA, pt) && kind != 1) {
    if (!(f.m_nDeckVersion < 300 && (kind == 5 || kind == 6))) {
      s.modeA = !s.modeA;
      // The two modes exclude each other: the one just switched on puts the other out. Both may be
      // off.
      if (s.modeA && s.modeB) s.modeB = 0;
      RedrawModes();
      // Both toggles report as button 24, so the modes must be set before the call for them to
      // tell which one changed.
      f.OnButton(24, BUTTON_EVENT_RELEASE);
    }
  } else if (PtInRect(&kModeB, pt)) {
    s.modeB = !s.modeB;
    if (s.modeA && s.modeB) s.modeA = 0;
    RedrawModes();
    f.OnButton(24, BUTTON_EVENT_RELEASE);
  }

  m_bPressed = TRUE;
  m_Press = pt;
  // With the capture, moves and the release still arrive here when the finger leaves the window.
  SetCapture(m_hWnd);
}

void CControlWnd::OnMove(int x) {
  if (!m_bDragging || Split()) return;
  m_nDragTime = TimeAt(x);
  RedrawProgress();
}

void CControlWnd::OnUp(int x, int y) {
  CLoaderFrm& f = *m_pFrm;
  if (f.m_bClosing) return;
  if (Split()) {
    // The half-screen buttons act on their release (play/pause), or start
    // at their press what only the release ends (the fast search of next
    // and previous): the group hears it here as at full screen.
    m_Buttons.OnLButtonUp(m_hWnd);
    return;
  }
  SetTimer(FrameHwnd(), TIMER_AUTO_HIDE, 3000, NULL);
  m_Buttons.OnLButtonUp(m_hWnd);

  const POINT pt = {x, y};
  const int kind = f.m_nDiscKind;
  if (m_bPressed) {
    const int box = BoxAt(pt);
    // A box counts only if press and release are both in it, so sliding off before letting go
    // cancels the press.
    if (box >= 0 && box == BoxAt(m_Press)) {
      switch (box) {
        case BOX_TITLE: f.OnButton(20, BUTTON_EVENT_RELEASE); break;
        case BOX_CHAPTER: f.OnButton(21, BUTTON_EVENT_RELEASE); break;
        case BOX_NAME: f.OnButton(22, BUTTON_EVENT_RELEASE); break;
        case BOX_TIME:
          if (f.m_nLanguage != 0 && (kind == 1 || kind == 2 || kind == 3)) f.OnButton(23, BUTTON_EVENT_RELEASE);
          break;
      }
    }
    // The mark is small, so the touch area grows to x 715 to 779 and y 215 to 275.
    const RECT volume = Grown(kVolumeMark, 20, 20, 10, 0);
    if (PtInRect(&volume, pt) && PtInRect(&volume, m_Press)) f.OnButton(25, BUTTON_EVENT_RELEASE);
  }

  if (m_bDragging) {
    m_nDragTime = TimeAt(x);
    f.TimeSearch(m_nDragTime);
    RequestKeyBeep(KEY_BEEP_BUTTON);
    // Redrawn while m_bDragging is still set, so the knob stays where it was dropped and does not
    // jump back to the deck's old time.
    RedrawProgress();
    m_bDragging = FALSE;
  }

  m_bPressed = FALSE;
  // Takes back the mark of the press, except on the box whose panel is open.
  for (int b = 0; b < BOX_COUNT; b++) Mark(b, f.m_nOpenPanel == b);
  // Last: letting the capture go ends whatever hold is left.
  if (GetCapture() == m_hWnd) ReleaseCapture();
}

void CControlWnd::EndHold() {
  if (!m_pFrm) return;
  // Only a hold that is still on: the release, which lets the capture go
  // last, has ended its own.
  if (m_Buttons.CancelPress(m_hWnd)) m_pFrm->EndSearchHold();
  // The drag is dropped without a time search. Unlike in OnUp, the flag is cleared before the
  // redraw, so the knob returns to the deck's time.
  if (m_bDragging) {
    m_bDragging = FALSE;
    RedrawProgress();
  }
  m_bPressed = FALSE;
}
