// The screen: window DCs on surfaces, composition in z-order with the
// colour key showing the video plane, child and region clipping, the
// desktop DC, the driver's escapes and layers, and PNG captures.
#include <gtest/gtest.h>
#include <png.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <windows.h>

#include <string>
#include <vector>

#include "core/client.h"
#include "gdi/display_control.h"
#include "hu/testing.h"
#include "protocol/display.h"
#include "hu/testing_gdi.h"

namespace {

// Draws into windows through GDI, sends video frames and driver escapes, then reads the composed
// screen back and compares single pixels. A pixel's path runs from a DC into the top-level
// window's surface, from there through z-order, region and colour key into the screen image, with
// the video plane showing where the key is. The fixture brings up a fresh platform for each test
// and offers helpers to create, fill, escape and read back. Drawing has to come before the read
// that checks it, since an image already read does not follow later changes. Some tests go below
// the API, to the plane's shared block or the server's file descriptors, or start a child program
// to see what is left when a process ends.
constexpr uint32_t kBars[8] = {0xC0C0C0, 0xC0C000, 0x00C0C0, 0x00C000, 0xC000C0, 0xC00000, 0x0000C0, 0x101010};
// All three channels are equal, so the value reads the same as a COLORREF (0x00BBGGRR) and as the
// 0xRRGGBB of a screen image. Tests that never write a key to the registry rely on the display
// taking this one by default.
constexpr COLORREF kKey = RGB(9, 9, 9);

// Integer division picks the bar: at width 800 a bar is 100 pixels, so x = 300 gives 2400 / 800 =
// 3, 0x00C000; at width 720 it is 90 pixels, so x = 400 gives 3200 / 720 = 4, 0xC000C0. x has to
// stay in 0..width-1, as x = width would index past the table.
uint32_t Bar(int x, int width = 800) { return kBars[x * 8 / width]; }

// A front picture of the eight bars: scaled to the screen, pixel x shows
// Bar(x).
bool ShowBars() { return hu::SetVideoFrame(hu::Screen::kFront, 8, 1, kBars); }

// GoogleTest builds a new fixture object for each test, so windows, registry values, escapes and
// frames of one test start from a new unit_ in the next.
class Display : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASS wc = {};
    // The default procedure draws no picture of its own, so the colours a test expects in these
    // windows come from its own drawing calls.
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = TEXT("HuDisplayTest");
    RegisterClass(&wc);
  }
  void TearDown() override { UnregisterClass(TEXT("HuDisplayTest"), NULL); }

  // A popup without a border has its client area at the window's corner, so client (cx, cy) is
  // screen (x + cx, y + cy). The tests' expected positions depend on this.
  HWND Top(int x, int y, int w, int h) {
    return CreateWindowEx(0, TEXT("HuDisplayTest"), TEXT("T"), WS_POPUP | WS_VISIBLE, x, y, w, h, NULL, NULL, NULL,
                          NULL);
  }
  // Takes client coordinates; the right and bottom edges of r are not painted. The ASSERT leaves
  // only this function, so after a failed GetDC the calling test goes on and fails later on its
  // pixels as well.
  static void Fill(HWND hwnd, RECT r, COLORREF c) {
    HDC dc = GetDC(hwnd);
    ASSERT_TRUE(dc);
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
    ReleaseDC(hwnd, dc);
  }
  // Reads the screen anew on each call, so a test calls it again after a change. A failed read is
  // recorded without ending the test, and the image is returned as it stands.
  static hu::ScreenImage Front() {
    hu::ScreenImage img;
    EXPECT_TRUE(hu::ReadScreen(hu::Screen::kFront, &img));
    return img;
  }
  // The number of words sets the input length in bytes, so a test sends a short record simply by
  // listing fewer words. The tests read a result of 1 as accepted and 0 as refused; out_size is in
  // bytes, not words.
  static int Escape(uint32_t code, std::vector<uint32_t> words, void* out = nullptr, int out_size = 0) {
    HDC screen = GetDC(NULL);
    int r = ExtEscape(screen, static_cast<int>(code), static_cast<int>(words.size() * 4),
                      reinterpret_cast<LPCSTR>(words.data()), out_size, static_cast<LPSTR>(out));
    ReleaseDC(NULL, screen);
    return r;
  }

  // The front plane's shared block, as every writer maps it; null on failure.
  static hu::op::VideoPlaneHeader* MapFrontPlane() {
    // The request is a single byte naming the screen, and a good reply carries exactly one
    // descriptor. On other replies the descriptors received are closed before returning, so a
    // failure leaks none.
    hu::WireWriter w;
    w.Put(static_cast<uint8_t>(hu::op::kScreenFront));
    hu::WireMessage r = hu::ServerCall(hu::op::kDisplayGetVideoPlane, w);
    if (r.hdr.status != 0 || r.fds.size() != 1) {
      r.CloseFds();
      return nullptr;
    }
    // MAP_SHARED is what makes stores through this pointer visible to the other users of the
    // block; a private mapping would change only a copy.
    void* m = mmap(nullptr, hu::op::kVideoPlaneBytes, PROT_READ | PROT_WRITE, MAP_SHARED, r.fds[0], 0);
    // A mapping outlives its descriptor, so closing here is fine on both outcomes of mmap. The
    // caller ends the mapping itself with munmap and kVideoPlaneBytes.
    r.CloseFds();
    return m == MAP_FAILED ? nullptr : static_cast<hu::op::VideoPlaneHeader*>(m);
  }

  // As a member it exists before SetUp registers the class and until after TearDown has removed
  // it, so both run with the platform up.
  hu::test::Unit unit_;
};

