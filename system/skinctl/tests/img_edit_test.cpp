/*
 * Checks the text field's editing rules and the way a long text is cut for display. Each editing
 * case runs a few calls on a new field and compares text, caret and placeholder flag; no window is
 * needed. The display test uses a test font of known character width, so the cut can be counted in
 * characters.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "hu/testing.h"
#include "hu/testing_gdi.h"
#include "img_edit.h"
#include "skinctl_fixture.h"

namespace {

// Copies the text, so that comparisons go by content and not by pointer.
std::u16string Text(const CImgEdit& e) { return e.Get_Input_Text(); }

TEST(SkinctlTextField, AddBackClearAndReplace) {
  // The caret is the index of the last character, -1 when there is none: "abd" gives 2. Empty and
  // placeholder are different states: removing the last character leaves an empty text, while
  // Clear_Text_Data brings "Input Data" back.
  struct Case {
    const char* name;
    DWORD maximum;
    std::function<void(CImgEdit&)> steps;
    std::u16string text;
    int caret;
    bool placeholder;
  } cases[] = {
      {"new", 5, [](CImgEdit&) {}, u"Input Data", -1, true},
      {"first character", 5, [](CImgEdit& e) { e.Add_Text_Data(u'a'); }, u"a", 0, false},
      {"back to empty", 5, [](CImgEdit& e) { e.Add_Text_Data(u'a'); e.Bkspace_Text_Data(); }, u"", -1, false},
      {"full: the last is replaced", 3,
       [](CImgEdit& e) { for (char16_t c : std::u16string(u"abcd")) e.Add_Text_Data(c); }, u"abd", 2, false},
      {"space on empty", 5, [](CImgEdit& e) { e.Add_Text_Data(u' '); }, u"", -1, false},
      {"clear with the placeholder shown", 5, [](CImgEdit& e) { e.Clear_Text_Data(); }, u"Input Data", -1, true},
      {"clear", 5, [](CImgEdit& e) { e.Add_Text_Data(u'a'); e.Clear_Text_Data(); }, u"Input Data", -1, true},
      {"string longer than the maximum", 4, [](CImgEdit& e) { e.Add_String_Data(TEXT("abcdefg")); }, u"abcd", 3,
       false},
      {"string", 8, [](CImgEdit& e) { e.Add_String_Data(TEXT("xy")); e.Add_Text_Data(u'z'); }, u"xyz", 2, false},
      // A field of maximum 0 takes nothing and never writes before its buffer.
      {"maximum 0", 0,
       [](CImgEdit& e) {
         e.Add_Text_Data(u'a');
         e.Add_String_Data(TEXT("abc"));
         e.Bkspace_Text_Data();
         e.Clear_Text_Data();
       },
       u"Input Data", -1, true},
  };
  for (const Case& c : cases) {
    CImgEdit e;
    // The maximum is set first, since a field without one takes no text. A maximum of 0 is
    // accepted as well.
    ASSERT_EQ(1, e.Set_Max_TextLen(c.maximum));
    c.steps(e);
    EXPECT_EQ(c.text, Text(e)) << c.name;
    EXPECT_EQ(c.caret, e.Get_Caret_Pos()) << c.name;
    EXPECT_EQ(c.placeholder, e.Is_Default_Shown() != FALSE) << c.name;
  }
  // No buffer at all: nothing happens.
  CImgEdit none;
  none.Add_Text_Data(u'a');
  none.Bkspace_Text_Data();
  EXPECT_EQ(u"Input Data", Text(none));
  // A new maximum starts an empty text.
  CImgEdit e;
  e.Set_Max_TextLen(4);
  e.Add_String_Data(TEXT("ab"));
  // Setting the same maximum again keeps the text; only a different one discards it.
  e.Set_Max_TextLen(4);
  EXPECT_EQ(u"ab", Text(e));
  e.Set_Max_TextLen(6);
  EXPECT_EQ(-1, e.Get_Caret_Pos());
}

TEST(SkinctlTextField, AWideTextShowsItsLongestTailThatFits) {
  hu::test::Unit unit({.manual_clock = true});
  hu::test::UseTestFont(true);
  skinctl_test::Canvas canvas;
  CFont font;
  font.CreateFont(19, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, TEXT("x"));  // 10 pixels a character
  canvas.dc.SelectObject(&font);
  CImgEdit e;
  e.Set_Max_TextLen(40);
  e.Add_String_Data(TEXT("abcdefghijklmnop"));  // 160 pixels
  RECT field = {5, 5, 105, 41};                  // 100 pixels
  std::u16string text = e.Get_Input_Text();
  // The pointer goes into the field's own buffer, so the difference to the result is the number of
  // characters skipped.
  WCHAR* buffer = const_cast<WCHAR*>(e.Get_Input_Text());
  WCHAR* first = e.Calculate_Rgn_Max(&canvas.dc, buffer, &field);
  // 100 pixels hold 10 of the 16 characters, so 16 - 10 = 6 are skipped; an exact fit counts as
  // fitting.
  EXPECT_EQ(6, first - buffer);  // "ghijklmnop" fits exactly
  // Fitting text does not move.
  EXPECT_EQ(first, e.Calculate_Rgn_Max(&canvas.dc, first, &field));
  // The test font is a global switch and would change the measurements of later tests.
  hu::test::UseTestFont(false);
}

}  // namespace
