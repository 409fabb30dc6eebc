// Drawing the status bar, the clock and the volume pop-up. Each picture is
// built in a memory DC over its own part of the bar background and reaches
// the caller's DC in one copy, so the bar never flickers.
#include <common.h>

#include "buyercode.h"
#include "statusdraw_bitmaps.h"
#include "statusdraw_values.h"

namespace {

const WCHAR kFontFace[] = TEXT("\uAD74\uB9BC");  // 굴림
constexpr COLORREF kClockColor = RGB(200, 220, 226);
constexpr COLORREF kVolumeColor = RGB(255, 255, 255);

// One area of the screen drawn in memory and copied out whole.
class Picture {
 public:
  // The bitmap is made compatible with the target, not with the new memory DC, whose initial
  // one-pixel monochrome bitmap would make the picture monochrome.
  Picture(HDC target, int width, int height) : m_width(width), m_height(height) {
    m_hdc = CreateCompatibleDC(target);
    m_hBitmap = CreateCompatibleBitmap(target, width, height);
    m_hOld = SelectObject(m_hdc, m_hBitmap);
  }
  ~Picture() {
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(m_hdc, m_hOld);
    DeleteObject(m_hBitmap);
    DeleteDC(m_hdc);
  }
  // The object owns its DC and bitmap; a copy would release both a second time.
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  HDC dc() const { return m_hdc; }
  // The bar background under the area at screen x.
  void Background(int x) {
    HBITMAP hBar = LoadBitmap(StatusdrawInstance(), MAKEINTRESOURCE(IDB_BAR));
    if (!hBar) return;
    DrawBitmap(m_hdc, 0, 0, m_width, m_height, hBar, x, 0);
    DeleteObject(hBar);
  }
  // An id of 0 draws nothing, which lets SourceIcon and RearIcon answer 0 for no icon.
  void Icon(int x, int y, UINT id) {
    if (id) DrawBitmap(m_hdc, x, y, static_cast<DWORD>(id), StatusdrawInstance());
  }
  // `text` in the system face at `height`.
  void Text(LPCWSTR text, RECT rc, int height, COLORREF color, UINT format) {
    LOGFONT lf = {};
    GetObject(GetStockObject(SYSTEM_FONT), sizeof(lf), &lf);
    wcscpy(lf.lfFaceName, kFontFace);
    lf.lfWeight = FW_NORMAL;
    // A positive height asks for the cell height, not the character height.
    lf.lfHeight = height;
    HFONT hFont = CreateFontIndirect(&lf);
    HGDIOBJ hOldFont = SelectObject(m_hdc, hFont);
    SetTextColor(m_hdc, color);
    SetBkMode(m_hdc, TRANSPARENT);
    DrawText(m_hdc, text, -1, &rc, format);
    // The font has to leave the DC before it can be deleted.
    SelectObject(m_hdc, hOldFont);
    DeleteObject(hFont);
  }
  void CopyTo(HDC target, int x, int y) { BitBlt(target, x, y, m_width, m_height, m_hdc, 0, 0, SRCCOPY); }