// The windows overlap on screen in 200..400 x 100..300. The points are chosen to tell the layers
// apart: (100, 100) is in a alone, (300, 120) is in both but outside b's key square, and (300,
// 200) is inside the square.
TEST_F(Display, OverlappingWindowsComposeInZOrderWithTheKeyShowingVideo) {
  HWND a = Top(0, 0, 400, 300);
  HWND b = Top(200, 100, 400, 300);  // created later: above a
  ASSERT_TRUE(a && b);
  Fill(b, RECT{50, 50, 150, 150}, kKey);
  EXPECT_EQ(0x000000u, Front().At(300, 200)) << "without a source the key shows no picture";
  ASSERT_TRUE(ShowBars());
  Fill(a, RECT{0, 0, 400, 300}, RGB(255, 0, 0));
  Fill(b, RECT{0, 0, 400, 300}, RGB(0, 255, 0));
  Fill(b, RECT{50, 50, 150, 150}, kKey);  // screen 250..350 x 150..250
  hu::ScreenImage s = Front();
  ASSERT_EQ(800u, s.width);
  ASSERT_EQ(480u, s.height);
  EXPECT_EQ(0xFF0000u, s.At(100, 100));
  EXPECT_EQ(0x00FF00u, s.At(300, 120));
  EXPECT_EQ(Bar(300), s.At(300, 200)) << "the key shows the video plane";
  EXPECT_EQ(0x000000u, s.At(700, 450)) << "the desktop";
  // The last pixel of b: 200 + 400 - 1 and 100 + 300 - 1. The next check, one further on both
  // axes, is already desktop.
  EXPECT_EQ(0x00FF00u, s.At(599, 399));
  EXPECT_EQ(0x000000u, s.At(600, 400));

  // Another frame replaces the picture; a near-key colour
  // stays opaque.
  std::vector<uint32_t> frame(4, 0x123456);
  ASSERT_TRUE(hu::SetVideoFrame(hu::Screen::kFront, 2, 2, frame.data()));
  // Lands on screen 350..360 x 150..160, beside the key square. It differs from the key by one
  // step of red, which a comparison at reduced colour depth could miss.
  Fill(b, RECT{150, 50, 160, 60}, RGB(10, 9, 9));
  s = Front();
  EXPECT_EQ(0x123456u, s.At(300, 200));
  EXPECT_EQ(0x0A0909u, s.At(355, 155));

  // Bringing a to the top hides b where they overlap.
  SetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // The red was drawn before b was hidden and is not drawn again: a's surface keeps its pixels
  // while another window covers them.
  EXPECT_EQ(0xFF0000u, Front().At(300, 200));
  ShowWindow(a, SW_HIDE);
  EXPECT_EQ(0x123456u, Front().At(300, 200));
  DestroyWindow(b);
  EXPECT_EQ(0x000000u, Front().At(300, 120)) << "a destroyed window leaves the screen";
  DestroyWindow(a);
}

TEST_F(Display, TheKeyComesFromTheRegistryAndBlendingMixes) {
  HWND a = Top(0, 0, 800, 480);
  Fill(a, RECT{0, 0, 800, 480}, RGB(0, 0, 255));
  HKEY key;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_LOCAL_MACHINE, TEXT("Software\\Microsoft\\DirectShow\\VideoRenderer"), 0,
                                          NULL, 0, 0, NULL, &key, NULL));
  // A COLORREF has blue in its high byte, so this is 0x00FF0000. The display state is expected to
  // report the key in that same order, not as 0xRRGGBB.
  DWORD blue = RGB(0, 0, 255);
  RegSetValueEx(key, TEXT("KeyColor"), 0, REG_DWORD, reinterpret_cast<BYTE*>(&blue), 4);
  RegCloseKey(key);
  ASSERT_TRUE(ShowBars());
  // The window was filled before the key was written and is not redrawn, so the new key has to
  // apply to pixels already in the surface.
  EXPECT_EQ(Bar(10), Front().At(10, 10));
  hu::op::DisplayState st;
  ASSERT_TRUE(hu::ReadDisplayState(&st));
  EXPECT_EQ(blue, st.key_color);

  RegDeleteKey(HKEY_LOCAL_MACHINE, TEXT("Software\\Microsoft\\DirectShow\\VideoRenderer"));
  Fill(a, RECT{0, 0, 800, 480}, RGB(255, 255, 255));
  // The second word is the level in fifteenths given to the window and the third switches blending
  // on. White is not the key, so video can show here only through blending.
  EXPECT_EQ(1, Escape(hu::op::kEscAlphaBlend, {1, 5, 1, 1}));
  uint32_t v = Bar(10);
  // Window times 5 plus video times 10, over 15; adding 7 rounds to the nearest. Here a channel of
  // white over 0xC0 gives (1275 + 1920 + 7) / 15 = 213, or 0xD5.
  auto mix = [](uint32_t ui, uint32_t video, int sh) { return (((ui >> sh) & 0xFF) * 5 + ((video >> sh) & 0xFF) * 10 + 7) / 15; };
  uint32_t want = (mix(0xFFFFFF, v, 16) << 16) | (mix(0xFFFFFF, v, 8) << 8) | mix(0xFFFFFF, v, 0);
  EXPECT_EQ(want, Front().At(10, 10));
  EXPECT_EQ(1, Escape(hu::op::kEscAlphaBlend, {1, 15, 0, 1}));  // off
  EXPECT_EQ(0xFFFFFFu, Front().At(10, 10));
  EXPECT_EQ(0, Escape(hu::op::kEscAlphaBlend, {1, 16, 1, 1})) << "no level above 15";
  DestroyWindow(a);
}

