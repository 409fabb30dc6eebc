// CDLCtrl against the unit's display driver, and layerctl's window over
// WM_COPYDATA: the escapes sent, the drawing calls on the layer's surface
// and the composed rear output.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "DLCtrl.h"
#include "LayerctlWnd.h"
#include "edition_file.h"
#include "gdi/display_control.h"
#include "hu/testing.h"
#include "hu/testing_gdi.h"
#include "kvo_records.h"

namespace {

constexpr uint32_t kBars[8] = {0xC0C0C0, 0xC0C000, 0x00C0C0, 0x00C000, 0xC000C0, 0xC00000, 0x0000C0, 0x101010};
// Eight bars of 90 pixels: x = 100 gives 800 / 720 = 1, so 0xC0C000, and x = 600 gives 4800 / 720
// = 6, so 0x0000C0. x must stay below 720 or the index leaves the table.
uint32_t RearBar(int x) { return kBars[x * 8 / 720]; }

// Splits an escape's input into 32-bit words, dropping bytes that do not fill one. A word's index
// is the field's offset divided by four: dwLineLength of DISP_MEMORY_ALLOC, at +24, is word 6.
std::vector<uint32_t> Words(const hu::EscapeRecord& r) {
  std::vector<uint32_t> w(r.input.size() / 4);
  if (!w.empty()) memcpy(w.data(), r.input.data(), w.size() * 4);
  return w;
}

class LayerTest : public ::testing::Test {
 protected:
  // The escapes of `code` since the test began.
  std::vector<hu::EscapeRecord> Escapes(uint32_t code) {
    std::vector<hu::EscapeRecord> v;
    for (const auto& r : hu::ReadEscapeLog())
      if (r.code == code) v.push_back(r);
    return v;
  }
  bool LogHas(const std::string& part) const {
    for (const std::string& line : unit_.LogLines())
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  hu::ScreenImage Rear() {
    hu::ScreenImage img;
    EXPECT_TRUE(hu::ReadScreen(hu::Screen::kRear, &img));
    return img;
  }
  hu::test::Unit unit_;
};

TEST_F(LayerTest, TheSurfaceReachesTheDriverTopDown) {
  CDLCtrl dl;
  HDC dc = dl.Init(720, 480, 0);
  ASSERT_TRUE(dc);
  auto alloc = Escapes(IOCTL_DISP_MEMORY_ALLOC);
  ASSERT_EQ(1u, alloc.size());
  // 720 pixels of 3 bytes are 2160, already a multiple of four, so the DIB's lines need no
  // padding.
  EXPECT_EQ(2160u, Words(alloc[0])[6]);
  EXPECT_EQ(480u, Words(alloc[0])[7]);

  // The top row white, the rest the key: the layer shows the top row over
  // the video, which shows through everywhere else.
  const COLORREF key = dl.GetConvertedColorKey(RGB(9, 9, 9));
  HBRUSH b = CreateSolidBrush(key);
  RECT all = {0, 0, 720, 480};
  FillRect(dc, &all, b);
  DeleteObject(b);
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  RECT top = {0, 0, 720, 1};
  FillRect(dc, &top, white);
  DeleteObject(white);
  HDC screen = GetDC(NULL);
  // No layerctl window runs in this test, so it switches the rear signal on itself, with the same
  // three words as SetRearSignalOnOff.
  DWORD signal[3] = {0x090909, 2, 1};
  ExtEscape(screen, IOCTL_DISP_REAR_SIGNAL, sizeof(signal), reinterpret_cast<LPCSTR>(signal), 0, NULL);
  ReleaseDC(NULL, screen);
  EXPECT_TRUE(dl.SetLayerEnable(2, TRUE, FALSE));
  EXPECT_TRUE(dl.SetLayerTPColor(2, key, TRUE, FALSE));
  EXPECT_TRUE(dl.Flush(0, 0, 720, 480, FALSE));

  auto rgb = Escapes(IOCTL_DISP_RGB_CONTROL2);
  ASSERT_EQ(1u, rgb.size());
  std::vector<uint32_t> w = Words(rgb[0]);
  ASSERT_EQ(11u, w.size());
  // The words follow DISP_RGB_CONTROL2: command, the four edges, format, bytes per pixel, line
  // length, value and flag. Word 1 is left out because it holds the buffer's physical address,
  // which the test does not fix. The last 2 is the flag for bFlag FALSE.
  EXPECT_EQ(std::vector<uint32_t>({2, 0, 0, 720, 480, 22, 3, 2160, 0, 2}),
            std::vector<uint32_t>({w[0], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10]}));
  EXPECT_EQ(1, rgb[0].result);
  hu::ScreenImage rear = Rear();
  // White in row 0 and video in rows 1 and 479 prove the order: a surface copied bottom-up would
  // have its white line in row 479.
  EXPECT_EQ(0xFFFFFFu, rear.At(100, 0));
  EXPECT_EQ(RearBar(100), rear.At(100, 1));
  EXPECT_EQ(RearBar(600), rear.At(600, 479));

