// The board's simulated video filters: the source's status word, ports and
// fault knob, the renderer's placement of the picture (window, destination,
// letterbox, full screen, black when it must not show), and the picture
// from the video block reaching the screen under the colour key.
#include <gtest/gtest.h>
#include <mes_filters.h>
#include <windows.h>

#include "../devices/device_host_fixture.h"
#include "devices/board_control.h"
#include "dshow/mes_filters_impl.h"
#include "gdi/display_control.h"
#include "hu/dshow_testing.h"
#include "hu/video_block.h"

namespace {

// The tests feed a port through board calls and video blocks, then look at what comes out the
// other end. The first checks status reads alone, the second composes the front plane straight
// from a renderer state, the third runs a whole graph up to the screen image, and the last uses
// the blocks without filters. COM is initialised before each test and the filters' test state is
// reset after it, so that counters and renderer settings are not meant to pass from one test to
// the next.
constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kKey = 0x090909;

class VendorFilters : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(S_OK, CoInitializeEx(NULL, COINIT_MULTITHREADED)); }
  void TearDown() override {
    // The reset comes first, while COM is still initialised on this thread.
    hu::dshow::test::Reset();
    CoUninitialize();
  }
  hu::test::DeviceUnit unit_;
};

// Status reads go to the port chosen last, so the order of the cases matters.
TEST_F(VendorFilters, SourceReadsItsPortsStatusWord) {
  IMES_VIP_SOURCE* vip = nullptr;
  IBaseFilter* f = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_MP2530F_VIPSRCFILTER, NULL, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&f)));
  ASSERT_EQ(S_OK, f->QueryInterface(IID_IMES_VIP_SOURCE, reinterpret_cast<void**>(&vip)));
  // Ports 1 and 3 get different words and port 2 gets none, so each status value below tells which
  // port was read.
  ASSERT_TRUE(hu::board::SetVideoRaw(1, 0x0E));
  ASSERT_TRUE(hu::board::SetVideoRaw(3, 0x2E));
  struct Case {
    int port;
    // A refused port leaves the earlier choice in force: after port 3 is set, ports 0 and 4 return
    // E_INVALIDARG and the status still reads 0x2E.
    HRESULT set;
    DWORD status;  // read after the set
  } cases[] = {{3, S_OK, 0x2E}, {0, E_INVALIDARG, 0x2E}, {4, E_INVALIDARG, 0x2E}, {1, S_OK, 0x0E}, {2, S_OK, 0x00}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    EXPECT_EQ(c.set, vip->SetVideoPort(static_cast<VIPSRC_PORT>(c.port)));
    // Starts at a value no case expects, so a read that leaves it untouched fails the check.
    DWORD v = 0xFFFF;
    EXPECT_EQ(S_OK, vip->GetStatus(0x3A, &v));
    EXPECT_EQ(c.status, v);
  }
  DWORD v = 0;
  EXPECT_EQ(E_INVALIDARG, vip->GetStatus(0x3B, &v));

  // The simulator's knob: the next two reads of the port fail.
  hu::video::BlockWriter block;
  // The block belongs to port 2 because the last case above left that port selected.
  ASSERT_TRUE(block.Publish(2));
  block.header()->failing_status_reads = 2;
  uint64_t reads = hu::dshow::test::StatusReads();
  EXPECT_EQ(E_FAIL, vip->GetStatus(0x3A, &v));
  EXPECT_EQ(E_FAIL, vip->GetStatus(0x3A, &v));
  EXPECT_EQ(S_OK, vip->GetStatus(0x3A, &v));
  // Failed reads count too: two failures and one success make three.
  EXPECT_EQ(reads + 3, hu::dshow::test::StatusReads());
  vip->Release();
  f->Release();
}

// The front plane for a red frame in the renderer state `s`.
std::vector<uint32_t> Compose(const hu::dshow::test::RendererState& s, POINT origin = {0, 0}) {
  hu::dshow::Frame f;
  f.width = 720;
  f.height = 480;
  f.px.assign(720 * 480, kRed);
  std::vector<uint32_t> out;
  hu::dshow::ComposeFront(s, &f, origin, &out);
  return out;
}