// The child's corner is at screen (100 + 10, 50 + 20) = (110, 70), and it covers 110..209 x
// 70..119. The fill goes far beyond it on all sides, so white just outside shows that the clip
// held.
TEST_F(Display, ChildDcsDrawIntoTheTopLevelSurfaceClipped) {
  HWND top = Top(100, 50, 300, 200);
  HWND child = CreateWindowEx(0, TEXT("HuDisplayTest"), TEXT("C"), WS_CHILD | WS_VISIBLE, 10, 20, 100, 50, top, NULL,
                              NULL, NULL);
  ASSERT_TRUE(child);
  Fill(top, RECT{0, 0, 300, 200}, RGB(255, 255, 255));
  // Started after the parent's own fill, so the empty list expected for top means that drawing on
  // the child is recorded under the child, although the pixels end up in the parent's surface.
  hu::test::StartGdiRecording();
  Fill(child, RECT{-50, -50, 500, 500}, RGB(0, 0, 255));
  hu::test::StopGdiRecording();
  auto calls = hu::test::GdiCalls(child);
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ("FillRect", calls[0].op);
  EXPECT_EQ(-50, calls[0].rect.left) << "in the child's own coordinates";
  EXPECT_EQ(RGB(0, 0, 255), calls[0].color);
  EXPECT_TRUE(hu::test::GdiCalls(top).empty());
  HDC dc = GetDC(child);
  // Has to follow the fill, which would paint over this pixel.
  SetPixel(dc, 0, 0, RGB(1, 2, 3));
  ReleaseDC(child, dc);
  hu::ScreenImage s = Front();
  EXPECT_EQ(0x010203u, s.At(110, 70)) << "the child's (0,0)";
  EXPECT_EQ(0x0000FFu, s.At(150, 100));
  EXPECT_EQ(0x0000FFu, s.At(209, 119));
  EXPECT_EQ(0xFFFFFFu, s.At(210, 100)) << "right of the child";
  EXPECT_EQ(0xFFFFFFu, s.At(150, 69)) << "above the child";

  // Reading back through a window DC gives what the window shows.
  HDC tdc = GetDC(top);
  HDC mem = CreateCompatibleDC(tdc);
  HBITMAP bmp = CreateCompatibleBitmap(tdc, 40, 40);
  HGDIOBJ old = SelectObject(mem, bmp);
  // The copy starts at client (0, 10), so bitmap (x, y) is top's (x, y + 10): (5, 5) is the
  // parent's white, (10, 10) is the child's corner at (10, 20), and (15, 15) is inside the child's
  // blue.
  BitBlt(mem, 0, 0, 40, 40, tdc, 0, 10, SRCCOPY);
  EXPECT_EQ(RGB(255, 255, 255), GetPixel(mem, 5, 5));
  EXPECT_EQ(RGB(1, 2, 3), GetPixel(mem, 10, 10));
  EXPECT_EQ(RGB(0, 0, 255), GetPixel(mem, 15, 15));
  // GDI does not delete a bitmap while it is selected into a DC, so the old one goes back first.
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(top, tdc);
  DestroyWindow(top);
}

// Fills the whole client area and ignores ps.rcPaint on purpose of the check: whatever limits the
// green comes from the DC's clip. BeginPaint also validates the update area, without which
// WM_PAINT would keep coming.
LRESULT CALLBACK PaintGreen(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != WM_PAINT) return DefWindowProc(hwnd, msg, wp, lp);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT all = {0, 0, 100, 100};
  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  FillRect(dc, &all, green);
  DeleteObject(green);
  EndPaint(hwnd, &ps);
  return 0;
}