  // On the RGB565 layer the key 0x090909 is 0x080808, as is 0x0A0A0A: a
  // surface of either lets the video through.
  HBRUSH near_key = CreateSolidBrush(RGB(10, 10, 10));
  // Five bits keep 9 >> 3 = 1 and 10 >> 3 = 1, and six bits keep 9 >> 2 = 2 and 10 >> 2 = 2, so
  // the two colours cannot be told apart on the layer. Only the top row is repainted; the rest
  // still holds the key.
  FillRect(dc, &top, near_key);
  DeleteObject(near_key);
  EXPECT_TRUE(dl.Flush(0, 0, 720, 480, FALSE));
  EXPECT_EQ(RearBar(100), Rear().At(100, 0));

  // A flush larger than the surface copies the surface only.
  EXPECT_TRUE(dl.Flush(0, 0, 5000, 5000, TRUE));
}

TEST_F(LayerTest, ColoursReachTheDriverAsRgb) {
  CDLCtrl dl;
  ASSERT_TRUE(dl.Init(720, 480, 0));
  struct Case {
    COLORREF colour;
    uint32_t sent;
  } cases[] = {{0x00090909, 0x090909}, {0x00FF0000, 0x0000FF}, {0x000000FF, 0xFF0000}, {0x12345678, 0x785634}};
  // A COLORREF is 0x00BBGGRR and the driver takes 0x00RRGGBB, so red and blue change places.
  // 0x12345678 has red 0x78, green 0x56 and blue 0x34 and is sent as 0x785634, without its top
  // byte.
  for (const Case& c : cases) {
    EXPECT_TRUE(dl.SetLayerTPColor(2, c.colour, TRUE, TRUE));
    hu::op::DisplayState st;
    ASSERT_TRUE(hu::ReadDisplayState(&st));
    EXPECT_EQ(c.sent, st.layers[2].tp_color);
    // Word 3 is dwFlag, 1 for bFlag TRUE.
    EXPECT_EQ(1u, Words(Escapes(IOCTL_DISP_LAYER_TPCOLOR).back())[3]);
  }
  // The screen's DCs hold 32-bit colour: the key comes back as it went in;
  // the rear layer itself stores RGB565 (below).
  EXPECT_EQ(0x090909u, dl.GetConvertedColorKey(0x090909));
}

TEST_F(LayerTest, FailingEscapesAreLoggedAndReported) {
  CDLCtrl idle;
  EXPECT_FALSE(idle.ControlRGB(FALSE)) << "no screen DC before Init";
  EXPECT_FALSE(idle.SetLayerEnable(2, TRUE, FALSE));
  EXPECT_FALSE(idle.AllocateBuffer());

  CDLCtrl huge;
  // The allocation for 5000 rows is refused, and Init then gives no DC at all instead of one that
  // could not be shown.
  EXPECT_EQ(nullptr, huge.Init(720, 5000, 0));
  EXPECT_TRUE(LogHas("CDLCtrl::AllocateBuffer() - ExtEscape( IOCTL_DISP_MEMORY_ALLOC ) Fail !!"));

  CDLCtrl dl;
  ASSERT_TRUE(dl.Init(720, 480, 0));
  EXPECT_FALSE(dl.SetLayerTPColor(4, 0, TRUE, FALSE));
  EXPECT_TRUE(LogHas("CDLCtrl::SetLayerTPColor() - ExtEscape( IOCTL_DISP_LAYER_TPCOLOR ) Fail !!"));
  EXPECT_FALSE(dl.SetLayerEnable(9, TRUE, FALSE));
  EXPECT_TRUE(LogHas("CDLCtrl::SetLayerEnable() - ExtEscape( IOCTL_DISP_DEVICE_ENABLE ) fail !!"));
  EXPECT_TRUE(dl.Flush(700, 0, 100, 480, FALSE)) << "Flush answers 1 whatever the driver said";
  // Flush's result does not carry the failure, so the log is where it can be seen.
  EXPECT_TRUE(LogHas("CDLCtrl::ControlRGB() - ExtEscape( IOCTL_DISP_RGB_CONTROL2 ) Fail !!"));
}

class LayerctlTest : public LayerTest {
 protected:
  // The edition is written first because the window picks its height from the region during
  // WM_CREATE; a later change would not reach it.
  void Start(DWORD region) {
    sysapitest::WriteEdition(unit_, sysapitest::EditionOfRegion(region));
    ASSERT_TRUE(wnd_.Create(0x04000000, LAYERCTL_NAME, LAYERCTL_NAME, WS_DISABLED, 0, 0, 0, 0, NULL, NULL, NULL));
  }
  // The size goes through as given, so a test can announce more or fewer bytes than a record has.
  // SendMessage returns after the window has handled the data, so cds may live on the stack.
  LRESULT Send(ULONG_PTR code, const void* data, DWORD size) {
    COPYDATASTRUCT cds = {code, size, const_cast<void*>(data)};
    return SendMessage(wnd_.GetSafeHwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  }
  LRESULT SendText(ULONG_PTR code, const std::u16string& text) {
    REARVID_TEXT r = {};
    // The record is zeroed and at most 259 characters are copied, so the last one stays a
    // terminator.
    wcsncpy(r.text, text.c_str(), REARVID_TEXT_CHARS - 1);
    return Send(code, &r, sizeof(r));
  }
  // The rectangles of the visible DrawText calls of the last draw.
  std::vector<hu::test::GdiCall> Draws() {
    // DrawRearText makes three DrawText calls; without the measuring one, entry 0 is the shadow
    // and entry 1 the white text.
    std::vector<hu::test::GdiCall> v;
    for (const auto& c : hu::test::AllGdiCalls())
      if (c.op == "DrawText" && !(c.format & DT_CALCRECT)) v.push_back(c);
    return v;
  }
  CLayerctlWnd wnd_;
};

TEST_F(LayerctlTest, TheLayerFollowsTheRegionsOutput) {
  struct Case {
    DWORD region;
    int height, bottom;
  } cases[] = {{0, 480, 460}, {1, 480, 460}, {3, 576, 556}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.region);
    // Each region needs a new window, as the height is chosen only at creation.
    CLayerctlWnd wnd;
    sysapitest::WriteEdition(unit_, sysapitest::EditionOfRegion(c.region));
    ASSERT_TRUE(wnd.Create(0, LAYERCTL_NAME, LAYERCTL_NAME, WS_DISABLED, 0, 0, 0, 0, NULL, NULL, NULL));
    EXPECT_EQ(c.height, wnd.GetLayerHeight());
    REARVID_TEXT r = {};
    wcscpy(r.text, u"Hello");
    COPYDATASTRUCT open = {CD_REARVID_OPEN, sizeof(r), &r}, text = {CD_REARVID_TEXT, sizeof(r), &r};
    SendMessage(wnd.GetSafeHwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&open));
    // Recording starts after the open, which draws an empty text itself; its two calls would
    // otherwise make four.
    hu::test::StartGdiRecording();
    SendMessage(wnd.GetSafeHwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&text));
    hu::test::StopGdiRecording();
    auto draws = Draws();
    ASSERT_EQ(2u, draws.size());
    EXPECT_EQ(c.bottom + 1, draws[0].rect.bottom);  // the shadow, one pixel down
    EXPECT_EQ(c.bottom, draws[1].rect.bottom);
    auto alloc = Escapes(IOCTL_DISP_MEMORY_ALLOC);
    // The log still holds the earlier regions' allocations, so the last one belongs to this
    // window.
    EXPECT_EQ(static_cast<uint32_t>(c.height), Words(alloc.back())[7]);
    // The window goes first: a class cannot be unregistered while a window of it exists.
    DestroyWindow(wnd.GetSafeHwnd());
    UnregisterClass(LAYERCTL_NAME, NULL);
  }
}