 private:
  HDC m_hdc;
  HBITMAP m_hBitmap;
  HGDIOBJ m_hOld;
  int m_width, m_height;
};

struct Edition {
  DWORD code;
  BUYERCODE_FEATURE features;
};

// The cast turns a negative index into a huge one, so it takes the fallback like any index that is
// too large. The code table therefore needs a valid entry at BUYERCODE_COUNT itself.
Edition CurrentEdition() {
  DWORD index = static_cast<DWORD>(StatusValue(SD_BUYERINDEX));
  return {BUYERCODE_CODES[index < BUYERCODE_COUNT ? index : BUYERCODE_COUNT], BuyerCodeFeatures(index)};
}

// Where the status strip and the clock go.
struct Layout {
  bool narrow;
  bool tpeg;
  // Screen columns with the right one excluded: 584 to 650 is a strip 66 pixels wide.
  int stripLeft, stripRight;
  int clockLeft, clockRight;
  int fontHeight;
};

Layout CurrentLayout() {
  Edition e = CurrentEdition();
  LONG region = StatusValue(SD_LCID);
  // Region 0, region 21 or the edition bit makes the layout narrow, unless the edition has the
  // tracking partner app. Narrow is tested before TPEG below, so it wins when both hold.
  bool narrow = (region == 0 || region == 21 || (e.code & BUYERCODE_BIT_VOXA)) &&
                e.features.PARTNER_APP != PARTNER_APP_FENWATCH;
  bool tpeg = (e.code & BUYERCODE_TPEG_MASK) == BUYERCODE_TPEG_GROUP;
  if (narrow) return {true, tpeg, 584, 650, 650, 780, 26};
  if (tpeg) return {false, true, 578, 706, 706, 800, 23};
  return {false, false, 578, 674, 674, 790, 26};
}

bool SplitScreen() {
  LONG pip = StatusValue(SD_PIP);
  return pip == 1 || pip == 2;
}

// The split screen moves the strip and the clock left, in the normal layout only.
int Shift(const Layout& l, int local, int noShift) {
  if (local || noShift || l.narrow) return 0;
  switch (StatusValue(SD_PIP)) {
    case 1:
      return 400;
    case 2:
      return 200;
  }
  return 0;
}

// The icon of running source j in the source row; 0 for none.
UINT SourceIcon(int j) {
  Edition e = CurrentEdition();
  if (j == 4 && (e.code & BUYERCODE_BIT_VOXA)) return IDB_SOURCE_VOXA_MEDIA;
  if (e.features.TV_KIND == TV_KIND_SATRADIO) {
    if (j == 5 && StatusValue(SD_SDARS) == 1) return IDB_SOURCE_SATRADIO;
    if (j == 11 && e.features.PARTNER_APP == PARTNER_APP_FENWATCH) return IDB_SOURCE_TRACKING;
    return IDB_SOURCE_FIRST + j;
  }
  if (j == 5) {
    switch (e.features.TV_KIND) {
      case TV_KIND_DMB:
        return IDB_SOURCE_DMB;
      case TV_KIND_ANALOG:
        return IDB_SOURCE_TV;
      case TV_KIND_DVBT:
        return IDB_SOURCE_DVBT;
    }
    return 0;
  }
  return IDB_SOURCE_FIRST + j;
}

// Here source 4, not 5 as in the front row, depends on the TV kind. Under satellite radio, tuner
// type 0 gives 209, type 1 gives 210 and another type, such as the initial 3, gives 204.
UINT RearIcon(LONG source) {
  if (source < 0 || source >= SD_SOURCE_COUNT) return 0;
  if (source != 4) return IDB_REAR_FIRST + static_cast<UINT>(source);
  Edition e = CurrentEdition();
  switch (e.features.TV_KIND) {
    case TV_KIND_SATRADIO:
      switch (StatusValue(SD_SDARS)) {
        case 0:
          return IDB_REAR_SATRADIO_0;
        case 1:
          return IDB_REAR_SATRADIO_1;
      }
      return IDB_REAR_FIRST + 4;
    case TV_KIND_DMB:
      return IDB_REAR_DMB;
    case TV_KIND_ANALOG:
      return IDB_REAR_TV;
    case TV_KIND_DVBT:
      return IDB_REAR_DVBT;
  }
  return 0;
}

}  // namespace

void DrawUBarExecute(HDC hdc, int force) {
  if (!force && SplitScreen()) return;
  // The width of 578 is four slots of 110 pixels plus 138 for the rear icon at 440.
  Picture pic(hdc, EXECUTE_WIDTH, BAR_HEIGHT);
  pic.Background(0);
  int slot = 0;
  for (int j = 0; j < SD_SOURCE_COUNT && slot < SOURCE_SLOTS; j++) {
    if (!StatusValue(SD_EXECUTE + j)) continue;
    // A source without an icon still takes its slot.
    pic.Icon(slot * SOURCE_SLOT_WIDTH, 0, SourceIcon(j));
    slot++;
  }
  if (StatusValue(SD_MULTIZONE) == 1) pic.Icon(REAR_ICON_X, 0, RearIcon(StatusValue(SD_MULTIZONE_SRC)));
  pic.CopyTo(hdc, 0, BAR_TOP);
}