TEST_F(Display, PaintingIsClippedToTheUpdateArea) {
  WNDCLASS wc = {};
  wc.lpfnWndProc = PaintGreen;
  wc.lpszClassName = TEXT("HuPaintGreen");
  ASSERT_TRUE(RegisterClass(&wc));
  HWND a = CreateWindowEx(0, TEXT("HuPaintGreen"), TEXT("P"), WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, NULL, NULL, NULL,
                          NULL);
  Fill(a, RECT{0, 0, 100, 100}, RGB(255, 0, 0));
  // A new visible window has its whole area waiting to be painted. Clearing that leaves the small
  // rectangle as the only update area; otherwise (50, 50) would turn green too.
  ValidateRect(a, NULL);
  RECT dirty = {10, 10, 20, 20};
  InvalidateRect(a, &dirty, FALSE);
  // Sends WM_PAINT straight to the window procedure, so the painting is done on return and the
  // test needs no message loop.
  UpdateWindow(a);
  hu::ScreenImage s = Front();
  EXPECT_EQ(0x00FF00u, s.At(15, 15));
  EXPECT_EQ(0xFF0000u, s.At(50, 50));
  // The right edge of the update rectangle is exclusive: column 19 is the last one painted.
  EXPECT_EQ(0xFF0000u, s.At(20, 15));
  DestroyWindow(a);
  UnregisterClass(TEXT("HuPaintGreen"), NULL);
}

TEST_F(Display, WindowRegionsClipDrawingAndComposition) {
  HWND a = Top(0, 0, 100, 100);
  Fill(a, RECT{0, 0, 100, 100}, RGB(255, 0, 0));
  HRGN left = CreateRectRgn(0, 0, 50, 100);
  // The system owns the region after this call, so the test neither uses nor deletes it again.
  SetWindowRgn(a, left, FALSE);
  hu::ScreenImage s = Front();
  EXPECT_EQ(0xFF0000u, s.At(10, 10));
  EXPECT_EQ(0x000000u, s.At(60, 10)) << "outside the region the desktop shows";
  // Drawing is clipped by the region too.
  Fill(a, RECT{0, 0, 100, 100}, RGB(0, 255, 0));
  // Taking the region away uncovers the right half as it was stored: still red, because the region
  // hid it from the screen without erasing it and kept the green fill out.
  SetWindowRgn(a, NULL, FALSE);
  s = Front();
  EXPECT_EQ(0x00FF00u, s.At(10, 10));
  EXPECT_EQ(0xFF0000u, s.At(60, 10));
  DestroyWindow(a);
}

TEST_F(Display, AResizedWindowGetsANewSurface) {
  HWND a = Top(0, 0, 50, 50);
  Fill(a, RECT{0, 0, 50, 50}, RGB(255, 0, 0));
  MoveWindow(a, 0, 0, 200, 100, FALSE);
  // Lies wholly outside the old 50x50 area, so the green can only show if the surface has grown
  // with the window.
  Fill(a, RECT{150, 60, 200, 100}, RGB(0, 255, 0));
  hu::ScreenImage s = Front();
  EXPECT_EQ(0x00FF00u, s.At(170, 80));
  EXPECT_EQ(0x000000u, s.At(10, 10)) << "a new surface starts empty until repainted";
  DestroyWindow(a);
}

// The server composes from memory it hands out: a process that truncates
// what it was given must not bring the server down with a bus error.
// Mappings of window surfaces in this process, by their size in bytes.
int SurfaceMappings(size_t bytes) {
  FILE* f = fopen("/proc/self/maps", "r");
  int n = 0;
  char line[512];
  while (f && fgets(line, sizeof(line), f)) {
    unsigned long from = 0, to = 0;
    // Mappings are whole pages, so the size is rounded up before comparing: 240000 bytes become 59
    // pages, 241664. Surfaces whose sizes round to the same page count cannot be told apart, hence
    // the need for an unusual size.
    if (strstr(line, "hu-display") && sscanf(line, "%lx-%lx", &from, &to) == 2 && to - from == ((bytes + 4095) & ~size_t{4095}))
      n++;
  }
  if (f) fclose(f);
  return n;
}

TEST_F(Display, AWindowSurfaceStaysMappedUntilTheWindowIsDestroyed) {
  // 300x200x4 bytes: a size no other surface of the test has. The unit's
  // server, in this process, maps it too.
  const size_t bytes = 300 * 200 * 4;
  HWND a = Top(0, 0, 300, 200);
  Fill(a, RECT{0, 0, 300, 200}, RGB(1, 0, 0));
  // Counted after the first fill, so this process's mapping for drawing is already included and
  // further fills should add none.
  int mapped = SurfaceMappings(bytes);
  for (int i = 2; i < 5; i++) Fill(a, RECT{0, 0, 300, 200}, RGB(i, 0, 0));
  EXPECT_EQ(mapped, SurfaceMappings(bytes)) << "one mapping serves every DC";
  EXPECT_EQ(0x040000u, Front().At(10, 10));
  DestroyWindow(a);
  // Only one mapping fewer is expected at once; the others in the count are not required to be
  // gone when DestroyWindow returns.
  EXPECT_EQ(mapped - 1, SurfaceMappings(bytes)) << "the window's own mapping goes with it";
}

