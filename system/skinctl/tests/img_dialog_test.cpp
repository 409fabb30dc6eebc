/*
 * Checks the skinned dialog base: the translation of certain keys, the painting of its background,
 * and its size and hit test. Keys are posted and pumped, because the framework's message loop runs
 * PreTranslateMessage, which a sent message would bypass. Backgrounds are checked by sending
 * WM_ERASEBKGND with the DC of a recording canvas.
 */
#include <gtest/gtest.h>

#include "hu/testing_windows.h"
#include "img_dialog.h"
#include "skinctl.h"
#include "skinctl_fixture.h"

namespace {

// Records the key codes as they arrive at the handler and shows whether the left frame bitmap is
// held.
class KeyDialog : public CImgDialog {
 public:
  KeyDialog() : CImgDialog(301) {}
  std::vector<WPARAM> keys;
  bool left_loaded() const { return m_pLeftBitmap != nullptr; }
  afx_msg void OnKeyDown(UINT ch, UINT, UINT) { keys.push_back(ch); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(KeyDialog, CImgDialog)
ON_WM_KEYDOWN()
END_MESSAGE_MAP()

void Pump() {
  // WM_QUIT is handed out only after the other posted messages, so the loop handles what is
  // waiting and then ends.
  PostQuitMessage(0);
  while (AfxPumpMessage()) {
  }
}

TEST(SkinctlDialog, ArrowAndMediaKeysMoveToTheHighWord) {
  hu::test::Unit unit({.manual_clock = true});
  KeyDialog d;
  ASSERT_TRUE(d.Create(301));
  // The dialog takes the keys itself (its button hands them on too).
  ::SetFocus(d.m_hWnd);
  // The ranges 0x25 to 0x28 and 0xB0 to 0xB3 move up by 16 bits, so 0x25 arrives as 0x250000. The
  // codes just outside, 0x24, 0x29, 0xAF and 0xB4, must arrive unchanged.
  struct Case {
    WPARAM key;
    WPARAM seen;
  } cases[] = {{0x25, 0x25u << 16}, {0x26, 0x26u << 16}, {0x27, 0x27u << 16}, {0x28, 0x28u << 16},
               {0xB0, 0xB0u << 16}, {0xB3, 0xB3u << 16}, {0x24, 0x24},         {0x29, 0x29},
               {0xAF, 0xAF},         {0xB4, 0xB4}};
  for (const auto& c : cases) {
    d.keys.clear();
    d.PostMessage(WM_KEYDOWN, c.key, 0);
    Pump();
    ASSERT_EQ(1u, d.keys.size()) << c.key;
    EXPECT_EQ(c.seen, d.keys[0]) << c.key;
  }
  d.DestroyWindow();
}

TEST(SkinctlDialog, BackgroundsFramesAndPlacement) {
  hu::test::Unit unit({.manual_clock = true});
  {
    // No background: the platform erases; the images are not drawn.
    KeyDialog d;
    ASSERT_TRUE(d.Create(301));
    SkinctlResourceScope scope;
    RECT at = {0, 0, 0, 0};
    EXPECT_EQ(0, d.SetBitmap_Title(239, &at));
    skinctl_test::Canvas canvas;
    EXPECT_TRUE(d.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas.dc.m_hDC)));
    EXPECT_TRUE(canvas.Calls({"BitBlt"}).empty());
    EXPECT_EQ(1u, canvas.Calls({"FillRect"}).size());
    d.DestroyWindow();
  }
  {
    // A missing second id: 1, the window stays, the first bitmap stays.
    KeyDialog d;
    ASSERT_TRUE(d.Create(301));
    SkinctlResourceScope scope;
    RECT place = {0, 0, 500, 180};
    EXPECT_EQ(1, d.Init_Round_Dialog(&place, 215, 4321, 216, RGB(255, 0, 255)));
    // The left bitmap is loaded before the missing id 4321 ends the call, and the placement is not
    // applied.
    EXPECT_TRUE(d.left_loaded());
    CRect r;
    d.GetWindowRect(&r);
    EXPECT_EQ(CRect(100, 50, 500, 250), r);
    // All three: the frame, placed.
    EXPECT_TRUE(d.Init_Round_Dialog(&place, 215, 214, 216, RGB(255, 0, 255)));
    EXPECT_EQ(8u, d.Get_Bitmap_Style());
    d.GetWindowRect(&r);
    EXPECT_EQ(CRect(0, 0, 500, 180), r);
    skinctl_test::Canvas canvas;
    EXPECT_TRUE(d.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas.dc.m_hDC)));
    EXPECT_EQ(1u, canvas.Calls({"StretchBlt"}).size());
    // No FillRect means that the dialog painted the frame itself and the default erase did not
    // run.
    EXPECT_TRUE(canvas.Calls({"FillRect"}).empty());
    d.DestroyWindow();
  }
  {
    KeyDialog d;
    ASSERT_TRUE(d.Create(301));
    RECT place = {10, 20, 300, 100};
    d.Set_Window_Pos(&place);
    // Points count from the window's own corner, not from (10, 20), and both far edges belong to
    // the window: 300 is in, 301 is out.
    struct Case {
      POINT p;
      BOOL in;
    } cases[] = {{{300, 100}, TRUE}, {{0, 0}, TRUE}, {{301, 50}, FALSE}, {{-1, 0}, FALSE}, {{5, 101}, FALSE}};
    for (auto& c : cases) EXPECT_EQ(c.in, d.Is_Window_In(&c.p)) << c.p.x << "," << c.p.y;
    RECT size;
    d.Get_Window_Size(&size);
    EXPECT_EQ((RECT{0, 0, 300, 100}), size);
    d.DestroyWindow();
  }
}

}  // namespace