void DrawUBarStatus(HDC hdc, int local, int noShift) {
  Layout l = CurrentLayout();
  Picture pic(hdc, l.stripRight - l.stripLeft, BAR_HEIGHT);
  pic.Background(l.stripLeft);
  pic.Icon(0, 0, StatusValue(SD_BT) ? IDB_BT_ON : IDB_BT_OFF);
  // The narrow strip is 66 pixels wide and spaces its two icons 34 apart, not 32.
  pic.Icon(l.narrow ? 34 : 32, 0, StatusValue(SD_DISC) ? IDB_DISC_ON : IDB_DISC_OFF);
  if (!l.narrow) {
    if (CurrentEdition().features.PARTNER_APP == PARTNER_APP_FENWATCH) {
      // Tracking has no picture for off, so the background stays visible.
      if (StatusValue(SD_GP)) pic.Icon(64, 0, IDB_TRACKING_ON);
    } else {
      pic.Icon(64, 0, StatusValue(SD_NAVI) ? IDB_NAVI_ON : IDB_DISC_OFF);
    }
    LONG tpeg = StatusValue(SD_TPEG);
    if (l.tpeg && tpeg >= 0 && tpeg <= 3) pic.Icon(96, 0, IDB_TPEG_FIRST + static_cast<UINT>(tpeg));
  }
  // The shift changes just the destination; the background was taken at the unshifted column.
  pic.CopyTo(hdc, l.stripLeft - Shift(l, local, noShift), local ? 0 : BAR_TOP);
}

void DrawTime(HDC hdc, int local, int noShift) {
  Layout l = CurrentLayout();
  int width = l.clockRight - l.clockLeft;
  Picture pic(hdc, width, BAR_HEIGHT);
  pic.Background(l.clockLeft);
  LONG hour = StatusValue(SD_HOUR);
  // Hour 0 shows as 12 and hour 13 as 01; AM or PM comes from the unconverted hour.
  LONG dial = hour == 0 ? 12 : (hour > 12 ? hour - 12 : hour);
  WCHAR text[32];
  wsprintf(text, TEXT("%02d : %02d %s"), dial, StatusValue(SD_MINUTE), hour < 12 ? TEXT("AM") : TEXT("PM"));
  pic.Text(text, RECT{0, 0, width, BAR_HEIGHT}, l.fontHeight, kClockColor, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
  pic.CopyTo(hdc, l.clockLeft - Shift(l, local, noShift), local ? 0 : BAR_TOP);
}

void DrawVolume(HDC hdc, int force) {
  if (!force && SplitScreen()) return;
  Picture pic(hdc, VOLUME_WIDTH, VOLUME_HEIGHT);
  LONG volume = StatusValue(SD_VOLUME);
  // Two volume steps share a picture: 2 and 3 give 401, 29 gives 414, and 30 or more stays at 415.
  // The number below is not limited, so 45 is printed as 45.
  UINT level = volume <= 0 ? IDB_VOLUME_FIRST
                           : (volume >= 30 ? IDB_VOLUME_LAST : IDB_VOLUME_FIRST + static_cast<UINT>(volume) / 2);
  pic.Icon(0, 0, level);
  pic.Icon(43, 38, StatusValue(SD_MUTE) ? IDB_MUTED : IDB_UNMUTED);
  WCHAR text[16];
  wsprintf(text, TEXT("%d"), volume);
  pic.Text(text, RECT{40, 77, 70, 107}, 26, kVolumeColor, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  pic.CopyTo(hdc, VOLUME_X, VOLUME_Y);
}
