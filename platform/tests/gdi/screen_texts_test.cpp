// The screens' own texts in the places laid out for them, at their own
// sizes, in the face the programs ask for: every label must be drawn whole
// inside its rectangle. A face wider than the unit's own cuts them off or
// runs them into their neighbours.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "core/utf.h"
#include "gdi_fixture.h"

namespace {

using gdi_test::MemDc;

// How the screens draw a label: one line, vertically centred; left-aligned,
// centred or right-aligned.
constexpr UINT kLeft = DT_SINGLELINE | DT_VCENTER;
constexpr UINT kCentre = DT_SINGLELINE | DT_VCENTER | DT_CENTER;
constexpr UINT kRight = DT_SINGLELINE | DT_VCENTER | DT_RIGHT;

struct Label {
  const char* screen;
  const WCHAR* text;
  int height;  // the font's cell height, as the programs give it
  RECT rc;
  UINT format;
};

const Label kLabels[] = {
    // Home screen: the clock of each layout and the volume pop-up.
    {"home clock, narrow", TEXT("12 : 59 PM"), 26, {650, 0, 780, 32}, kRight},
    {"home clock, normal", TEXT("12 : 59 PM"), 26, {674, 0, 790, 32}, kRight},
    {"home clock, traffic", TEXT("12 : 59 PM"), 23, {706, 0, 800, 32}, kRight},
    {"home clock, traffic", TEXT("08 : 08 AM"), 23, {706, 0, 800, 32}, kRight},
    {"volume", TEXT("30"), 26, {40, 77, 70, 107}, kCentre},
    // Setup: tab menus (label font) and pages (value font).
    {"setup menu", TEXT("SPK Ctrl"), 24, {15, 6, 123, 56}, kCentre},
    {"setup menu", TEXT("Sub SPK"), 24, {15, 6, 123, 56}, kCentre},
    {"setup menu", TEXT("EQ Select"), 24, {15, 6, 123, 56}, kCentre},
    {"setup menu", TEXT("My EQ"), 24, {15, 6, 123, 56}, kCentre},
    {"setup menu", TEXT("Src Offset"), 24, {15, 6, 123, 56}, kCentre},
    {"setup menu", TEXT("Voice"), 24, {15, 6, 123, 56}, kCentre},
    {"setup menu", TEXT("Screen"), 24, {15, 6, 123, 56}, kCentre},
    {"setup menu", TEXT("Dimmer"), 24, {15, 6, 123, 56}, kCentre},
    {"setup menu", TEXT("Touch Adj."), 24, {15, 6, 123, 56}, kCentre},
    {"setup menu", TEXT("DVD/CD"), 24, {15, 6, 123, 56}, kCentre},
    {"setup menu", TEXT("Bluetooth"), 24, {15, 6, 123, 56}, kCentre},
    {"setup menu", TEXT("Photo"), 24, {15, 6, 123, 56}, kCentre},
    {"setup menu", TEXT("Rear CAM"), 24, {15, 6, 123, 56}, kCentre},
    {"setup menu", TEXT("ETC"), 24, {15, 6, 123, 56}, kCentre},
    {"setup menu", TEXT("SWC"), 24, {15, 6, 123, 56}, kCentre},
    {"setup menu", TEXT("AUDIO"), 24, {15, 6, 123, 56}, kCentre},
    {"setup menu", TEXT("Preferences"), 24, {15, 6, 123, 56}, kCentre},
    {"setup menu", TEXT("Password"), 24, {15, 6, 123, 56}, kCentre},
    {"setup menu", TEXT("Initialization"), 24, {15, 6, 123, 56}, kCentre},
    {"setup menu", TEXT("Speaker"), 24, {15, 6, 123, 56}, kCentre},
    {"setup menu", TEXT("SPK Output"), 24, {15, 6, 123, 56}, kCentre},
    {"setup menu", TEXT("SPDIF"), 24, {15, 6, 123, 56}, kCentre},
    {"setup menu", TEXT("Delay"), 24, {15, 6, 123, 56}, kCentre},
    {"setup audio", TEXT("BAL/FADER"), 26, {9, 24, 129, 54}, kLeft},
    {"setup audio", TEXT("Max. Volume"), 26, {363, 24, 503, 54}, kLeft},
    {"setup audio", TEXT("Center"), 26, {141, 17, 221, 47}, kLeft},
    {"setup audio", TEXT("Woofer"), 26, {323, 17, 403, 47}, kLeft},
    {"setup audio", TEXT("BASS"), 26, {101, 24, 181, 44}, kLeft},
    {"setup audio", TEXT("MID"), 26, {240, 24, 320, 44}, kLeft},
    {"setup audio", TEXT("TRE"), 26, {368, 24, 448, 44}, kLeft},
    {"setup audio", TEXT("SAVE TO"), 26, {518, 24, 608, 44}, kLeft},
    {"setup audio", TEXT("USER"), 26, {518, 54, 608, 74}, kLeft},
    {"setup audio", TEXT("Navi Voice Control"), 26, {105, 60, 305, 90}, kLeft},
    {"setup audio", TEXT("Call Voice"), 26, {400, 24, 540, 44}, kLeft},
    {"setup audio", TEXT("Call && VOXA Voice"), 26, {370, 24, 570, 44}, kLeft},
    {"setup audio", TEXT("Amp Line Drive Mode"), 26, {65, 60, 365, 90}, kLeft},
    {"setup screen", TEXT("Bright"), 26, {335, 14, 435, 72}, kRight},
    {"setup screen", TEXT("Contrast"), 26, {335, 14, 435, 72}, kRight},
    {"setup screen", TEXT("Hue"), 26, {335, 14, 435, 72}, kRight},
    {"setup screen", TEXT("Saturation"), 26, {335, 14, 435, 72}, kRight},
    {"setup screen", TEXT("Auto Day / Night"), 26, {65, 28, 245, 70}, kLeft},
    {"setup screen", TEXT("ON"), 26, {261, 28, 321, 70}, kLeft},
    {"setup screen", TEXT("OFF"), 26, {429, 28, 489, 70}, kLeft},
    {"setup screen", TEXT("Daytime Dimmer"), 26, {65, 100, 245, 158}, kLeft},
    {"setup screen", TEXT("Nighttime Dimmer"), 26, {65, 170, 245, 228}, kLeft},
    {"setup screen", TEXT("Touch Adjust Mode"), 26, {120, 130, 350, 155}, kLeft},
    {"setup screen", TEXT("SYNC"), 26, {102, 37, 182, 79}, kLeft},
    {"setup screen", TEXT("ON"), 26, {190, 37, 240, 79}, kCentre},
    {"setup screen", TEXT("OFF"), 26, {304, 37, 354, 79}, kCentre},
    {"setup screen", TEXT("Hour"), 26, {102, 107, 182, 167}, kLeft},
    {"setup screen", TEXT("Minute"), 26, {102, 187, 182, 247}, kLeft},
    {"setup zone", TEXT("Rear Source"), 26, {309, 18, 634, 50}, kCentre},
    // A source label ends before its choice box (x 417 or 560); "DVD/CD"
    // is drawn smaller to fit.
    {"setup zone", TEXT("Radio"), 26, {342, 69, 412, 111}, kLeft},
    {"setup zone", TEXT("DVD/CD"), 23, {485, 69, 555, 111}, kLeft},
    {"setup zone", TEXT("AV-IN"), 26, {342, 133, 412, 175}, kLeft},
    {"setup zone", TEXT("iPod"), 26, {485, 133, 555, 175}, kLeft},
    {"setup zone", TEXT("Movie"), 26, {342, 197, 412, 239}, kLeft},
    {"setup zone", TEXT("Music"), 26, {485, 197, 555, 239}, kLeft},
    {"setup zone", TEXT("Blue-"), 26, {342, 248, 412, 290}, kLeft},
    {"setup zone", TEXT("tooth"), 26, {342, 274, 412, 316}, kLeft},
    {"setup zone", TEXT("DVB-T"), 26, {485, 261, 555, 303}, kLeft},
    {"setup zone", TEXT("SIRIUS"), 26, {342, 197, 412, 239}, kLeft},
    {"setup zone", TEXT("R.Speaker"), 26, {10, 266, 110, 308}, kLeft},
    {"setup zone", TEXT("ON"), 26, {125, 266, 175, 308}, kLeft},
    {"setup zone", TEXT("OFF"), 26, {215, 266, 265, 308}, kLeft},
    {"setup factory", TEXT("Front LED Color Change Hidden Menu"), 26, {65, 27, 450, 69}, kLeft},
    {"setup factory", TEXT("FACTORY Hidden Menu"), 26, {65, 20, 450, 62}, kLeft},
    {"setup factory", TEXT("FACTORY SET"), 26, {485, 200, 645, 260}, kCentre},
    // The count after an error, drawn smaller to fit its field.
    {"setup factory", TEXT("Count : 99 !! Error !!"), 17, {180, 140, 297, 200}, kCentre},
    {"setup bluetooth", TEXT("CONNECTING"), 20, {73, 95, 213, 115}, kCentre},
    // The profiles, between the state icon and the buttons, drawn smaller
    // to fit the line.
    {"setup bluetooth", TEXT("HFP::A2DP::PBAP"), 14, {73, 132, 213, 148}, kCentre},
    {"setup bluetooth", TEXT("HFP::HSP::A2DP::PBAP::OPP"), 14, {73, 132, 213, 148}, kCentre},
    {"setup bluetooth", TEXT("HFP+A2DP"), 20, {68, 250, 168, 292}, kCentre},
    {"setup disc", TEXT("VIDEO FORMAT"), 26, {70, 105, 230, 147}, kLeft},
    {"setup disc", TEXT("NTSC"), 26, {250, 70, 310, 112}, kLeft},
    {"setup disc", TEXT("Initialize"), 26, {100, 70, 240, 128}, kCentre},
    {"setup disc", TEXT("Video Format"), 26, {100, 200, 240, 258}, kCentre},
    {"setup password", TEXT("PASSWORD"), 26, {80, 160, 200, 202}, kCentre},
    {"setup password", TEXT("CONFIRM"), 26, {80, 180, 200, 222}, kCentre},
    {"setup photo", TEXT("Slide Show Time"), 26, {95, 95, 255, 153}, kCentre},
    {"setup camera", TEXT("Rear CAM"), 26, {135, 35, 255, 93}, kCentre},
    {"setup camera", TEXT("Mirror"), 26, {135, 110, 255, 168}, kCentre},
    {"setup etc", TEXT("Rear Seat Button"), 26, {85, 185, 255, 243}, kCentre},
    {"setup etc", TEXT("Unlock"), 26, {275, 193, 345, 235}, kCentre},
    {"setup swc", TEXT("SWC Set Menu"), 26, {25, 27, 185, 85}, kCentre},
    {"setup swc", TEXT("SWC Hidden Menu"), 26, {25, 27, 225, 85}, kCentre},
    {"setup swc", TEXT("MODE 3"), 26, {65, 198, 165, 240}, kCentre},
    // The version rows: a label must end before its value's column.
    {"setup version", TEXT("Boot :"), 26, {25, 90, 150, 120}, kLeft},
    {"setup version", TEXT("App. :"), 26, {25, 90, 150, 120}, kLeft},
    {"setup version", TEXT("Bluetooth :"), 26, {25, 90, 150, 120}, kLeft},
    {"setup version", TEXT("Micom :"), 26, {25, 90, 150, 120}, kLeft},
    {"setup version", TEXT("V1-v01.02.7DA1231"), 26, {150, 90, 365, 120}, kLeft},
    // The virtual keyboard's function keys and its widest character keys.
    {"keyboard", TEXT("\uD55C\uAE00"), 30, {541, 59, 659, 123}, kCentre},
    {"keyboard", TEXT("ENGLISH"), 30, {541, 124, 659, 186}, kCentre},
    {"keyboard", TEXT("CAPITAL"), 30, {541, 124, 659, 186}, kCentre},
    {"keyboard", TEXT("SMALL"), 30, {541, 124, 659, 186}, kCentre},
    {"keyboard", TEXT("NUM/SYM"), 30, {541, 187, 659, 251}, kCentre},
    {"keyboard", TEXT("SPACE"), 30, {541, 252, 659, 316}, kCentre},
    {"keyboard", TEXT("BACK"), 30, {665, 59, 783, 123}, kCentre},
    {"keyboard", TEXT("DELETE"), 30, {665, 124, 783, 186}, kCentre},
    {"keyboard", TEXT("ENTER"), 30, {665, 187, 783, 251}, kCentre},
    {"keyboard", TEXT("CANCEL"), 30, {665, 251, 783, 316}, kCentre},
    {"keyboard", TEXT("W"), 50, {92, 252, 165, 316}, kCentre},
    {"keyboard", TEXT("M"), 50, {384, 124, 457, 186}, kCentre},
    {"keyboard", TEXT("\u3132"), 50, {92, 59, 165, 123}, kCentre},
    {"keyboard", TEXT("@"), 50, {457, 59, 530, 123}, kCentre},
    // The disc player's screens.
    {"disc box", TEXT("99 / 99"), 26, {135, 53, 261, 117}, kCentre},
    {"disc box", TEXT("999 / 999"), 26, {261, 53, 381, 117}, kCentre},
    {"disc box", TEXT("999 / 999"), 26, {135, 53, 299, 117}, kCentre},
    {"disc box", TEXT("9 : 59 : 59"), 26, {381, 53, 660, 117}, kCentre},
    {"disc progress", TEXT("9:59:59 / 9:59:59"), 26, {6, 8, 166, 28}, kCentre},
    {"disc split", TEXT("[ 9:59:59 / 9:59:59 ]"), 26, {100, 335, 300, 365}, kCentre},
    {"disc safety", TEXT("VIDEO SAFETY"), 60, {200, 160, 600, 220}, kCentre},
    {"disc safety", TEXT("LOCK OUT"), 60, {200, 250, 600, 310}, kCentre},
    {"disc error", TEXT("BAD DISC ERROR"), 26, {0, 89, 339, 113}, kCentre},
    {"disc error", TEXT("SPINDLE ERROR"), 26, {0, 89, 339, 113}, kCentre},
    {"disc error", TEXT("PLEASE ENTER PASSWORD"), 26, {0, 80, 339, 104}, kCentre},
    {"disc error", TEXT("* * * *"), 26, {10, 110, 329, 134}, kCentre},
    {"disc list", TEXT("99"), 26, {418, 91, 458, 121}, kCentre},
    {"disc pad", TEXT("9 : 59 : 59"), 26, {0, 0, 160, 40}, kCentre},
};

HFONT ScreenFont(int height) {
  LOGFONT lf = {};
  GetObject(GetStockObject(SYSTEM_FONT), sizeof(lf), &lf);
  lf.lfHeight = height;
  lf.lfWeight = FW_NORMAL;
  wcscpy(lf.lfFaceName, TEXT("\uAD74\uB9BC"));  // 굴림, as the programs ask
  return CreateFontIndirect(&lf);
}

TEST(InstalledFaces, ScreenTextsFitTheirPlaces) {
  for (const Label& l : kLabels) {
    SCOPED_TRACE(std::string(l.screen) + ": " + std::to_string(l.height) + " px");
    // Drawn unclipped on a margin of background around its rectangle.
    const int margin = 40;
    const int w = l.rc.right - l.rc.left, h = l.rc.bottom - l.rc.top;
    MemDc m(w + 2 * margin, h + 2 * margin);
    m.Fill(RGB(0, 0, 0));
    HFONT font = ScreenFont(l.height);
    HGDIOBJ old = SelectObject(m.dc, font);
    SetBkMode(m.dc, TRANSPARENT);
    SetTextColor(m.dc, RGB(255, 255, 255));
    RECT rc = {margin, margin, margin + w, margin + h};
    DrawText(m.dc, l.text, -1, &rc, l.format | DT_NOCLIP);
    int ink = 0, outside_x = 0, outside_y = 0;
    for (int y = 0; y < h + 2 * margin; y++) {
      for (int x = 0; x < w + 2 * margin; x++) {
        // Half-covered pixels at a letter's edge are its smoothing, not ink.
        if (GetRValue(m.At(x, y)) < 128) continue;
        ink++;
        if (x < rc.left || x >= rc.right) outside_x++;
        else if (y < rc.top || y >= rc.bottom) outside_y++;
      }
    }
    SIZE size = {};
    GetTextExtentPoint32(m.dc, l.text, static_cast<int>(wcslen(l.text)), &size);
    TEXTMETRIC tm = {};
    GetTextMetrics(m.dc, &tm);
    SelectObject(m.dc, old);
    DeleteObject(font);
    EXPECT_GT(ink, 0);
    EXPECT_EQ(0, outside_x) << "wider than its place: " << size.cx << " px in " << w << ", " << outside_x
                            << " px of ink outside";
    // A place lower than the font's cell was laid out to lose the cell's
    // edges whatever the face; only the others must hold their letters whole.
    if (h >= tm.tmHeight) {
      EXPECT_EQ(0, outside_y) << "taller than its place: " << size.cy << " px in " << h;
    }
  }
}

// Each name a program asks for draws in the face that takes its place, and
// a face the host happens to have but the unit does not install is never
// used: it draws as the system's face does.
TEST(InstalledFaces, NamesMapToTheUnitsFacesOnly) {
  auto width = [](const WCHAR* face) {
    LOGFONT lf = {};
    lf.lfHeight = 26;
    wcscpy(lf.lfFaceName, face);
    HFONT font = CreateFontIndirect(&lf);
    HDC dc = CreateCompatibleDC(NULL);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size = {};
    GetTextExtentPoint32(dc, TEXT("Bluetooth : NUM/SYM 12:59"), 25, &size);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(font);
    return size.cx;
  };
  struct Case {
    const WCHAR* asked;
    const WCHAR* draws_as;
  } cases[] = {
      {TEXT("Gulim"), TEXT("\uAD74\uB9BC")},
      {TEXT("System"), TEXT("\uAD74\uB9BC")},
      {TEXT(""), TEXT("\uAD74\uB9BC")},
      {TEXT("Baekmuk Gulim"), TEXT("\uAD74\uB9BC")},  // on the host perhaps, not in the unit
      {TEXT("UnDotum"), TEXT("\uAD74\uB9BC")},
      {TEXT("Arial"), TEXT("Liberation Sans")},
      {TEXT("Courier New"), TEXT("Liberation Mono")},
  };
  for (const Case& c : cases) EXPECT_EQ(width(c.draws_as), width(c.asked)) << hu::ToUtf8(c.asked);
  EXPECT_NE(width(TEXT("Arial")), width(TEXT("\uAD74\uB9BC")));
}

}  // namespace