TEST_F(Display, HandedOutMemoryKeepsItsSize) {
  HWND a = Top(0, 0, 64, 32);
  Fill(a, RECT{0, 0, 64, 32}, RGB(255, 0, 0));
  for (uint16_t opcode : {hu::op::kDisplayGetSurface, hu::op::kDisplayGetScreenSurface, hu::op::kDisplayGetMemory}) {
    hu::WireWriter w;
    // The three requests differ in their fields: the window surface takes the handle and a zero
    // word, the screen surface the zero word alone, and display memory nothing.
    if (opcode == hu::op::kDisplayGetSurface) w.Put(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(a)));
    if (opcode != hu::op::kDisplayGetMemory) w.Put(0u);
    hu::WireMessage r = hu::ServerCall(opcode, w);
    ASSERT_EQ(0, r.hdr.status);
    ASSERT_EQ(1u, r.fds.size()) << opcode;
    // The call has to fail. Were the file cut to nothing, touching a page of any mapping of it
    // would raise SIGBUS, in the server as well as here.
    EXPECT_NE(0, ftruncate(r.fds[0], 0)) << opcode;
    r.CloseFds();
  }
  EXPECT_EQ(0xFF0000u, Front().At(10, 10));
  DestroyWindow(a);
}

TEST_F(Display, TheScreenDcDrawsOnTheDesktop) {
  HDC screen = GetDC(NULL);
  ASSERT_TRUE(screen);
  EXPECT_EQ(800, GetDeviceCaps(screen, HORZRES));
  EXPECT_EQ(32, GetDeviceCaps(screen, BITSPIXEL));
  RECT r = {0, 0, 10, 10};
  FillRect(screen, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // A colour the layer code converts stays as it is on the 32-bit screen.
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 8, 8);
  SelectObject(mem, bmp);
  // SetPixel returns the colour really stored. In RGB565 the channels of 9 would lose their low
  // bits and come back changed, so equality shows that the bitmap kept full depth.
  EXPECT_EQ(kKey, SetPixel(mem, 0, 0, kKey));
  EXPECT_EQ(kKey, GetPixel(mem, 0, 0));
  // The bitmap is still selected, so the DC goes first and the bitmap can then be deleted.
  DeleteDC(mem);
  DeleteObject(bmp);
  ReleaseDC(NULL, screen);
  EXPECT_EQ(0xFFFFFFu, Front().At(5, 5));
  HWND a = Top(0, 0, 20, 20);
  Fill(a, RECT{0, 0, 20, 20}, RGB(255, 0, 0));
  EXPECT_EQ(0xFF0000u, Front().At(5, 5)) << "windows cover the desktop";
  DestroyWindow(a);
}

