// Text: the test font's fixed layout, DrawText's alignment, breaking,
// ellipsis, prefixes and DT_CALCRECT, and the installed faces.
#include <gtest/gtest.h>
#include <string.h>
#include <windows.h>

#include <string>

#include "gdi_fixture.h"
#include "hu/testing_gdi.h"

using gdi_test::MemDc;

namespace {

const COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0);

HFONT MakeFont(const WCHAR* face, LONG height, LONG weight = FW_NORMAL) {
  LOGFONTW lf;
  GetObject(GetStockObject(SYSTEM_FONT), sizeof(lf), &lf);
  lf.lfHeight = height;
  lf.lfWeight = weight;
  memset(lf.lfFaceName, 0, sizeof(lf.lfFaceName));
  memcpy(lf.lfFaceName, face, std::char_traits<char16_t>::length(face) * 2);
  return CreateFontIndirect(&lf);
}

// Test font, cell 20: advance 10, ascent 16, boxes cover columns 1..8 of a
// cell and rows 4..15.
struct TextDc : MemDc {
  HFONT font;
  TextDc(int w, int h) : MemDc(w, h) {
    font = MakeFont(TEXT("HuTestFont"), -20);
    SelectObject(dc, font);
    Fill(kWhite);
    SetBkMode(dc, TRANSPARENT);
  }
  ~TextDc() {
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
  }
  // Leftmost and rightmost inked columns of row y (-1 when none).
  std::pair<int, int> Ink(int y, int w) const {
    int first = -1, last = -1;
    for (int x = 0; x < w; x++)
      if (At(x, y) != kWhite) {
        if (first < 0) first = x;
        last = x;
      }
    return {first, last};
  }
  bool RowInked(int y, int w) const { return Ink(y, w).first >= 0; }
};

TEST(TestFont, FixedAdvanceAndMetrics) {
  TextDc t(10, 10);
  SIZE sz;
  ASSERT_TRUE(GetTextExtentPoint32(t.dc, TEXT("abc d"), 5, &sz));
  EXPECT_EQ(50, sz.cx);
  EXPECT_EQ(20, sz.cy);
  TEXTMETRICW tm;
  GetTextMetrics(t.dc, &tm);
  EXPECT_EQ(20, tm.tmHeight);
  EXPECT_EQ(16, tm.tmAscent);
  EXPECT_EQ(4, tm.tmDescent);
  EXPECT_EQ(10, tm.tmAveCharWidth);
  int fit = 0;
  GetTextExtentExPoint(t.dc, TEXT("abcdef"), 6, 35, &fit, nullptr, &sz);
  EXPECT_EQ(3, fit);
}

TEST(DrawTextLayout, AlignmentInTheRectangle) {
  struct Case {
    UINT format;
    int first, last;  // inked columns
    int top, bottom;  // inked rows (boxes span cell rows 4..15)
  } cases[] = {
      {DT_SINGLELINE | DT_LEFT, 11, 28, 14, 25},
      {DT_SINGLELINE | DT_CENTER, 41, 58, 14, 25},
      {DT_SINGLELINE | DT_RIGHT, 71, 88, 14, 25},
      {DT_SINGLELINE | DT_VCENTER, 11, 28, 34, 45},
      {DT_SINGLELINE | DT_BOTTOM, 11, 28, 54, 65},
  };
  for (const Case& c : cases) {
    TextDc t(100, 80);
    RECT r = {10, 10, 90, 70};
    int h = DrawText(t.dc, TEXT("ab"), -1, &r, c.format);
    EXPECT_EQ(c.bottom + 5 - 10, h) << c.format;  // to the text's bottom
    EXPECT_EQ(std::make_pair(c.first, c.last), t.Ink(c.top + 1, 100)) << c.format;
    EXPECT_FALSE(t.RowInked(c.top - 1, 100)) << c.format;
    EXPECT_TRUE(t.RowInked(c.top, 100)) << c.format;
    EXPECT_TRUE(t.RowInked(c.bottom, 100)) << c.format;
    EXPECT_FALSE(t.RowInked(c.bottom + 1, 100)) << c.format;
  }
}

