// CDShow_Base on its own graph: seeking on a source with a duration, the
// style-stripping full screen and its masks, interfaces missing, and the
// helpers a developer uses on a graph (saved file, running-object table,
// capture graph builder).
#include <gtest/gtest.h>
#include <windows.h>

#include "DShowBase.h"
#include "hu/testing.h"
#include "test_filters.h"

namespace {

namespace dt = hu::dshow::test;
using dshowtest::TestSource;

bool Same(RECT a, RECT b) { return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom; }

class DShowBase : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(NULL, COINIT_MULTITHREADED)));
    dt::RegisterClass(dshowtest::CLSID_TestSource, dshowtest::MakeTestSource);
    RECT pos = {10, 20, 300, 400};
    base_ = new CDShow_Base(NULL, &pos, 0x6CE);
    ASSERT_EQ(S_OK, base_->Create_FilterGraph());
    ASSERT_EQ(S_OK, base_->Create_GBInterface());
    ASSERT_EQ(S_OK, base_->Create_GBInterface_Ex());
    ASSERT_EQ(S_OK, base_->AddFilterByCLSID(dshowtest::CLSID_TestSource, TEXT("src"), &src_));
  }
  void TearDown() override {
    if (src_) src_->Release();
    delete base_;
    dt::Reset();
    CoUninitialize();
  }
  TestSource* source() { return static_cast<TestSource*>(src_); }

  hu::test::Unit unit_;
  CDShow_Base* base_ = nullptr;
  IBaseFilter* src_ = nullptr;
};