// The rear text layer as the layer controller drives it: frame-buffer info,
// a buffer from display memory, 24-bit rows written through the reported
// address, the RGB control, the layer's transparent colour and enable.
TEST_F(Display, RearLayerShowsTheDriverBufferOverVideoWithItsKey) {
  EXPECT_EQ(1, Escape(hu::op::kEscCvbsOutFormat, {0}));
  EXPECT_EQ(1, Escape(hu::op::kEscRearSignal, {0x090909, 2, 1}));
  uint32_t info[19] = {};
  ASSERT_EQ(1, Escape(hu::op::kEscFramebufferInfo, {}, info, sizeof(info)));
  // The driver reports the same memory under two addresses; their difference turns a physical
  // address into one this process can write to.
  uint32_t fphys = info[6], fvirt = info[7];
  ASSERT_NE(0u, fvirt);
  std::vector<uint32_t> req(12, 0);
  // Row length in bytes, 720 pixels of 3 bytes = 2160, the same step the loop below and the
  // control record use; req[7] is the number of rows.
  req[6] = 720 * 3;
  req[7] = 480;
  uint32_t alloc[12] = {};
  ASSERT_EQ(1, Escape(hu::op::kEscMemoryAlloc, req, alloc, sizeof(alloc)));
  uint32_t phys = alloc[8];
  // The subtraction is in 32-bit unsigned arithmetic, so it gives the right address even when
  // fvirt is below fphys, by wrapping around.
  uint8_t* buffer = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(phys + (fvirt - fphys)));
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 720; x++) {
      uint8_t* p = buffer + y * 2160 + x * 3;
      // Blue, green, red: the key everywhere, a white and a near-key block.
      uint32_t c = (y < 10 && x < 10) ? 0xFFFFFF : (y < 10 && x < 20) ? 0x0A0A0A : 0x090909;
      p[0] = c & 0xFF, p[1] = (c >> 8) & 0xFF, p[2] = c >> 16;
    }
  EXPECT_EQ(1, Escape(hu::op::kEscDeviceEnable, {2, 1, 2}));
  EXPECT_EQ(1, Escape(hu::op::kEscLayerTpColor, {2, 0x090909, 1, 2}));
  EXPECT_EQ(1, Escape(hu::op::kEscRgbControl2, {2, phys, 0, 0, 720, 480, 22, 3, 2160, 0, 2}));
  hu::ScreenImage rear;
  ASSERT_TRUE(hu::ReadScreen(hu::Screen::kRear, &rear));
  EXPECT_EQ(720u, rear.width);
  EXPECT_EQ(480u, rear.height);
  EXPECT_EQ(0xFFFFFFu, rear.At(5, 5));
  // Both 0x0A0A0A and 0x090909 reduce to 0x0841 in RGB565 (10 >> 3 and 9 >> 3 are 1, 10 >> 2 and 9
  // >> 2 are 2). The test sends no picture: with the signal on, the rear screen is expected to
  // show the bars by itself.
  EXPECT_EQ(Bar(15, 720), rear.At(15, 5)) << "0x0A0A0A is the key in RGB565";
  EXPECT_EQ(Bar(400, 720), rear.At(400, 300));
  // The front screen is not touched by the rear layer.
  EXPECT_EQ(0u, Front().At(5, 5)) << "the front screen has no layer 2";

  EXPECT_EQ(1, Escape(hu::op::kEscCvbsOutFormat, {5}));
  ASSERT_TRUE(hu::ReadScreen(hu::Screen::kRear, &rear));
  EXPECT_EQ(576u, rear.height);
  EXPECT_EQ(1, Escape(hu::op::kEscRearSignal, {0x090909, 2, 0}));
  ASSERT_TRUE(hu::ReadScreen(hu::Screen::kRear, &rear));
  // This point lies in the layer's white block, so losing the signal blanks the layer too, not
  // just the video.
  EXPECT_EQ(0u, rear.At(5, 5)) << "no signal: black";

  // Records that do not hold up fail and change nothing.
  EXPECT_EQ(0, Escape(hu::op::kEscRgbControl2, {2, phys, 0, 0, 721, 480, 22, 3, 2160, 0, 2}));
  // An address that did not come from the allocation is refused, even for a small 10x10 picture.
  EXPECT_EQ(0, Escape(hu::op::kEscRgbControl2, {2, 0x1000, 0, 0, 10, 10, 22, 3, 2160, 0, 2}));
  EXPECT_EQ(0, Escape(hu::op::kEscLayerTpColor, {2, 0x090909}));
  EXPECT_EQ(0, Escape(hu::op::kEscCvbsOutFormat, {9}));
  req[6] = 100000;
  EXPECT_EQ(0, Escape(hu::op::kEscMemoryAlloc, req, alloc, sizeof(alloc)));
  EXPECT_EQ(0, Escape(0xE0040000, {}));

  hu::op::DisplayState st;
  ASSERT_TRUE(hu::ReadDisplayState(&st));
  // Format 5 was the last one accepted; the refused 9 left no trace in the state.
  EXPECT_EQ(5u, st.cvbs_format);
  EXPECT_EQ(0u, st.rear_signal);
  EXPECT_EQ(1u, st.layers[2].enabled);
  EXPECT_EQ(0x090909u, st.layers[2].tp_color);
  auto log = hu::ReadEscapeLog();
  // Refused escapes are logged as well as accepted ones, down to the unknown code at the end with
  // result 0. The first entry is this test's first escape, so nothing before it may send one.
  ASSERT_EQ(st.escapes, log.size());
  EXPECT_EQ(hu::op::kEscCvbsOutFormat, log[0].code);
  EXPECT_EQ(hu::op::kEscRearSignal, log[1].code);
  EXPECT_EQ(12u, log[1].input.size());
  EXPECT_EQ(0xE0040000u, log.back().code);
  EXPECT_EQ(0, log.back().result);
}

TEST_F(Display, PictureEscapesAreKept) {
  // Negative values travel as their 32-bit two's complement and are read back signed from the
  // state.
  EXPECT_EQ(1, Escape(hu::op::kEscBrightContrast, {static_cast<uint32_t>(-20), 3, 1}));
  EXPECT_EQ(1, Escape(hu::op::kEscColorMatrix, {100, static_cast<uint32_t>(-5), 5, 100, 1}));
  EXPECT_EQ(0, Escape(hu::op::kEscBrightContrast, {1, 2})) << "a short record";
  hu::op::DisplayState st;
  ASSERT_TRUE(hu::ReadDisplayState(&st));
  EXPECT_EQ(-20, st.brightness);
  // Still 3 and not 2, so the short record was not applied in part.
  EXPECT_EQ(3u, st.contrast);
  EXPECT_EQ(-5, st.color_matrix[1]);
  // Brightness moves the video picture, not the windows.
  HWND a = Top(0, 0, 20, 20);
  Fill(a, RECT{0, 0, 20, 20}, kKey);
  Fill(a, RECT{10, 0, 20, 20}, RGB(200, 200, 200));
  EXPECT_EQ(0u, Front().At(5, 5)) << "no picture, nothing to brighten";
  ASSERT_TRUE(ShowBars());
  hu::ScreenImage s = Front();
  // 20 is 0x14, taken from each channel: 0xC0C0C0 becomes 0xACACAC. One subtraction on the whole
  // word works because no channel is below 0x14 and so none borrows.
  EXPECT_EQ(Bar(5) - 0x141414u, s.At(5, 5));
  EXPECT_EQ(0xC8C8C8u, s.At(15, 5));
  DestroyWindow(a);
}