TEST_F(LayerctlTest, TextsShowOverTheRearMovieAfterTheOpen) {
  Start(0);
  hu::op::DisplayState st;
  ASSERT_TRUE(hu::ReadDisplayState(&st));
  EXPECT_EQ(1u, st.rear_signal);
  EXPECT_EQ(0x090909u, Words(Escapes(IOCTL_DISP_REAR_SIGNAL).back())[0]);

  // Before the open: ignored.
  EXPECT_EQ(1, SendText(CD_REARVID_TEXT, u"early"));
  EXPECT_EQ(1, SendText(CD_REARVID_CLEAR, u""));
  // The reply 1 says nothing about drawing. The absence of this escape shows that no Flush reached
  // the driver.
  EXPECT_TRUE(Escapes(IOCTL_DISP_RGB_CONTROL2).empty());
  EXPECT_EQ(3u, wnd_.GetLayerState());

  EXPECT_EQ(1, SendText(CD_REARVID_OPEN, u""));
  EXPECT_EQ(0u, wnd_.GetLayerState());
  ASSERT_TRUE(hu::ReadDisplayState(&st));
  EXPECT_EQ(1u, st.layers[2].enabled);
  EXPECT_EQ(1u, st.layers[2].tp_enabled);
  EXPECT_EQ(0x090909u, st.layers[2].tp_color);
  EXPECT_EQ(0x090909u, wnd_.GetColorKey());

  hu::test::StartGdiRecording();
  EXPECT_EQ(1, SendText(CD_REARVID_TEXT, u"One line"));
  auto one = Draws();
  // Emptied so that the next Draws holds the second text's calls only.
  hu::test::ClearGdiCalls();
  EXPECT_EQ(1, SendText(CD_REARVID_TEXT, u"A first line\nand a second"));
  auto two = Draws();
  hu::test::StopGdiRecording();
  ASSERT_EQ(2u, one.size());
  ASSERT_EQ(2u, two.size());
  EXPECT_EQ(0u, one[0].text_color);
  EXPECT_EQ(0xFFFFFFu, one[1].text_color);
  EXPECT_EQ(41, one[0].rect.left);
  EXPECT_EQ(one[1].rect.top + 1, one[0].rect.top);
  EXPECT_EQ(661, one[0].rect.right);
  EXPECT_EQ(461, one[0].rect.bottom);
  // DrawRearText sets top = 460 - height - 4, so this solves for the height of one line. Were it
  // 40, one line would start at 416 and two at 376.
  const int h1 = 460 - 4 - one[1].rect.top;
  EXPECT_GT(h1, 0);
  EXPECT_EQ(460 - 4 - 2 * h1, two[1].rect.top) << "the block ends 4 pixels above the rectangle";
  EXPECT_EQ(u"굴림", two[1].font_face);
  EXPECT_EQ(700, two[1].font_weight);

  // The text's frame is black, the key shows the movie.
  hu::ScreenImage rear = Rear();
  EXPECT_EQ(0u, rear.At(0, 0));
  EXPECT_EQ(RearBar(100), rear.At(100, 100));
  bool white = false;
  // The last line ends at row 456, so row 440 crosses it. Where its letters fall depends on the
  // centring, so any white pixel between the rectangle's edges will do.
  for (int x = 40; x < 660 && !white; x++) white = rear.At(x, 440) == 0xFFFFFF;
  EXPECT_TRUE(white) << "the text's line";

  // A clear leaves only the key: the movie everywhere.
  EXPECT_EQ(1, SendText(CD_REARVID_CLEAR, u""));
  rear = Rear();
  // The points include the corner that was black and the row that held the text, so both frame and
  // letters must be gone.
  for (int x : {0, 100, 360, 719})
    for (int y : {0, 440, 479}) EXPECT_EQ(RearBar(x), rear.At(x, y)) << x << "," << y;

  // Drawn again so that the end record has something to remove; the layer was already clear.
  EXPECT_EQ(1, SendText(CD_REARVID_TEXT, u"again"));
  EXPECT_EQ(1, SendText(CD_REARVID_END, u""));
  EXPECT_EQ(RearBar(0), Rear().At(0, 0));
  EXPECT_EQ(0u, wnd_.GetLayerState()) << "the end keeps the layer set up";

  DestroyWindow(wnd_.GetSafeHwnd());
  ASSERT_TRUE(hu::ReadDisplayState(&st));
  EXPECT_EQ(0u, st.rear_signal);
}