TEST(DrawTextLayout, CalcRectMeasuresWhatIsDrawn) {
  TextDc t(10, 10);
  struct Case {
    const WCHAR* text;
    UINT format;
    int width;  // of the rectangle given
    int want_w, want_h;
  } cases[] = {
      {TEXT("hello"), DT_SINGLELINE, 200, 50, 20},
      {TEXT("hello"), DT_SINGLELINE | DT_CENTER | DT_VCENTER, 200, 50, 20},
      {TEXT("one two three"), DT_WORDBREAK, 75, 70, 40},        // "one two" / "three"
      {TEXT("one two three"), DT_WORDBREAK, 40, 50, 60},        // each word alone; "three" overflows
      {TEXT("a\r\nbcd"), 0, 200, 30, 40},                       // line ends
      {TEXT("a&&b"), DT_SINGLELINE, 200, 30, 20},               // "a&b"
      {TEXT("a&&b"), DT_SINGLELINE | DT_NOPREFIX, 200, 40, 20},
      {TEXT("&File"), DT_SINGLELINE, 200, 40, 20},
      {TEXT("abcdefghij"), DT_SINGLELINE | DT_END_ELLIPSIS, 65, 65, 20},  // "abc...", the width kept
      {TEXT(""), DT_SINGLELINE, 200, 0, 0},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(i++);
    RECT r = {5, 7, 5 + c.width, 500};
    int h = DrawText(t.dc, c.text, -1, &r, c.format | DT_CALCRECT);
    EXPECT_EQ(c.want_h, h);
    EXPECT_EQ(5, r.left);
    EXPECT_EQ(7, r.top);
    EXPECT_EQ(5 + c.want_w, r.right);
    EXPECT_EQ(7 + c.want_h, r.bottom);
    // Drawing into the measured rectangle inks nothing beyond it.
    TextDc d(300, 120);
    DrawText(d.dc, c.text, -1, &r, c.format | DT_NOCLIP);
    int last = -1;
    for (int y = 0; y < 120; y++) last = std::max(last, d.Ink(y, 300).second);
    EXPECT_LT(last, 5 + c.want_w);
  }
}

TEST(DrawTextLayout, PrefixUnderlineAndEllipsisPixels) {
  TextDc t(100, 30);
  RECT r = {0, 0, 100, 30};
  DrawText(t.dc, TEXT("a&bc"), -1, &r, DT_SINGLELINE);
  // "abc" with "b" underlined two rows below the baseline: columns 10..19.
  int under = 16 + 2;
  EXPECT_EQ(std::make_pair(10, 19), t.Ink(under, 100));
  TextDc e(100, 30);
  RECT er = {0, 0, 65, 30};
  DrawText(e.dc, TEXT("abcdefghij"), -1, &er, DT_SINGLELINE | DT_END_ELLIPSIS);
  // "abc..." : three boxes then three boxes for the dots: inked to 58.
  EXPECT_EQ(58, e.Ink(10, 100).second);
}

TEST(DrawTextLayout, OpaqueBackgroundAndClipping) {
  TextDc t(60, 30);
  SetBkMode(t.dc, OPAQUE);
  SetBkColor(t.dc, RGB(0, 0, 255));
  RECT r = {0, 0, 15, 30};
  DrawText(t.dc, TEXT("ab"), -1, &r, DT_SINGLELINE);
  EXPECT_EQ(RGB(0, 0, 255), t.At(0, 0)) << "the text cell's background";
  EXPECT_EQ(kWhite, t.At(16, 0)) << "clipped to the rectangle";
  EXPECT_EQ(kBlack, t.At(11, 10));
  EXPECT_EQ(kWhite, t.At(16, 10));
}

TEST(DrawTextLayout, TextOutAlignsToTheReferencePoint) {
  TextDc t(100, 40);
  SetTextAlign(t.dc, TA_RIGHT | TA_BASELINE);
  TextOut(t.dc, 50, 30, TEXT("ab"), 2);
  EXPECT_EQ(std::make_pair(31, 48), t.Ink(29, 100));
  EXPECT_FALSE(t.RowInked(30, 100));
}