TEST_F(Display, AnotherProcessDrawsOnItsOwnSurface) {
  // Both events exist before the child starts, so its CreateEvent calls open these same ones by
  // name. They are manual-reset: if the child sets "drawn" before the wait begins, the signal is
  // not lost.
  HANDLE drawn = CreateEvent(NULL, TRUE, FALSE, TEXT("HuDisplayDrawn"));
  HANDLE quit = CreateEvent(NULL, TRUE, FALSE, TEXT("HuDisplayQuit"));
  int pid = hu::test::SpawnChild(hu::test::BuildPath("platform/tests/display/display_child"), {"0x3366CC"});
  ASSERT_GT(pid, 0);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(drawn, 10000));
  EXPECT_EQ(0x3366CCu, Front().At(50, 50));
  SetEvent(quit);
  EXPECT_EQ(0, hu::test::WaitChild(pid));
  // The server notices the end of the process on its own time.
  uint32_t after = 0x3366CC;
  // Polls for up to 200 x 10 ms, about two seconds, and stops at the first other colour, which
  // then has to be black.
  for (int i = 0; i < 200 && after == 0x3366CC; i++) {
    Sleep(10);
    after = Front().At(50, 50);
  }
  EXPECT_EQ(0u, after) << "the window and its surface go with the process";
  CloseHandle(drawn);
  CloseHandle(quit);
}

TEST_F(Display, VideoPlaneOfAnEndedWriterIsReset) {
  // The plane shows only through the key, so the whole screen is covered with it before the child
  // writes.
  HWND a = Top(0, 0, 800, 480);
  Fill(a, RECT{0, 0, 800, 480}, kKey);
  int pid = hu::test::SpawnChild(hu::test::BuildPath("platform/tests/display/display_child"), {"video"});
  ASSERT_GT(pid, 0);
  ASSERT_EQ(0, hu::test::WaitChild(pid));
  // The server notices the end of the process on its own time.
  uint32_t after = 0x3366CC;
  for (int i = 0; i < 200 && after == 0x3366CC; i++) {
    Sleep(10);
    after = Front().At(50, 50);
  }
  EXPECT_EQ(0u, after) << "its picture went with it";
  // A frame of this process stays while it lives.
  std::vector<uint32_t> frame(4, 0x123456);
  ASSERT_TRUE(hu::SetVideoFrame(hu::Screen::kFront, 2, 2, frame.data()));
  EXPECT_EQ(0x123456u, Front().At(50, 50));
  DestroyWindow(a);
}

TEST_F(Display, VideoFramesTravelThroughThePlanesSharedBlock) {
  HWND a = Top(0, 0, 800, 480);
  Fill(a, RECT{0, 0, 800, 480}, kKey);
  // Frames of other sizes follow one another through the same block.
  std::vector<uint32_t> big(720 * 480, 0x102030), small(4, 0x405060);
  ASSERT_TRUE(hu::SetVideoFrame(hu::Screen::kFront, 720, 480, big.data()));
  EXPECT_EQ(0x102030u, Front().At(400, 240));
  ASSERT_TRUE(hu::SetVideoFrame(hu::Screen::kFront, 2, 2, small.data()));
  EXPECT_EQ(0x405060u, Front().At(400, 240));
  std::vector<uint32_t> too_big(4097, 0);
  // Refused for its width alone: 4097 pixels are far fewer than the 345600 of the 720x480 frame
  // accepted above.
  EXPECT_FALSE(hu::SetVideoFrame(hu::Screen::kFront, 4097, 1, too_big.data()));
  EXPECT_EQ(0x405060u, Front().At(400, 240));

  // Sizes a writer leaves in the block are checked: a frame larger than the
  // block, or a block left mid-write, keeps the last whole picture.
  auto* head = MapFrontPlane();
  ASSERT_TRUE(head);
  head->width = 4096;
  head->height = 4096;
  EXPECT_EQ(0x405060u, Front().At(400, 240));
  head->width = head->height = 2;
  // An odd count marks a write in progress. Adding 1 afterwards makes it even again, for example
  // 4, 5, 6, and so leaves the block in a finished state.
  head->seq |= 1;
  EXPECT_EQ(0x405060u, Front().At(400, 240));
  head->seq += 1;
  munmap(head, hu::op::kVideoPlaneBytes);

  // An empty frame takes the picture away.
  ASSERT_TRUE(hu::SetVideoFrame(hu::Screen::kFront, 0, 0, nullptr));
  EXPECT_EQ(0u, Front().At(400, 240));
  DestroyWindow(a);
}