// Each case changes one aspect of a common state and probes pixels just inside and just outside
// the expected picture.
TEST_F(VendorFilters, RendererPlacesThePicture) {
  hu::dshow::test::RendererState base;
  base.owner = 1;
  base.visible = true;
  base.display[1] = true;
  // With the owner's origin at (100, 50) the picture starts at (110, 70). It is 200 wide and 200 /
  // 2 = 100 high, so its last pixel is (309, 169), and (310, 70) and (110, 170) are already black.
  base.window = {10, 20, 200, 200};  // shows 200 x 100: the height counts two fields

  struct Case {
    const char* what;
    void (*change)(hu::dshow::test::RendererState&);
    // A negative x marks an unused probe, which the loops below skip.
    POINT red[2];
    POINT black[2];
  } cases[] = {
      {"window at half height in the owner", [](hu::dshow::test::RendererState&) {},
       {{110 + 0, 70}, {110 + 199, 70 + 99}}, {{110 + 200, 70}, {110, 70 + 100}}},
      {"destination in screen coordinates", [](hu::dshow::test::RendererState& s) { s.destination = {-24, -8, 836, 492}; },
       {{0, 0}, {799, 479}}, {{-1, -1}, {-1, -1}}},
      {"letterboxed 4:3", [](hu::dshow::test::RendererState& s) {
         // A 4:3 picture 480 high is 640 wide, which leaves (800 - 640) / 2 = 80 black columns on
         // each side: red runs from x = 80 to 719. The owner's origin is not added to a
         // destination.
         s.destination = {0, 0, 800, 480};
         s.aspect = true;
       },
       {{80, 0}, {719, 479}}, {{79, 240}, {720, 240}}},
      {"full screen", [](hu::dshow::test::RendererState& s) { s.full_screen = true; }, {{0, 0}, {799, 479}},
       {{-1, -1}, {-1, -1}}},
      {"hidden", [](hu::dshow::test::RendererState& s) { s.visible = false; }, {{-1, -1}, {-1, -1}},
       {{110, 70}, {0, 0}}},
      {"no owner", [](hu::dshow::test::RendererState& s) { s.owner = 0; }, {{-1, -1}, {-1, -1}}, {{110, 70}, {0, 0}}},
      {"own screen off", [](hu::dshow::test::RendererState& s) { s.display[1] = false; }, {{-1, -1}, {-1, -1}},
       {{110, 70}, {0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Works on a copy, so one case's change does not leak into the next.
    hu::dshow::test::RendererState s = base;
    c.change(s);
    std::vector<uint32_t> px = Compose(s, {100, 50});
    for (POINT p : c.red) {
      if (p.x < 0) continue;
      EXPECT_EQ(kRed, px[p.y * 800 + p.x]) << p.x << "," << p.y;
    }
    for (POINT p : c.black) {
      if (p.x < 0) continue;
      EXPECT_EQ(0u, px[p.y * 800 + p.x]) << p.x << "," << p.y;
    }
  }
  // Nothing received yet: black.
  std::vector<uint32_t> out;
  // The origin is zero here, so the window covers x 10 to 209 and y 20 to 119. The probe at (110,
  // 70) lies inside it, and black there comes from the missing frame.
  hu::dshow::ComposeFront(base, nullptr, {0, 0}, &out);
  EXPECT_EQ(0u, out[70 * 800 + 110]);
}

LRESULT CALLBACK Keyed(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

// Takes one picture from the block through source and renderer to the screen, then changes flip,
// lock and visibility in turn and reads the same points again.
TEST_F(VendorFilters, PictureOfTheBlockShowsUnderTheKeyAndFlips) {
  WNDCLASS wc = {};
  wc.lpfnWndProc = Keyed;
  wc.lpszClassName = TEXT("HuVideoOwner");
  RegisterClass(&wc);
  HWND owner = CreateWindow(TEXT("HuVideoOwner"), TEXT("owner"), WS_POPUP | WS_VISIBLE, 100, 50, 400, 300, NULL, NULL,
                            NULL, NULL);
  ASSERT_TRUE(owner);
  HDC dc = GetDC(owner);
  RECT all = {0, 0, 400, 300};
  HBRUSH key = CreateSolidBrush(RGB(9, 9, 9));
  // The owner is painted in the key colour, 0x090909, since the picture shows only where the key
  // is.
  FillRect(dc, &all, key);
  DeleteObject(key);
  ReleaseDC(owner, dc);

  // Port 2's picture: red on the left half, blue on the right.
  std::vector<uint32_t> pic(720 * 480);
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 720; x++) pic[y * 720 + x] = x < 360 ? kRed : kBlue;
  hu::video::BlockWriter block;
  ASSERT_TRUE(block.Publish(2));
  block.Write(720, 480, pic.data());
  ASSERT_TRUE(hu::board::SetVideo(2, true, false));

  IGraphBuilder* g = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(&g)));
  IBaseFilter *src = nullptr, *r = nullptr;
  CoCreateInstance(CLSID_MP2530F_VIPSRCFILTER, NULL, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                   reinterpret_cast<void**>(&src));
  CoCreateInstance(CLSID_MP2530F_MES_VID_RENDERER, NULL, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                   reinterpret_cast<void**>(&r));
  g->AddFilter(src, u"MES_VIP_Source");
  g->AddFilter(r, u"MES_VID_Renderer");
  IMES_VIP_SOURCE* vip = nullptr;
  src->QueryInterface(IID_IMES_VIP_SOURCE, reinterpret_cast<void**>(&vip));
  vip->SetVideoPort(VIPSRC_PORT_CAMERA);
  IPin *out = nullptr, *in = nullptr;
  src->FindPin(u"Output", &out);
  r->FindPin(u"Input", &in);
  ASSERT_EQ(S_OK, g->Connect(out, in));
  IVideoWindow* vw = nullptr;
  IMediaControl* mc = nullptr;
  g->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&vw));
  g->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&mc));
  vw->put_Owner(reinterpret_cast<OAHWND>(owner));
  // The height counts two fields, so 600 fills the owner's 300 lines.
  vw->SetWindowPosition(0, 0, 400, 600);
  vw->put_Visible(OATRUE);
  ASSERT_EQ(S_OK, mc->Run());  // the first frame is drawn at once

  auto at = [](int x, int y) {
    hu::ScreenImage img;
    EXPECT_TRUE(hu::ReadScreen(hu::Screen::kFront, &img));
    return img.At(x, y);
  };
  // Owner x 10 of 400 falls on picture column 18, in the red half; x 390 falls on column 702, in
  // the blue half.
  EXPECT_EQ(kRed, at(100 + 10, 50 + 10));
  EXPECT_EQ(kBlue, at(100 + 390, 50 + 290));
  EXPECT_NE(kRed, at(90, 40));  // outside the owner the key is not there

  // No frame is pushed between the flip and the reads, so the flip must reach the screen by
  // itself.
  vip->SetHorizontalFlip(TRUE);
  EXPECT_EQ(kBlue, at(100 + 10, 50 + 10));
  EXPECT_EQ(kRed, at(100 + 390, 50 + 290));

  ASSERT_TRUE(hu::board::SetVideo(2, false, false));
  hu::dshow::test::PushFrames();
  EXPECT_EQ(0u, at(100 + 10, 50 + 10));  // unlocked: black

  // The lock is restored and frames pushed before hiding, so the black below comes from the hidden
  // window and not from the lost signal. It is 0, not the key colour.
  ASSERT_TRUE(hu::board::SetVideo(2, true, false));
  hu::dshow::test::PushFrames();
  vw->put_Visible(OAFALSE);
  EXPECT_EQ(0u, at(100 + 10, 50 + 10));
  EXPECT_GT(hu::dshow::test::Renderer().frames, 2u);
  (void)kKey;

  mc->Stop();
  // The graph is released last, after the interfaces and filters obtained for it.
  for (IUnknown* u : std::initializer_list<IUnknown*>{vip, out, in, vw, mc, src, r, g}) u->Release();
  DestroyWindow(owner);
  // A window class can be unregistered only once its windows are destroyed.
  UnregisterClass(TEXT("HuVideoOwner"), NULL);
}

}  // namespace