TEST(InstalledFaces, HangulLatinArabicHebrewAllDraw) {
  MemDc m(400, 60);
  m.Fill(kWhite);
  HFONT gulim = MakeFont(TEXT("\uAD74\uB9BC"), -24, FW_BOLD);
  SelectObject(m.dc, gulim);
  SetBkMode(m.dc, TRANSPARENT);
  const WCHAR* samples[] = {TEXT("\uD55C\uAE00"), TEXT("Ab"), TEXT("\u0639\u0631\u0628"), TEXT("\u05E2\u05D1")};
  for (const WCHAR* s : samples) {
    SIZE sz;
    ASSERT_TRUE(GetTextExtentPoint32(m.dc, s, static_cast<int>(std::char_traits<char16_t>::length(s)), &sz));
    EXPECT_GT(sz.cx, 8);
    m.Fill(kWhite);
    TextOut(m.dc, 0, 0, s, static_cast<int>(std::char_traits<char16_t>::length(s)));
    int inked = 0;
    for (int y = 0; y < 40; y++)
      for (int x = 0; x < sz.cx; x++) inked += m.At(x, y) != kWhite;
    EXPECT_GT(inked, 10);
  }
  TEXTMETRICW tm;
  GetTextMetrics(m.dc, &tm);
  EXPECT_GE(tm.tmHeight, 24);
  EXPECT_EQ(FW_BOLD, tm.tmWeight);
  SelectObject(m.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(gulim);
}

// A positive height asks for the cell (ascent and descent together), a
// negative one for the character (the em): what the metrics then say, for
// the faces and heights the screens ask.
TEST(InstalledFaces, APositiveHeightIsTheCellANegativeOneTheCharacter) {
  MemDc m(10, 10);
  const struct {
    const WCHAR* face;
    const char* name;
  } faces[] = {{TEXT("\uAD74\uB9BC"), "Gulim"}, {TEXT("Tahoma"), "Tahoma"}, {TEXT("Arial"), "Arial"},
               {TEXT("System"), "System"}};
  const LONG heights[] = {14, 20, 21, 22, 24, 26, 28, 30, 40, 50, 60};
  for (const auto& face : faces) {
    for (LONG h : heights) {
      for (LONG asked : {h, -h}) {
        SCOPED_TRACE(testing::Message() << face.name << " " << asked);
        HFONT f = MakeFont(face.face, asked);
        SelectObject(m.dc, f);
        TEXTMETRICW tm;
        ASSERT_TRUE(GetTextMetrics(m.dc, &tm));
        EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
        if (asked > 0) {
          EXPECT_EQ(h, tm.tmHeight);
          EXPECT_GE(tm.tmInternalLeading, 0);
        } else {
          EXPECT_EQ(h, tm.tmHeight - tm.tmInternalLeading);
        }
        SIZE sz;
        GetTextExtentPoint32(m.dc, TEXT("Ag"), 2, &sz);
        EXPECT_EQ(tm.tmHeight, sz.cy);
        SelectObject(m.dc, GetStockObject(SYSTEM_FONT));
        DeleteObject(f);
      }
    }
  }
}

TEST(InstalledFaces, TestFontForEveryFontWhenAsked) {
  MemDc m(10, 10);
  HFONT gulim = MakeFont(TEXT("Gulim"), -30);
  SelectObject(m.dc, gulim);
  hu::test::UseTestFont(true);
  SIZE sz;
  GetTextExtentPoint32(m.dc, TEXT("abcd"), 4, &sz);
  hu::test::UseTestFont(false);
  EXPECT_EQ(60, sz.cx);
  SelectObject(m.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(gulim);
}

// Any height holds in the metrics' types: one beyond what a font is made
// at (16384 pixels to the em) is made at that, for an installed face and
// the test font alike, with the text measured at it.
TEST(InstalledFaces, AnyHeightHoldsInTheMetricsTypes) {
  const LONG heights[] = {-70000, -2147483647, static_cast<LONG>(0x80000000u), 2147483647, 100000};
  for (const WCHAR* face : {TEXT("Tahoma"), TEXT("HuTestFont")}) {
    for (LONG height : heights) {
      SCOPED_TRACE(std::to_string(height));
      MemDc m(10, 10);
      HFONT font = MakeFont(face, height);
      SelectObject(m.dc, font);
      TEXTMETRICW tm;
      ASSERT_TRUE(GetTextMetrics(m.dc, &tm));
      EXPECT_GT(tm.tmAscent, 0);
      EXPECT_GE(tm.tmDescent, 0);
      EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
      EXPECT_GE(tm.tmHeight, 16384);
      EXPECT_GT(tm.tmAveCharWidth, 0);
      SIZE sz;
      ASSERT_TRUE(GetTextExtentPoint32(m.dc, TEXT("AbgW"), 4, &sz));
      EXPECT_GT(sz.cx, 4 * tm.tmAveCharWidth / 2);
      EXPECT_EQ(tm.tmHeight, sz.cy);
      SelectObject(m.dc, GetStockObject(SYSTEM_FONT));
      DeleteObject(font);
    }
  }
}

// The work of text is bounded by what can be drawn: measuring in a font of
// 8000 pixels rasterizes nothing, and drawing in it no more of a glyph
// than the bitmap drawn on holds.
TEST(InstalledFaces, AHugeFontCostsNoMoreThanThePlaceItIsDrawnOn) {
  for (const WCHAR* face : {TEXT("Tahoma"), TEXT("HuTestFont")}) {
    MemDc m(100, 60);
    m.Fill(kWhite);
    HFONT font = MakeFont(face, -8000);
    SelectObject(m.dc, font);
    uint64_t before = hu::test::GlyphPixelsRasterized();
    SIZE sz;
    ASSERT_TRUE(GetTextExtentPoint32(m.dc, TEXT("WM"), 2, &sz));
    EXPECT_GE(sz.cx, 8000);
    EXPECT_EQ(before, hu::test::GlyphPixelsRasterized()) << "measuring rasterizes nothing";
    before = hu::test::GlyphPixelsRasterized();
    SetBkMode(m.dc, TRANSPARENT);
    // The bitmap sees a piece of the W's middle.
    TextOut(m.dc, -1000, -6000, TEXT("WM"), 2);
    EXPECT_LE(hu::test::GlyphPixelsRasterized() - before, 100u * 60u * 2u);
    int inked = 0;
    for (int y = 0; y < 60; y++)
      for (int x = 0; x < 100; x++) inked += m.At(x, y) != kWhite;
    EXPECT_GT(inked, 0) << "the part in view is drawn";
    SelectObject(m.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
  }
}

TEST(Recording, DrawingCallsAreNoted) {
  TextDc t(100, 40);
  hu::test::StartGdiRecording();
  RECT r = {1, 2, 90, 30};
  FillRect(t.dc, &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  SetTextColor(t.dc, RGB(1, 2, 3));
  DrawText(t.dc, TEXT("A&&B"), -1, &r, 0x825);
  hu::test::StopGdiRecording();
  auto calls = hu::test::GdiCalls(NULL);
  ASSERT_EQ(2u, calls.size());
  EXPECT_EQ("FillRect", calls[0].op);
  EXPECT_EQ(RGB(128, 128, 128), calls[0].color);
  EXPECT_EQ("DrawText", calls[1].op);
  EXPECT_EQ(u"A&&B", calls[1].text);
  EXPECT_EQ(0x825u, calls[1].format);
  EXPECT_EQ(RGB(1, 2, 3), calls[1].text_color);
  EXPECT_EQ(u"HuTestFont", calls[1].font_face);
  EXPECT_EQ(-20, calls[1].font_height);
  EXPECT_TRUE(EqualRect(&r, &calls[1].rect));
}

}  // namespace