TEST_F(Display, AWriterEndedMidWriteDoesNotStopTheNextOnesPictures) {
  HWND a = Top(0, 0, 800, 480);
  Fill(a, RECT{0, 0, 800, 480}, kKey);
  auto* head = MapFrontPlane();
  ASSERT_TRUE(head);
  // The count another process's renderer left: killed between its two
  // stores (odd), or done (even); one about to wrap.
  const uint32_t kLeft[] = {153, 0xFFFFFFFFu, 40, 7};
  uint32_t colour = 0x200000;
  for (uint32_t left : kLeft) {
    SCOPED_TRACE(left);
    // Stands in for the other process by storing its count directly. Merely adding 1 before and
    // after a write would turn 153 into 154 and then 155, so the finished frame would look
    // unfinished; the writer has to get back to even from either start.
    head->seq = left;
    // Still pictures are sent once: the first frame after it must show,
    // and so must the one after.
    for (int frame = 0; frame < 2; frame++) {
      // A new colour for each frame, so a picture left from the frame before cannot pass for this
      // one.
      std::vector<uint32_t> px(4, ++colour);
      ASSERT_TRUE(hu::SetVideoFrame(hu::Screen::kFront, 2, 2, px.data()));
      EXPECT_EQ(colour, Front().At(400, 240));
      EXPECT_EQ(0u, head->seq & 1) << "the count a write leaves is even";
    }
  }
  munmap(head, hu::op::kVideoPlaneBytes);
  DestroyWindow(a);
}

TEST_F(Display, DriverMemoryOfAnEndedProcessIsFreeAgain) {
  // Display memory holds five such buffers at once; each program that took
  // one and ended gives it back.
  for (int i = 0; i < 8; i++) {
    // The children run one after another, each waited for. With room for five buffers, the sixth
    // run (i = 5) would end with 1 if the earlier ones were still held.
    int pid = hu::test::SpawnChild(hu::test::BuildPath("platform/tests/display/display_child"), {"alloc"});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(0, hu::test::WaitChild(pid)) << i;
  }
}

// Returns pixels as 0x00RRGGBB, row by row, and sets w and h only on success; on failure the
// result is empty and both keep their old values.
std::vector<uint32_t> DecodePng(const std::string& path, uint32_t* w, uint32_t* h) {
  png_image img;
  // libpng requires the structure to be zeroed and its version set before the first call.
  memset(&img, 0, sizeof(img));
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return {};
  // Checks the format of the file itself, so it has to come before img.format is overwritten with
  // the format wanted for the output.
  EXPECT_TRUE(img.format & PNG_FORMAT_FLAG_COLOR);
  EXPECT_FALSE(img.format & PNG_FORMAT_FLAG_ALPHA);
  img.format = PNG_FORMAT_RGB;
  // The size macro works from img.format, so it is right only after that has been set to three
  // bytes a pixel.
  std::vector<uint8_t> buf(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr)) return {};
  *w = img.width;
  *h = img.height;
  std::vector<uint32_t> out;
  for (size_t i = 0; i + 2 < buf.size(); i += 3)
    out.push_back((uint32_t(buf[i]) << 16) | (uint32_t(buf[i + 1]) << 8) | buf[i + 2]);
  return out;
}

TEST_F(Display, SavedPngDecodesToTheComposedScreen) {
  HWND a = Top(100, 100, 200, 100);
  Fill(a, RECT{0, 0, 200, 100}, RGB(12, 34, 56));
  // Client 0..10 is screen 100..110, so (105, 105) shows video: 105 * 8 / 800 = 1, the second bar.
  // The index of a pixel in the decoded image is y * 800 + x.
  Fill(a, RECT{0, 0, 10, 10}, kKey);
  ASSERT_TRUE(ShowBars());
  std::string path = unit_.root() + "/front.png";
  ASSERT_TRUE(hu::SaveScreenPng(hu::Screen::kFront, path));
  uint32_t w = 0, h = 0;
  std::vector<uint32_t> px = DecodePng(path, &w, &h);
  ASSERT_EQ(800u, w);
  ASSERT_EQ(480u, h);
  ASSERT_EQ(800u * 480u, px.size());
  EXPECT_EQ(0x0C2238u, px[150 * 800 + 150]);
  EXPECT_EQ(Bar(105), px[105 * 800 + 105]);
  EXPECT_EQ(0u, px[10 * 800 + 10]);
  std::string rear = unit_.root() + "/rear.png";
  ASSERT_TRUE(hu::SaveScreenPng(hu::Screen::kRear, rear));
  DecodePng(rear, &w, &h);
  EXPECT_EQ(720u, w);
  EXPECT_FALSE(hu::SaveScreenPng(hu::Screen::kFront, unit_.root() + "/no/such/dir/x.png"));
  DestroyWindow(a);
}

}  // namespace