TEST_F(DShowBase, SeeksBySecondsWithinTheDuration) {
  struct Case {
    LONGLONG at;
    bool forward;
    LONGLONG expect;
    int seeks;
  } cases[] = {
      {5000000, false, 5000000, 0},    // below one second: nothing
      {10000000, false, 0, 1},         // exactly one second: to the start
      {30000000, false, 20000000, 1},
      {30000000, true, 40000000, 1},
      {90000000, true, TestSource::kDuration, 1},  // near the end: exactly the end
      {TestSource::kDuration, true, TestSource::kDuration, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    source()->pos_ = c.at;
    source()->seeks = 0;
    EXPECT_EQ(S_OK, c.forward ? base_->Media_Seek_FastForward() : base_->Media_Seek_FastPrevious());
    EXPECT_EQ(c.expect, source()->pos_);
    EXPECT_EQ(c.seeks, source()->seeks);
  }
  LONGLONG d = 0;
  EXPECT_EQ(S_OK, base_->Media_Get_Duration(&d));
  EXPECT_EQ(TestSource::kDuration, d);
  // Without the can-get-duration capability: E_FAIL, and no fast forward.
  source()->SetCaps(AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanGetCurrentPos);
  EXPECT_EQ(E_FAIL, base_->Media_Get_Duration(&d));
  source()->pos_ = 0;
  EXPECT_EQ(E_FAIL, base_->Media_Seek_FastForward());
  EXPECT_EQ(0, source()->pos_);
  // The start: position 0, then paused and shown (the renderer answers for the window).
  source()->pos_ = 50000000;
  EXPECT_EQ(E_NOINTERFACE, base_->Media_Set_StartPos());
  IBaseFilter* r = nullptr;
  ASSERT_EQ(S_OK, base_->AddFilterByCLSID(CLSID_MP2530F_MES_VID_RENDERER, TEXT("MES_VID_Renderer"), &r));
  source()->pos_ = 50000000;
  EXPECT_EQ(S_OK, base_->Media_Set_StartPos());
  EXPECT_EQ(0, source()->pos_);
  EXPECT_EQ(DWORD{DSHOW_PAUSED}, base_->m_run);
  EXPECT_TRUE(dt::Renderer().visible);
  r->Release();
}

TEST_F(DShowBase, StyleStrippingFullScreenSavesAndRestores) {
  IBaseFilter* r = nullptr;
  ASSERT_EQ(S_OK, base_->AddFilterByCLSID(CLSID_MP2530F_MES_VID_RENDERER, TEXT("MES_VID_Renderer"), &r));
  const LONG style = 0x46000000 | WS_CAPTION | WS_THICKFRAME | WS_VISIBLE;
  const LONG style_ex = 0x20309 | 0x10;  // the five stripped bits and one kept
  base_->mp_IVW->put_WindowStyle(style);
  base_->mp_IVW->put_WindowStyleEx(style_ex);
  EXPECT_EQ(S_OK, base_->Win_Change_Screen_Mode_Ex(2));
  dt::RendererState s = dt::Renderer();
  EXPECT_EQ(static_cast<LONG>(style & 0xFF3BFFFF), s.style);
  EXPECT_EQ(0x10, s.style_ex);
  EXPECT_TRUE(Same({0, 0, 800, 480}, s.window));
  EXPECT_EQ(DWORD{DSHOW_FULLSCREEN}, base_->m_fullscr);
  // The same mode again changes nothing (the saved styles stay).
  EXPECT_EQ(S_OK, base_->Win_Change_Screen_Mode_Ex(2));
  EXPECT_EQ(static_cast<DWORD>(style), base_->m_style);
  EXPECT_EQ(S_OK, base_->Win_Change_Screen_Mode_Ex(1));
  s = dt::Renderer();
  EXPECT_EQ(style, s.style);
  EXPECT_EQ(style_ex, s.style_ex);
  EXPECT_TRUE(Same({10, 20, 300, 400}, s.window));
  // The toggle moves the owner too.
  EXPECT_EQ(S_OK, base_->Win_Toggle_FullScreen_Ex());
  EXPECT_EQ(0, dt::Renderer().owner);
  EXPECT_EQ(S_OK, base_->Win_Toggle_FullScreen_Ex());
  EXPECT_EQ(DWORD{DSHOW_WINDOWED}, base_->m_fullscr);
  // Win_Size_Ctrl with m_pos itself does not touch the window.
  base_->mp_IVW->SetWindowPosition(1, 1, 1, 1);
  RECT same = base_->m_pos;
  EXPECT_EQ(S_OK, base_->Win_Size_Ctrl(&same, TRUE));
  EXPECT_TRUE(Same({1, 1, 1, 1}, dt::Renderer().window));
  r->Release();
}

TEST_F(DShowBase, MissingInterfacesAnswerEPointer) {
  CDShow_Base empty;
  LONGLONG pos;
  RECT r = {1, 2, 3, 4};
  EXPECT_EQ(E_POINTER, empty.Create_GBInterface());
  EXPECT_EQ(E_POINTER, empty.Create_Display_Window(TRUE));
  EXPECT_EQ(E_POINTER, empty.DShow_Run(TRUE));
  EXPECT_EQ(E_POINTER, empty.Win_Size_Ctrl(&r, TRUE));
  EXPECT_EQ(E_POINTER, empty.Media_Get_Position(&pos));
  EXPECT_EQ(DWORD{DSHOW_RUN_INITIAL}, empty.m_run);
  EXPECT_EQ(DWORD{DSHOW_HIDDEN}, empty.m_visible);
  // A filter with no free input pin: logged and E_FAIL.
  IPin* pin = nullptr;
  EXPECT_EQ(E_FAIL, base_->GetUnconnectedPin(src_, PINDIR_INPUT, &pin));
  EXPECT_EQ(E_FAIL, base_->GetConnectedPin(src_, PINDIR_OUTPUT, &pin));
  EXPECT_EQ(S_OK, base_->EnumFilter());
}

TEST_F(DShowBase, DeveloperHelpersSaveFindAndBuildGraphs) {
  // Saved and loaded into another object's graph: the same filters.
  EXPECT_EQ(E_POINTER, CDShow_Base().SaveGraphFile(TEXT("\\NAND Flash\\g.grf")));
  ASSERT_EQ(S_OK, base_->SaveGraphFile(TEXT("\\NAND Flash\\g.grf")));
  CDShow_Base other;
  ASSERT_EQ(S_OK, other.Create_FilterGraph());
  ASSERT_EQ(S_OK, other.LoadGraphFile(TEXT("\\NAND Flash\\g.grf")));
  IBaseFilter* found = nullptr;
  ASSERT_EQ(S_OK, other.mp_IGB->FindFilterByName(TEXT("src"), &found));
  found->Release();
  EXPECT_EQ(STG_E_FILENOTFOUND, other.LoadGraphFile(TEXT("\\NAND Flash\\none.grf")));

  // Registered once under its name; gone from the table with the object.
  ASSERT_EQ(S_OK, base_->AddToRot());
  EXPECT_EQ(S_FALSE, base_->AddToRot());
  WCHAR item[64];
  wsprintf(item, TEXT("FilterGraph %08x pid %08x"), (DWORD)(DWORD_PTR)base_->mp_IGB, GetCurrentProcessId());
  IRunningObjectTable* rot = nullptr;
  IMoniker* name = nullptr;
  ASSERT_EQ(S_OK, GetRunningObjectTable(0, &rot));
  ASSERT_EQ(S_OK, CreateItemMoniker(TEXT("!"), item, &name));
  EXPECT_EQ(S_OK, rot->IsRunning(name));
  base_->RemoveFromRot();
  EXPECT_EQ(DWORD{0}, base_->m_rot_cookie);
  EXPECT_EQ(S_FALSE, rot->IsRunning(name));
  name->Release();
  rot->Release();

  ICaptureGraphBuilder2* builder = nullptr;
  CDShow_Base capture;
  ASSERT_EQ(S_OK, capture.Create_CaptureGraphBuilder(&builder));
  IGraphBuilder* joined = nullptr;
  ASSERT_EQ(S_OK, builder->GetFiltergraph(&joined));
  EXPECT_EQ(capture.mp_IGB, joined);
  joined->Release();
  builder->Release();
}

}  // namespace