TEST_F(LayerctlTest, MalformedRecordsDrawOnlyWhatTheyHold) {
  Start(0);
  SendText(CD_REARVID_OPEN, u"");
  // 260 characters, or 520 bytes: all of them are x, so the window has to stop at 259 by itself.
  std::u16string full(REARVID_TEXT_CHARS, u'x');  // no terminator in the record
  struct Case {
    const char* what;
    const void* data;
    DWORD size;
    std::u16string drawn;
  } cases[] = {
      {"no data", nullptr, 520, u""},
      {"no bytes", u"abc", 0, u""},
      {"three characters of a longer text", u"abcdef", 6, u"abc"},
      {"an odd byte", u"abcdef", 7, u"abc"},
      {"a record without its terminator", full.data(), 520, std::u16string(259, u'x')},
      {"more bytes than a record", full.data(), 520, std::u16string(259, u'x')},
  };
  // The count is whole characters only: 6 / 2 and 7 / 2 both give 3, so "abc" is drawn and the "d"
  // behind it in memory is not. No data or no bytes draws an empty text, still with two calls.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hu::test::StartGdiRecording();
    EXPECT_EQ(1, Send(CD_REARVID_TEXT, c.data, c.size));
    auto draws = Draws();
    hu::test::StopGdiRecording();
    ASSERT_EQ(2u, draws.size());
    EXPECT_EQ(c.drawn, draws[1].text);
  }
  EXPECT_TRUE(LogHas("LAYERCTL::WM_COPYDATA: a text record of 6 bytes"));
  hu::test::StartGdiRecording();
  EXPECT_EQ(1, SendText(9, u"unknown code"));
  EXPECT_TRUE(hu::test::AllGdiCalls().empty());
  hu::test::StopGdiRecording();
  // A message without a COPYDATASTRUCT is answered 1 as well; OnCopyData returns before reading
  // it.
  EXPECT_EQ(1, SendMessage(wnd_.GetSafeHwnd(), WM_COPYDATA, 0, 0));
}

TEST_F(LayerctlTest, ASecondInstanceEndsAtOnce) {
  HANDLE first = CreateMutex(NULL, TRUE, LAYERCTL_NAME);
  ASSERT_TRUE(first);
  // Both calls of LayerctlMain return before the message loop, which would otherwise block the
  // test. The held mutex stands for the first instance, and only the window made by Start changes
  // the answer from 0 to -1.
  EXPECT_EQ(0, LayerctlMain(NULL)) << "another holds the name, no window yet";
  Start(0);
  EXPECT_EQ(-1, LayerctlMain(NULL));
  CloseHandle(first);
}

}  // namespace