// Two writers of one port (the video simulator and a chip that drives the
// port itself): the later one's block is read, and the earlier one leaving
// does not take the later one's link with it.
TEST_F(VendorFilters, LaterWriterOwnsThePortAndSurvivesTheEarlierOnesWithdrawal) {
  // The two blocks differ in colour, so the pixel read back tells whose block the port leads to.
  std::vector<uint32_t> red(8 * 8, kRed), blue(8 * 8, kBlue);
  hu::video::BlockWriter first, second;
  ASSERT_TRUE(first.Publish(1));
  first.Write(8, 8, red.data());
  EXPECT_TRUE(first.Owned());
  ASSERT_TRUE(second.Publish(1));
  second.Write(8, 8, blue.data());
  // Publishing on the same port takes ownership away at once, without the first writer
  // withdrawing.
  EXPECT_FALSE(first.Owned());
  EXPECT_TRUE(second.Owned());
  first.Withdraw();
  hu::video::BlockReader reader;
  uint32_t w = 0, h = 0;
  std::vector<uint32_t> px;
  ASSERT_TRUE(reader.Read(1, &w, &h, &px));
  EXPECT_EQ(kBlue, px.at(0));
  second.Withdraw();
  // The port does not fall back to the first writer's block once the second has gone.
  EXPECT_FALSE(reader.Read(1, &w, &h, &px));
}
