/*
 * Drives the check box, the picture control and the progress bar through their public calls and
 * checks what they report or paint. The check box sits in a real dialog and gets mouse messages,
 * the picture control needs no window, and the progress bar is painted while GDI calls are
 * recorded. The cases of a table run in order on one object, so a case can depend on the one
 * before it.
 */
#include <gtest/gtest.h>

#include "hu/testing_gdi.h"
#include "hu/testing_windows.h"
#include "img_check_box.h"
#include "img_controls.h"
#include "skinctl.h"
#include "skinctl_fixture.h"

namespace {

using hu::test::FakeWindow;

class BoxDialog : public CDialog {
 public:
  BoxDialog() : CDialog(301) {}
  CImgCheckBox box;
  int commands = 0;
  // DDX_Control subclasses control 1001 while the dialog is being created, so box has its window
  // as soon as Create returns.
  void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, 1001, box); }
  afx_msg void OnOne() { ++commands; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(BoxDialog, CDialog)
ON_COMMAND(1001, OnOne)
END_MESSAGE_MAP()

TEST(SkinctlControls, ACheckBoxTapReportsOnceAndKeepsItsState) {
  hu::test::Unit unit({.manual_clock = true});
  BoxDialog d;
  ASSERT_TRUE(d.Create(301));
  {
    SkinctlResourceScope scope;
    d.box.SetRadioBtnSkin(230, 231);
  }
  ::SendMessageW(d.box.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
  ::SendMessageW(d.box.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
  EXPECT_EQ(1, d.commands);
  // The tap sends the command but does not turn the box on; the owner does that with
  // Set_State_Ctrl.
  EXPECT_EQ(0u, d.box.Get_State());
  d.box.Set_State_Ctrl(CImgCheckBox::BOX_ON);
  EXPECT_EQ(1u, d.box.Get_State());
  d.DestroyWindow();
}

TEST(SkinctlControls, PictureIndexStaysInsideItsList) {
  hu::test::Unit unit({.manual_clock = true});
  CPictureCtrl p;
  UINT ids[] = {401, 402, 403};
  p.Insert_Bitmap_Image(ids, 3);
  EXPECT_EQ(3u, p.Get_Count());
  // An index past the end leaves the selection alone: 3 is the first invalid one and keeps 0, and
  // 7 keeps the 2 chosen just before.
  struct Case {
    DWORD select, index;
  } cases[] = {{3, 0}, {0, 0}, {2, 2}, {7, 2}};
  for (const auto& c : cases) {
    p.Select_Image(c.select);
    EXPECT_EQ(c.index, p.Get_Index()) << c.select;
  }
  p.Insert_Bitmap_Image(ids, 0);  // nothing
  EXPECT_EQ(3u, p.Get_Count());
  p.Insert_Bitmap_Image(ids, 1);
  // A new list replaces the old one, and the index goes from 2 back to 0.
  EXPECT_EQ(1u, p.Get_Count());
  EXPECT_EQ(0u, p.Get_Index());
}

TEST(SkinctlControls, ProgressFillByPosition) {
  hu::test::Unit unit({.manual_clock = true});
  FakeWindow owner(TEXT("HuFake"), TEXT("Owner"), WS_POPUP | WS_VISIBLE);
  CImgProgress bar;
  ASSERT_TRUE(bar.Create(WS_VISIBLE, CRect(0, 0, 200, 20), CWnd::FromHandle(owner.hwnd()), 77));
  RECT place = {10, 10, 200, 20}, r = {0, 0, 200, 20};
  bar.Set_Window_Pos(nullptr, &place, &r);
  bar.Set_Bitmap_Img(404, 401, 402, 403);
  bar.Set_Max_Range(100);
  // The expected fill is pos * 180 / 100, so 50 gives 90. Position 101 is above the maximum and
  // gives no bar.
  struct Case {
    DWORD pos;
    int fill;
    bool stretched;
    int end_x;  // -1: no bar
  } cases[] = {{0, 0, false, -1}, {101, 0, false, -1}, {50, 90, false, 10}, {100, 180, true, 190}};
  for (const auto& c : cases) {
    bar.Set_Pos(c.pos);
    EXPECT_EQ(c.fill, bar.Fill_Length()) << c.pos;
    // UpdateWindow sends a pending WM_PAINT at once, so the painting falls between start and stop.
    hu::test::StartGdiRecording();
    ::UpdateWindow(bar.m_hWnd);
    hu::test::StopGdiRecording();
    bool stretched = false;
    int last_blit_x = -1;
    for (const auto& call : hu::test::GdiCalls(bar.m_hWnd)) {
      if (call.op == "StretchBlt") stretched = true;
      if (call.op == "BitBlt" && call.bitmap_id == 403) last_blit_x = call.rect.left;
    }
    EXPECT_EQ(c.stretched, stretched) << c.pos;
    EXPECT_EQ(c.end_x, last_blit_x) << c.pos;
  }
  bar.DestroyWindow();
}

}  // namespace
